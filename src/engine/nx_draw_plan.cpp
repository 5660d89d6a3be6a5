// CNxDrawPlan: the frame's draws listed once, filed by band and painted
// band by band. Each step below follows the tree's recursive painting
// (CNxSprite::DrawSubtree), with the clips of the ancestors worked out once
// and the band's clip applied last: intersecting rectangles does not depend
// on the order.
#include "engine/nx_draw_plan.h"

#include <algorithm>
#include <climits>

#include "engine/nx_clip.h"
#include "engine/nx_surface.h"

namespace marl::engine {

namespace {

// The clip of the root's children before the rectangle being painted is
// applied: none.
constexpr NxRect kUnlimited{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

// Rounds towards minus infinity.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

void CNxDrawPlan::Clear() {
  root_ = nullptr;
  target_ = nullptr;
  entries_.clear();
  prepared_.clear();
  directs_.clear();
  for (auto& band : bands_) band.clear();
  for (auto& band : starts_) band.clear();
  prefetchedBand_ = -1;
}

void CNxDrawPlan::Build(CNxSprite* root, CNxSurface* target, int bandTop, int bandHeight, int bandCount) {
  Clear();
  if (root == nullptr || target == nullptr || bandHeight <= 0 || bandCount <= 0) return;
  root_ = root;
  target_ = target;
  bandTop_ = bandTop;
  bandHeight_ = bandHeight;
  if (bands_.size() != static_cast<size_t>(bandCount)) {
    bands_.resize(static_cast<size_t>(bandCount));
    starts_.resize(static_cast<size_t>(bandCount));
  }
  // An invisible root draws only itself; its children are left out.
  root->SortChildren();
  if (root->visible_) {
    const int childX = root->x_ + root->offsetX_;
    const int childY = root->y_ + root->offsetY_;
    for (CNxSprite* child : root->children_) AddNode(child, childX, childY, kUnlimited);
  }
  // Filed in drawing order: each band's list is in drawing order too.
  const int64_t count = static_cast<int64_t>(bands_.size());
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    const NxRect& e = entries_[i].extent;
    if (NxRectEmpty(e)) continue;
    const int64_t first = std::max<int64_t>(0, FloorDiv(int64_t{e.top} - bandTop_, bandHeight_));
    const int64_t last = std::min<int64_t>(count - 1, FloorDiv(int64_t{e.bottom} - 1 - bandTop_, bandHeight_));
    for (int64_t b = first; b <= last; ++b) bands_[static_cast<size_t>(b)].push_back(i);
    if (entries_[i].kind == Kind::kBlt && first <= last) {
      if (first > 0) {
        starts_[static_cast<size_t>(first - 1)].push_back(i);
      } else {
        PrefetchSource(i, 0);
      }
    }
  }
}

void CNxDrawPlan::PrefetchSource(uint32_t index, int64_t band) const {
  const uint32_t direct = entries_[index].direct;
  if (direct == kNoIndex) return;
  const Direct& d = directs_[direct];
  const int64_t bandStart = bandTop_ + band * bandHeight_;
  const int64_t top = std::max<int64_t>(d.rows.top, bandStart);
  const int64_t bottom = std::min<int64_t>(d.rows.bottom, bandStart + bandHeight_);
  if (bottom <= top || d.rows.right <= d.rows.left) return;
  const size_t lastByte = 4 * static_cast<size_t>(d.rows.right - d.rows.left) - 1;
  const char* row = reinterpret_cast<const char*>(d.run.first) + (top - d.rows.top) * d.run.pitch;
  for (int64_t y = top; y < bottom; ++y, row += d.run.pitch) {
    for (size_t offset = 0; offset <= lastByte; offset += 64) __builtin_prefetch(row + offset);
    __builtin_prefetch(row + lastByte);
  }
}

void CNxDrawPlan::AddNode(CNxSprite* node, int originX, int originY, const NxRect& clip) {
  if (!node->visible_) return;
  node->SortChildren();
  const NxRect& rect = node->rect_;
  const int px = originX + node->x_ + node->offsetX_;
  const int py = originY + node->y_ + node->offsetY_;
  const NxRect placed = NxOffsetRect(rect, px - rect.left, py - rect.top);
  const NxRect extent = NxIntersectRect(placed, clip);
  Entry entry{};
  entry.prepared = kNoIndex;
  entry.direct = kNoIndex;
  entry.node = node;
  entry.extent = extent;
  entry.originX = px - rect.left;
  entry.originY = py - rect.top;

  if (node->children_.empty()) {
    if (NxRectEmpty(extent)) return;  // it never draws
    NxDrawBlt blts[4];
    const int n = node->DescribeDraw(blts, 4);
    if (n < 0 || n > 4) {
      entry.kind = Kind::kDraw;
      entry.leaf = true;
      entries_.push_back(entry);
      return;
    }
    entry.kind = Kind::kBlt;
    for (int i = 0; i < n; ++i) {
      NxDrawLocal::NxPreparedBlt& p = scratch_;
      p = NxDrawLocal::NxPreparedBlt{};
      target_->PrepareBlt(blts[i].dr, blts[i].src, blts[i].sr, blts[i].blt, p);
      entry.prepared = kNoIndex;
      entry.direct = kNoIndex;
      if (p.dynamic && p.direct && p.plan.result == NxDrawLocal::NxSetupResult::kDraw) {
        // Clipping a one-to-one mapping is intersecting intervals, in any
        // order: the band's clip is applied to this when it is drawn. Only
        // this small record is kept.
        Direct d{p.plan.setup.d, {}};
        NxRect s = p.plan.setup.s;
        if (NxClipSameSize(d.rows, s, p.plan.bounds, NxClipFrame{extent, entry.originX, entry.originY})) {
          d.run = NxDrawLocal::NxDirectRowsOf(p, s);
        } else {
          d.rows = NxRect{};
        }
        entry.direct = static_cast<uint32_t>(directs_.size());
        directs_.push_back(d);
      } else {
        entry.prepared = static_cast<uint32_t>(prepared_.size());
        prepared_.push_back(p);
      }
      entries_.push_back(entry);
    }
    return;
  }

  // A clipping node with nothing visible hides its subtree; one that does
  // not clip lets its children draw anywhere within its own clip.
  if (NxRectEmpty(extent) && node->clipChildren_) return;
  const size_t draw = entries_.size();
  entry.kind = Kind::kDraw;
  entry.leaf = false;
  entries_.push_back(entry);
  const NxRect childClip = node->clipChildren_ ? extent : clip;
  for (CNxSprite* child : node->children_) AddNode(child, px, py, childClip);
  entries_[draw].skipTo = static_cast<uint32_t>(entries_.size());
  entry.kind = Kind::kDrawOver;
  entries_.push_back(entry);
}

bool CNxDrawPlan::Render(CNxSurface* target, int x, int y, const NxRect& rect) {
  if (root_ == nullptr || target != target_ || target == nullptr) return false;
  const int64_t offset = int64_t{rect.top} - bandTop_;
  if (offset < 0 || offset % bandHeight_ != 0) return false;
  const int64_t band = offset / bandHeight_;
  if (band >= static_cast<int64_t>(bands_.size()) || int64_t{rect.bottom} - rect.top > bandHeight_) return false;

  // From here on as RenderTree and the root's step of DrawSubtree.
  CNxSprite* root = root_;
  const CNxSprite::RenderFrame frame = root->BeginRender(target, x, y, rect);
  const NxRect& clip = frame.clip;
  const int dx = frame.dx, dy = frame.dy;
  // The first piece of a band asks for the next band's first rows.
  if (band != prefetchedBand_) {
    prefetchedBand_ = band;
    for (const uint32_t index : starts_[static_cast<size_t>(band)]) PrefetchSource(index, band + 1);
  }
  if (!NxRectEmpty(clip)) {
    const std::vector<uint32_t>& entries = bands_[static_cast<size_t>(band)];
    const NxRect& r = root->rect_;
    const NxRect placed = NxOffsetRect(r, -r.left, -r.top);
    const NxRect visible = NxIntersectRect(placed, clip);
    if (NxRectEmpty(visible)) {
      if (root->visible_) DrawBand(target, entries, clip, dx, dy);
    } else {
      const NxRect own = NxOffsetRect(visible, r.left, r.top);
      const NxRect targetClip = NxOffsetRect(visible, dx, dy);
      target->SetOrigin(-r.left + dx, -r.top + dy);
      target->SetClipRect(&targetClip);
      const bool drawChildren = root->Draw(target, own);
      if (root->visible_) {
        if (drawChildren) DrawBand(target, entries, clip, dx, dy);
        target->SetOrigin(-r.left + dx, -r.top + dy);
        target->SetClipRect(&targetClip);
        root->DrawOverInPass(target, own);
      }
    }
  }
  root->EndRender(target, frame);
  return true;
}

void CNxDrawPlan::DrawBand(CNxSurface* target, const std::vector<uint32_t>& band, const NxRect& clip, int dx,
                           int dy) {
  // What a direct transfer may write: the band's clip within the target.
  const NxRect limit = NxIntersectRect(clip, NxOffsetRect(target->GetBounds(), -dx, -dy));
  uint32_t skipBelow = 0;
  for (const uint32_t index : band) {
    if (index < skipBelow) continue;
    const Entry& e = entries_[index];
    const NxRect visible = NxIntersectRect(e.extent, clip);
    if (NxRectEmpty(visible)) continue;
    if (e.direct != kNoIndex) {
      // As CNxSurface::BltPrepared: the pending fill is done before the draw.
      target->ForgetSolidArea();
      const Direct& d = directs_[e.direct];
      const NxRect piece = NxIntersectRect(d.rows, limit);
      if (!NxRectEmpty(piece)) {
        NxDrawLocal::NxRunDirectPiece(target, NxOffsetRect(piece, dx, dy), d.run, piece.left - d.rows.left,
                                      piece.top - d.rows.top);
      }
      continue;
    }
    const int originX = e.originX + dx, originY = e.originY + dy;
    const NxRect targetClip = NxOffsetRect(visible, dx, dy);
    if (e.kind == Kind::kBlt) {
      target->BltPrepared(prepared_[e.prepared], originX, originY, targetClip);
      continue;
    }
    const NxRect own = NxOffsetRect(visible, -e.originX, -e.originY);
    target->SetOrigin(originX, originY);
    target->SetClipRect(&targetClip);
    if (e.kind == Kind::kDrawOver) {
      e.node->DrawOverInPass(target, own);
      continue;
    }
    const bool drawChildren = e.node->DrawInPass(target, own);
    if (e.leaf) {
      target->SetOrigin(originX, originY);
      target->SetClipRect(&targetClip);
      e.node->DrawOverInPass(target, own);
    } else if (!drawChildren) {
      skipBelow = e.skipTo;  // its children; its DrawOver still follows
    }
  }
}

}  // namespace marl::engine
