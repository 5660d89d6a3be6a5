// CKvPlane: the tile, the scroll origin and the tiling draw.
#include "graphics/kv_plane.h"

#include <algorithm>
#include <cmath>

#include "graphics/kv_viewport.h"

namespace marl::graphics {

using engine::CNxSurface;
using engine::NxBlt;
using engine::NxRect;

namespace {

LiveList<CKvPlane>& PlaneList() {
  // A function-local static, created on first use, so it exists before the first plane registers
  // itself.
  static LiveList<CKvPlane> list;
  return list;
}

constexpr NxRect kArea{0, 0, CKvPlane::kAreaWidth, CKvPlane::kAreaHeight};

// a mod m in 0 .. m − 1, also for negative a (m > 0).
int64_t FloorMod(int64_t a, int64_t m) {
  const int64_t r = a % m;
  return r < 0 ? r + m : r;
}

// The tile extent for a source extent and a zoom, or 0 when it is not drawn.
int64_t TileExtent(int32_t source, double zoom) {
  // Example: 100 × 0.5 gives 50, while 1 × 0.5 truncates to 0 and the tile is skipped. A NaN
  // product fails both comparisons and also gives 0.
  const double extent = std::trunc(source * zoom);
  return extent >= 1.0 && extent <= static_cast<double>(CKvPlane::kMaxTileExtent) ? static_cast<int64_t>(extent) : 0;
}

}  // namespace

CKvPlane::CKvPlane(engine::CNxSprite* parent) : CNxSurfaceSprite(parent) {
  // Bitmaps reach the planes that show them through these hooks.
  static const bool hooked = [] {
    SetBitmapDisplay(DisplayKind::kPlanes, {NotifySurfaceChanged, ReleaseSurface});
    return true;
  }();
  (void)hooked;
  NxBlt b;
  b.flags = kDefaultFlags;
  b.opacity = 255;
  SetBlt(&b, false);
  // The sprite's extent is always the whole area, whatever tile is shown.
  SetRect(&kArea);
  PlaneList().Add(this);
}

CKvPlane::~CKvPlane() { PlaneList().Remove(this); }

const LiveList<CKvPlane>& CKvPlane::Live() { return PlaneList(); }

CNxSurface* CKvPlane::SetSurface(CNxSurface* surface, const NxRect*) {
  CNxSurface* old = CNxSurfaceSprite::SetSurface(surface, &kArea);
  // The tile is always the surface's full bounds; an empty rectangle when there is none.
  tile_source_ = surface != nullptr ? surface->GetBounds() : NxRect{};
  Invalidate(nullptr);
  return old;
}

void CKvPlane::NotifySurfaceChanged(CNxSurface* surface) {
  PlaneList().ForEach([surface](CKvPlane* p) {
    if (p->GetSurface() == surface) p->MarkChanged();
  });
}

void CKvPlane::ReleaseSurface(CNxSurface* surface) {
  PlaneList().ForEach([surface](CKvPlane* p) {
    if (p->GetSurface() == surface) p->SetSurface(nullptr);
  });
}

void CKvPlane::SetOx(int32_t ox) {
  ox_ = ox;
  Invalidate(nullptr);
}

void CKvPlane::SetOy(int32_t oy) {
  oy_ = oy;
  Invalidate(nullptr);
}

void CKvPlane::SetZoomX(double zoom) {
  // An unchanged zoom returns early, with no repaint.
  if (zoom == zoom_x_) return;
  zoom_x_ = zoom;
  Invalidate(nullptr);
}

void CKvPlane::SetZoomY(double zoom) {
  if (zoom == zoom_y_) return;
  zoom_y_ = zoom;
  Invalidate(nullptr);
}

void CKvPlane::SetTone(const KvTone& tone) {
  tone_ = tone;
  Invalidate(nullptr);
}

void CKvPlane::SetColor(uint32_t color) {
  color_ = color;
  Invalidate(nullptr);
}

void CKvPlane::SetOpacity(int opacity) {
  NxBlt b = GetBlt();
  b.opacity = static_cast<uint32_t>(std::clamp(opacity, 0, 255));
  SetBlt(&b, true);
}

void CKvPlane::SetBlendType(int type) {
  NxBlt b = GetBlt();
  // Only the blend bits are replaced; the other flags keep their values.
  b.flags = (b.flags & ~engine::NXBLEND_MASK) | (static_cast<uint32_t>(type) & engine::NXBLEND_MASK);
  SetBlt(&b, true);
}

bool CKvPlane::Draw(CNxSurface* target, const NxRect& rect) {
  CNxSurface* surface = GetSurface();
  if (surface == nullptr) return true;
  const int64_t w = TileExtent(tile_source_.right - tile_source_.left, zoom_x_);
  const int64_t h = TileExtent(tile_source_.bottom - tile_source_.top, zoom_y_);
  if (w == 0 || h == 0) return true;
  NxBlt b = GetBlt();
  // Effects go into this copy per draw, so the stored block never holds tone or colour flags.
  ComposeEffects(b, tone_, color_);

  int64_t origin_x = ox_, origin_y = oy_;
  if (const CKvViewport* viewport = CKvViewport::FromNode(GetParent())) {
    origin_x += viewport->ox();
    origin_y += viewport->oy();
  }
  // Example: origin 40 with w 32 gives x0 = -8, so tiles start at -8, 24, 56 and so on.
  const int64_t x0 = -FloorMod(origin_x, w), y0 = -FloorMod(origin_y, h);
  // Only the tiles that meet the part being repainted (`rect`, which lies
  // inside the area): the first row and column are those holding its top
  // and left edges.
  const int64_t bottom = std::min<int64_t>(rect.bottom, kAreaHeight);
  const int64_t right = std::min<int64_t>(rect.right, kAreaWidth);
  // Example: rect.top 100, y0 -8, h 32 gives 108 / 32 = 3, so the first row is -8 + 96 = 88, whose
  // tile spans 88..120 and holds row 100.
  const int64_t first_row = y0 + std::max<int64_t>(0, rect.top - y0) / h * h;
  const int64_t first_col = x0 + std::max<int64_t>(0, rect.left - x0) / w * w;
  for (int64_t row = first_row; row < bottom; row += h) {
    for (int64_t col = first_col; col < right; col += w) {
      // The casts fit in 32 bits: w and h are at most 2^29, and every column and row lies between
      // -w and the area's edge.
      const NxRect tile{static_cast<int32_t>(col), static_cast<int32_t>(row), static_cast<int32_t>(col + w),
                        static_cast<int32_t>(row + h)};
      // A failed transfer ends the drawing of the remaining tiles, yet Draw still reports true.
      if (!target->Blt(&tile, surface, &tile_source_, &b)) return true;
    }
  }
  return true;
}

}  // namespace marl::graphics
