// Sprite tree tests: drawing order by z and creation, placement with
// positions, offsets and own rects, clipping of children, golden pixels of
// surface sprites computed from the blend formulas, and removal.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/nx_sprite.h"
#include "engine/nx_surface.h"
#include "engine_test_util.h"

namespace marl::engine::test {
namespace {

// A node that fills the visible part of its rect with one colour.
class ColorSprite : public CNxSprite {
 public:
  // The rect passed to SetRect is the node's own rect. It gives the node's size and says which own
  // coordinates land on its position, as PlacementUsesPositionOffsetAndOwnRect shows with a rect
  // that starts at (10, 10).
  ColorSprite(CNxSprite* parent, uint32_t color, NxRect rect) : CNxSprite(parent), color_(color) {
    SetRect(&rect);
  }
  // The node fills exactly the rect it is given and applies no clip of its own, so the pixels show
  // which area the tree handed to each node.
  bool Draw(CNxSurface* target, const NxRect& rect) override {
    target->FillRect(&rect, color_);
    ++draws;
    return true;
  }
  // Counts Draw calls, so a test can tell a node that was skipped (hidden, or wholly outside the
  // clip) from one that was drawn and then covered.
  int draws = 0;

 private:
  uint32_t color_;
};

// Colours are 0xAARRGGBB, all with alpha FF. The blend test builds its expected pixel the same
// way, with the alpha in the top byte.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;

// The root: a black 16 × 16 area.
std::unique_ptr<ColorSprite> MakeRoot(int w = 16, int h = 16) {
  // With no parent the node is a root. Its rect is the black background it paints first, under
  // every child.
  return std::make_unique<ColorSprite>(nullptr, kBlack, NxRect{0, 0, w, h});
}

TEST(SpriteTree, LaterCreatedIsOnTopAtEqualZAlsoAfterZChangedAwayAndBack) {
  auto root = MakeRoot();
  auto* a = new ColorSprite(root.get(), kRed, {0, 0, 8, 8});
  auto* b = new ColorSprite(root.get(), kGreen, {0, 0, 8, 8});
  auto target = MakeSurface(16, 16);
  struct Step {
    int za;
    uint32_t expected;
  };
  // z of a, expected colour where both overlap (b stays at z 0).
  const Step steps[] = {{0, kGreen}, {5, kRed}, {0, kGreen}, {-1, kGreen}, {1, kRed}, {0, kGreen}};
  // b stays at z 0 throughout. When a comes back to 0 after 5 it is again below b, so a change of
  // z does not renew a node's place among equals: creation order alone breaks the tie.
  for (const Step& s : steps) {
    a->SetZ(s.za);
    // Each step calls CollectUpdates after SetZ and before RenderTree, the same order
    // ChildrenSortByZThenSequence uses before it reads the sorted children.
    root->CollectUpdates(nullptr, false);
    root->RenderTree(target.get(), 0, 0, nullptr);
    EXPECT_EQ(Px(*target, 3, 3), s.expected) << "z of a " << s.za;
  }
  (void)b;
}

TEST(SpriteTree, ChildrenSortByZThenSequence) {
  auto root = MakeRoot();
  std::vector<CNxSprite*> nodes;
  const int zs[] = {3, -2, 3, 0, -2, 7};
  for (int z : zs) {
    auto* n = new ColorSprite(root.get(), kRed, {0, 0, 1, 1});
    n->SetZ(z);
    nodes.push_back(n);
  }
  root->CollectUpdates(nullptr, false);
  // Ascending z, with ties broken by creation: −2 gives nodes 1 and 4, 0 gives node 3, 3 gives
  // nodes 0 and 2, and 7 gives node 5.
  const std::vector<CNxSprite*> expected = {nodes[1], nodes[4], nodes[3], nodes[0], nodes[2], nodes[5]};
  EXPECT_EQ(root->GetChildren(), expected);
}

TEST(SpriteTree, RootZNeverChanges) {
  auto root = MakeRoot();
  EXPECT_EQ(root->SetZ(9), 0);
  EXPECT_EQ(root->GetZ(), 0);
}

TEST(SpriteTree, PlacementUsesPositionOffsetAndOwnRect) {
  auto root = MakeRoot(32, 32);
  // A parent at (4, 2) + offset (1, 1) whose own rect starts at (10, 10):
  // own (10, 10) shows at (5, 3).
  auto* parent = new ColorSprite(root.get(), kBlue, {10, 10, 30, 30});
  parent->SetPos(4, 2);
  parent->SetOffset(1, 1);
  // Its child at (2, 3) with own rect (0, 0, 2, 2): shows at P + (2, 3).
  auto* child = new ColorSprite(parent, kRed, {0, 0, 2, 2});
  child->SetPos(2, 3);
  auto target = MakeSurface(32, 32);
  root->RenderTree(target.get(), 0, 0, nullptr);
  // (4, 2) is the position alone and it stays black, which shows that the offset (1, 1) shifts the
  // parent as well.
  EXPECT_EQ(Px(*target, 4, 2), kBlack);
  EXPECT_EQ(Px(*target, 5, 3), kBlue);
  // Own (29, 29), the last pixel of the rect, lands at 29 − 10 + 5 = 24 and 29 − 10 + 3 = 22; the
  // next pixel is past the rect.
  EXPECT_EQ(Px(*target, 24, 22), kBlue);
  EXPECT_EQ(Px(*target, 25, 23), kBlack);
  // The child's origin is the parent's shown origin P = (5, 3), offset included, plus its
  // position. Its 2 × 2 rect therefore covers (7, 6) to (8, 7), and the parent's blue shows again
  // after that.
  EXPECT_EQ(Px(*target, 7, 6), kRed);
  EXPECT_EQ(Px(*target, 8, 7), kRed);
  EXPECT_EQ(Px(*target, 9, 8), kBlue);
}

TEST(SpriteTree, ClippingNodeCutsItsChildren) {
  auto root = MakeRoot(32, 32);
  auto* box = new ColorSprite(root.get(), kBlue, {0, 0, 8, 8});
  box->SetPos(4, 4);
  auto* child = new ColorSprite(box, kRed, {0, 0, 8, 8});
  child->SetPos(4, 4);  // half outside the box
  auto target = MakeSurface(32, 32);
  root->RenderTree(target.get(), 0, 0, nullptr);
  // The box spans 4..11 on each axis and the child spans 8..15; 11 is the last pixel inside both.
  EXPECT_EQ(Px(*target, 11, 11), kRed);
  EXPECT_EQ(Px(*target, 12, 12), kBlack);  // clipped away
  // Clipping was on in the first render without being set. Once it is off, the child keeps its
  // whole 8 × 8 rect, up to 8 + 8 − 1 = 15.
  box->SetClipChildren(false);
  root->RenderTree(target.get(), 0, 0, nullptr);
  EXPECT_EQ(Px(*target, 15, 15), kRed);
}

TEST(SpriteTree, NonClippingNodeOutsideTheClipStillDrawsItsChildren) {
  auto root = MakeRoot(32, 32);
  auto* holder = new ColorSprite(root.get(), kBlue, {0, 0, 4, 4});
  // The holder lies wholly outside the 32 × 32 root, and its child at −100 + 110 = 10 falls back
  // inside.
  holder->SetPos(-100, -100);
  holder->SetClipChildren(false);
  auto* child = new ColorSprite(holder, kRed, {0, 0, 4, 4});
  child->SetPos(110, 110);
  auto target = MakeSurface(32, 32);
  root->RenderTree(target.get(), 0, 0, nullptr);
  EXPECT_EQ(Px(*target, 10, 10), kRed);
  // The holder itself is never drawn, yet its child is: a non-clipping node being outside the clip
  // does not stop its subtree.
  EXPECT_EQ(holder->draws, 0);
  holder->SetClipChildren(true);
  // The target is cleared to 0, so black at (10, 10) means the root drew there and the now clipped
  // child did not.
  target->FillRect(nullptr, 0);
  root->RenderTree(target.get(), 0, 0, nullptr);
  EXPECT_EQ(Px(*target, 10, 10), kBlack);
}

TEST(SpriteTree, HiddenNodeSkipsItsSubtree) {
  auto root = MakeRoot();
  auto* a = new ColorSprite(root.get(), kRed, {0, 0, 8, 8});
  auto* child = new ColorSprite(a, kGreen, {0, 0, 2, 2});
  a->SetVisible(false);
  auto target = MakeSurface(16, 16);
  root->RenderTree(target.get(), 0, 0, nullptr);
  EXPECT_EQ(Px(*target, 0, 0), kBlack);
  // The child is itself visible, so only its hidden parent can have kept draws at 0.
  EXPECT_EQ(child->draws, 0);
}

TEST(SpriteTree, RenderTreeMapsThePartToTheTargetAndRestoresOriginAndClip) {
  auto root = MakeRoot(64, 64);
  auto* a = new ColorSprite(root.get(), kRed, {0, 0, 4, 4});
  a->SetPos(20, 30);
  auto target = MakeSurface(16, 8);
  target->SetOrigin(1, 0);
  const NxRect clip{0, 0, 12, 8};
  target->SetClipRect(&clip);
  const NxRect part{16, 28, 32, 36};
  // The part's left edge 16 maps to 16 − 16 + 2 + 1 = 3 in the target and its top 28 maps to row
  // 0. With the clip 12 wide, only columns 3..11 are painted.
  root->RenderTree(target.get(), 2, 0, &part);
  // Root (20, 30) lands at 20 - 16 + 2 + 1 = 7, 30 - 28 = 2.
  EXPECT_EQ(Px(*target, 7, 2), kRed);
  EXPECT_EQ(Px(*target, 6, 2), kBlack);
  // a's 4 × 4 rect ends at 7 + 3 = 10 and 2 + 3 = 5.
  EXPECT_EQ(Px(*target, 10, 5), kRed);
  // 0 is the value the new target holds; column 12 is the clip's exclusive right edge.
  EXPECT_EQ(Px(*target, 12, 2), 0u);  // outside the clip: untouched
  EXPECT_EQ(Px(*target, 0, 0), 0u);   // left of the mapped part
  // The caller's origin and clip rect are back after RenderTree, even though the part was drawn
  // through them.
  EXPECT_EQ(target->GetOriginX(), 1);
  EXPECT_EQ(target->GetClipRect().right, 12);
}

// Golden pixels: a surface sprite's draw follows the normal blend,
// mix(d, s, F(a)) with F(a) = a + 1, per channel, alpha of the target kept.
int Mix(int d, int s, int f) {
  // Both branches divide by 256 rounding down, because / alone truncates toward zero for
  // negatives. With f = 231, red 0x20 → 0xC8 gives 32 + 168 × 231 / 256 = 32 + 151 = 183. Blue
  // 0x60 → 0x32 gives 96 − ceil(10626 / 256) = 96 − 42 = 54.
  const int diff = (s - d) * f;
  return d + (diff >= 0 ? diff / 256 : -((-diff + 255) / 256));
}

TEST(SpriteTree, SurfaceSpriteBlendsWithItsBlock) {
  auto picture = MakeSurface(4, 4);
  picture->FillRect(nullptr, 0x80C86432u);  // alpha 128
  struct Case {
    uint32_t flags;
    uint32_t opacity;
    int effective;  // effective alpha, -1: plain copy
  };
  // A plain copy keeps the source alpha 0x80. With SRCALPHA and OPACITY the two alphas multiply
  // and round to nearest: (128 × 128 + 127) / 255 = 64, and with opacity 200 the result is 100.
  const Case cases[] = {
      {0, 255, -1},
      {NXBLT_OPACITY, 230, 230},
      {NXBLT_OPACITY, 26, 26},
      {NXBLT_SRCALPHA, 255, 128},
      {NXBLT_SRCALPHA | NXBLT_OPACITY, 128, (128 * 128 + 127) / 255},
      {NXBLT_SRCALPHA | NXBLT_OPACITY | NXBLT_DYNAMIC, 200, (200 * 128 + 127) / 255},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh root and target, so no case sees pixels left by the one before.
    auto root = std::make_unique<ColorSprite>(nullptr, 0xFF204060u, NxRect{0, 0, 8, 8});
    auto* s = new CNxSurfaceSprite(root.get());
    s->SetSurface(picture.get(), nullptr);
    // At (2, 2) the 4 × 4 picture covers 2..5 on each axis, so (1, 1) and (6, 6) are just outside
    // it and keep the root's colour.
    s->SetPos(2, 2);
    NxBlt blt;
    blt.flags = c.flags;
    blt.opacity = c.opacity;
    s->SetBlt(&blt, true);
    auto target = MakeSurface(8, 8);
    root->RenderTree(target.get(), 0, 0, nullptr);
    uint32_t expected;
    if (c.effective < 0) {
      expected = 0x80C86432u;
    } else {
      const int f = c.effective + 1;
      expected = 0xFF000000u | static_cast<uint32_t>(Mix(0x20, 0xC8, f)) << 16 |
                 static_cast<uint32_t>(Mix(0x40, 0x64, f)) << 8 | static_cast<uint32_t>(Mix(0x60, 0x32, f));
    }
    EXPECT_EQ(Px(*target, 3, 3), expected) << "flags " << c.flags << " opacity " << c.opacity;
    EXPECT_EQ(Px(*target, 1, 1), 0xFF204060u);
    EXPECT_EQ(Px(*target, 6, 6), 0xFF204060u);
  }
}

TEST(SpriteTree, SurfaceSpriteRectFollowsItsSurface) {
  auto picture = MakeSurface(5, 7);
  CNxSurfaceSprite s(nullptr);
  // SetSurface returns the surface it replaces: none on this call, the picture on the second. With
  // no part given, the rect is the whole surface, 5 × 7.
  EXPECT_EQ(s.SetSurface(picture.get(), nullptr), nullptr);
  EXPECT_EQ(s.GetRect().right, 5);
  EXPECT_EQ(s.GetRect().bottom, 7);
  const NxRect part{1, 1, 3, 3};
  // With a null surface, the given part still becomes the rect.
  EXPECT_EQ(s.SetSurface(nullptr, &part), picture.get());
  EXPECT_EQ(s.GetRect().left, 1);
  const NxRect bad{4, 4, 2, 9};
  // The right edge 2 lies left of the left edge 4. Only the emptiness of the stored rect is
  // checked, not its corners.
  s.SetRect(&bad);
  EXPECT_TRUE(NxRectEmpty(s.GetRect()));
}

TEST(SpriteTree, SetParentMovesANodeAndRefusesItself) {
  auto root = MakeRoot();
  auto* a = new ColorSprite(root.get(), kRed, {0, 0, 2, 2});
  auto* b = new ColorSprite(root.get(), kGreen, {0, 0, 2, 2});
  // Making a node its own parent is refused with nullptr, and the parent stays root.
  EXPECT_EQ(a->SetParent(a), nullptr);
  EXPECT_EQ(a->GetParent(), root.get());
  // SetParent returns the old parent; here that is root, even though root is also the new one.
  EXPECT_EQ(a->SetParent(root.get()), root.get());
  EXPECT_EQ(a->SetParent(b), root.get());
  EXPECT_EQ(a->GetParent(), b);
  // Moving a takes it out of root's list and puts it into b's.
  ASSERT_EQ(root->GetChildren().size(), 1u);
  EXPECT_EQ(b->GetChildren().size(), 1u);
}

TEST(SpriteTree, DestroyingANodeRemovesItAndItsSubtree) {
  auto root = MakeRoot();
  auto* a = new ColorSprite(root.get(), kRed, {0, 0, 2, 2});
  auto* b = new ColorSprite(root.get(), kGreen, {0, 0, 2, 2});
  new ColorSprite(a, kBlue, {0, 0, 1, 1});
  new ColorSprite(a, kBlue, {0, 0, 1, 1});
  // The grandchildren are held by no variable; after delete a, root's list holds b alone.
  delete a;
  ASSERT_EQ(root->GetChildren().size(), 1u);
  EXPECT_EQ(root->GetChildren()[0], b);
}

TEST(SpriteTree, SequenceNumbersCountUp) {
  CNxSprite a(nullptr);
  CNxSprite b(nullptr);
  // Sequence numbers rise in creation order, which is the tie-breaker ChildrenSortByZThenSequence
  // checks among equal z.
  EXPECT_LT(a.GetSequence(), b.GetSequence());
}

}  // namespace
}  // namespace marl::engine::test
