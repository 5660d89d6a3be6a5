// The screen window: strip painting, the frame buffer and the hand-over of
// finished frames to the platform window.
#include "engine/nx_window.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/window.h"

namespace marl::engine {

CNxWindow::CNxWindow() { EnableTracking(true); }

CNxWindow::~CNxWindow() {
  Detach();
  EnableTracking(false);
}

bool CNxWindow::Draw(CNxSurface* target, const NxRect& rect) {
  if (!IsVisible()) {
    target->FillRect(&rect, kHiddenColor);
  } else if ((background_ >> 24) != 0) {
    if (target->GetBitCount() == 32) {
      // Filled when anything else touches the area first; until then a
      // sprite that knows the colour below it may draw its pixels over it
      // ready-made, and one that covers the area whole spares the fill.
      const NxRect& clip = target->GetClipRect();
      const int ox = target->GetOriginX(), oy = target->GetOriginY();
      target->DeferFill(NxIntersectRect(NxOffsetRect(rect, ox, oy), clip), background_);
    } else {
      target->FillRect(&rect, background_);
    }
  }
  return true;
}

bool CNxWindow::FitStripSurface() {
  const int cw = std::max(1, GetCellWidth());
  const int ch = std::max(1, GetCellHeight());
  const int width = 640 - 640 % cw;
  const int height = ch;
  if (strip_ && strip_->GetHeight() == height && strip_->GetWidth() % cw == 0) return true;
  strip_.reset();
  if (width <= 0) return false;
  auto strip = std::make_unique<CNxSurface>(32);
  if (!strip->Create(width, height)) return false;
  strip_ = std::move(strip);
  return true;
}

bool CNxWindow::FitFrameBuffer() {
  if (frame_ && frame_->GetWidth() == clientWidth_ && frame_->GetHeight() == clientHeight_) return true;
  frame_.reset();
  if (clientWidth_ <= 0 || clientHeight_ <= 0) return false;
  auto frame = std::make_unique<CNxSurface>(32);
  // Top-down, so that the rows go to the window's texture as they lie.
  if (!frame->Create(clientWidth_, -clientHeight_)) return false;
  frame->FillRect(nullptr, kHiddenColor);
  frame_ = std::move(frame);
  return true;
}

bool CNxWindow::SetCellSize(int width, int height) {
  CNxTrackingSprite::SetCellSize(width, height);
  return FitStripSurface();
}

bool CNxWindow::Attach(platform::Window* window) {
  if (window_ != nullptr || window == nullptr) return false;
  FitStripSurface();
  window_ = window;
  FitFrameBuffer();
  return SetSize(clientWidth_, clientHeight_);
}

platform::Window* CNxWindow::Detach() {
  platform::Window* old = window_;
  strip_.reset();
  window_ = nullptr;
  return old;
}

void CNxWindow::OnClientSize(int width, int height) {
  clientWidth_ = width;
  clientHeight_ = height;
  if (window_ != nullptr) FitFrameBuffer();
  SetSize(width, height);
}

bool CNxWindow::Present(NxPaintTarget* target, bool fullRedraw, bool countFrame) {
  if (target == nullptr && window_ == nullptr) return false;
  NxPaintContext context;
  context.window = target;
  const int maxWidth = strip_ ? strip_->GetWidth() : 640;
  const int maxHeight = strip_ ? strip_->GetHeight() : GetCellHeight();
  return Update(maxWidth, maxHeight, &context, fullRedraw, countFrame);
}

uint32_t CNxWindow::SetBackgroundColor(uint32_t color) {
  const uint32_t old = background_;
  background_ = color;
  Invalidate(nullptr);
  return old;
}

bool CNxWindow::BeginPaint(NxPaintContext* context) {
  if (!strip_) return false;
  context->strip = strip_->GetDC();
  if (context->strip == nullptr) return false;
  context->acquired = false;
  if (context->window == nullptr) {
    if (window_ == nullptr || !FitFrameBuffer()) {
      strip_->ReleaseDC();
      context->strip = nullptr;
      return false;
    }
    context->window = frame_->GetDC();
    if (context->window == nullptr) {
      strip_->ReleaseDC();
      context->strip = nullptr;
      return false;
    }
    context->acquired = true;
  }
  return true;
}

bool CNxWindow::DrawRect(const NxRect& rect, NxPaintContext* context) {
  if (!strip_ || context->strip == nullptr || context->window == nullptr) return false;
  if (context->window->bitsPerPixel != 32) return false;
  // The update region rounds its cells up to powers of two, so with other
  // cell sizes a rectangle can be larger than the strip: it is painted in
  // pieces of at most the strip's size.
  const int stripWidth = strip_->GetWidth(), stripHeight = strip_->GetHeight();
  if (stripWidth <= 0 || stripHeight <= 0) return false;
  for (int64_t top = rect.top; top < rect.bottom; top += stripHeight) {
    for (int64_t left = rect.left; left < rect.right; left += stripWidth) {
      const NxRect piece{static_cast<int32_t>(left), static_cast<int32_t>(top),
                         static_cast<int32_t>(std::min<int64_t>(left + stripWidth, rect.right)),
                         static_cast<int32_t>(std::min<int64_t>(top + stripHeight, rect.bottom))};
      PaintPiece(piece, context);
    }
  }
  return true;
}

void CNxWindow::BeginWholeFrame() {
  if (!strip_) return;
  const NxRect& r = GetRect();
  const int band = strip_->GetHeight();
  const int64_t height = int64_t{r.bottom} - r.top;
  if (band <= 0 || height <= 0) return;
  plan_.Build(this, strip_.get(), r.top, band, static_cast<int>((height + band - 1) / band));
}

void CNxWindow::EndWholeFrame() { plan_.Clear(); }

void CNxWindow::PaintPiece(const NxRect& rect, NxPaintContext* context) {
  // Pieces outside the plan's bands (other cell sizes) walk the tree.
  if (!plan_.Render(strip_.get(), 0, 0, rect)) RenderTree(strip_.get(), 0, 0, &rect);
  // Plain copy of the painted rectangle to its place in the target.
  const NxPaintTarget& src = *context->strip;
  const NxPaintTarget& dst = *context->window;
  const int left = std::max(rect.left, 0);
  const int top = std::max(rect.top, 0);
  const int width = std::min({rect.right - left, src.width - (left - rect.left), dst.width - left});
  const int height = std::min({rect.bottom - top, src.height - (top - rect.top), dst.height - top});
  if (width <= 0 || height <= 0) return;
  for (int y = 0; y < height; ++y) {
    const uint8_t* from = src.row0 + static_cast<ptrdiff_t>(y + top - rect.top) * src.pitch +
                          static_cast<ptrdiff_t>(left - rect.left) * 4;
    uint8_t* to = dst.row0 + static_cast<ptrdiff_t>(y + top) * dst.pitch + static_cast<ptrdiff_t>(left) * 4;
    std::memcpy(to, from, static_cast<size_t>(width) * 4);
  }
}

void CNxWindow::EndPaint(NxPaintContext* context) {
  if (context->acquired) {
    // The frame is complete: one hand-over per frame.
    if (window_ != nullptr && frame_) {
      window_->Present(frame_->Row32(0), frame_->GetWidth(), frame_->GetHeight(),
                       static_cast<int>(frame_->GetPitch()));
      ++windowPresents_;
    }
    frame_->ReleaseDC();
    context->window = nullptr;
    context->acquired = false;
  }
  if (strip_ && context->strip != nullptr) strip_->ReleaseDC();
  context->strip = nullptr;
}

}  // namespace marl::engine
