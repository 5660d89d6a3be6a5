// CKvViewport: the rectangle, the scroll origin, the effects drawn over the
// area and the objects that follow its changes.
#include "graphics/kv_viewport.h"

#include <algorithm>
#include <vector>

#include "engine/nx_surface.h"
#include "graphics/kv_plane.h"
#include "graphics/kv_sprite.h"

namespace marl::graphics {

using engine::CNxSurface;
using engine::NxRect;

namespace {

LiveList<CKvViewport>& ViewportList() {
  // The static is built on first use, so it exists before any viewport registers itself.
  static LiveList<CKvViewport> list;
  return list;
}

std::vector<void (*)(CKvViewport*)>& Followers() {
  static std::vector<void (*)(CKvViewport*)> followers;
  return followers;
}

// Example: with the limit at 2^29, a value of 2^30 becomes 2^29 and −2^30 becomes −2^29.
int32_t ClampCoord(int64_t v) { return static_cast<int32_t>(std::clamp(v, -kCoordLimit, kCoordLimit)); }

}  // namespace

void AddViewportFollower(void (*follow)(CKvViewport* viewport)) {
  // A follower that is added twice is kept once, so it runs once per change.
  if (std::find(Followers().begin(), Followers().end(), follow) == Followers().end()) Followers().push_back(follow);
}

CKvViewport::CKvViewport(engine::CNxSprite* parent) : CNxSprite(parent) {
  ViewportList().Add(this);
  SetViewRect(0, 0, 0, 0);
}

CKvViewport::~CKvViewport() { ViewportList().Remove(this); }

const LiveList<CKvViewport>& CKvViewport::Live() { return ViewportList(); }

CKvViewport* CKvViewport::FromNode(const engine::CNxSprite* node) {
  if (node == nullptr) return nullptr;
  CKvViewport* found = nullptr;
  // The search compares pointers against the live list alone, so a node that is not a registered
  // viewport, such as the screen, gives null without any cast.
  ViewportList().ForEach([node, &found](CKvViewport* v) {
    if (v == node) found = v;
  });
  return found;
}

void CKvViewport::SetViewRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  const int32_t left = ClampCoord(x), top = ClampCoord(y);
  // The sums are widened to 64 bits before clamping. Example: x = 10 with width = −30 gives right
  // = −20, so the extent's width is −30 and the tree stores it as empty.
  const int32_t right = ClampCoord(int64_t{x} + width), bottom = ClampCoord(int64_t{y} + height);
  view_rect_ = {left, top, right, bottom};
  // A negative extent is stored as an empty rectangle by the tree.
  const NxRect extent{0, 0, right - left, bottom - top};
  SetRect(&extent);
  SetPos(left, top);
}

void CKvViewport::SetOrigin(int32_t ox, int32_t oy) {
  // An unchanged origin skips the relayout of every object in the viewport.
  if (ox == ox_ && oy == oy_) return;
  ox_ = ox;
  oy_ = oy;
  ReplaceChildren();
}

// The effects act on the viewport's whole area, so a change repaints all of
// it, not only the children.
void CKvViewport::SetTone(const KvTone& tone) {
  tone_ = tone;
  Invalidate(nullptr);
  ReplaceChildren();
}

void CKvViewport::SetColor(uint32_t color) {
  color_ = color;
  Invalidate(nullptr);
  ReplaceChildren();
}

void CKvViewport::Flash(uint32_t color, int frames) {
  // A colour pointer starts a coloured flash; the null pointer in FlashHide starts a hiding one.
  flash_.Start(&color, frames);
  Invalidate(nullptr);
  ReplaceChildren();
}

void CKvViewport::FlashHide(int frames) {
  flash_.Start(nullptr, frames);
  Invalidate(nullptr);
}

void CKvViewport::UpdateFlash() {
  // The area is repainted only on frames where the flash reports a change.
  if (flash_.Update()) Invalidate(nullptr);
}

void CKvViewport::ReplaceChildren() {
  // Sprites re-place themselves first, planes are marked for redraw next, and the registered
  // followers run last.
  CKvSprite::Live().ForEach([this](CKvSprite* s) {
    if (s->GetParent() == this) s->Place();
  });
  CKvPlane::Live().ForEach([this](CKvPlane* p) {
    if (p->GetParent() == this) p->MarkChanged();
  });
  for (auto* follow : Followers()) follow(this);
}

bool CKvViewport::Draw(CNxSurface*, const NxRect&) { return !flash_.hides; }

void CKvViewport::DrawOver(CNxSurface* target, const NxRect& rect) {
  if (flash_.hides) return;
  if (tone_.gray > 0) {
    engine::NxFilter f;
    f.flags = engine::NXFILTER_GRAY | engine::NXFILTER_OPACITY;
    // A gray above 255 is capped to full strength.
    f.opacity = static_cast<uint32_t>(std::min(tone_.gray, 255));
    target->Filter(&rect, nullptr, nullptr, &f);
  }
  if (tone_.HasShift()) {
    // ×1 (128) plus the shift; the screen's alpha is never shown.
    engine::NxFilter f;
    f.flags = engine::NXFILTER_LINEAR;
    // The filter's channel slots run blue, green, red, then alpha in slot 3, which keeps ×1 and no
    // shift.
    const int32_t shift[3] = {tone_.blue, tone_.green, tone_.red};
    for (int i = 0; i < 3; ++i) {
      f.linear.mul[i] = 128;
      f.linear.add[i] = static_cast<int16_t>(std::clamp(shift[i], -255, 255));
    }
    f.linear.mul[3] = 128;
    f.linear.add[3] = 0;
    target->Filter(&rect, nullptr, nullptr, &f);
  }
  for (uint32_t color : {color_, flash_.color}) {
    // A colour whose top byte is zero is skipped. The viewport colour is blended before the flash
    // colour.
    if ((color >> 24) == 0) continue;
    engine::NxBlt b;
    b.flags = engine::NXBLT_SOLIDCOLOR;
    b.color = color;
    target->Blt(&rect, nullptr, nullptr, &b);
  }
}

}  // namespace marl::graphics
