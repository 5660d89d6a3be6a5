// The tracking sprite's per-frame driver, its update region and its
// frame-rate counter.
#include "engine/nx_tracking_sprite.h"

#include <algorithm>

#include "platform/clock.h"

namespace marl::engine {

namespace {

// log2 of the smallest power of two not below n (n <= 1 gives 0).
int CellShift(int n) {
  int shift = 0;
  while (shift < 30 && (1 << shift) < n) ++shift;
  return shift;
}

}  // namespace

using Region = CNxTrackingSprite::CNxTrackingUpdateRegion;

Region::CNxTrackingUpdateRegion(CNxTrackingSprite* owner, int width, int height, int cellWidth,
                                int cellHeight)
    : owner_(owner), width_(width), height_(height) {
  shiftX_ = CellShift(cellWidth);
  shiftY_ = CellShift(cellHeight);
  maskX_ = (1 << shiftX_) - 1;
  maskY_ = (1 << shiftY_) - 1;
  columns_ = (width + maskX_) >> shiftX_;
  rows_ = (height + maskY_) >> shiftY_;
  cells_.assign(static_cast<size_t>(columns_) * static_cast<size_t>(rows_), 1);
}

void Region::MarkAll() { std::fill(cells_.begin(), cells_.end(), 1); }

void Region::AddRect(const NxRect& rect) {
  // Callers keep rectangles inside the region; clipping here keeps a stray
  // one from writing outside the cells.
  const NxRect r = NxIntersectRect(rect, NxRect{0, 0, width_, height_});
  if (NxRectEmpty(r)) return;
  const int c0 = r.left >> shiftX_;
  const int c1 = (r.right + maskX_) >> shiftX_;
  const int r0 = r.top >> shiftY_;
  const int r1 = (r.bottom + maskY_) >> shiftY_;
  for (int row = r0; row < r1; ++row) {
    std::fill(cells_.begin() + static_cast<ptrdiff_t>(Index(c0, row)),
              cells_.begin() + static_cast<ptrdiff_t>(Index(c1, row)), 1);
  }
}

int Region::RunLength(int column, int row, int cap) const {
  int n = 0;
  while (n < cap && column + n < columns_ && cells_[Index(column + n, row)] != 0) ++n;
  return n;
}

void Region::ForEachRect(int maxWidth, int maxHeight, NxPaintContext* context) {
  const int d = std::max(1, (maxWidth + maskX_) >> shiftX_);
  const int e = std::max(1, (maxHeight + maskY_) >> shiftY_);
  for (int i = 0; i < rows_; ++i) {
    // Gap fill: a clean odd cell between two dirty ones joins them, which
    // costs one cell of painting and saves a rectangle.
    if (columns_ >= 3) {
      for (int c = 1; c < columns_ - 1; c += 2) {
        if (cells_[Index(c - 1, i)] != 0 && cells_[Index(c + 1, i)] != 0) cells_[Index(c, i)] = 1;
      }
    }
    for (int c = 0; c < columns_;) {
      if (cells_[Index(c, i)] == 0) {
        ++c;
        continue;
      }
      const int length = RunLength(c, i, d);
      std::fill_n(cells_.begin() + static_cast<ptrdiff_t>(Index(c, i)), length, 0);
      // Rows below join while they hold a run of exactly the same cells.
      const int maxRows = std::min(e, rows_ - i);
      int joined = 1;
      while (joined < maxRows) {
        const int row = i + joined;
        if (c != 0 && cells_[Index(c - 1, row)] != 0) break;
        if (RunLength(c, row, d) != length) break;
        std::fill_n(cells_.begin() + static_cast<ptrdiff_t>(Index(c, row)), length, 0);
        ++joined;
      }
      const NxRect rect{c << shiftX_, i << shiftY_, std::min((c + length) << shiftX_, width_),
                        std::min((i + joined) << shiftY_, height_)};
      owner_->DrawRect(rect, context);
      c += length;
    }
  }
}

// ---------------------------------------------------------------------------

CNxTrackingSprite::CNxTrackingSprite() : CNxSprite(nullptr) {
  rateStart_ = platform::GetClock().NowMs();
}

CNxTrackingSprite::~CNxTrackingSprite() = default;

void CNxTrackingSprite::RebuildRegion() {
  const NxRect& r = GetRect();
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  if (!tracking_ || w <= 0 || h <= 0) {
    region_.reset();
    return;
  }
  region_ = std::make_unique<CNxTrackingUpdateRegion>(this, w, h, cellWidth_, cellHeight_);
}

bool CNxTrackingSprite::SetRect(const NxRect* rect) {
  const bool result = CNxSprite::SetRect(rect);
  if (tracking_) {
    const NxRect& r = GetRect();
    if (region_ && region_->width() == r.right - r.left && region_->height() == r.bottom - r.top) {
      region_->MarkAll();
    } else {
      RebuildRegion();
    }
  }
  return result;
}

bool CNxTrackingSprite::SetCellSize(int width, int height) {
  cellWidth_ = width;
  cellHeight_ = height;
  if (tracking_) RebuildRegion();
  return true;
}

void CNxTrackingSprite::EnableTracking(bool enable) {
  tracking_ = enable;
  RebuildRegion();
}

bool CNxTrackingSprite::Update(int maxWidth, int maxHeight, NxPaintContext* context, bool fullRedraw,
                               bool countFrame) {
  if (fullRedraw && region_) region_->MarkAll();
  // Collection also sorts the children and consumes the change flags, so it
  // runs on every frame; the hooks only when the frame is not repainted
  // whole anyway.
  const bool changed = CollectUpdates(region_.get(), !fullRedraw);
  if (changed || fullRedraw) {
    if (!BeginPaint(context)) return false;
    // The whole frame is one render pass: nothing changes between strips.
    BeginRenderPass();
    const bool whole = fullRedraw || !region_;
    if (whole) BeginWholeFrame();
    if (region_) {
      region_->ForEachRect(maxWidth, maxHeight, context);
    } else {
      const int cw = std::max(1, cellWidth_);
      const int ch = std::max(1, cellHeight_);
      const int bw = std::max(1, (maxWidth + cw - 1) / cw) * cw;
      const int bh = std::max(1, (maxHeight + ch - 1) / ch) * ch;
      const NxRect& r = GetRect();
      for (int top = r.top; top < r.bottom; top += bh) {
        for (int left = r.left; left < r.right; left += bw) {
          const NxRect block{left, top, std::min(left + bw, r.right), std::min(top + bh, r.bottom)};
          DrawRect(block, context);
        }
      }
    }
    if (whole) EndWholeFrame();
    EndRenderPass();
    EndPaint(context);
  }
  if (countFrame) {
    ++rateFrames_;
    const uint32_t elapsed = platform::GetClock().NowMs() - rateStart_;
    if (elapsed >= 1000) {
      lastRate_ = static_cast<int>(static_cast<int64_t>(rateFrames_) * 1000000 / elapsed);
      rateStart_ += 1000;
      rateFrames_ = 0;
    }
  }
  return true;
}

int CNxTrackingSprite::GetFrameRate() {
  const int rate = lastRate_;
  lastRate_ = -1;
  return rate;
}

}  // namespace marl::engine
