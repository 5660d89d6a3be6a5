// CKvSprite: placement, the rotated picture cache, the bush split and the
// composition of each draw's parameters.
#include "graphics/kv_sprite.h"

#include <algorithm>
#include <cmath>

#include "graphics/kv_viewport.h"

namespace marl::graphics {

using engine::CNxSurface;
using engine::NxBlt;
using engine::NxRect;

namespace {

LiveList<CKvSprite>& SpriteList() {
  static LiveList<CKvSprite> list;
  return list;
}

// A placement coordinate in double that the box may use: finite and within
// the coordinate limit.
bool Usable(double v) { return v >= -static_cast<double>(kCoordLimit) && v <= static_cast<double>(kCoordLimit); }

}  // namespace

CKvSprite::CKvSprite(engine::CNxSprite* parent) : CNxSurfaceSprite(parent) {
  // Bitmaps reach the sprites that show them through these hooks.
  static const bool hooked = [] {
    SetBitmapDisplay(DisplayKind::kSprites, {NotifySurfaceChanged, ReleaseSurface});
    return true;
  }();
  (void)hooked;
  NxBlt b;
  b.flags = kDefaultFlags;
  b.opacity = 255;
  SetBlt(&b, false);
  SpriteList().Add(this);
  Place();
}

CKvSprite::~CKvSprite() { SpriteList().Remove(this); }

const LiveList<CKvSprite>& CKvSprite::Live() { return SpriteList(); }

// ---- What the sprite shows ----

CNxSurface* CKvSprite::SetSurface(CNxSurface* surface, const NxRect* source) {
  const NxRect src = source != nullptr ? *source : surface != nullptr ? surface->GetBounds() : NxRect{};
  CNxSurface* old = GetSurface();
  if (surface == old && engine::NxRectEqual(src, source_)) return old;
  source_ = src;
  // The rectangle is set again by the placement below.
  const NxRect keep = GetRect();
  CNxSurfaceSprite::SetSurface(surface, &keep);
  ChangeShape();
  return old;
}

void CKvSprite::SetSourceRect(const NxRect* source) { SetSurface(GetSurface(), source); }

// The picture itself changed: the rotated image is rebuilt, the whole
// sprite repainted where it was and where it now is.
void CKvSprite::ChangeShape() {
  rotation_stale_ = true;
  Invalidate(nullptr);
  Place();
}

void CKvSprite::MarkChanged() {
  rotation_stale_ = true;
  Invalidate(nullptr);
}

void CKvSprite::NotifySurfaceChanged(CNxSurface* surface) {
  SpriteList().ForEach([surface](CKvSprite* s) {
    if (s->GetSurface() == surface) s->MarkChanged();
  });
}

void CKvSprite::ReleaseSurface(CNxSurface* surface) {
  SpriteList().ForEach([surface](CKvSprite* s) {
    if (s->GetSurface() == surface) {
      const NxRect source = s->source_;
      s->SetSurface(nullptr, &source);
    }
  });
}

// ---- Placement values ----

void CKvSprite::SetX(int32_t x) {
  if (x == x_) return;
  x_ = x;
  Place();
}

void CKvSprite::SetY(int32_t y) {
  if (y == y_) return;
  y_ = y;
  Place();
}

void CKvSprite::SetOx(int32_t ox) {
  if (ox == ox_) return;
  ox_ = ox;
  Place();
}

void CKvSprite::SetOy(int32_t oy) {
  if (oy == oy_) return;
  oy_ = oy;
  Place();
}

void CKvSprite::SetZoomX(double zoom) {
  if (zoom == zoom_x_) return;
  zoom_x_ = zoom;
  rotation_stale_ = true;
  Place();
}

void CKvSprite::SetZoomY(double zoom) {
  if (zoom == zoom_y_) return;
  zoom_y_ = zoom;
  rotation_stale_ = true;
  Place();
}

void CKvSprite::SetAngle(double degrees) {
  if (degrees == angle_) return;
  angle_ = degrees;
  rotation_stale_ = true;
  Place();
}

void CKvSprite::SetMirror(bool mirror) {
  if (mirror == mirror_) return;
  mirror_ = mirror;
  rotation_stale_ = true;
  // The box stays where it is; the picture in it changes.
  Invalidate(nullptr);
  Place();
}

// ---- Effects ----

void CKvSprite::SetBushDepth(int32_t depth) {
  if (depth == bush_depth_) return;
  bush_depth_ = depth;
  Invalidate(nullptr);
}

void CKvSprite::SetTone(int32_t red, int32_t green, int32_t blue) {
  tone_.red = red;
  tone_.green = green;
  tone_.blue = blue;
  Invalidate(nullptr);
}

void CKvSprite::SetGray(int32_t gray) {
  tone_.gray = gray;
  Invalidate(nullptr);
}

void CKvSprite::SetColor(uint32_t color) {
  color_ = color;
  Invalidate(nullptr);
}

void CKvSprite::Flash(uint32_t color, int frames) {
  flash_.Start(&color, frames);
  Invalidate(nullptr);
}

void CKvSprite::FlashHide(int frames) {
  flash_.Start(nullptr, frames);
  Invalidate(nullptr);
}

void CKvSprite::UpdateFlash() {
  if (flash_.Update()) Invalidate(nullptr);
}

// ---- Placement ----

bool CKvSprite::ComputeBox() {
  const double w = static_cast<double>(int64_t{source_.right} - source_.left);
  const double h = static_cast<double>(int64_t{source_.bottom} - source_.top);
  const double x = x_, y = y_, ox = ox_, oy = oy_;
  double left, top, right, bottom;
  if (!rotated()) {
    left = std::trunc(x - ox * zoom_x_);
    top = std::trunc(y - oy * zoom_y_);
    right = std::trunc(w * zoom_x_ + left);
    bottom = std::trunc(h * zoom_y_ + top);
  } else {
    // The corners of the source rectangle relative to the origin, turned
    // and zoomed about (x, y); the box holds all four.
    const RotationAxes axes = AxesForAngle(angle_);
    const double s = axes.sin, c = axes.cos;
    const double us[2] = {-ox, w - ox}, vs[2] = {-oy, h - oy};
    left = top = HUGE_VAL;
    right = bottom = -HUGE_VAL;
    bool finite = true;
    for (double u : us) {
      for (double v : vs) {
        const double cx = std::floor(x + c * zoom_x_ * u - s * zoom_y_ * v + 0.5);
        const double cy = std::floor(y + s * zoom_x_ * u + c * zoom_y_ * v + 0.5);
        if (!std::isfinite(cx) || !std::isfinite(cy)) finite = false;
        left = std::min(left, cx);
        right = std::max(right, cx);
        top = std::min(top, cy);
        bottom = std::max(bottom, cy);
      }
    }
    if (!finite) return false;
  }
  if (!Usable(left) || !Usable(top) || !Usable(right) || !Usable(bottom)) return false;
  box_ = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
          static_cast<int32_t>(bottom)};
  return true;
}

void CKvSprite::Place() {
  placed_ = ComputeBox();
  NxRect own{};
  if (placed_) {
    // In a viewport the box moves against the viewport's scroll origin.
    int64_t dx = 0, dy = 0;
    if (const CKvViewport* viewport = CKvViewport::FromNode(GetParent())) {
      dx = -int64_t{viewport->ox()};
      dy = -int64_t{viewport->oy()};
    }
    const int64_t l = box_.left + dx, t = box_.top + dy, r = box_.right + dx, b = box_.bottom + dy;
    placed_ = WithinCoordLimit(l) && WithinCoordLimit(t) && WithinCoordLimit(r) && WithinCoordLimit(b);
    if (placed_) {
      own = {static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r), static_cast<int32_t>(b)};
    }
  }
  if (!placed_) box_ = NxRect{};
  SetRect(&own);
  SetPos(own.left, own.top);
}

// ---- Drawing ----

bool CKvSprite::PrepareRotatedImage() {
  CNxSurface* surface = GetSurface();
  const double w = static_cast<double>(int64_t{source_.right} - source_.left);
  const double h = static_cast<double>(int64_t{source_.bottom} - source_.top);
  // The limit holds for mirrored-by-zoom pictures too; NaN fails it.
  if (!(std::fabs(w * zoom_x_) <= kMaxRotatedExtent) || !(std::fabs(h * zoom_y_) <= kMaxRotatedExtent)) return false;
  const int32_t width = box_.right - box_.left, height = box_.bottom - box_.top;
  if (width <= 0 || height <= 0 || surface == nullptr || surface->GetBitCount() != 32) return false;
  if (!rotation_stale_ && rotated_ && width == rotated_width_ && height == rotated_height_) return true;

  if (!rotated_ || rotated_->GetWidth() < width || rotated_->GetHeight() < height) {
    // Half again the box's larger side, so that turning the sprite further
    // rarely needs a new image.
    const int side = std::max(width, height) * 3 / 2;
    auto image = std::make_unique<CNxSurface>(32);
    rotated_.reset();
    if (!image->Create(side, -side)) return false;
    rotated_ = std::move(image);
  }
  rotation_stale_ = false;
  rotated_width_ = width;
  rotated_height_ = height;
  // A source rectangle reaching outside the bitmap leaves the picture as it
  // was (a new image stays blank).
  const NxRect bounds = surface->GetBounds();
  if (source_.left < 0 || source_.top < 0 || source_.right > bounds.right || source_.bottom > bounds.bottom) {
    return true;
  }
  RotationParams p;
  p.source = source_;
  p.x = x_;
  p.y = y_;
  p.ox = ox_;
  p.oy = oy_;
  p.zoom_x = zoom_x_;
  p.zoom_y = zoom_y_;
  p.axes = AxesForAngle(angle_);
  p.mirror = mirror_;
  p.box = box_;
  RenderRotatedImage(*surface, p, *rotated_);
  ++rotation_builds_;
  return true;
}

int CKvSprite::BushTransfers(const NxRect& box, CNxSurface* surface, const NxRect& src, const NxBlt& blt,
                              engine::NxDrawBlt* out) const {
  const int64_t depth = bush_depth_;
  const int64_t height = int64_t{box.bottom} - box.top;
  if (depth <= 0) {
    out[0] = {box, surface, src, blt};
    return 1;
  }
  NxBlt half = blt;
  half.opacity >>= 1;
  if (depth >= height) {
    // The band covers the whole sprite: all of it at half opacity.
    out[0] = {box, surface, src, half};
    return 1;
  }
  // The box's bottom rows show the source's bottom rows in proportion.
  const int64_t source_height = int64_t{src.bottom} - src.top;
  const auto split = static_cast<int32_t>(src.bottom - source_height * depth / height);
  const auto band_top = static_cast<int32_t>(box.bottom - depth);
  out[0] = {{box.left, box.top, box.right, band_top}, surface, {src.left, src.top, src.right, split}, blt};
  out[1] = {{box.left, band_top, box.right, box.bottom}, surface, {src.left, split, src.right, src.bottom}, half};
  return 2;
}

int CKvSprite::Transfers(engine::NxDrawBlt* out) {
  CNxSurface* surface = GetSurface();
  if (flash_.hides || !placed_ || surface == nullptr) return 0;
  NxBlt b = GetBlt();
  ComposeEffects(b, tone_, StrongerColor(color_, flash_));
  // The own rectangle is the box as placed in the parent; the target's clip
  // limits the draw to the part being repainted.
  const NxRect& box = GetRect();
  if (!rotated()) {
    if (mirror_) b.flags |= engine::NXBLT_HFLIP;
    return BushTransfers(box, surface, source_, b, out);
  }
  if (!PrepareRotatedImage()) return 0;
  // The rotated picture is already mirrored.
  const NxRect image{0, 0, rotated_width_, rotated_height_};
  return BushTransfers(box, rotated_.get(), image, b, out);
}

bool CKvSprite::Draw(CNxSurface* target, const NxRect&) {
  engine::NxDrawBlt blts[2];
  const int n = Transfers(blts);
  for (int i = 0; i < n; ++i) target->Blt(&blts[i].dr, blts[i].src, &blts[i].sr, &blts[i].blt);
  return true;
}

int CKvSprite::DescribeDraw(engine::NxDrawBlt* out, int capacity) {
  if (capacity < 2) return -1;
  return Transfers(out);
}

}  // namespace marl::graphics
