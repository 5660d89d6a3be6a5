// Update-region tests: which cells a tree's changes make dirty (moves, hides,
// shows, re-ordering, invalidation, moving a clipping parent, removal), how
// dirty cells become rectangles (gap fill, vertical merging, size caps), the
// per-frame driver and the frame-rate counter on virtual time.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/nx_tracking_sprite.h"
#include "platform/clock.h"

namespace marl::engine::test {
namespace {

// A tracking root that records the rectangles it is asked to paint.
class RecordingRoot : public CNxTrackingSprite {
 public:
  // SetSize comes before EnableTracking, and the region is checked through GetRegion after both.
  explicit RecordingRoot(int w = 640, int h = 480) {
    SetSize(w, h);
    EnableTracking(true);
  }
  bool DrawRect(const NxRect& rect, NxPaintContext*) override {
    rects.push_back(rect);
    return true;
  }
  // Counts each call and answers with begin_ok so a test can make painting fail.
  bool BeginPaint(NxPaintContext*) override {
    ++begins;
    return begin_ok;
  }
  void EndPaint(NxPaintContext*) override { ++ends; }

  // Collects the changes and returns the dirty cells as (column, row).
  std::set<std::pair<int, int>> Dirty() {
    // CollectUpdates writes the tree's pending changes into the region before the region's cells
    // are read.
    CollectUpdates(GetRegion(), true);
    std::set<std::pair<int, int>> cells;
    const auto* r = GetRegion();
    for (int row = 0; row < r->rows(); ++row) {
      for (int c = 0; c < r->columns(); ++c) {
        if (r->IsDirty(c, row)) cells.insert({c, row});
      }
    }
    return cells;
  }
  // Paints a frame so that everything is clean and seen.
  void Settle() {
    // Repaints with 640 × 8 rectangles, then drops the recorded rectangles so a test sees only
    // what it causes next.
    Update(640, 8, nullptr, false, false);
    rects.clear();
  }

  std::vector<NxRect> rects;
  int begins = 0;
  int ends = 0;
  bool begin_ok = true;
};

class Box : public CNxSprite {
 public:
  Box(CNxSprite* parent, int x, int y, int w, int h) : CNxSprite(parent) {
    NxRect r{0, 0, w, h};
    SetRect(&r);
    SetPos(x, y);
  }
};

// The cells (32 × 8) that rectangles touch.
std::set<std::pair<int, int>> CellsOf(std::vector<NxRect> rects) {
  std::set<std::pair<int, int>> cells;
  for (const NxRect& r : rects) {
    // With 32 × 8 cells, the box 40..60 × 40..60 maps to column 40 >> 5 = 1 up to (60 + 31) >> 5 =
    // 2 exclusive. Rows run from 40 >> 3 = 5 to 67 >> 3 = 8 exclusive: cells (1, 5), (1, 6) and
    // (1, 7).
    for (int row = r.top >> 3; row < (r.bottom + 7) >> 3; ++row) {
      for (int c = r.left >> 5; c < (r.right + 31) >> 5; ++c) cells.insert({c, row});
    }
  }
  return cells;
}

TEST(UpdateRegion, ScreenOf640By480Has20By60Cells) {
  RecordingRoot root;
  auto* region = root.GetRegion();
  ASSERT_NE(region, nullptr);
  // 640 / 32 = 20 columns and 480 / 8 = 60 rows.
  EXPECT_EQ(region->columns(), 20);
  EXPECT_EQ(region->rows(), 60);
  root.Settle();
  region->AddRect({0, 0, 1, 1});
  EXPECT_EQ(root.Dirty(), (std::set<std::pair<int, int>>{{0, 0}}));
}

TEST(UpdateRegion, CellSizesRoundUpToPowersOfTwo) {
  struct Case {
    int w, h, cw, ch, columns, rows;
  };
  // Each cell size rounds up to a power of two: 24 → 32, 6 → 8, 48 → 64, and 1 stays 1. The counts
  // then round up: 640 / 64 = 10 columns.
  const Case cases[] = {{640, 480, 1, 1, 1, 1}, {640, 480, 24, 6, 32, 8}, {640, 480, 48, 16, 64, 16},
                        {100, 10, 32, 8, 32, 8}};
  for (const Case& c : cases) {
    RecordingRoot root(c.w, c.h);
    root.SetCellSize(c.cw, c.ch);
    auto* r = root.GetRegion();
    EXPECT_EQ(r->cellWidth(), c.columns) << c.cw;
    EXPECT_EQ(r->cellHeight(), c.rows) << c.ch;
    EXPECT_EQ(r->columns(), (c.w + c.columns - 1) / c.columns);
    EXPECT_EQ(r->rows(), (c.h + c.rows - 1) / c.rows);
  }
}

TEST(UpdateRegion, ChangesDirtyTheOldAndNewAreas) {
  struct Case {
    std::string what;
    void (*change)(Box*);
    std::vector<NxRect> expected;  // screen areas
  };
  // A hide or a z change dirties only the old area. A move or offset dirties old and new.
  // Invalidating a 1 × 1 part dirties only its cell.
  const std::vector<Case> cases = {
      {"move", [](Box* b) { b->SetPos(200, 100); }, {{40, 40, 60, 60}, {200, 100, 220, 120}}},
      {"hide", [](Box* b) { b->SetVisible(false); }, {{40, 40, 60, 60}}},
      {"z change", [](Box* b) { b->SetZ(3); }, {{40, 40, 60, 60}}},
      {"offset", [](Box* b) { b->SetOffset(0, 40); }, {{40, 40, 60, 60}, {40, 80, 60, 100}}},
      {"invalidate part", [](Box* b) {
         NxRect r{0, 0, 1, 1};
         b->Invalidate(&r);
       },
       {{40, 40, 41, 41}}},
      {"nothing", [](Box*) {}, {}},
  };
  for (const Case& c : cases) {
    RecordingRoot root;
    auto* box = new Box(&root, 40, 40, 20, 20);
    root.Settle();
    c.change(box);
    EXPECT_EQ(root.Dirty(), CellsOf(c.expected)) << c.what;
  }
}

TEST(UpdateRegion, HidingThenShowingRepaintsTheNewArea) {
  RecordingRoot root;
  auto* box = new Box(&root, 40, 40, 20, 20);
  root.Settle();
  box->SetVisible(false);
  root.Settle();
  box->SetPos(300, 300);
  // Once the node is shown, both the area it had when hidden and the new one are dirty.
  EXPECT_TRUE(root.Dirty().empty());  // moving a hidden node shows nothing
  box->SetVisible(true);
  EXPECT_EQ(root.Dirty(), CellsOf({{40, 40, 60, 60}, {300, 300, 320, 320}}));
}

TEST(UpdateRegion, MovingAClippingParentRepaintsTheWholeSubtree) {
  RecordingRoot root;
  auto* parent = new Box(&root, 0, 0, 200, 200);
  auto* child = new Box(parent, 100, 100, 50, 50);
  root.Settle();
  EXPECT_EQ(child->GetLastScreenRect().left, 100);
  parent->SetPos(320, 240);
  EXPECT_EQ(root.Dirty(), CellsOf({{0, 0, 200, 200}, {320, 240, 520, 440}}));
  // Collecting the changes also refreshes the child's last screen rect, from 100 to 320 + 100 =
  // 420.
  EXPECT_EQ(child->GetLastScreenRect().left, 420);
}

TEST(UpdateRegion, ChildChangeInsideAnUnmovedParentDirtiesOnlyTheChild) {
  RecordingRoot root;
  auto* parent = new Box(&root, 0, 0, 400, 400);
  auto* child = new Box(parent, 100, 100, 10, 10);
  root.Settle();
  child->SetPos(130, 100);
  EXPECT_EQ(root.Dirty(), CellsOf({{100, 100, 110, 110}, {130, 100, 140, 110}}));
}

TEST(UpdateRegion, DestroyingANodeRepaintsWhatItCovered) {
  RecordingRoot root;
  auto* box = new Box(&root, 64, 16, 32, 16);
  root.Settle();
  delete box;
  // The box spans x 64..95 and rows 16..31: column 2, cell rows 2 and 3.
  EXPECT_EQ(root.Dirty(), CellsOf({{64, 16, 96, 32}}));
}

TEST(UpdateRegion, AddingAChildRepaintsItsParent) {
  RecordingRoot root;
  root.Settle();
  auto* parent = new Box(&root, 0, 0, 64, 16);
  root.Settle();
  new Box(parent, 0, 0, 8, 8);
  // Adding a child dirties all of the parent's 64 × 16 rect, not just the child's 8 × 8.
  EXPECT_EQ(root.Dirty(), CellsOf({{0, 0, 64, 16}}));
}

TEST(UpdateRegion, ResizingTheRootRepaintsEverything) {
  RecordingRoot root(320, 240);
  new Box(&root, 10, 10, 10, 10);
  root.Settle();
  root.SetSize(640, 480);
  EXPECT_EQ(root.GetRegion()->columns(), 20);
  // Resizing rebuilds the region for 640 × 480 and marks all 20 × 60 = 1200 cells dirty.
  EXPECT_EQ(root.Dirty().size(), 20u * 60u);
}

// One row of cells → the runs ForEachRect paints (start column, length).
std::vector<std::pair<int, int>> RunsOf(const std::string& row) {
  // The root is one cell row high and exactly as wide as the string, one 32-pixel column per
  // character, with '#' marking dirty cells.
  RecordingRoot root(32 * static_cast<int>(row.size()), 8);
  root.Settle();
  auto* region = root.GetRegion();
  for (size_t c = 0; c < row.size(); ++c) region->SetDirty(static_cast<int>(c), 0, row[c] == '#');
  region->ForEachRect(640, 8, nullptr);
  std::vector<std::pair<int, int>> runs;
  for (const NxRect& r : root.rects) runs.push_back({r.left / 32, (r.right - r.left) / 32});
  return runs;
}

TEST(UpdateRegion, GapFillJoinsOddCellsBetweenDirtyNeighbours) {
  struct Case {
    std::string row;
    std::vector<std::pair<int, int>> runs;
  };
  // A clean cell is joined only at an odd index with both neighbours dirty. In "#.#.#" cells 1 and
  // 3 qualify, making one run of 5; two clean cells in a row are never joined.
  const Case cases[] = {
      {"#.#.#", {{0, 5}}},
      {"##.#", {{0, 2}, {3, 1}}},
      {".#.#.", {{1, 1}, {3, 1}}},  // cell 2 is even: never filled
      {"#..#", {{0, 1}, {3, 1}}},
      {"#.#", {{0, 3}}},
      {"#.", {{0, 1}}},
      {"....", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(RunsOf(c.row), c.runs) << c.row;
}

TEST(UpdateRegion, EqualRunsOfRowsBelowMerge) {
  RecordingRoot root(128, 64);
  root.Settle();
  auto* region = root.GetRegion();
  // Rows 0-2: columns 1-2 dirty; row 3: columns 0-2 (left neighbour dirty);
  // row 5: columns 1-2 again.
  for (int row : {0, 1, 2, 5}) {
    region->SetDirty(1, row, true);
    region->SetDirty(2, row, true);
  }
  for (int c : {0, 1, 2}) region->SetDirty(c, 3, true);
  region->ForEachRect(640, 480, nullptr);
  const std::vector<std::string> got = [&] {
    std::vector<std::string> v;
    for (const NxRect& r : root.rects) {
      v.push_back(std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                  std::to_string(r.bottom));
    }
    return v;
  }();
  // Rows 0..2 share the run of columns 1..2 and merge into 32,0,96,24. Row 3's run of 0..2 differs
  // and stands alone. Row 4 is clean, so row 5 starts anew.
  EXPECT_EQ(got, (std::vector<std::string>{"32,0,96,24", "0,24,96,32", "32,40,96,48"}));
  // ForEachRect clears every cell it paints.
  for (int row = 0; row < region->rows(); ++row) {
    for (int c = 0; c < region->columns(); ++c) EXPECT_FALSE(region->IsDirty(c, row));
  }
}

TEST(UpdateRegion, RectanglesNeverExceedTheMaximumSize) {
  struct Case {
    int maxW, maxH;
  };
  const Case cases[] = {{640, 8}, {100, 20}, {32, 8}, {1, 1}};
  for (const Case& c : cases) {
    RecordingRoot root;
    root.Update(c.maxW, c.maxH, nullptr, true, false);
    // A requested maximum rounds up to whole cells, at least one: 100 × 20 allows 128 × 24, and 1
    // × 1 allows 32 × 8. The areas still sum to the whole screen.
    const int capW = std::max(32, (c.maxW + 31) / 32 * 32);
    const int capH = std::max(8, (c.maxH + 7) / 8 * 8);
    long area = 0;
    for (const NxRect& r : root.rects) {
      EXPECT_LE(r.right - r.left, capW);
      EXPECT_LE(r.bottom - r.top, capH);
      area += static_cast<long>(r.right - r.left) * (r.bottom - r.top);
    }
    EXPECT_EQ(area, 640L * 480L) << c.maxW << "x" << c.maxH;
  }
}

TEST(UpdateRegion, RegionRectsAreCutAtTheScreenEdge) {
  RecordingRoot root(100, 20);
  // On a 100 × 20 root the cells reach 128 × 24, yet the rectangles stop at the screen edge.
  root.Update(640, 8, nullptr, true, false);
  for (const NxRect& r : root.rects) {
    EXPECT_LE(r.right, 100);
    EXPECT_LE(r.bottom, 20);
  }
}

TEST(TrackingSprite, NothingChangedPaintsNothing) {
  RecordingRoot root;
  root.Settle();
  const int begins = root.begins;
  // With nothing changed, Update still succeeds but BeginPaint is never called.
  EXPECT_TRUE(root.Update(640, 8, nullptr, false, false));
  EXPECT_EQ(root.begins, begins);
  EXPECT_TRUE(root.rects.empty());
}

TEST(TrackingSprite, WithoutTrackingEveryFrameRepaintsInBlocks) {
  RecordingRoot root(800, 600);
  root.EnableTracking(false);
  EXPECT_EQ(root.GetRegion(), nullptr);
  root.Update(640, 8, nullptr, true, false);
  // Without tracking there is no region. 800 × 600 in 640 × 8 blocks gives 75 rows of a 640 piece
  // and a 160 piece.
  ASSERT_EQ(root.rects.size(), 150u);
  EXPECT_EQ(root.rects[0].right - root.rects[0].left, 640);
  EXPECT_EQ(root.rects[1].left, 640);
  EXPECT_EQ(root.rects[1].right, 800);
  EXPECT_EQ(root.rects[149].bottom, 600);
}

TEST(TrackingSprite, UpdateFailsOnlyWhenBeginPaintFails) {
  RecordingRoot root;
  root.begin_ok = false;
  EXPECT_FALSE(root.Update(640, 8, nullptr, true, false));
  // A failed BeginPaint makes Update return false, and EndPaint is not called.
  EXPECT_EQ(root.ends, 0);
}

TEST(TrackingSprite, ZeroSizedRectHasNoRegion) {
  RecordingRoot root(0, 0);
  // A zero-sized root gets a region only once it has a size.
  EXPECT_EQ(root.GetRegion(), nullptr);
  root.SetSize(64, 64);
  EXPECT_NE(root.GetRegion(), nullptr);
}

class VirtualClockTest : public ::testing::Test {
 protected:
  // The virtual clock, starting at 5000, is installed for each test and removed afterwards so
  // later tests do not see it.
  void SetUp() override { platform::SetClock(&clock_); }
  void TearDown() override { platform::SetClock(nullptr); }
  platform::VirtualClock clock_{5000};
};

TEST_F(VirtualClockTest, FrameRateIsMeasuredOverWholeSeconds) {
  RecordingRoot root;
  EXPECT_EQ(root.GetFrameRate(), -1);
  for (int i = 0; i < 40; ++i) {
    clock_.Advance(25);
    root.Update(640, 8, nullptr, true, true);
  }
  // 40 counted frames 25 ms apart fill exactly 1000 ms and read as 40000. A read consumes the
  // measurement, so the next one gives -1.
  EXPECT_EQ(root.GetFrameRate(), 40000);
  EXPECT_EQ(root.GetFrameRate(), -1);
  // Frames presented without counting do not count.
  for (int i = 0; i < 40; ++i) {
    clock_.Advance(25);
    // Only odd frames pass true as the last argument, so 20 of the 40 frames count, giving 20000.
    root.Update(640, 8, nullptr, true, i % 2 == 1);
  }
  EXPECT_EQ(root.GetFrameRate(), 20000);
}

}  // namespace
}  // namespace marl::engine::test
