// A node with many children finds the ones a strip meets through its row
// index. Painting in strips must give what painting the whole area at once
// gives (a whole-area clip meets every child, so nothing is passed over),
// also after children move, resize, change z, hide, gain children of their
// own that reach outside them, or leave; and a node with fewer children
// than the index needs draws the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/nx_sprite.h"
#include "engine/nx_surface.h"
#include "engine_test_util.h"

namespace marl::engine::test {
namespace {

constexpr int kW = 96, kH = 80;

// A node that blends a translucent colour over its visible part, so that
// the order of overlapping nodes shows in the pixels.
class TintSprite : public CNxSprite {
 public:
  TintSprite(CNxSprite* parent, uint32_t color) : CNxSprite(parent), color_(color) {}
  bool Draw(CNxSurface* target, const NxRect& rect) override {
    NxBlt b;
    b.flags = NXBLT_SOLIDCOLOR;
    b.color = color_;
    target->Blt(&rect, nullptr, &rect, &b);
    return true;
  }

 private:
  uint32_t color_;
};

void PaintStrips(CNxSprite& root, CNxSurface& target, int stripHeight) {
  for (int top = 0; top < kH; top += stripHeight) {
    const NxRect strip{0, top, kW, std::min(kH, top + stripHeight)};
    root.RenderTree(&target, 0, top, &strip);
  }
}

void RandomBox(std::mt19937& rng, CNxSprite* s) {
  const NxRect r{0, 0, static_cast<int32_t>(rng() % 30), static_cast<int32_t>(rng() % 30)};
  s->SetRect(&r);
  s->SetPos(static_cast<int>(rng() % (kW + 20)) - 20, static_cast<int>(rng() % (kH + 20)) - 20);
  if (rng() % 4 == 0) s->SetOffset(static_cast<int>(rng() % 9) - 4, static_cast<int>(rng() % 9) - 4);
}

void RunCase(uint32_t seed, int children) {
  std::mt19937 rng(seed);
  TintSprite root(nullptr, 0xFF102030u);
  const NxRect all{0, 0, kW, kH};
  root.SetRect(&all);
  // A middle node with many children, moved so that its child origin is
  // not the screen's.
  auto* group = new TintSprite(&root, 0x00000000u);
  group->SetRect(&all);
  group->SetPos(3, 5);
  group->SetClipChildren(false);
  std::vector<CNxSprite*> kids;
  for (int i = 0; i < children; ++i) {
    auto* s = new TintSprite(group, (0x40u + rng() % 0xC0u) << 24 | (rng() & 0xFFFFFFu));
    RandomBox(rng, s);
    s->SetZ(static_cast<int>(rng() % 5));
    kids.push_back(s);
  }
  auto whole = MakeSurface(kW, kH), strips = MakeSurface(kW, kH);
  for (int frame = 0; frame < 12; ++frame) {
    root.CollectUpdates(nullptr, false);
    root.RenderTree(whole.get(), 0, 0, nullptr);
    PaintStrips(root, *strips, frame % 2 == 0 ? 8 : 5);
    const std::string diff = FirstDifference(*whole, *strips);
    ASSERT_TRUE(diff.empty()) << "seed " << seed << " children " << children << " frame " << frame << ": " << diff;
    // Changes before the next frame; every other frame only moves, or
    // only offsets, each of which alone must be seen.
    const bool onlyMoves = frame % 2 == 1;
    for (int k = 0; k < 6; ++k) {
      CNxSprite* s = kids[rng() % kids.size()];
      if (onlyMoves) {
        if (frame % 4 == 1) {
          s->SetPos(s->GetX(), s->GetY() + static_cast<int>(rng() % 41) - 20);
        } else {
          s->SetOffset(s->GetOffsetX(), s->GetOffsetY() + static_cast<int>(rng() % 41) - 20);
        }
        continue;
      }
      switch (rng() % 7) {
        case 0: RandomBox(rng, s); break;
        case 1: s->SetZ(static_cast<int>(rng() % 5)); break;
        case 2: s->SetVisible(!s->IsVisible()); break;
        case 3: {
          // A grandchild reaching outside its parent's box.
          s->SetClipChildren(rng() % 2 == 0);
          auto* g = new TintSprite(s, 0x80FF00FFu);
          const NxRect r{0, 0, 12, 12};
          g->SetRect(&r);
          g->SetPos(static_cast<int>(rng() % 60) - 30, static_cast<int>(rng() % 60) - 30);
          break;
        }
        case 4: {
          const NxRect empty{0, 0, 0, 0};
          s->SetRect(&empty);
          break;
        }
        case 5: s->SetPos(s->GetX(), s->GetY() + static_cast<int>(rng() % 11) - 5); break;
        default: {
          // One leaves and another comes.
          auto it = std::find(kids.begin(), kids.end(), s);
          kids.erase(it);
          delete s;
          auto* n = new TintSprite(group, 0x90000000u | (rng() & 0xFFFFFFu));
          RandomBox(rng, n);
          kids.push_back(n);
          break;
        }
      }
    }
  }
}

TEST(SpriteRowIndex, StripsPaintWhatTheWholeAreaPaints) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    for (int children : {5, 31, 32, 90}) {
      RunCase(seed, children);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace marl::engine::test
