// CKvWindow: the engine window behind a Window, the framed panel of menus
// and message boxes. It renders its background, frame and cursor once from
// the window skin into surfaces of its own and shows them, the contents
// bitmap, the scroll arrows and the pause sign through a small group of
// surface sprites:
//
//   parent (the screen or a viewport)
//   ├── back sprite (z)            the back surface, at the window's corner
//   │   └── frame sprite            the frame surface, at (0, 0)
//   └── container sprite (z + 2)   the frame surface at opacity 0: draws
//       │                          nothing, only clips its children to the
//       │                          window's outer rectangle
//       ├── cursor sprite           the cursor surface
//       ├── contents sprite (z 1)   the contents, inside the 16-pixel margin
//       ├── down, left, right and up arrow sprites   pieces of the skin
//       └── pause sprite            a piece of the skin
//
// So another object at the window's z + 1 lies above the background and
// frame and below everything else of the window. Over nothing but the
// screen's background colour, back and frame are copied ready-made (see
// BackSprite in kv_window.cpp). The own surfaces are
// rebuilt only when the size, the stretch mode, the skin or the cursor's
// size change; everything else (the cursor's blinking, the pause sign, the
// arrows, scrolling, opacities) only changes sprite parameters.
//
// Every live CKvWindow is on the engine window list (Live()): a viewport
// re-places the windows in it when its origin changes, and a bitmap being
// disposed makes the windows that show it let go of it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/nx_sprite.h"
#include "engine/nx_surface.h"
#include "graphics/live_objects.h"

namespace marl::graphics {

class CKvViewport;

class CKvWindow {
 public:
  // The flags the skin pieces are drawn into the own surfaces with: the
  // specialised loop, smoothing, source alpha and destination alpha. The
  // frame and the cursor's edges go without smoothing.
  static constexpr uint32_t kSkinFlags = 0x80002820u;
  // The flags of the back, frame, cursor, contents and pause sprites.
  static constexpr uint32_t kSpriteFlags = engine::NXBLT_SRCALPHA | engine::NXBLT_OPACITY;
  // Own surfaces larger than this many pixels are not made (the window then
  // draws nothing of them), as bitmaps are limited.
  static constexpr int64_t kMaxSurfacePixels = int64_t{1} << 28;

  // A window under `parent` (the screen, a viewport, or none: never drawn),
  // with no skin, no contents and size 0 × 0.
  explicit CKvWindow(engine::CNxSprite* parent);
  virtual ~CKvWindow();
  CKvWindow(const CKvWindow&) = delete;
  CKvWindow& operator=(const CKvWindow&) = delete;

  static const LiveList<CKvWindow>& Live();

  // The skin (not owned, null: none): the own surfaces are rebuilt.
  void SetWindowskin(engine::CNxSurface* skin);
  // The contents (not owned, null: none).
  void SetContents(engine::CNxSurface* contents);
  void SetStretch(bool stretch);
  // The cursor rectangle in edge form (left, top, right, bottom), relative
  // to the contents area. A new size redraws the cursor surface; a new
  // position only moves it.
  void SetCursorRect(const engine::NxRect& edges);
  void SetActive(bool active);
  void SetVisible(bool visible);
  void SetPause(bool pause);
  void SetX(int32_t x);
  void SetY(int32_t y);
  // Both rebuild the own surfaces, even when the value is unchanged.
  void SetWidth(int32_t width);
  void SetHeight(int32_t height);
  void SetZ(int32_t z);
  void SetOx(int32_t ox);
  void SetOy(int32_t oy);
  // Opacities are clamped to 0..255.
  void SetOpacity(int32_t opacity);
  void SetBackOpacity(int32_t opacity);
  void SetContentsOpacity(int32_t opacity);

  // One animation step: the cursor's blink (while active) and the pause
  // sign's counter advance.
  void Update();
  // Places the back and container sprites at the window's corner, moved
  // against the parent viewport's scroll origin.
  void Reposition();

  // Bitmap and viewport hooks over every live window.
  static void ReleaseSurface(engine::CNxSurface* surface);
  static void FollowViewport(CKvViewport* viewport);

  engine::CNxSprite* parent() const { return parent_; }
  engine::CNxSurface* windowskin() const { return windowskin_; }
  engine::CNxSurface* contents() const { return contents_; }
  bool stretch() const { return stretch_; }
  const engine::NxRect& cursor_rect() const { return cursor_rect_; }
  bool active() const { return active_; }
  bool visible() const { return visible_; }
  bool pause() const { return pause_; }
  int32_t x() const { return x_; }
  int32_t y() const { return y_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t z() const { return z_; }
  int32_t ox() const { return ox_; }
  int32_t oy() const { return oy_; }
  int32_t opacity() const { return opacity_; }
  int32_t back_opacity() const { return back_opacity_; }
  int32_t contents_opacity() const { return contents_opacity_; }
  int blink() const { return blink_; }
  uint32_t pause_counter() const { return pause_counter_; }

  // The own surfaces and the sprites, for tests and benchmarks.
  const engine::CNxSurface* back_surface() const { return back_.get(); }
  const engine::CNxSurface* frame_surface() const { return frame_.get(); }
  const engine::CNxSurface* cursor_surface() const { return cursor_.get(); }
  int surface_builds() const { return surface_builds_; }
  int cursor_builds() const { return cursor_builds_; }
  const engine::CNxSurfaceSprite* back_sprite() const;
  // How many draws copied back and frame ready-made over the screen's
  // background colour (for tests).
  int64_t flat_back_draws() const;
  const engine::CNxSurfaceSprite* container_sprite() const { return container_; }
  const engine::CNxSurfaceSprite* cursor_sprite() const { return cursor_sprite_; }
  const engine::CNxSurfaceSprite* contents_sprite() const { return contents_sprite_; }
  enum Arrow { kDown, kLeft, kRight, kUp };
  const engine::CNxSurfaceSprite* arrow_sprite(Arrow arrow) const { return arrows_[arrow]; }
  const engine::CNxSurfaceSprite* pause_sprite() const { return pause_sprite_; }

 private:
  void RebuildBackAndFrame();
  void RebuildCursor();
  void RefreshContents();
  void RefreshArrows();
  // The animation step; the refreshes call it without advancing.
  void Animate(bool advance);
  void ApplyBackOpacity();
  void PlaceCursor();

  engine::CNxSprite* parent_;
  class BackSprite;
  BackSprite* back_sprite_;
  engine::CNxSurfaceSprite* container_;
  engine::CNxSurfaceSprite* frame_sprite_;
  engine::CNxSurfaceSprite* cursor_sprite_;
  engine::CNxSurfaceSprite* contents_sprite_;
  engine::CNxSurfaceSprite* arrows_[4];
  engine::CNxSurfaceSprite* pause_sprite_;
  std::unique_ptr<engine::CNxSurface> back_;
  std::unique_ptr<engine::CNxSurface> frame_;
  std::unique_ptr<engine::CNxSurface> cursor_;
  engine::CNxSurface* windowskin_ = nullptr;
  engine::CNxSurface* contents_ = nullptr;
  int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0, z_ = 0, ox_ = 0, oy_ = 0;
  int32_t opacity_ = 255, back_opacity_ = 255, contents_opacity_ = 255;
  bool stretch_ = true;
  engine::NxRect cursor_rect_{};
  bool active_ = true;
  bool visible_ = true;
  bool pause_ = false;
  int blink_ = 0;
  // Counts up by one per update for as long as the window lives; the sign's
  // cycle of 32 steps divides 2^32, so it runs on smoothly when it wraps.
  uint32_t pause_counter_ = 0;
  int surface_builds_ = 0;
  int cursor_builds_ = 0;
};

}  // namespace marl::graphics
