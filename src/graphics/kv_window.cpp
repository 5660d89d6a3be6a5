// CKvWindow: the skin pieces, the own surfaces drawn from them, the layout
// of the sprites and the cursor and pause animation.
#include "graphics/kv_window.h"

#include <algorithm>
#include <cstring>

#include "engine/nx_clip.h"
#include "graphics/kv_effects.h"
#include "graphics/kv_repeated_key.h"
#include "graphics/kv_viewport.h"

namespace marl::graphics {

using engine::CNxSprite;
using engine::CNxSurface;
using engine::CNxSurfaceSprite;
using engine::NxBlt;
using engine::NxRect;

namespace {

LiveList<CKvWindow>& WindowList() {
  static LiveList<CKvWindow> list;
  return list;
}

// Where the pieces lie in the skin (192 × 128 pixels).
constexpr NxRect kBackground{0, 0, 128, 128};
constexpr NxRect kFrameTop{144, 0, 176, 16};
constexpr NxRect kFrameBottom{144, 48, 176, 64};
constexpr NxRect kFrameLeft{128, 16, 144, 48};
constexpr NxRect kFrameRight{176, 16, 192, 48};
constexpr NxRect kFrameTopLeft{128, 0, 144, 16};
constexpr NxRect kFrameTopRight{176, 0, 192, 16};
constexpr NxRect kFrameBottomLeft{128, 48, 144, 64};
constexpr NxRect kFrameBottomRight{176, 48, 192, 64};
// In the order of CKvWindow::Arrow: down, left, right, up.
constexpr NxRect kArrows[4] = {{152, 40, 168, 48}, {144, 24, 152, 40}, {168, 24, 176, 40}, {152, 16, 168, 24}};
constexpr NxRect kCursorCentre{130, 66, 158, 94};
constexpr NxRect kCursorTop{130, 64, 158, 66};
constexpr NxRect kCursorBottom{130, 94, 158, 96};
constexpr NxRect kCursorLeft{128, 66, 130, 94};
constexpr NxRect kCursorRight{158, 66, 160, 94};
constexpr NxRect kCursorTopLeft{128, 64, 130, 66};
constexpr NxRect kCursorTopRight{158, 64, 160, 66};
constexpr NxRect kCursorBottomLeft{128, 94, 130, 96};
constexpr NxRect kCursorBottomRight{158, 94, 160, 96};
// The pause sign's four frames form a 2 × 2 block from (160, 64).
constexpr int kPauseLeft = 160, kPauseTop = 64, kPauseSize = 16;

constexpr int32_t kMargin = 16;

// A coordinate of the sprite tree, held within the limit the tree's 32-bit
// sums allow.
int32_t Coord(int64_t v) { return static_cast<int32_t>(std::clamp(v, -kCoordLimit, kCoordLimit)); }

NxBlt BltOf(uint32_t flags, int32_t opacity = 255) {
  NxBlt b;
  b.flags = flags;
  b.opacity = static_cast<uint32_t>(std::clamp(opacity, 0, 255));
  return b;
}

// A transparent 32-bit surface of width × height; 1 × 1 when the size is
// not positive, too large or cannot be had (null only when not even that).
std::unique_ptr<CNxSurface> OwnSurface(int64_t width, int64_t height, bool* made_full = nullptr) {
  if (made_full != nullptr) *made_full = false;
  // Divided rather than multiplied: a cursor's sides may each be near 2^32.
  if (width > 0 && height > 0 && height <= CKvWindow::kMaxSurfacePixels / width) {
    auto s = std::make_unique<CNxSurface>(32);
    if (s->Create(static_cast<int>(width), -static_cast<int>(height))) {
      if (made_full != nullptr) *made_full = true;
      return s;
    }
  }
  auto s = std::make_unique<CNxSurface>(32);
  if (!s->Create(1, -1)) return nullptr;
  return s;
}

CNxSurfaceSprite* NewSprite(CNxSprite* parent) { return new CNxSurfaceSprite(parent); }

// The sprite of the frame surface. The frame pieces lie within 16 pixels of
// the edges, so the rest of the surface is transparent and drawing it
// would leave the picture as it is: only the four bands of the border are
// drawn (whole, when the surface is too small for four separate bands).
class FrameSprite : public CNxSurfaceSprite {
 public:
  explicit FrameSprite(CNxSprite* parent) : CNxSurfaceSprite(parent) {}

  bool Draw(CNxSurface* target, const NxRect& rect) override {
    CNxSurface* surface = GetSurface();
    if (surface == nullptr) return true;
    const int32_t w = surface->GetWidth(), h = surface->GetHeight();
    if (w < 2 * kMargin || h < 2 * kMargin) return CNxSurfaceSprite::Draw(target, rect);
    const NxRect bands[4] = {{0, 0, w, kMargin},
                             {0, h - kMargin, w, h},
                             {0, kMargin, kMargin, h - kMargin},
                             {w - kMargin, kMargin, w, h - kMargin}};
    for (const NxRect& band : bands) {
      const NxRect part = engine::NxIntersectRect(band, rect);
      if (!engine::NxRectEmpty(part)) target->Blt(&part, surface, &part, &GetBlt());
    }
    return true;
  }
};

}  // namespace

// The sprite of the back surface. Its only child is the frame sprite, at
// the same place with the same extent, so the frame is drawn right after
// the back wherever the back is drawn. When the back is the first thing
// drawn over the screen's background colour (a menu or message box over an
// empty screen), back and frame blended over that colour give the same
// pixels every frame until a surface, an opacity or the colour changes:
// they are worked out once into a picture of the window's size, which is
// copied, and the frame sprite is not drawn on its own.
class CKvWindow::BackSprite : public CNxSurfaceSprite {
 public:
  // Windows larger than this many pixels keep no such picture.
  static constexpr int64_t kMaxFlatPixels = int64_t{1} << 20;

  BackSprite(CNxSprite* parent) : CNxSurfaceSprite(parent) {}
  void SetFrame(CNxSurfaceSprite* frame) { frame_ = frame; }
  // The back and frame surfaces are about to be replaced.
  void Forget() {
    flat_.reset();
    asked_.Forget();
  }
  int64_t flat_draws() const { return flat_draws_; }
  bool UsesSolidArea() const override { return true; }

  bool Draw(CNxSurface* target, const NxRect& rect) override {
    uint32_t color = 0;
    Key key;
    if (!target->IsSolidArea(rect, &color) || !KeyOf(target, color, &key) || !Ready(key)) {
      return CNxSurfaceSprite::Draw(target, rect);
    }
    // Every pixel of the area is copied: the screen's fill under it need
    // not be done.
    target->CoverSolidArea(rect);
    NxRect d = rect, s = rect;
    const engine::NxClipFrame frame{target->GetClipRect(), target->GetOriginX(), target->GetOriginY()};
    if (engine::NxClipSameSize(d, s, flat_->GetBounds(), frame)) {
      const size_t bytes = 4 * static_cast<size_t>(engine::NxWidth(s));
      for (int y = s.top; y < s.bottom; ++y) {
        std::memcpy(target->Row32(d.top + y - s.top) + d.left, flat_->Row32(y) + s.left, bytes);
      }
    }
    ++flat_draws_;
    // The frame is in the picture.
    return false;
  }

 private:
  // What the picture depends on besides the surfaces' pixels, which change
  // only when they are rebuilt (Forget).
  struct Key {
    uint32_t color, back_opacity, frame_opacity;
    bool operator==(const Key& o) const {
      return color == o.color && back_opacity == o.back_opacity && frame_opacity == o.frame_opacity;
    }
  };

  // Whether the back and its frame are drawn as the picture assumes: both
  // surfaces of one size with the sprites' usual flags, the frame the one
  // visible child at the back's place.
  bool KeyOf(const CNxSurface* target, uint32_t color, Key* key) const {
    const CNxSurface* back = GetSurface();
    if (target->GetBitCount() != 32 || back == nullptr || frame_ == nullptr || !back->HasPixels()) return false;
    const CNxSurface* frame = frame_->GetSurface();
    if (frame == nullptr || !frame->HasPixels() || frame->GetWidth() != back->GetWidth() ||
        frame->GetHeight() != back->GetHeight() || back->GetBitCount() != 32 || frame->GetBitCount() != 32) {
      return false;
    }
    if (int64_t{back->GetWidth()} * back->GetHeight() > kMaxFlatPixels) return false;
    if (GetChildren().size() != 1 || GetChildren()[0] != frame_ || !frame_->IsVisible() || frame_->GetX() != 0 ||
        frame_->GetY() != 0 || frame_->GetOffsetX() != 0 || frame_->GetOffsetY() != 0 ||
        !engine::NxRectEqual(frame_->GetRect(), GetRect()) || !engine::NxRectEqual(GetRect(), back->GetBounds())) {
      return false;
    }
    if (GetBlt().flags != kSpriteFlags || frame_->GetBlt().flags != kSpriteFlags) return false;
    *key = {color, GetBlt().opacity, frame_->GetBlt().opacity};
    return true;
  }

  // Whether the picture holds `key`; made when the same key was asked for
  // in an earlier render pass as well (a window fading in changes its
  // opacity every frame: a picture would be made for one frame only).
  bool Ready(const Key& key) {
    if (flat_ != nullptr && flat_key_ == key) return true;
    uint64_t pass = 0;
    if (!GetRenderPass(&pass)) return false;
    if (!asked_.AskedBefore(key, pass)) return false;
    CNxSurface* back = GetSurface();
    CNxSurface* frame = frame_->GetSurface();
    auto flat = std::make_unique<CNxSurface>(32);
    if (!flat->Create(back->GetWidth(), -back->GetHeight())) return false;
    // The draws of the two sprites, over the colour.
    flat->FillRect(nullptr, key.color);
    flat->Blt(nullptr, back, nullptr, &GetBlt());
    flat->Blt(nullptr, frame, nullptr, &frame_->GetBlt());
    flat_ = std::move(flat);
    flat_key_ = key;
    return true;
  }

  CNxSurfaceSprite* frame_ = nullptr;
  std::unique_ptr<CNxSurface> flat_;
  Key flat_key_{};
  KvRepeatedKey<Key> asked_;
  int64_t flat_draws_ = 0;
};

CKvWindow::CKvWindow(CNxSprite* parent) : parent_(parent) {
  // Bitmaps and viewports reach the windows through these hooks.
  static const bool hooked = [] {
    SetBitmapDisplay(DisplayKind::kWindows, {nullptr, ReleaseSurface});
    AddViewportFollower(FollowViewport);
    return true;
  }();
  (void)hooked;
  // Created in this order, so that equal z keeps it among siblings.
  back_sprite_ = new BackSprite(parent);
  container_ = NewSprite(parent);
  frame_sprite_ = new FrameSprite(back_sprite_);
  back_sprite_->SetFrame(frame_sprite_);
  cursor_sprite_ = NewSprite(container_);
  contents_sprite_ = NewSprite(container_);
  for (auto*& arrow : arrows_) arrow = NewSprite(container_);
  pause_sprite_ = NewSprite(container_);
  back_sprite_->SetZ(0);
  container_->SetZ(2);
  contents_sprite_->SetZ(1);
  // The arrows show nothing until contents make them refresh.
  for (auto* arrow : arrows_) arrow->SetVisible(false);
  pause_sprite_->SetVisible(false);
  WindowList().Add(this);
  RebuildBackAndFrame();
  RebuildCursor();
}

CKvWindow::~CKvWindow() {
  WindowList().Remove(this);
  // The children go with these two; the surfaces after the sprites that
  // show them.
  delete container_;
  delete back_sprite_;
}

const LiveList<CKvWindow>& CKvWindow::Live() { return WindowList(); }

const CNxSurfaceSprite* CKvWindow::back_sprite() const { return back_sprite_; }

int64_t CKvWindow::flat_back_draws() const { return back_sprite_->flat_draws(); }

// ---- Hooks ----

void CKvWindow::ReleaseSurface(CNxSurface* surface) {
  WindowList().ForEach([surface](CKvWindow* w) {
    if (w->contents_ == surface) {
      // The arrows keep their state until the next refresh.
      w->contents_ = nullptr;
      w->RefreshContents();
    }
    if (w->windowskin_ == surface) {
      // The rendered back, frame and cursor are the window's own; what
      // shows the skin directly lets go of it.
      w->windowskin_ = nullptr;
      for (auto* arrow : w->arrows_) {
        const NxRect piece = arrow->GetRect();
        arrow->SetSurface(nullptr, &piece);
      }
      const NxRect piece = w->pause_sprite_->GetRect();
      w->pause_sprite_->SetSurface(nullptr, &piece);
    }
  });
}

void CKvWindow::FollowViewport(CKvViewport* viewport) {
  WindowList().ForEach([viewport](CKvWindow* w) {
    if (w->parent_ == viewport) w->Reposition();
  });
}

// ---- Setters ----

void CKvWindow::SetWindowskin(CNxSurface* skin) {
  windowskin_ = skin;
  RebuildBackAndFrame();
  RebuildCursor();
}

void CKvWindow::SetContents(CNxSurface* contents) {
  contents_ = contents;
  RefreshContents();
  RefreshArrows();
}

void CKvWindow::SetStretch(bool stretch) {
  stretch_ = stretch;
  RebuildBackAndFrame();
}

void CKvWindow::SetCursorRect(const NxRect& edges) {
  const int64_t old_w = int64_t{cursor_rect_.right} - cursor_rect_.left;
  const int64_t old_h = int64_t{cursor_rect_.bottom} - cursor_rect_.top;
  cursor_rect_ = edges;
  if (int64_t{edges.right} - edges.left == old_w && int64_t{edges.bottom} - edges.top == old_h) {
    PlaceCursor();
  } else {
    RebuildCursor();
  }
}

void CKvWindow::SetActive(bool active) {
  active_ = active;
  if (!active) {
    // An inactive cursor shows steadily at contents_opacity − 96.
    blink_ = 12;
    Animate(false);
  }
}

void CKvWindow::SetVisible(bool visible) {
  visible_ = visible;
  back_sprite_->SetVisible(visible);
  container_->SetVisible(visible);
}

void CKvWindow::SetPause(bool pause) {
  if (pause == pause_) return;
  pause_ = pause;
  // The sign fades in afresh after every change.
  pause_counter_ = 0;
  Animate(false);
}

void CKvWindow::SetX(int32_t x) {
  if (x == x_) return;
  x_ = x;
  Reposition();
}

void CKvWindow::SetY(int32_t y) {
  if (y == y_) return;
  y_ = y;
  Reposition();
}

void CKvWindow::SetWidth(int32_t width) {
  width_ = width;
  RebuildBackAndFrame();
}

void CKvWindow::SetHeight(int32_t height) {
  height_ = height;
  RebuildBackAndFrame();
}

void CKvWindow::SetZ(int32_t z) {
  z_ = z;
  back_sprite_->SetZ(z);
  container_->SetZ(static_cast<int32_t>(std::min<int64_t>(int64_t{z} + 2, INT32_MAX)));
}

void CKvWindow::SetOx(int32_t ox) {
  ox_ = ox;
  RefreshContents();
  RefreshArrows();
}

void CKvWindow::SetOy(int32_t oy) {
  oy_ = oy;
  RefreshContents();
  RefreshArrows();
}

void CKvWindow::SetOpacity(int32_t opacity) {
  opacity_ = std::clamp(opacity, 0, 255);
  ApplyBackOpacity();
  const NxBlt frame = BltOf(kSpriteFlags, opacity_);
  frame_sprite_->SetBlt(&frame, true);
}

void CKvWindow::SetBackOpacity(int32_t opacity) {
  back_opacity_ = std::clamp(opacity, 0, 255);
  ApplyBackOpacity();
}

void CKvWindow::SetContentsOpacity(int32_t opacity) {
  contents_opacity_ = std::clamp(opacity, 0, 255);
  RefreshContents();
}

void CKvWindow::ApplyBackOpacity() {
  const NxBlt back = BltOf(kSpriteFlags, opacity_ * back_opacity_ / 255);
  back_sprite_->SetBlt(&back, true);
}

// ---- Own surfaces ----

void CKvWindow::RebuildBackAndFrame() {
  ++surface_builds_;
  // The sprites let go of the old surfaces before they are freed.
  back_sprite_->Forget();
  back_sprite_->SetSurface(nullptr, nullptr);
  frame_sprite_->SetSurface(nullptr, nullptr);
  container_->SetSurface(nullptr, nullptr);
  back_.reset();
  frame_.reset();
  bool back_full = false, frame_full = false;
  back_ = OwnSurface(width_, height_, &back_full);
  frame_ = OwnSurface(width_, height_, &frame_full);
  if (back_full != frame_full) {
    // Only one could be had at full size: both stay empty.
    back_ = OwnSurface(1, 1);
    frame_ = OwnSurface(1, 1);
  }
  const bool full = back_full && frame_full;
  if (full && windowskin_ != nullptr) {
    const int32_t w = width_, h = height_;
    CNxSurface* skin = windowskin_;
    const NxBlt smooth = BltOf(kSkinFlags);
    const NxRect inside{2, 2, w - 2, h - 2};
    if (stretch_) {
      back_->Blt(&inside, skin, &kBackground, &smooth);
    } else {
      // Skin pixel (0, 0) at (2, 2), repeating every 128 pixels.
      back_->TileBlt(&inside, skin, &kBackground, 0, 0, &smooth);
    }
    const NxBlt plain = BltOf(kSkinFlags & ~engine::NXBLT_SMOOTH);
    const NxRect top{8, 0, w - 8, 16}, bottom{8, h - 16, w - 8, h};
    const NxRect left{0, 8, 16, h - 8}, right{w - 16, 8, w, h - 8};
    frame_->TileBlt(&top, skin, &kFrameTop, 0, 0, &plain);
    frame_->TileBlt(&bottom, skin, &kFrameBottom, 0, 0, &plain);
    frame_->TileBlt(&left, skin, &kFrameLeft, 0, 0, &plain);
    frame_->TileBlt(&right, skin, &kFrameRight, 0, 0, &plain);
    frame_->BltAt(0, 0, skin, &kFrameTopLeft, &plain);
    frame_->BltAt(w - 16, 0, skin, &kFrameTopRight, &plain);
    frame_->BltAt(0, h - 16, skin, &kFrameBottomLeft, &plain);
    frame_->BltAt(w - 16, h - 16, skin, &kFrameBottomRight, &plain);
  }
  back_sprite_->SetSurface(back_.get(), nullptr);
  ApplyBackOpacity();
  frame_sprite_->SetSurface(frame_.get(), nullptr);
  frame_sprite_->SetPos(0, 0);
  const NxBlt frame = BltOf(kSpriteFlags, opacity_);
  frame_sprite_->SetBlt(&frame, true);
  // The container only carries the pieces above the frame and clips them
  // to the window's outer rectangle.
  container_->SetSurface(frame_.get(), nullptr);
  const NxBlt none = BltOf(engine::NXBLT_OPACITY, 0);
  container_->SetBlt(&none, true);
  RefreshContents();
  RefreshArrows();
  Reposition();
}

void CKvWindow::RebuildCursor() {
  ++cursor_builds_;
  cursor_sprite_->SetSurface(nullptr, nullptr);
  cursor_.reset();
  const int64_t w64 = int64_t{cursor_rect_.right} - cursor_rect_.left;
  const int64_t h64 = int64_t{cursor_rect_.bottom} - cursor_rect_.top;
  bool full = false;
  cursor_ = OwnSurface(w64, h64, &full);
  if (full && windowskin_ != nullptr) {
    const auto w = static_cast<int32_t>(w64), h = static_cast<int32_t>(h64);
    CNxSurface* skin = windowskin_;
    const NxBlt smooth = BltOf(kSkinFlags);
    const NxBlt plain = BltOf(kSkinFlags & ~engine::NXBLT_SMOOTH);
    const NxRect centre{2, 2, w - 2, h - 2};
    cursor_->Blt(&centre, skin, &kCursorCentre, &smooth);
    // Unlike the frame's, the cursor's edges are scaled.
    const NxRect top{2, 0, w - 2, 2}, bottom{2, h - 2, w - 2, h};
    const NxRect left{0, 2, 2, h - 2}, right{w - 2, 2, w, h - 2};
    cursor_->Blt(&top, skin, &kCursorTop, &plain);
    cursor_->Blt(&bottom, skin, &kCursorBottom, &plain);
    cursor_->Blt(&left, skin, &kCursorLeft, &plain);
    cursor_->Blt(&right, skin, &kCursorRight, &plain);
    cursor_->BltAt(0, 0, skin, &kCursorTopLeft, &plain);
    cursor_->BltAt(w - 2, 0, skin, &kCursorTopRight, &plain);
    cursor_->BltAt(0, h - 2, skin, &kCursorBottomLeft, &plain);
    cursor_->BltAt(w - 2, h - 2, skin, &kCursorBottomRight, &plain);
  }
  cursor_sprite_->SetSurface(cursor_.get(), nullptr);
  PlaceCursor();
  Animate(false);
}

// The cursor is placed within the contents area, not moved by ox and oy.
void CKvWindow::PlaceCursor() {
  cursor_sprite_->SetPos(Coord(int64_t{cursor_rect_.left} + kMargin), Coord(int64_t{cursor_rect_.top} + kMargin));
}

// ---- Layout ----

void CKvWindow::RefreshContents() {
  NxRect source{};
  if (contents_ != nullptr) {
    source = {Coord(ox_), Coord(oy_), Coord(int64_t{ox_} + width_ - 2 * kMargin),
              Coord(int64_t{oy_} + height_ - 2 * kMargin)};
  }
  contents_sprite_->SetSurface(contents_, &source);
  contents_sprite_->SetPos(kMargin, kMargin);
  const NxBlt b = BltOf(kSpriteFlags, contents_opacity_);
  contents_sprite_->SetBlt(&b, true);
  Animate(false);
}

void CKvWindow::RefreshArrows() {
  if (contents_ == nullptr) return;
  const int64_t w = width_, h = height_;
  const int64_t cw = contents_->GetWidth(), ch = contents_->GetHeight();
  // Halving truncates toward zero.
  const int64_t positions[4][2] = {{w / 2 - 8, h - 12}, {4, h / 2 - 8}, {w - 12, h / 2 - 8}, {w / 2 - 8, 4}};
  const bool shown[4] = {oy_ < ch - h + 2 * kMargin, ox_ > 0, ox_ < cw - w + 2 * kMargin, oy_ > 0};
  // Source alpha alone: the window's opacities do not apply to the arrows.
  const NxBlt b = BltOf(engine::NXBLT_SRCALPHA);
  for (int i = 0; i < 4; ++i) {
    CNxSurfaceSprite* arrow = arrows_[i];
    arrow->SetSurface(windowskin_, &kArrows[i]);
    arrow->SetBlt(&b, true);
    arrow->SetPos(Coord(positions[i][0]), Coord(positions[i][1]));
    arrow->SetVisible(shown[i]);
  }
}

void CKvWindow::Reposition() {
  int64_t origin_x = 0, origin_y = 0;
  if (const CKvViewport* viewport = CKvViewport::FromNode(parent_)) {
    origin_x = viewport->ox();
    origin_y = viewport->oy();
  }
  const int32_t x = Coord(x_ - origin_x), y = Coord(y_ - origin_y);
  back_sprite_->SetPos(x, y);
  container_->SetPos(x, y);
}

// ---- Animation ----

void CKvWindow::Update() { Animate(true); }

void CKvWindow::Animate(bool advance) {
  if (advance && active_) blink_ = (blink_ + 1) % 32;
  // The cursor fades by 8 a step down to contents_opacity − 128 and back;
  // what falls below 0 draws nothing.
  const int32_t cursor_opacity =
      blink_ < 16 ? contents_opacity_ - 8 * blink_ : contents_opacity_ + 8 * blink_ - 256;
  const NxBlt cursor = BltOf(kSpriteFlags, cursor_opacity);
  cursor_sprite_->SetBlt(&cursor, true);

  if (advance) ++pause_counter_;
  const uint32_t n = pause_counter_;
  // Fades in over 8 steps; the four frames follow each other every 8 steps.
  const NxBlt pause = BltOf(kSpriteFlags, n <= 7 ? static_cast<int32_t>(32 * n) : 255);
  const auto left = static_cast<int32_t>(kPauseLeft + kPauseSize * ((n / 8) % 2));
  const auto top = static_cast<int32_t>(kPauseTop + kPauseSize * ((n / 16) % 2));
  const NxRect frame{left, top, left + kPauseSize, top + kPauseSize};
  pause_sprite_->SetSurface(windowskin_, &frame);
  pause_sprite_->SetBlt(&pause, true);
  pause_sprite_->SetPos(Coord(int64_t{width_} / 2 - 8), Coord(int64_t{height_} - 16));
  pause_sprite_->SetVisible(pause_);
}

}  // namespace marl::graphics
