// The sprite tree's nodes: ordering, placement, change collection and
// recursive painting.
#include "engine/nx_sprite.h"

#include <algorithm>

#include "engine/nx_surface.h"

namespace marl::engine {

namespace {

// Every node takes the next number at construction; it breaks ties of equal
// z so that the node created later is drawn on top. Never reset.
uint64_t g_nextSequence = 0;

}  // namespace

CNxSprite::CNxSprite(CNxSprite* parent) : sequence_(g_nextSequence++) {
  if (parent != nullptr) {
    parent_ = parent;
    parent->AppendChild(this);
    parent->change_ |= kChanged;
  }
}

CNxSprite::~CNxSprite() {
  while (!children_.empty()) delete children_.back();
  if (parent_ != nullptr) parent_->RemoveChild(this);
}

void CNxSprite::AppendChild(CNxSprite* child) {
  children_.push_back(child);
  needsSort_ = true;
  InvalidateRowIndex();
  ChildBoxChanged();
}

void CNxSprite::RemoveChild(CNxSprite* child) {
  child->CollectDirty(true, true);
  oldArea_ = NxUnionRect(oldArea_, child->oldArea_);
  child->oldArea_ = NxRect{};
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it != children_.end()) children_.erase(it);
  child->parent_ = nullptr;
  InvalidateRowIndex();
  ChildBoxChanged();
}

bool CNxSprite::SetVisible(bool visible) {
  const bool old = visible_;
  if (old != visible) {
    visible_ = visible;
    change_ |= kChanged | kVisibilityChanged;
  }
  return old;
}

bool CNxSprite::SetPos(int x, int y) {
  if (x != x_ || y != y_) {
    if (y != y_) ChildBoxChanged();
    x_ = x;
    y_ = y;
    change_ |= kChanged | kMoved;
  }
  return true;
}

int CNxSprite::SetZ(int z) {
  const int old = z_;
  if (parent_ == nullptr) return old;
  if (z != z_) {
    z_ = z;
    parent_->needsSort_ = true;
    change_ |= kChanged;
  }
  return old;
}

bool CNxSprite::SetOffset(int x, int y) {
  if (x != offsetX_ || y != offsetY_) {
    if (y != offsetY_) ChildBoxChanged();
    offsetX_ = x;
    offsetY_ = y;
    change_ |= kChanged;
  }
  return true;
}

bool CNxSprite::SetRect(const NxRect* rect) {
  if (rect != nullptr && rect->right - rect->left >= 0 && rect->bottom - rect->top >= 0) {
    rect_ = *rect;
  } else {
    rect_ = NxRect{};
  }
  ChildBoxChanged();
  change_ |= kChanged;
  if (parent_ == nullptr) ResetDirty();
  return true;
}

bool CNxSprite::SetSize(int width, int height) {
  NxRect r{rect_.left, rect_.top, rect_.left + width, rect_.top + height};
  return SetRect(&r);
}

CNxSprite* CNxSprite::SetParent(CNxSprite* parent) {
  if (parent == this) return nullptr;
  if (parent == parent_) return parent;
  CNxSprite* old = parent_;
  if (old != nullptr) old->RemoveChild(this);
  parent_ = parent;
  if (parent != nullptr) parent->AppendChild(this);
  return old;
}

void CNxSprite::SetClipChildren(bool clip) {
  if (clip != clipChildren_) ChildBoxChanged();
  clipChildren_ = clip;
}

bool CNxSprite::Draw(CNxSurface*, const NxRect&) { return true; }

void CNxSprite::DrawOver(CNxSurface*, const NxRect&) {}

int CNxSprite::DescribeDraw(NxDrawBlt*, int) { return -1; }

void CNxSprite::Invalidate(const NxRect* rect) {
  if (rect == nullptr) {
    repaint_ = rect_;
  } else {
    repaint_ = NxIntersectRect(NxUnionRect(repaint_, *rect), rect_);
  }
  invalidated_ = true;
}

void CNxSprite::ResetDirty() {
  repaint_ = rect_;
  change_ = 0;
  oldArea_ = NxRect{};
  lastScreen_ = NxRect{};
  for (CNxSprite* child : children_) child->ResetDirty();
}

void CNxSprite::SortChildren() {
  if (!needsSort_) return;
  std::sort(children_.begin(), children_.end(), [](const CNxSprite* a, const CNxSprite* b) {
    return a->z_ != b->z_ ? a->z_ < b->z_ : a->sequence_ < b->sequence_;
  });
  needsSort_ = false;
  InvalidateRowIndex();
}

bool CNxSprite::CollectDirty(bool parentVisibilityChanged, bool parentMoved) {
  const uint32_t flags = change_;
  change_ = 0;
  const bool visibilityChanged = parentVisibilityChanged || (flags & kVisibilityChanged) != 0;
  if (!visible_ && (flags & kVisibilityChanged) == 0 && !parentVisibilityChanged) return false;
  const bool moved = parentMoved || (flags & kMoved) != 0;
  if (moved || !clipChildren_) {
    // Children that clip to this node were inside its last screen area, so
    // they only need collecting when the whole subtree moved; those that do
    // not clip may reach anywhere.
    for (CNxSprite* child : children_) {
      if (child->CollectDirty(visibilityChanged, moved)) {
        oldArea_ = NxUnionRect(oldArea_, child->oldArea_);
        child->oldArea_ = NxRect{};
      }
    }
  }
  repaint_ = rect_;
  oldArea_ = NxUnionRect(oldArea_, lastScreen_);
  return true;
}

bool CNxSprite::CollectUpdates(NxDrawLocal::CNxUpdateRegion* region, bool hooks) {
  return CollectNode(region, 0, 0, rect_, hooks, rect_);
}

bool CNxSprite::CollectNode(NxDrawLocal::CNxUpdateRegion* region, int originX, int originY,
                            const NxRect& clip, bool hooks, const NxRect& rootRect) {
  const bool root = parent_ == nullptr;
  bool updated = false;
  if (hooks) OnCollect();
  if (change_ != 0) CollectDirty(false, false);
  if (!NxRectEmpty(oldArea_)) {
    // Old areas are screen rectangles seen earlier; they are kept inside
    // the root's rect, which the region covers.
    const NxRect area = NxIntersectRect(oldArea_, rootRect);
    if (region != nullptr && !NxRectEmpty(area)) region->AddRect(area);
    oldArea_ = NxRect{};
    updated = true;
  }
  if (!root && !visible_) return updated;

  // P: where the top-left corner of the own rect is shown.
  const int px = root ? 0 : originX + x_ + offsetX_;
  const int py = root ? 0 : originY + y_ + offsetY_;
  if (!NxRectEmpty(repaint_)) {
    const NxRect screen =
        NxIntersectRect(NxOffsetRect(repaint_, px - rect_.left, py - rect_.top), clip);
    if (!NxRectEmpty(screen)) {
      if (region != nullptr) region->AddRect(screen);
      updated = true;
    }
    if (NxRectEqual(repaint_, rect_)) lastScreen_ = screen;
    if (invalidated_) {
      invalidated_ = false;
      OnInvalidated();
    }
    repaint_ = NxRect{};
  }

  if (clipChildren_ && NxRectEmpty(lastScreen_)) return updated;
  SortChildren();
  const int childX = root ? x_ + offsetX_ : px;
  const int childY = root ? y_ + offsetY_ : py;
  const NxRect& childClip = (root || !clipChildren_) ? clip : lastScreen_;
  for (CNxSprite* child : children_) {
    if (child->CollectNode(region, childX, childY, childClip, hooks, rootRect)) updated = true;
  }
  return updated;
}

CNxSprite::RenderFrame CNxSprite::BeginRender(CNxSurface* target, int x, int y, const NxRect& rect) {
  RenderFrame f;
  f.savedOriginX = target->GetOriginX();
  f.savedOriginY = target->GetOriginY();
  f.savedClip = target->GetClipRect();
  f.dx = x + f.savedOriginX - rect.left;
  f.dy = y + f.savedOriginY - rect.top;
  f.clip = NxIntersectRect(rect, NxOffsetRect(f.savedClip, -f.dx, -f.dy));
  target->ForgetSolidArea();
  BeginRenderPass();
  return f;
}

void CNxSprite::EndRender(CNxSurface* target, const RenderFrame& frame) {
  EndRenderPass();
  target->ForgetSolidArea();
  target->SetOrigin(frame.savedOriginX, frame.savedOriginY);
  target->SetClipRect(&frame.savedClip);
}

bool CNxSprite::RenderTree(CNxSurface* target, int x, int y, const NxRect* rect) {
  if (target == nullptr) return false;
  const RenderFrame f = BeginRender(target, x, y, rect != nullptr ? *rect : rect_);
  if (!NxRectEmpty(f.clip)) DrawSubtree(target, 0, 0, f.clip, f.dx, f.dy);
  EndRender(target, f);
  return true;
}

bool CNxSprite::GetRenderPass(uint64_t* pass) const {
  // Counters only grow, so their sum over the chain changes whenever a
  // pass starts on any node of it.
  bool underWay = false;
  uint64_t sum = 0;
  for (const CNxSprite* n = this; n != nullptr; n = n->parent_) {
    underWay = underWay || n->rendersUnderWay_ > 0;
    sum += n->renderPasses_;
  }
  *pass = sum;
  return underWay;
}

// What DrawSubtree of a child finds first, without the call: a hidden node
// draws nothing, and neither does one whose box misses the clip when its
// children are clipped to that box or it has none. Strips of the screen
// meet only a few of a parent's many children.
inline bool CNxSprite::DrawsNothingIn(int originX, int originY, const NxRect& clip) const {
  if (!visible_) return true;
  const int px = originX + x_ + offsetX_, py = originY + y_ + offsetY_;
  const NxRect placed = NxOffsetRect(rect_, px - rect_.left, py - rect_.top);
  return NxRectEmpty(NxIntersectRect(placed, clip)) && (clipChildren_ || children_.empty());
}

void CNxSprite::BuildRowIndex() {
  rowIndex_.clear();
  rowIndexAlways_.clear();
  rowIndexMaxHeight_ = 0;
  rowIndexUsable_ = true;
  constexpr int64_t kSafe = int64_t{1} << 29;
  for (uint32_t i = 0; i < children_.size(); ++i) {
    const CNxSprite* c = children_[i];
    const int64_t top = int64_t{c->y_} + c->offsetY_;
    const int64_t height = int64_t{c->rect_.bottom} - c->rect_.top;
    const auto outside = [](int64_t v) { return v < -kSafe || v > kSafe; };
    if (outside(c->y_) || outside(c->offsetY_) || outside(c->rect_.top) || outside(c->rect_.bottom)) {
      rowIndexUsable_ = false;
    }
    if (!c->clipChildren_ && !c->children_.empty()) {
      rowIndexAlways_.push_back(i);
      continue;
    }
    if (height <= 0) continue;  // an empty box: nothing to draw anywhere
    rowIndex_.push_back({top, top + height, i});
    rowIndexMaxHeight_ = std::max(rowIndexMaxHeight_, height);
  }
  std::sort(rowIndex_.begin(), rowIndex_.end(),
            [](const RowEntry& a, const RowEntry& b) { return a.top < b.top; });
  rowIndexValid_ = true;
}

void CNxSprite::DrawChildren(CNxSurface* target, int childX, int childY, const NxRect& clip, int dx, int dy) {
  constexpr int64_t kSafe = int64_t{1} << 29;
  if (children_.size() >= kRowIndexMinChildren && !needsSort_) {
    if (!rowIndexValid_) BuildRowIndex();
    if (rowIndexUsable_ && childY >= -kSafe && childY <= kSafe && clip.top >= -kSafe && clip.bottom <= kSafe) {
      if (NxRectEmpty(clip)) return;
      // The children whose rows meet the clip's, in their order: those
      // starting above its bottom and ending below its top. Everything else
      // DrawsNothingIn would pass over.
      const int64_t top = int64_t{clip.top} - childY, bottom = int64_t{clip.bottom} - childY;
      const auto first = std::upper_bound(rowIndex_.begin(), rowIndex_.end(), top - rowIndexMaxHeight_,
                                          [](int64_t v, const RowEntry& e) { return v < e.top; });
      const auto last = std::lower_bound(first, rowIndex_.end(), bottom,
                                         [](const RowEntry& e, int64_t v) { return e.top < v; });
      // Marked in a bit set over the children, read back in their order.
      thread_local std::vector<uint64_t> marks;
      const size_t words = (children_.size() + 63) / 64;
      const size_t base = marks.size();  // the calls nest through the subtrees
      marks.resize(base + words, 0);
      for (auto it = first; it != last; ++it) {
        if (it->bottom > top) marks[base + it->position / 64] |= uint64_t{1} << (it->position % 64);
      }
      for (uint32_t position : rowIndexAlways_) marks[base + position / 64] |= uint64_t{1} << (position % 64);
      for (size_t w = 0; w < words; ++w) {
        for (uint64_t bits = marks[base + w]; bits != 0; bits &= bits - 1) {
          CNxSprite* child = children_[w * 64 + static_cast<size_t>(__builtin_ctzll(bits))];
          if (!child->DrawsNothingIn(childX, childY, clip)) child->DrawSubtree(target, childX, childY, clip, dx, dy);
        }
      }
      marks.resize(base);
      return;
    }
  }
  for (CNxSprite* child : children_) {
    if (!child->DrawsNothingIn(childX, childY, clip)) child->DrawSubtree(target, childX, childY, clip, dx, dy);
  }
}

void CNxSprite::DrawSubtree(CNxSurface* target, int originX, int originY, const NxRect& clip, int dx,
                            int dy) {
  const bool root = parent_ == nullptr;
  if (!root && !visible_) return;
  // A node drawn without a collection since its last z change still comes
  // out in the right order.
  SortChildren();
  const int px = root ? 0 : originX + x_ + offsetX_;
  const int py = root ? 0 : originY + y_ + offsetY_;
  const int childX = root ? x_ + offsetX_ : px;
  const int childY = root ? y_ + offsetY_ : py;
  const NxRect placed = NxOffsetRect(rect_, px - rect_.left, py - rect_.top);
  const NxRect visible = NxIntersectRect(placed, clip);

  if (NxRectEmpty(visible)) {
    if (!root && clipChildren_) return;
    if (root && !visible_) return;
    DrawChildren(target, childX, childY, clip, dx, dy);
    return;
  }

  const NxRect own = NxOffsetRect(visible, rect_.left - px, rect_.top - py);
  const int targetOriginX = px - rect_.left + dx;
  const int targetOriginY = py - rect_.top + dy;
  const NxRect targetClip = NxOffsetRect(visible, dx, dy);
  target->SetOrigin(targetOriginX, targetOriginY);
  target->SetClipRect(&targetClip);
  // The root is the one that notes the background fill.
  const bool drawChildren = root ? Draw(target, own) : DrawInPass(target, own);
  if (root && !visible_) return;
  const NxRect& childClip = (!root && clipChildren_) ? visible : clip;
  if (drawChildren) {
    DrawChildren(target, childX, childY, childClip, dx, dy);
  }
  target->SetOrigin(targetOriginX, targetOriginY);
  target->SetClipRect(&targetClip);
  DrawOverInPass(target, own);
}

// What the root's background fill left stays known while the sprites drawn
// over it draw nothing and ask for it.
bool CNxSprite::DrawInPass(CNxSurface* target, const NxRect& own) {
  if (!UsesSolidArea()) target->ForgetSolidArea();
  return Draw(target, own);
}

void CNxSprite::DrawOverInPass(CNxSurface* target, const NxRect& own) {
  DrawOver(target, own);
  if (!UsesSolidArea()) target->ForgetSolidArea();
}

// ---------------------------------------------------------------------------

bool CNxSurfaceSprite::SetRect(const NxRect* rect) {
  if (rect == nullptr && surface_ != nullptr) {
    NxRect bounds = surface_->GetBounds();
    return CNxSprite::SetRect(&bounds);
  }
  return CNxSprite::SetRect(rect);
}

bool CNxSurfaceSprite::Draw(CNxSurface* target, const NxRect& rect) {
  if (surface_ != nullptr) target->Blt(&rect, surface_, &rect, &blt_);
  return true;
}

CNxSurface* CNxSurfaceSprite::SetSurface(CNxSurface* surface, const NxRect* rect) {
  CNxSurface* old = surface_;
  surface_ = surface;
  SetRect(rect);
  return old;
}

void CNxSurfaceSprite::SetBlt(const NxBlt* blt, bool invalidate) {
  blt_ = blt != nullptr ? *blt : ZeroBlt();
  if (invalidate) Invalidate(nullptr);
}

}  // namespace marl::engine
