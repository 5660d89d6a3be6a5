// GameHost: what the graphics classes need of the running game, offered by
// the layer above (the host's game frame implements it and installs itself
// for as long as a game runs). Graphics code reaches the screen, the frame's
// heartbeat and the freeze sprite only through this, so it never depends on
// the host.
#pragma once

namespace marl::engine {
class CNxSurface;
class CNxSurfaceSprite;
}  // namespace marl::engine

namespace marl::graphics {

class CKvFontList;
class CKvScreen;

class GameHost {
 public:
  virtual ~GameHost() = default;

  // The game screen: the root of every game object's sprite tree.
  virtual CKvScreen* screen() const = 0;
  // The 1 × 1 surface sprites show until they get a bitmap.
  virtual engine::CNxSurface* empty_surface() const = 0;
  // The picture Graphics.freeze captured, and the sprite that shows it above
  // everything while the screen is frozen.
  virtual engine::CNxSurface* frozen_image() const = 0;
  virtual engine::CNxSurfaceSprite* freeze_sprite() const = 0;
  // The font families the game sees, enumerated when it started.
  virtual CKvFontList* font_list() const = 0;

  // The heartbeat of Graphics.update: the watchdog disarmed, the frame drawn,
  // the reset key checked (which raises Reset through the interpreter: call
  // it with no C++ object alive in the calling frames), the wait for the
  // frame time while window messages are pumped, the input's frame advanced,
  // the watchdog re-armed. False when the game must end (the window was
  // closed, or the player's frame limit was reached); the watchdog then
  // stays disarmed.
  virtual bool UpdateFrame() = 0;
  // The draw phase alone (Graphics.freeze captures what it draws).
  virtual void DrawPhase() = 0;
  // The input's frame step after a transition.
  virtual void StepInput() = 0;

  // Frame timing.
  virtual void FrameReset() = 0;
  virtual int frame_rate() const = 0;
  virtual void set_frame_rate(int rate) = 0;
  virtual int frame_count() const = 0;
  virtual void set_frame_count(int count) = 0;
};

// The running game's host, or null when no game runs.
GameHost* CurrentGameHost();
void SetCurrentGameHost(GameHost* host);

}  // namespace marl::graphics
