// The sprite tree: CNxSprite, the node every visible object of a game is
// made of, and CNxSurfaceSprite, the node that shows a surface.
//
// A node has a rectangle in its own coordinates, a position, an offset, a z
// value and a visibility flag, and owns its children, which are drawn on top
// of it in ascending z (equal z: the node created later on top). Between
// frames the tree remembers what changed (moves, hides, re-ordering,
// invalidated areas) so that the root can turn it into screen areas to
// repaint (CollectUpdates) and then paint any part of the screen into a
// target surface (RenderTree). The root of a running game is the screen
// window (nx_window.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/nx_types.h"

namespace marl::engine {

class CNxSurface;
class CNxDrawPlan;

// One block transfer of a node's Draw (see CNxSprite::DescribeDraw): `sr`
// of `src` into `dr`, in the node's own coordinates, with `blt`.
struct NxDrawBlt {
  NxRect dr{};
  CNxSurface* src = nullptr;
  NxRect sr{};
  NxBlt blt;
};

namespace NxDrawLocal {

// Where the tree reports the screen areas that must be repainted.
class CNxUpdateRegion {
 public:
  virtual ~CNxUpdateRegion() = default;
  // rect is in root coordinates and lies inside the root's rectangle.
  virtual void AddRect(const NxRect& rect) = 0;
};

}  // namespace NxDrawLocal

// Rectangle helpers of the tree (right and bottom exclusive).
inline bool NxRectEmpty(const NxRect& r) { return r.right <= r.left || r.bottom <= r.top; }
inline NxRect NxIntersectRect(const NxRect& a, const NxRect& b) {
  NxRect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
           a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  return NxRectEmpty(r) ? NxRect{} : r;
}
// The smallest rectangle holding both; an empty operand does not count.
inline NxRect NxUnionRect(const NxRect& a, const NxRect& b) {
  if (NxRectEmpty(a)) return NxRectEmpty(b) ? NxRect{} : b;
  if (NxRectEmpty(b)) return a;
  return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
          a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}
inline NxRect NxOffsetRect(const NxRect& r, int dx, int dy) {
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
inline bool NxRectEqual(const NxRect& a, const NxRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class CNxSprite {
 public:
  // Change flags.
  static constexpr uint32_t kChanged = 1;
  static constexpr uint32_t kMoved = 2;
  static constexpr uint32_t kVisibilityChanged = 4;

  // A node with a parent appends itself to the parent's children.
  explicit CNxSprite(CNxSprite* parent);
  // Destroys the children (last first), then leaves the parent so that the
  // area the node covered is repainted.
  virtual ~CNxSprite();
  CNxSprite(const CNxSprite&) = delete;
  CNxSprite& operator=(const CNxSprite&) = delete;

  // Returns the previous visibility.
  virtual bool SetVisible(bool visible);
  virtual bool SetPos(int x, int y);
  // Returns the previous z; the root's z never changes.
  virtual int SetZ(int z);
  virtual bool SetOffset(int x, int y);
  // Null stands for an empty rectangle here (a surface sprite reads it as
  // its surface's bounds); a negative width or height gives an empty one.
  virtual bool SetRect(const NxRect* rect);
  // Returns the previous parent; the parent itself when it already is;
  // null (and nothing changes) for the node itself.
  virtual CNxSprite* SetParent(CNxSprite* parent);
  // Hooks called during collection and after an invalidated area has been
  // collected; nothing in the base.
  virtual void OnCollect() {}
  virtual void OnInvalidated() {}
  // Draws the node's own content; `rect` is the visible part of its own
  // rectangle in its own coordinates, which the target's origin maps to the
  // right pixels. Returns whether the children are to be drawn.
  virtual bool Draw(CNxSurface* target, const NxRect& rect);
  // Called after the children were drawn.
  virtual void DrawOver(CNxSurface* target, const NxRect& rect);
  // Whether the sprite may be drawn while what the target is known to hold
  // (CNxSurface::IsSolidArea) still holds: its Draw and DrawOver write
  // pixels only through the surface's drawing calls, or call ForgetSolidArea
  // or CoverSolidArea on the target before they write any directly. Such a
  // sprite may make use of the known colour, or draw nothing and leave it
  // to the sprites after it. Before every other sprite's Draw the screen's
  // deferred background fill is done and the colour forgotten.
  virtual bool UsesSolidArea() const { return false; }
  // A node whose Draw is, until something changes, a fixed list of block
  // transfers clipped by the target can list them, so that a frame painted
  // in strips sets each one up once rather than once per strip: it writes
  // at most `capacity` of them to `out` and returns their number; its Draw
  // must then make exactly those transfers and return true, and its
  // DrawOver must draw nothing. -1 (the base) when it cannot.
  virtual int DescribeDraw(NxDrawBlt* out, int capacity);

  // Null: the whole own rect must be repainted; else the rect (own
  // coordinates) is added to what must be repainted.
  void Invalidate(const NxRect* rect = nullptr);
  // Keeps the rect's left and top.
  bool SetSize(int width, int height);
  void SetClipChildren(bool clip);

  // On the root, once per frame: sorts children where needed, turns the
  // changes into areas and adds them to the region (may be null). Returns
  // whether anything was added.
  bool CollectUpdates(NxDrawLocal::CNxUpdateRegion* region, bool hooks);
  // Draws the part `rect` (root coordinates; null = the root's own rect) of
  // the tree into the target with the rect's top-left at (x, y) of the
  // target (plus its origin). The target's origin and clip are restored.
  bool RenderTree(CNxSurface* target, int x, int y, const NxRect* rect);

  // Whether a render pass (a RenderTree, or a frame the screen paints
  // strip by strip) of this node or of an ancestor is under way; then
  // `pass` gets a number that is the same for every draw within that pass
  // and different from that of any earlier pass over these nodes. Drawing
  // code uses it to read the game's data once per pass rather than once per
  // strip: nothing the game does runs while a pass draws.
  bool GetRenderPass(uint64_t* pass) const;

  CNxSprite* GetParent() const { return parent_; }
  const NxRect& GetRect() const { return rect_; }
  int GetX() const { return x_; }
  int GetY() const { return y_; }
  int GetOffsetX() const { return offsetX_; }
  int GetOffsetY() const { return offsetY_; }
  int GetZ() const { return z_; }
  bool IsVisible() const { return visible_; }
  bool ClipsChildren() const { return clipChildren_; }
  uint64_t GetSequence() const { return sequence_; }
  uint32_t GetChangeFlags() const { return change_; }
  const NxRect& GetLastScreenRect() const { return lastScreen_; }
  const std::vector<CNxSprite*>& GetChildren() const { return children_; }

 protected:
  // After the root was resized: every node repaints its whole rect and
  // forgets what it covered before.
  void ResetDirty();
  // A render pass over this node and its descendants: the RenderTree calls
  // within it (a frame painted strip by strip) share its number.
  void BeginRenderPass() {
    if (rendersUnderWay_++ == 0) ++renderPasses_;
  }
  void EndRenderPass() { --rendersUnderWay_; }

 private:
  bool CollectDirty(bool parentVisibilityChanged, bool parentMoved);
  bool CollectNode(NxDrawLocal::CNxUpdateRegion* region, int originX, int originY, const NxRect& clip,
                   bool hooks, const NxRect& rootRect);
  friend class CNxDrawPlan;
  // The frame of one RenderTree call under this root: root coordinate u
  // lands on absolute target pixel u + (dx, dy), and `clip` is the painted
  // rectangle within the target's clip, in root coordinates. BeginRender
  // also starts the render pass and forgets what the target was known to
  // hold: the tree's own drawing (the screen's background fill) notes it
  // afresh, and that fill is done by EndRender at the latest, which also
  // puts the target's origin and clip back.
  struct RenderFrame {
    int dx, dy;
    NxRect clip;
    int savedOriginX, savedOriginY;
    NxRect savedClip;
  };
  RenderFrame BeginRender(CNxSurface* target, int x, int y, const NxRect& rect);
  void EndRender(CNxSurface* target, const RenderFrame& frame);
  // Draw and DrawOver as a render pass calls them under the root: before a
  // node that does not ask for what the target holds draws, the screen's
  // deferred background fill is done, and after it the colour is
  // forgotten (see UsesSolidArea).
  bool DrawInPass(CNxSurface* target, const NxRect& own);
  void DrawOverInPass(CNxSurface* target, const NxRect& own);
  void DrawSubtree(CNxSurface* target, int originX, int originY, const NxRect& clip, int dx, int dy);
  bool DrawsNothingIn(int originX, int originY, const NxRect& clip) const;
  // Draws the subtrees of the children that can draw within `clip`, in
  // their order; nodes with many children find them through the row index.
  void DrawChildren(CNxSurface* target, int childX, int childY, const NxRect& clip, int dx, int dy);
  void BuildRowIndex();
  // Something that the row index holds changed: this node's children or
  // their order, or a child's vertical place, size or clipping.
  void InvalidateRowIndex() { rowIndexValid_ = false; }
  void ChildBoxChanged() {
    if (parent_ != nullptr) parent_->InvalidateRowIndex();
  }
  void SortChildren();
  // Takes a child out of the children after collecting what it covered.
  void RemoveChild(CNxSprite* child);
  void AppendChild(CNxSprite* child);

  CNxSprite* parent_ = nullptr;
  NxRect rect_{};
  int32_t x_ = 0;
  int32_t y_ = 0;
  bool visible_ = true;
  NxRect repaint_{};
  int32_t offsetX_ = 0;
  int32_t offsetY_ = 0;
  int32_t z_ = 0;
  bool clipChildren_ = true;
  bool invalidated_ = false;
  NxRect oldArea_{};
  NxRect lastScreen_{};
  bool needsSort_ = false;
  uint64_t sequence_;
  uint32_t change_ = 0;
  std::vector<CNxSprite*> children_;
  // Render passes started on this node, and those not yet ended.
  uint64_t renderPasses_ = 0;
  uint32_t rendersUnderWay_ = 0;

 private:
  // The row index of a node with many children: the screen draws a strip
  // at a time, and a strip meets only a few of them. Each entry is a
  // child's vertical extent relative to this node's child origin, sorted by
  // its top; children that may draw outside their box are always visited.
  struct RowEntry {
    int64_t top, bottom;
    uint32_t position;  // in children_
  };
  static constexpr size_t kRowIndexMinChildren = 32;
  std::vector<RowEntry> rowIndex_;
  std::vector<uint32_t> rowIndexAlways_;
  int64_t rowIndexMaxHeight_ = 0;
  bool rowIndexValid_ = false;
  // False when some extent lies so far out that 32-bit sums of the tree
  // could wrap: the index is then not used.
  bool rowIndexUsable_ = false;
};

// A node that shows (part of) a surface it does not own with an NxBlt block.
class CNxSurfaceSprite : public CNxSprite {
 public:
  explicit CNxSurfaceSprite(CNxSprite* parent) : CNxSprite(parent) { blt_ = ZeroBlt(); }

  // With no rect and a surface, the rect becomes the surface's bounds.
  bool SetRect(const NxRect* rect) override;
  // Blt of the surface with the visible part as destination and source.
  bool Draw(CNxSurface* target, const NxRect& rect) override;
  // Stores the surface, then SetRect(rect); returns the previous surface.
  virtual CNxSurface* SetSurface(CNxSurface* surface, const NxRect* rect);

  // Copies the block (null: all words zero) and, if asked, invalidates the
  // whole rect.
  void SetBlt(const NxBlt* blt, bool invalidate);
  const NxBlt& GetBlt() const { return blt_; }
  CNxSurface* GetSurface() const { return surface_; }

 private:
  static NxBlt ZeroBlt() {
    NxBlt b;
    b.writeMask = 0;
    b.opacity = 0;
    return b;
  }

  CNxSurface* surface_ = nullptr;
  NxBlt blt_;
};

}  // namespace marl::engine
