// CKvPlane: the engine plane behind a Plane, a surface node of the sprite
// tree that repeats its bitmap over the 640 × 480 area from its parent's
// origin, scrolled by its own origin plus its viewport's, with the tile
// scaled by its zoom (nearest pixel) and drawn with opacity, blend type,
// colour and tone through the specialised loop.
//
// Bitmap pixel (0, 0) lies at (x0 + k·w, y0 + n·h) for all whole k and n,
// where w × h is the tile size and x0 = −(X mod w), y0 = −(Y mod h) for the
// total origin (X, Y), the remainder taken into 0 .. w − 1 also for negative
// X. Every live CKvPlane is on the engine plane list (Live()).
#pragma once

#include <cstdint>

#include "engine/nx_sprite.h"
#include "engine/nx_surface.h"
#include "graphics/kv_effects.h"
#include "graphics/live_objects.h"

namespace marl::graphics {

class CKvPlane : public engine::CNxSurfaceSprite {
 public:
  static constexpr uint32_t kDefaultFlags = 0x80000810u;
  static constexpr int kAreaWidth = 640;
  static constexpr int kAreaHeight = 480;
  // Tiles larger than this in either direction are not drawn.
  static constexpr int64_t kMaxTileExtent = int64_t{1} << 29;

  explicit CKvPlane(engine::CNxSprite* parent);
  ~CKvPlane() override;

  static const LiveList<CKvPlane>& Live();

  // Shows the whole of `surface` as the tile (null: nothing); `rect` is not
  // used, the extent stays the 640 × 480 area. Returns the previous surface.
  engine::CNxSurface* SetSurface(engine::CNxSurface* surface, const engine::NxRect* rect = nullptr) override;
  void SetOx(int32_t ox);
  void SetOy(int32_t oy);
  void SetZoomX(double zoom);
  void SetZoomY(double zoom);
  void SetTone(const KvTone& tone);
  void SetColor(uint32_t color);
  // Opacity (clamped to 0..255) and blend type (0..2) in the NxBlt block.
  void SetOpacity(int opacity);
  void SetBlendType(int type);

  void MarkChanged() { Invalidate(nullptr); }
  bool Draw(engine::CNxSurface* target, const engine::NxRect& rect) override;
  // Draw writes only through drawing calls: a plane without a picture (a
  // map's empty panorama) leaves the background colour known below it.
  bool UsesSolidArea() const override { return true; }

  static void NotifySurfaceChanged(engine::CNxSurface* surface);
  static void ReleaseSurface(engine::CNxSurface* surface);

  int32_t ox() const { return ox_; }
  int32_t oy() const { return oy_; }
  double zoom_x() const { return zoom_x_; }
  double zoom_y() const { return zoom_y_; }
  const KvTone& tone() const { return tone_; }
  uint32_t color() const { return color_; }
  const engine::NxRect& tile_source() const { return tile_source_; }

 private:
  int32_t ox_ = 0, oy_ = 0;
  double zoom_x_ = 1.0, zoom_y_ = 1.0;
  KvTone tone_;
  uint32_t color_ = 0;
  engine::NxRect tile_source_{};
};

}  // namespace marl::graphics
