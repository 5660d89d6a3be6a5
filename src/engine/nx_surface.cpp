// CNxSurface: creation, the paint target, clipping state, the routing of Blt
// to the drawing objects, tiling, filters and copying in decoded images.
#include "engine/nx_surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/nx_clip.h"
#include "engine/nx_context.h"
#include "engine/nx_custom_draw.h"
#include "engine/nx_dynamic_draw.h"
#include "image/image_convert.h"
#include "image/image_loader.h"

namespace marl::engine {

using NxDrawLocal::CNxCustomDraw;
using NxDrawLocal::CNxCustomDraw32;
using NxDrawLocal::CNxCustomDraw8;

namespace {

constexpr size_t kHeaderBytes = 40;

void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace

CNxSurface::CNxSurface(int depth) : depth_(depth == 8 ? 8 : 32) {
  if (depth_ == 8) {
    draw_ = &CNxCustomDraw8::Instance();
    dynamic_ = std::make_unique<NxDrawLocal::CNxDynamicDraw8>();
  } else {
    draw_ = &CNxCustomDraw32::Instance();
    dynamic_ = std::make_unique<NxDrawLocal::CNxDynamicDraw32>();
  }
}

CNxSurface::~CNxSurface() {
  paint_.reset();
  dynamic_.reset();
  std::free(pixels_);
}

bool CNxSurface::Create(int width, int height) {
  if (created_ || width < 0 || height == INT32_MIN) return false;
  const int64_t absHeight = height < 0 ? -static_cast<int64_t>(height) : height;
  const uint64_t stride = ((static_cast<uint64_t>(depth_) * static_cast<uint64_t>(width) + 7) / 8 + 3) / 4 * 4;
  const uint64_t bytes = stride * static_cast<uint64_t>(absHeight);
  if (bytes > (uint64_t{1} << 40)) return false;

  const size_t headerSize = kHeaderBytes + (depth_ == 8 ? 256 * 4 : 0);
  std::unique_ptr<uint8_t[]> header(new (std::nothrow) uint8_t[headerSize]());
  if (!header) return false;
  // Pixel memory is zeroed and 64-byte aligned; the rounded size keeps
  // aligned_alloc's size rule and lets vector loops read whole cache lines.
  const size_t allocBytes = static_cast<size_t>((bytes + 63) / 64 * 64);
  uint8_t* pixels = nullptr;
  if (allocBytes > 0) {
    pixels = static_cast<uint8_t*>(std::aligned_alloc(64, allocBytes));
    if (pixels == nullptr) return false;
    std::memset(pixels, 0, allocBytes);
  }

  uint8_t* hp = header.get();
  Put32(hp + 0, 40);
  Put32(hp + 4, static_cast<uint32_t>(width));
  Put32(hp + 8, static_cast<uint32_t>(height));
  Put16(hp + 12, 1);
  Put16(hp + 14, static_cast<uint16_t>(depth_));
  if (depth_ == 8) {
    colorTable_ = reinterpret_cast<uint32_t*>(hp + kHeaderBytes);
    for (uint32_t i = 0; i < 256; ++i) colorTable_[i] = i * 0x010101u;
  }

  header_ = std::move(header);
  pixels_ = pixels;
  width_ = width;
  height_ = static_cast<int32_t>(absHeight);
  headerHeight_ = height;
  stride_ = static_cast<size_t>(stride);
  // Negative height: top-down, row 0 first. Positive: bottom-up, row 0 last.
  if (height < 0 || absHeight == 0) {
    row0_ = pixels_;
    pitch_ = static_cast<ptrdiff_t>(stride_);
  } else {
    row0_ = pixels_ + stride_ * static_cast<size_t>(absHeight - 1);
    pitch_ = -static_cast<ptrdiff_t>(stride_);
  }
  clip_ = GetBounds();
  created_ = true;
  return true;
}

NxPaintTarget* CNxSurface::GetDC() {
  if (!created_) return nullptr;
  // Whoever takes the pixels may write them.
  ForgetSolidArea();
  if (paint_) {
    ++paintCount_;
    return paint_.get();
  }
  paint_ = std::make_unique<NxPaintTarget>();
  *paint_ = {this, row0_, pitch_, width_, height_, depth_};
  paintCount_ = 1;
  return paint_.get();
}

int CNxSurface::ReleaseDC() {
  if (!paint_) return 0;
  if (--paintCount_ == 0) paint_.reset();
  return paintCount_;
}

NxImageView CNxSurface::GetImageView() const {
  NxImageView v;
  v.width = width_;
  v.headerHeight = headerHeight_;
  v.bitsPerPixel = depth_;
  v.row0 = row0_;
  v.pitch = pitch_;
  v.colorTable = reinterpret_cast<const uint8_t*>(GetColorTable());
  v.colorCount = depth_ == 8 ? 256 : 0;
  return v;
}

bool CNxSurface::SetClipRect(const NxRect* rect) {
  if (rect == nullptr) {
    clip_ = GetBounds();
  } else {
    clip_ = {std::max(0, rect->left), std::max(0, rect->top), std::min(rect->right, width_),
             std::min(rect->bottom, height_)};
  }
  return true;
}

void CNxSurface::DeferFill(const NxRect& rect, uint32_t color) {
  ForgetSolidArea();
  solidArea_ = {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width_),
                std::min(rect.bottom, height_)};
  solidColor_ = color;
  fillPending_ = created_ && solidArea_.right > solidArea_.left && solidArea_.bottom > solidArea_.top;
  if (!fillPending_) solidArea_ = NxRect{};
}

void CNxSurface::ApplyPendingFill() {
  if (!fillPending_) return;
  fillPending_ = false;
  // In absolute pixels, whatever origin and clip the surface has now.
  const int32_t ox = originX_, oy = originY_;
  const NxRect clip = clip_;
  originX_ = 0;
  originY_ = 0;
  clip_ = GetBounds();
  NxBlt b;
  b.color = solidColor_;
  draw_->FillRect(this, solidArea_, nullptr, solidArea_, b);
  originX_ = ox;
  originY_ = oy;
  clip_ = clip;
}

namespace {

// rect moved by the origin and cut to the clip, in 64 bits (the rect and
// the origin may each lie far out); false when nothing is left.
bool PlacedInClip(const NxRect& rect, int32_t ox, int32_t oy, const NxRect& clip, int64_t out[4]) {
  out[0] = std::max<int64_t>(int64_t{rect.left} + ox, clip.left);
  out[1] = std::max<int64_t>(int64_t{rect.top} + oy, clip.top);
  out[2] = std::min<int64_t>(int64_t{rect.right} + ox, clip.right);
  out[3] = std::min<int64_t>(int64_t{rect.bottom} + oy, clip.bottom);
  return out[2] > out[0] && out[3] > out[1];
}

}  // namespace

bool CNxSurface::IsSolidArea(const NxRect& rect, uint32_t* color) const {
  const NxRect& a = solidArea_;
  if (a.right <= a.left || a.bottom <= a.top) return false;
  int64_t r[4];
  if (!PlacedInClip(rect, originX_, originY_, clip_, r)) return false;
  if (r[0] < a.left || r[1] < a.top || r[2] > a.right || r[3] > a.bottom) return false;
  *color = solidColor_;
  return true;
}

void CNxSurface::CoverSolidArea(const NxRect& rect) {
  if (!fillPending_) {
    solidArea_ = NxRect{};
    return;
  }
  const NxRect& a = solidArea_;
  int64_t r[4];
  if (PlacedInClip(rect, originX_, originY_, clip_, r) && r[0] <= a.left && r[1] <= a.top && r[2] >= a.right &&
      r[3] >= a.bottom) {
    // Every pixel of the fill is written over: it need not be done.
    fillPending_ = false;
    solidArea_ = NxRect{};
    return;
  }
  ForgetSolidArea();
}

bool CNxSurface::FillRect(const NxRect* rect, uint32_t color) {
  ForgetSolidArea();
  if (!created_) return false;
  const NxRect r = rect != nullptr ? *rect : GetBounds();
  NxBlt b;
  b.color = color;
  return draw_->FillRect(this, r, nullptr, r, b);
}

bool CNxSurface::Blt(const NxRect* dstRect, CNxSurface* src, const NxRect* srcRect, const NxBlt* blt) {
  ForgetSolidArea();
  if (!created_ || blt == nullptr) return false;
  const NxRect dr = dstRect != nullptr ? *dstRect : GetBounds();
  if (src == nullptr) {
    src = this;
    srcRect = &dr;
  }
  if (!src->created_) return false;
  NxRect sr = srcRect != nullptr ? *srcRect : src->GetBounds();
  const uint32_t f = blt->flags;
  // The drawing loops write row by row as they read. That is safe within one
  // surface only when every pixel is drawn from itself; any other draw of a
  // surface onto itself (a picture moved down by one row, flipped or
  // stretched) would read pixels it has already changed, so it reads a copy.
  // The pixels written are those of the destination moved by the origin, so
  // that is the rectangle compared with the one read.
  const int64_t ox = originX_, oy = originY_;
  const bool sameRect = sr.left == dr.left + ox && sr.top == dr.top + oy && sr.right == dr.right + ox &&
                        sr.bottom == dr.bottom + oy;
  const bool pixelsOntoThemselves = sameRect && (f & (NXBLT_HFLIP | NXBLT_VFLIP)) == 0;
  if (src == this && !pixelsOntoThemselves) {
    NxRect moved = sr;
    auto copy = CopyOfRows(moved);
    return copy && Blt(&dr, copy.get(), &moved, blt);
  }
  if (f & NXBLT_HFLIP) std::swap(sr.left, sr.right);
  if (f & NXBLT_VFLIP) std::swap(sr.top, sr.bottom);

  CNxCustomDraw* d = draw_;
  const NxBlt& b = *blt;
  if ((f & NXBLT_DYNAMIC) && depth_ == 32) return dynamic_->Blt(this, dr, src, sr, b);
  if ((f & NXBLT_SOLIDCOLOR) == NXBLT_SOLIDCOLOR) {
    if ((f & NXBLT_SRCALPHA) && (f & NXBLT_DESTALPHA)) return d->ColorBltToAlpha(this, dr, src, sr, b);
    if (f & NXBLT_BLUR) return d->BlurColorBlt(this, dr, src, sr, b);
    if (f & NXBLT_SRCALPHA) return d->ColorBlt(this, dr, src, sr, b);
    if (f & NXBLT_DESTALPHA) return d->FillRectToAlpha(this, dr, src, sr, b);
    if (f & NXBLT_WRITEMASK) return d->MaskFillRect(this, dr, src, sr, b);
    return d->BlendFillRect(this, dr, src, sr, b);
  }
  if (f & NXBLT_RULE) return d->RuleBlt(this, dr, src, sr, b);
  if (f & NXBLT_BLUR) return d->BlurBlt(this, dr, src, sr, b);
  if ((f & NXBLT_SRCALPHA) && (f & NXBLT_DESTALPHA)) return d->AlphaBltToAlpha(this, dr, src, sr, b);
  if (f & NXBLT_SRCALPHA) return d->AlphaBlt(this, dr, src, sr, b);
  if (f & NXBLT_DESTALPHA) return d->OpacityBltToAlpha(this, dr, src, sr, b);
  if (f & NXBLT_WRITEMASK) return d->MaskBlt(this, dr, src, sr, b);
  return d->OpacityBlt(this, dr, src, sr, b);
}

void CNxSurface::PrepareBlt(const NxRect& dr, CNxSurface* src, const NxRect& sr, const NxBlt& blt,
                            NxDrawLocal::NxPreparedBlt& out) {
  out.dr = dr;
  out.sr = sr;
  out.src = src;
  out.blt = blt;
  // Only the dynamic loop between two surfaces is set up ahead; a draw of
  // the surface onto itself, or one of the fixed operations, goes through
  // Blt every time.
  out.dynamic = created_ && src != nullptr && src != this && src->created_ && (blt.flags & NXBLT_DYNAMIC) &&
                depth_ == 32;
  if (!out.dynamic) return;
  NxRect flipped = sr;
  if (blt.flags & NXBLT_HFLIP) std::swap(flipped.left, flipped.right);
  if (blt.flags & NXBLT_VFLIP) std::swap(flipped.top, flipped.bottom);
  out.flippedSr = flipped;
  NxDrawLocal::NxPlanDynamic(dr, src, flipped, blt, out.plan);
  dynamic_->PrepareLoopFor(this, out);
}

bool CNxSurface::BltPrepared(const NxDrawLocal::NxPreparedBlt& p, int originX, int originY, const NxRect& clip) {
  ForgetSolidArea();
  if (!p.dynamic) {
    SetOrigin(originX, originY);
    SetClipRect(&clip);
    return Blt(&p.dr, p.src, &p.sr, &p.blt);
  }
  const NxClipFrame frame{{std::max(0, clip.left), std::max(0, clip.top), std::min(clip.right, width_),
                                         std::min(clip.bottom, height_)},
                                        originX,
                                        originY};
  return dynamic_->BltPrepared(this, p, frame);
}

std::unique_ptr<CNxSurface> CNxSurface::CopyOfRows(NxRect& rect) const {
  // The rows the rectangle touches, with one more on either side for
  // smoothing, at full width: clipping and edge handling see the same pixels
  // in the copy as they would in this surface.
  const auto first = static_cast<int32_t>(std::max<int64_t>(int64_t{std::min(rect.top, rect.bottom)} - 1, 0));
  const auto last = static_cast<int32_t>(std::min<int64_t>(int64_t{std::max(rect.top, rect.bottom)} + 1, height_));
  auto copy = std::make_unique<CNxSurface>(depth_);
  if (!copy->Create(width_, std::max(last - first, 1))) return nullptr;
  if (depth_ == 8) std::memcpy(copy->colorTable_, colorTable_, 256 * 4);
  for (int32_t y = first; y < last; ++y) std::memcpy(copy->Row(y - first), Row(y), stride_);
  rect.top -= first;
  rect.bottom -= first;
  return copy;
}

bool CNxSurface::BltAt(int x, int y, CNxSurface* src, const NxRect* srcRect, const NxBlt* blt) {
  if (src == nullptr || !src->created_) return false;
  const NxRect sr = srcRect != nullptr ? *srcRect : src->GetBounds();
  const NxRect dr{x, y, static_cast<int32_t>(x + NxAbsWidth(sr)), static_cast<int32_t>(y + NxAbsHeight(sr))};
  return Blt(&dr, src, &sr, blt);
}

bool CNxSurface::BltPieces(const NxPiece* pieces, size_t count, const NxBlt* blt) {
  ForgetSolidArea();
  if (!created_ || blt == nullptr) return false;
  // Flips change the source rectangles: those batches go piece by piece.
  if ((blt->flags & NXBLT_DYNAMIC) && depth_ == 32 && (blt->flags & (NXBLT_HFLIP | NXBLT_VFLIP)) == 0) {
    return dynamic_->BltPieces(this, pieces, count, *blt);
  }
  bool ok = true;
  for (size_t i = 0; i < count; ++i) {
    const NxPiece& p = pieces[i];
    ok = BltAt(p.x, p.y, p.src, &p.sr, blt) && ok;
  }
  return ok;
}

namespace {

// Remainder with the sign of the dividend, as C++ defines it.
int64_t Rem(int64_t a, int64_t b) { return a % b; }

}  // namespace

bool CNxSurface::TileBlt(const NxRect* dstRect, CNxSurface* src, const NxRect* srcRect, int offsetX, int offsetY,
                         const NxBlt* blt) {
  if (!created_ || src == nullptr || !src->created_ || blt == nullptr) return false;
  NxRect dr = dstRect != nullptr ? *dstRect : GetBounds();
  NxRect sr = srcRect != nullptr ? *srcRect : src->GetBounds();
  if (src == this) {
    // Tiles drawn later must not read what earlier tiles drew.
    auto copy = CopyOfRows(sr);
    return copy && TileBlt(&dr, copy.get(), &sr, offsetX, offsetY, blt);
  }
  int64_t ox = offsetX, oy = offsetY;
  // A negative left (top) is moved into the offset so the tile starts at 0.
  if (sr.left < 0) {
    ox += sr.left;
    sr.right -= sr.left;
    sr.left = 0;
  }
  if (sr.top < 0) {
    oy += sr.top;
    sr.bottom -= sr.top;
    sr.top = 0;
  }
  const int64_t w = static_cast<int64_t>(sr.right) - sr.left, h = static_cast<int64_t>(sr.bottom) - sr.top;
  if (w <= 0 || h <= 0) return true;
  if (static_cast<int64_t>(dr.right) - dr.left == w && static_cast<int64_t>(dr.bottom) - dr.top == h && ox == 0 &&
      oy == 0) {
    return Blt(&dr, src, &sr, blt);
  }

  // First column and row of the tile.
  ox = Rem(ox, w);
  oy = Rem(oy, h);
  int64_t firstX = ox >= 0 ? sr.left + ox : sr.right + ox;
  int64_t firstY = oy >= 0 ? sr.top + oy : sr.bottom + oy;
  int64_t left = dr.left, top = dr.top, right = dr.right, bottom = dr.bottom;

  // Skip whole tiles left of and above the clip rectangle.
  const int64_t clipLeft = static_cast<int64_t>(clip_.left) - originX_;
  const int64_t clipTop = static_cast<int64_t>(clip_.top) - originY_;
  const int64_t clipRight = static_cast<int64_t>(clip_.right) - originX_;
  const int64_t clipBottom = static_cast<int64_t>(clip_.bottom) - originY_;
  if (left + (sr.right - firstX) < clipLeft) {
    left += sr.right - firstX;
    left = clipLeft - Rem(clipLeft - left, w);
    firstX = sr.left;
  }
  right = std::min(right, clipRight);
  if (top + (sr.bottom - firstY) < clipTop) {
    top += sr.bottom - firstY;
    top = clipTop - Rem(clipTop - top, h);
    firstY = sr.top;
  }
  bottom = std::min(bottom, clipBottom);
  if (right <= left || bottom <= top) return true;

  for (int64_t y = top, sy = firstY; y < bottom; y += sr.bottom - sy, sy = sr.top) {
    for (int64_t x = left, sx = firstX; x < right; x += sr.right - sx, sx = sr.left) {
      // The piece of the destination and its source, cut to the destination
      // rectangle (in 64 bits: a tile may be wider than the coordinates left).
      int64_t pl = x, pt = y, pr = x + sr.right - sx, pb = y + sr.bottom - sy;
      int64_t fl = sx, ft = sy, fr = sr.right, fb = sr.bottom;
      if (pl < dr.left) { fl += dr.left - pl; pl = dr.left; }
      if (pt < dr.top) { ft += dr.top - pt; pt = dr.top; }
      if (pr > dr.right) { fr -= pr - dr.right; pr = dr.right; }
      if (pb > dr.bottom) { fb -= pb - dr.bottom; pb = dr.bottom; }
      if (pr <= pl || pb <= pt) continue;
      const NxRect piece{static_cast<int32_t>(pl), static_cast<int32_t>(pt), static_cast<int32_t>(pr),
                         static_cast<int32_t>(pb)};
      const NxRect from{static_cast<int32_t>(fl), static_cast<int32_t>(ft), static_cast<int32_t>(fr),
                        static_cast<int32_t>(fb)};
      if (!Blt(&piece, src, &from, blt)) return false;
    }
  }
  return true;
}

bool CNxSurface::Filter(const NxRect* dstRect, CNxSurface* src, const NxRect* srcRect, const NxFilter* filter) {
  ForgetSolidArea();
  if (!created_ || filter == nullptr) return false;
  NxRect dr = dstRect != nullptr ? *dstRect : GetBounds();
  NxRect sr;
  const NxClipFrame frame{clip_, originX_, originY_};
  std::unique_ptr<CNxSurface> copy;
  if (src != nullptr) {
    if (!src->created_) return false;
    sr = srcRect != nullptr ? *srcRect : src->GetBounds();
    if (!NxSameSize(dr, sr)) return false;
    if (!NxClipSameSize(dr, sr, src->GetBounds(), frame)) return true;
    if (src == this && (sr.left != dr.left || sr.top != dr.top)) {
      // Filtering one part of a surface into another that overlaps it would
      // read pixels already filtered: the source part is read from a copy.
      copy = CopyOfRows(sr);
      if (!copy) return false;
      src = copy.get();
    }
  } else {
    src = this;
    if (!NxClipFill(dr, frame)) return true;
    sr = dr;
  }
  if (filter->flags & NXFILTER_OPACITY) {
    if (filter->opacity == 0) return true;
    if (filter->opacity > 255) return false;
  }
  // The filters receive rectangles that are already clipped and absolute.
  switch (filter->flags & NXFILTER_KINDMASK) {
    case NXFILTER_GRAY: return draw_->GrayFilter(this, dr, src, sr, *filter);
    case NXFILTER_HUE: return draw_->HueFilter(this, dr, src, sr, *filter);
    case NXFILTER_LINEAR: return draw_->LinearFilter(this, dr, src, sr, *filter);
    default: return draw_->InvertFilter(this, dr, src, sr, *filter);
  }
}

bool CNxSurface::LoadImage(marl::resource::CNxFile* file) {
  if (file == nullptr) return false;
  image::CNxImageLoader loader;
  std::unique_ptr<image::CNxDIBImage> picture = loader.Decode(*file);
  if (!picture) return false;
  return CreateFromImage(picture->View());
}

bool CNxSurface::CreateFromImage(const NxImageView& image) {
  if (!Create(image.width, image.headerHeight)) return false;
  if (!CopyImage(0, 0, image, nullptr)) return false;
  if (depth_ == 8 && image.bitsPerPixel <= 8 && image.colorTable != nullptr) {
    const int n = std::clamp(image.colorCount, 0, 256);
    std::memcpy(colorTable_, image.colorTable, 4 * static_cast<size_t>(n));
  }
  return true;
}

bool CNxSurface::CopyImage(int x, int y, const NxImageView& image, const NxRect* srcRect) {
  ForgetSolidArea();
  if (!created_) return false;
  NxRect sr = srcRect != nullptr ? *srcRect : NxRect{0, 0, image.width, image.height()};
  if (sr.right < sr.left) std::swap(sr.left, sr.right);
  if (sr.bottom < sr.top) std::swap(sr.top, sr.bottom);
  NxRect dr{x, y, static_cast<int32_t>(x + NxWidth(sr)), static_cast<int32_t>(y + NxHeight(sr))};
  // Clipped like a same-size draw: against the image and the whole surface.
  const NxClipFrame frame{GetBounds(), 0, 0};
  if (!NxClipSameSize(dr, sr, NxRect{0, 0, image.width, image.height()}, frame)) return true;
  return image::ConvertImageRows(image, sr, row0_, pitch_, depth_, dr.left, dr.top);
}

}  // namespace marl::engine
