// CKvSprite: the engine sprite behind a Sprite, a surface node of the sprite
// tree that places itself (origin, zoom, rotation) and draws a rectangle of
// its bitmap with mirror, bush, opacity, blend type, colour, tone and flash.
//
// Placement: the node's own rectangle is its placement box in parent
// coordinates (its position is the box's top-left corner), so the tree
// clips and repaints exactly the box. Unrotated, the source rectangle is
// drawn scaled into the box; rotated, the picture is rendered once into the
// rotated image (kv_rotation.h) and drawn 1:1 until something that shapes it
// changes. Every draw goes through the specialised loop (NXBLT_DYNAMIC).
//
// Every live CKvSprite is on the engine sprite list (Live()), through which
// bitmaps tell the sprites that show them about changes and disposal, and
// viewports re-place the sprites in them.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/nx_sprite.h"
#include "engine/nx_surface.h"
#include "graphics/kv_effects.h"
#include "graphics/kv_rotation.h"
#include "graphics/live_objects.h"

namespace marl::graphics {

class CKvSprite : public engine::CNxSurfaceSprite {
 public:
  // The specialised loop, source alpha and opacity; blend type normal.
  static constexpr uint32_t kDefaultFlags = 0x80000810u;
  // Rotated sprites wider or higher than this (in drawn pixels) are not drawn.
  static constexpr double kMaxRotatedExtent = 2048.0;

  // A sprite under `parent` (the screen, a viewport, or none: never drawn).
  explicit CKvSprite(engine::CNxSprite* parent);
  ~CKvSprite() override;

  static const LiveList<CKvSprite>& Live();

  // Shows `surface` (null: nothing) with the part `source` (null: the whole
  // surface). Returns the previous surface.
  engine::CNxSurface* SetSurface(engine::CNxSurface* surface, const engine::NxRect* source) override;
  // Null: the whole surface (an empty rectangle without one).
  void SetSourceRect(const engine::NxRect* source);
  void SetX(int32_t x);
  void SetY(int32_t y);
  void SetOx(int32_t ox);
  void SetOy(int32_t oy);
  void SetZoomX(double zoom);
  void SetZoomY(double zoom);
  void SetAngle(double degrees);
  void SetMirror(bool mirror);
  void SetBushDepth(int32_t depth);
  void SetTone(int32_t red, int32_t green, int32_t blue);
  void SetGray(int32_t gray);
  void SetColor(uint32_t color);
  // A flash of the colour over `frames` frames; FlashHide hides the sprite
  // for `frames` frames instead (frames below 1 count as 1).
  void Flash(uint32_t color, int frames);
  void FlashHide(int frames);
  // One frame of the flash.
  void UpdateFlash();

  // Recomputes the placement box (also when the parent viewport scrolls).
  void Place();
  // The bitmap's pixels changed: redraw, and rebuild the rotated picture.
  void MarkChanged();

  bool Draw(engine::CNxSurface* target, const engine::NxRect& rect) override;
  // Draw writes only through drawing calls: a sprite without a picture
  // leaves the background colour known below it.
  bool UsesSolidArea() const override { return true; }
  // The one or two transfers Draw makes (two with a bush band).
  int DescribeDraw(engine::NxDrawBlt* out, int capacity) override;

  // Bitmap hooks over every live sprite (live_objects.h).
  static void NotifySurfaceChanged(engine::CNxSurface* surface);
  static void ReleaseSurface(engine::CNxSurface* surface);

  const engine::NxRect& source_rect() const { return source_; }
  int32_t x() const { return x_; }
  int32_t y() const { return y_; }
  int32_t ox() const { return ox_; }
  int32_t oy() const { return oy_; }
  double zoom_x() const { return zoom_x_; }
  double zoom_y() const { return zoom_y_; }
  double angle() const { return angle_; }
  bool mirror() const { return mirror_; }
  int32_t bush_depth() const { return bush_depth_; }
  const KvTone& tone() const { return tone_; }
  uint32_t color() const { return color_; }
  const KvFlash& flash() const { return flash_; }
  bool rotated() const { return angle_ != 0.0; }
  // The placement box before any viewport scroll; empty when the sprite
  // cannot be placed (non-finite values, coordinates beyond ±2^29).
  const engine::NxRect& box() const { return box_; }
  // The cached rotated picture (null until a rotated draw needed one).
  const engine::CNxSurface* rotated_image() const { return rotated_.get(); }
  int rotation_builds() const { return rotation_builds_; }

 private:
  // Computes box_ from the current values; false when there is none.
  bool ComputeBox();
  void ChangeShape();
  // Makes the rotated picture current; false when there is nothing to draw.
  bool PrepareRotatedImage();
  // The transfers of src (a rectangle of `surface`) into `box` with the
  // bush split: one or two, written to `out`; returns their number.
  int BushTransfers(const engine::NxRect& box, engine::CNxSurface* surface, const engine::NxRect& src,
                    const engine::NxBlt& blt, engine::NxDrawBlt* out) const;
  // The transfers the sprite's draw makes now (at most two); prepares the
  // rotated picture if one is needed.
  int Transfers(engine::NxDrawBlt* out);

  engine::NxRect source_{};
  int32_t x_ = 0, y_ = 0;
  int32_t ox_ = 0, oy_ = 0;
  double zoom_x_ = 1.0, zoom_y_ = 1.0;
  double angle_ = 0.0;
  bool mirror_ = false;
  int32_t bush_depth_ = 0;
  KvTone tone_;
  uint32_t color_ = 0;
  KvFlash flash_;

  engine::NxRect box_{};
  bool placed_ = false;
  std::unique_ptr<engine::CNxSurface> rotated_;
  bool rotation_stale_ = true;
  // The box size the rotated picture was last rendered for.
  int32_t rotated_width_ = -1, rotated_height_ = -1;
  int rotation_builds_ = 0;
};

}  // namespace marl::graphics
