// CKvViewport: the engine viewport behind a Viewport, a container node of
// the sprite tree under the screen. Its children are placed relative to its
// top-left corner, moved against its scroll origin (ox, oy) and clipped to
// its rectangle; after they were drawn, its gray, tone, colour and flash
// are applied to everything drawn in its area (also objects of lower z that
// show through), in that order.
//
// Every live CKvViewport is on the engine viewport list (Live()); the
// objects in a viewport find its scroll origin through FromNode. When the
// origin or an effect changes, the objects in the viewport follow: sprites
// re-place themselves, planes redraw, and the kinds added later (windows,
// tilemaps) join through AddViewportFollower.
#pragma once

#include <cstdint>

#include "engine/nx_sprite.h"
#include "graphics/kv_effects.h"
#include "graphics/live_objects.h"

namespace marl::graphics {

class CKvViewport : public engine::CNxSprite {
 public:
  explicit CKvViewport(engine::CNxSprite* parent);
  ~CKvViewport() override;

  static const LiveList<CKvViewport>& Live();
  // The live viewport that is this node, or null (the screen, no parent).
  static CKvViewport* FromNode(const engine::CNxSprite* node);

  // The rectangle (x, y, x + width, y + height) on the screen: the extent
  // becomes (0, 0, width, height) at position (x, y). Edges are kept within
  // ±2^29; a negative width or height gives an empty viewport.
  void SetViewRect(int32_t x, int32_t y, int32_t width, int32_t height);
  // The scroll origin; the objects in the viewport follow when it changes.
  void SetOrigin(int32_t ox, int32_t oy);
  void SetTone(const KvTone& tone);
  void SetColor(uint32_t color);
  void Flash(uint32_t color, int frames);
  // Hides the viewport and its contents for `frames` frames.
  void FlashHide(int frames);
  void UpdateFlash();

  // Not while a hiding flash runs: then neither the children nor the
  // effects are drawn.
  bool Draw(engine::CNxSurface* target, const engine::NxRect& rect) override;
  // Draw draws nothing: what the screen's background fill left is known to
  // the first sprite drawn inside.
  bool UsesSolidArea() const override { return true; }
  void DrawOver(engine::CNxSurface* target, const engine::NxRect& rect) override;

  // The objects in this viewport follow a change of its origin or effects.
  void ReplaceChildren();

  const engine::NxRect& view_rect() const { return view_rect_; }
  int32_t ox() const { return ox_; }
  int32_t oy() const { return oy_; }
  const KvTone& tone() const { return tone_; }
  uint32_t color() const { return color_; }
  const KvFlash& flash() const { return flash_; }

 private:
  engine::NxRect view_rect_{};
  int32_t ox_ = 0, oy_ = 0;
  KvTone tone_;
  uint32_t color_ = 0;
  KvFlash flash_;
};

// Another kind of object that lives in viewports (windows, tilemaps): called
// with the viewport whose origin or effects changed, it re-lays out its
// objects in that viewport. Sprites and planes are built in.
void AddViewportFollower(void (*follow)(CKvViewport* viewport));

}  // namespace marl::graphics
