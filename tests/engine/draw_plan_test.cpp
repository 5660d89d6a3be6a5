// A frame planned once and painted band by band (CNxDrawPlan) must give
// exactly what walking the tree for each band gives: random trees of
// nodes that describe their transfers (stretched, mirrored, flipped, toned,
// translucent, out of their picture, without a picture, with fixed
// operations, failing), nodes that draw themselves, nodes whose Draw keeps their
// children from drawing, nodes that do not clip their children, and viewport-
// like nodes drawing over their children; at every vector level.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/nx_draw_plan.h"
#include "engine/nx_sprite.h"
#include "engine/nx_surface.h"
#include "engine_test_util.h"

namespace marl::engine::test {
namespace {

constexpr int kW = 120, kH = 88;

// Blends a translucent colour over its visible part; optionally keeps its
// children from drawing, and tints again over them.
class TintNode : public CNxSprite {
 public:
  TintNode(CNxSprite* parent, uint32_t color, bool drawsChildren, uint32_t over)
      : CNxSprite(parent), color_(color), drawsChildren_(drawsChildren), over_(over) {}
  bool Draw(CNxSurface* target, const NxRect& rect) override {
    Tint(target, rect, color_);
    return drawsChildren_;
  }
  void DrawOver(CNxSurface* target, const NxRect& rect) override { Tint(target, rect, over_); }

 private:
  static void Tint(CNxSurface* target, const NxRect& rect, uint32_t color) {
    if ((color >> 24) == 0) return;
    NxBlt b;
    b.flags = NXBLT_SOLIDCOLOR;
    b.color = color;
    target->Blt(&rect, nullptr, &rect, &b);
  }
  uint32_t color_;
  bool drawsChildren_;
  uint32_t over_;
};

// Draws one or two fixed transfers and can list them.
class PictureNode : public CNxSprite {
 public:
  PictureNode(CNxSprite* parent, std::vector<NxDrawBlt> blts, bool describes)
      : CNxSprite(parent), blts_(std::move(blts)), describes_(describes) {}
  bool Draw(CNxSurface* target, const NxRect&) override {
    for (const NxDrawBlt& b : blts_) target->Blt(&b.dr, b.src, &b.sr, &b.blt);
    return true;
  }
  int DescribeDraw(NxDrawBlt* out, int capacity) override {
    if (!describes_ || static_cast<int>(blts_.size()) > capacity) return -1;
    std::copy(blts_.begin(), blts_.end(), out);
    return static_cast<int>(blts_.size());
  }

 private:
  std::vector<NxDrawBlt> blts_;
  bool describes_;
};

struct Scene {
  std::vector<std::unique_ptr<CNxSurface>> pictures;
  std::unique_ptr<CNxSurface> blank = std::make_unique<CNxSurface>(32);
  std::unique_ptr<TintNode> root;
};

int Coord(std::mt19937& rng, int range) { return static_cast<int>(rng() % (range + 40)) - 20; }

NxDrawBlt RandomTransfer(std::mt19937& rng, const Scene& scene) {
  NxDrawBlt t;
  const int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 40);
  t.dr = {0, 0, w, h};
  CNxSurface* pic = scene.pictures[rng() % scene.pictures.size()].get();
  // Now and then a surface that was never created: the draw fails.
  t.src = rng() % 25 == 0 ? scene.blank.get() : pic;
  const NxRect pb = pic->GetBounds();
  int sx = static_cast<int>(rng() % (pb.right + 4)) - 2, sy = static_cast<int>(rng() % (pb.bottom + 4)) - 2;
  int sw = rng() % 3 == 0 ? 1 + static_cast<int>(rng() % 40) : w;  // mostly the same size
  int sh = rng() % 3 == 0 ? 1 + static_cast<int>(rng() % 40) : h;
  t.sr = {sx, sy, sx + sw, sy + sh};
  if (rng() % 6 == 0) std::swap(t.sr.left, t.sr.right);
  if (rng() % 8 == 0) std::swap(t.sr.top, t.sr.bottom);
  uint32_t flags = rng() % 10 == 0 ? 0 : NXBLT_DYNAMIC;  // some fixed operations
  if (rng() % 4 != 0) flags |= NXBLT_SRCALPHA;
  if (rng() % 3 == 0) flags |= NXBLT_OPACITY;
  if (rng() % 5 == 0) flags |= NXBLT_TONE;
  if (rng() % 6 == 0) flags |= NXBLT_COLOR;
  if (rng() % 7 == 0) flags |= NXBLT_GRAY;
  if (rng() % 6 == 0) flags |= NXBLT_SMOOTH;
  if (rng() % 8 == 0) flags |= NXBLT_HFLIP;
  if (rng() % 10 == 0) flags |= NXBLT_VFLIP;
  if (rng() % 8 == 0) flags |= NXBLT_DESTALPHA;
  if (rng() % 10 == 0) flags |= NXBLT_WRITEMASK;
  flags |= rng() % 4 == 0 ? static_cast<uint32_t>(rng() % 3) : 0u;  // blend type
  t.blt.flags = flags;
  t.blt.opacity = rng() % 12 == 0 ? 300 : static_cast<uint32_t>(rng() % 256);
  t.blt.color = static_cast<uint32_t>(rng());
  t.blt.writeMask = static_cast<uint32_t>(rng());
  t.blt.gray = static_cast<uint32_t>(rng() % 256);
  for (int i = 0; i < 3; ++i) {
    t.blt.tone[i] = static_cast<int32_t>(rng() % 256);
    t.blt.tone[4 + i] = static_cast<int32_t>(rng() % 256);
  }
  return t;
}

void Place(std::mt19937& rng, CNxSprite* n, int w, int h) {
  const NxRect r{0, 0, w, h};
  n->SetRect(&r);
  n->SetPos(Coord(rng, kW), Coord(rng, kH));
  if (rng() % 4 == 0) n->SetOffset(static_cast<int>(rng() % 9) - 4, static_cast<int>(rng() % 9) - 4);
  if (rng() % 3 == 0) n->SetZ(static_cast<int>(rng() % 5));
  if (rng() % 12 == 0) n->SetVisible(false);
}

void AddChildren(std::mt19937& rng, Scene& scene, CNxSprite* parent, int count, int depth) {
  for (int i = 0; i < count; ++i) {
    const uint32_t kind = rng() % 10;
    if (kind < 6 || depth >= 2) {
      std::vector<NxDrawBlt> blts{RandomTransfer(rng, scene)};
      if (rng() % 4 == 0) blts.push_back(RandomTransfer(rng, scene));
      auto* n = new PictureNode(parent, blts, rng() % 8 != 0);
      Place(rng, n, 1 + static_cast<int>(rng() % 40), 1 + static_cast<int>(rng() % 40));
    } else if (kind < 8) {
      auto* n = new TintNode(parent, (0x40u + rng() % 0xC0u) << 24 | (rng() & 0xFFFFFFu), true, 0);
      Place(rng, n, static_cast<int>(rng() % 30), static_cast<int>(rng() % 30));
    } else {
      // A viewport-like group: its own box, children inside or reaching out.
      const bool draws = rng() % 4 != 0;
      const uint32_t over = rng() % 2 == 0 ? 0u : (0x30u << 24 | (rng() & 0xFFFFFFu));
      auto* g = new TintNode(parent, rng() % 2 == 0 ? 0u : 0x20FFFFFFu, draws, over);
      Place(rng, g, 20 + static_cast<int>(rng() % 80), 10 + static_cast<int>(rng() % 60));
      g->SetClipChildren(rng() % 3 != 0);
      AddChildren(rng, scene, g, 3 + static_cast<int>(rng() % 25), depth + 1);
    }
  }
}

Scene MakeScene(uint32_t seed) {
  std::mt19937 rng(seed);
  Scene scene;
  for (int i = 0; i < 4; ++i) {
    // Pictures stored bottom-up and top-down: the row loops step either way.
    const int height = (8 + static_cast<int>(rng() % 40)) * (i % 2 == 0 ? 1 : -1);
    scene.pictures.push_back(MakeSurface(8 + static_cast<int>(rng() % 40), height));
    FillRandom(*scene.pictures.back(), rng);
  }
  scene.root = std::make_unique<TintNode>(nullptr, 0xFF203040u, true, 0);
  const NxRect all{0, 0, kW, kH};
  scene.root->SetRect(&all);
  if (rng() % 3 == 0) scene.root->SetOffset(static_cast<int>(rng() % 7) - 3, static_cast<int>(rng() % 7) - 3);
  AddChildren(rng, scene, scene.root.get(), 10 + static_cast<int>(rng() % 60), 0);
  return scene;
}

// The oracle is the tree walked for the same pieces (stretched and smoothed
// draws cut at a piece's edge need not match one uncut draw to the bit).
void RunCase(uint32_t seed, int band) {
  Scene scene = MakeScene(seed);
  auto walked = MakeSurface(kW, kH), planned = MakeSurface(kW, kH);
  std::mt19937 fill(seed * 7 + 1);
  FillRandom(*walked, fill);
  CopyPixels(*planned, *walked);
  scene.root->CollectUpdates(nullptr, false);

  CNxDrawPlan plan;
  plan.Build(scene.root.get(), planned.get(), 0, band, (kH + band - 1) / band);
  ASSERT_TRUE(plan.IsBuilt());
  for (int top = 0; top < kH; top += band) {
    // Narrower pieces too, as update regions paint them.
    for (int left = 0; left < kW; left += 64) {
      const NxRect piece{left, top, std::min(kW, left + 64), std::min(kH, top + band)};
      scene.root->RenderTree(walked.get(), left, top, &piece);
      ASSERT_TRUE(plan.Render(planned.get(), left, top, piece)) << "seed " << seed;
    }
  }
  const std::string diff = FirstDifference(*walked, *planned);
  ASSERT_TRUE(diff.empty()) << "seed " << seed << " band " << band << ": " << diff;
}

TEST(DrawPlan, BandsPaintWhatTheTreeWalkPaints) {
  for (NxSimdLevel level : VectorLevels()) {
    ScopedSimdLevel scoped(level);
    for (uint32_t seed = 1; seed <= 80; ++seed) {
      for (int band : {8, 5}) {
        RunCase(seed, band);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(DrawPlan, RefusesWhatItWasNotBuiltFor) {
  Scene scene = MakeScene(3);
  auto target = MakeSurface(kW, kH), other = MakeSurface(kW, kH);
  CNxDrawPlan plan;
  EXPECT_FALSE(plan.Render(target.get(), 0, 0, NxRect{0, 0, kW, 8}));  // not built
  plan.Build(scene.root.get(), target.get(), 0, 8, kH / 8);
  EXPECT_TRUE(plan.Render(target.get(), 0, 0, NxRect{0, 0, kW, 8}));
  EXPECT_TRUE(plan.Render(target.get(), 0, 0, NxRect{0, 16, kW, 20}));  // a band's upper part
  EXPECT_FALSE(plan.Render(other.get(), 0, 0, NxRect{0, 0, kW, 8}));    // another target
  EXPECT_FALSE(plan.Render(target.get(), 0, 0, NxRect{0, 4, kW, 12}));  // across two bands
  EXPECT_FALSE(plan.Render(target.get(), 0, 0, NxRect{0, 0, kW, 16}));  // taller than a band
  EXPECT_FALSE(plan.Render(target.get(), 0, 0, NxRect{0, -8, kW, 0}));  // above the first
  EXPECT_FALSE(plan.Render(target.get(), 0, 0, NxRect{0, kH, kW, kH + 8}));  // below the last
  plan.Clear();
  EXPECT_FALSE(plan.Render(target.get(), 0, 0, NxRect{0, 0, kW, 8}));
}

}  // namespace
}  // namespace marl::engine::test
