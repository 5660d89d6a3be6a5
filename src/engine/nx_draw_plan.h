// CNxDrawPlan: a frame of the sprite tree worked out once and painted in
// horizontal bands.
//
// The screen paints a frame strip by strip, and a strip meets many small
// nodes, each for a few rows. Walking the tree for every strip repeats, per
// strip and node, the placement, the effects of the node's draw and the
// set-up of its block transfers. The plan walks the tree once per frame: it
// lists the nodes' draws in drawing order with their placement and the
// clip their ancestors give them, sets up the block transfers of nodes that
// can describe theirs (CNxSprite::DescribeDraw), and files each entry under
// the bands of rows it reaches. Painting a band is then one pass over its
// entries, each a clip and, for a described transfer, the row loop.
//
// The result is the one RenderTree gives for the same rectangle; the plan
// is only valid while nothing in the tree or in what it shows changes, which
// holds for the strips of one frame.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/nx_dynamic_draw.h"
#include "engine/nx_sprite.h"
#include "engine/nx_types.h"

namespace marl::engine {

class CNxDrawPlan {
 public:
  // Plans the tree under `root` for drawing into `target` in bands of
  // `bandHeight` rows, the first starting at row `bandTop` (root
  // coordinates as RenderTree takes them), `bandCount` of them.
  void Build(CNxSprite* root, CNxSurface* target, int bandTop, int bandHeight, int bandCount);
  // Forgets the plan; Render draws nothing until the next Build.
  void Clear();
  // Draws as root->RenderTree(target, x, y, &rect) would, when the plan was
  // built for `target` and `rect` lies within one band; returns false
  // without drawing otherwise.
  bool Render(CNxSurface* target, int x, int y, const NxRect& rect);

  bool IsBuilt() const { return root_ != nullptr; }

 private:
  enum class Kind : uint8_t {
    kDraw,      // the node's Draw (and, for a node without children, DrawOver)
    kDrawOver,  // the DrawOver of a node with children
    kBlt,       // a transfer the node described
  };
  static constexpr uint32_t kNoIndex = UINT32_MAX;
  struct Entry {
    Kind kind;
    bool leaf;             // kDraw: the node has no children
    uint32_t skipTo;       // kDraw of a node with children: its kDrawOver
    // kBlt: where the transfer is kept, in directs_ when it runs the direct
    // row loop, else in prepared_ (the other index is kNoIndex).
    uint32_t prepared;
    uint32_t direct;
    CNxSprite* node;
    NxRect extent;         // placed box within the ancestors' clip
    int32_t originX, originY;  // where own coordinate (0, 0) is placed
  };
  // A transfer that runs the direct row loop (NxPreparedBlt::direct) maps
  // pixels one to one and forwards: clipped once to its node's extent, each
  // band draws the part of `rows` (plan coordinates; empty when nothing
  // shows) it meets. Kept apart and small, so that a band's pieces are read
  // from a few cache lines each.
  struct Direct {
    NxRect rows;
    NxDrawLocal::NxDirectRows run;
  };

  void AddNode(CNxSprite* node, int originX, int originY, const NxRect& clip);
  // Asks for the source rows the transfer of entry `index` reads in band
  // `band`, when it is a direct one.
  void PrefetchSource(uint32_t index, int64_t band) const;
  void DrawBand(CNxSurface* target, const std::vector<uint32_t>& band, const NxRect& clip, int dx, int dy);

  CNxSprite* root_ = nullptr;
  CNxSurface* target_ = nullptr;
  int bandTop_ = 0, bandHeight_ = 1;
  std::vector<Entry> entries_;
  std::vector<NxDrawLocal::NxPreparedBlt> prepared_;
  std::vector<Direct> directs_;
  NxDrawLocal::NxPreparedBlt scratch_;  // a transfer being set up
  std::vector<std::vector<uint32_t>> bands_;
  // Per band, the transfers whose first band is the next one: their first
  // rows are asked for while this band is painted. The rows of later bands
  // follow in memory and are fetched ahead by the drawing loop itself (and
  // the processor), but a picture's first rows would otherwise be waited
  // for, one picture at a time.
  std::vector<std::vector<uint32_t>> starts_;
  int64_t prefetchedBand_ = -1;
};

}  // namespace marl::engine
