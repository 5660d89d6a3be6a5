// CKvTilemap: the engine tilemap behind a Tilemap. It draws a map of 32 × 32
// tiles from a tileset and seven autotile slots, in up to three map layers,
// scrolled by its origin plus its viewport's, wrapping around the map's
// edges in both directions.
//
// Tile ids are the map Table's signed 16-bit cells: below 48 nothing, 48 to
// 383 autotile slot id / 48 − 1 in pattern id mod 48 (kv_autotile.h), 384
// and above tile id − 384 of the 8-tile-wide tileset. A tile's priority
// comes from the priorities Table (0 when the id lies outside it).
//
// The tiles are drawn straight into the frame by 22 sprites of class
// CKvTilemapSprite when the engine asks them to redraw an area:
//   - the ground sprite (layer −1, 21 × 16 cells) draws the tiles of
//     priority 0 at z 0, then the flash of each flashing cell;
//   - priority-layer sprite i (0..20, 21 × 5 cells) draws in its sub-row k
//     the tiles of priority 5 − k of screen row i + k − 5, and lies at
//     z = the top of that row on the screen + 32 + 32 × priority, so that
//     sprites whose z follows their y pass in front of and behind them.
//
// The ground keeps what it drew of each visible cell in a picture of its own
// (kv_tilemap_ground.cpp), so that a scrolling map only works out the cells
// that came into view or changed; the frame gets the same pixels as from
// drawing the tiles one by one. When the ground is the first thing drawn
// over the screen's background colour, it also keeps each cell blended over
// that colour, and a frame only copies those pixels.
//
// The Tables are read as they are at every use (never through an array
// seen earlier), so a Table the game resizes after assigning it is read
// correctly. Every live CKvTilemap is on the engine tilemap list (Live()).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/nx_sprite.h"
#include "engine/nx_surface.h"
#include "graphics/kv_repeated_key.h"
#include "graphics/live_objects.h"

namespace marl::types {
class Table;
}

namespace marl::graphics {

class CKvTilemap;
class CKvViewport;

class CKvTilemapSprite : public engine::CNxSurfaceSprite {
 public:
  // Layer −1 is the ground; 0..20 the priority layers.
  CKvTilemapSprite(engine::CNxSprite* parent, CKvTilemap* tilemap, int layer);
  bool Draw(engine::CNxSurface* target, const engine::NxRect& rect) override;
  // The ground copies its cells blended over a known background colour.
  bool UsesSolidArea() const override { return layer_ < 0; }
  int layer() const { return layer_; }

 private:
  CKvTilemap* tilemap_;
  int layer_;
};

class CKvTilemap {
 public:
  static constexpr int kTile = 32;
  static constexpr int kColumns = 21;
  static constexpr int kRows = 16;
  static constexpr int kLayerSprites = 21;
  static constexpr int kSubRows = 5;
  static constexpr int kMapLayers = 3;
  static constexpr int kAutotiles = 7;
  // The specialised loop, source alpha and opacity (255).
  static constexpr uint32_t kFlags = 0x80000810u;
  // Tile classes.
  static constexpr int8_t kTransparent = 1;
  static constexpr int8_t kOpaque = -1;

  // A tilemap under `parent` (the screen, a viewport, or none: never drawn)
  // whose tileset and autotiles all show `blank` (may be null).
  CKvTilemap(engine::CNxSprite* parent, engine::CNxSurface* blank);
  virtual ~CKvTilemap();
  CKvTilemap(const CKvTilemap&) = delete;
  CKvTilemap& operator=(const CKvTilemap&) = delete;

  static const LiveList<CKvTilemap>& Live();

  // Surfaces are not owned; null draws nothing. The tileset's tiles are
  // classified anew (transparent tiles are skipped when drawing).
  void SetTileset(engine::CNxSurface* tileset);
  // A slot outside 0..6 is ignored.
  void SetAutotile(int slot, engine::CNxSurface* autotile);
  // Tables are not owned and must outlive their use here (the script
  // object keeps them); null: none. A map or flash Table with a size of 0
  // in x or y counts as none.
  void SetMapData(const types::Table* map);
  void SetFlashData(const types::Table* flash);
  void SetPriorities(const types::Table* priorities);
  void SetVisible(bool visible);
  void SetOx(int32_t ox);
  void SetOy(int32_t oy);

  // One animation step: the counter advances, the layers are re-placed and
  // the cells that changed, animate or flash are marked for redraw.
  void Update();
  // Places the sprites and finds the origin cell from the scroll origin
  // plus the parent viewport's; nothing while there is no map.
  void Reposition();

  // Bitmap, Table and viewport hooks over every live tilemap.
  static void ReleaseSurface(engine::CNxSurface* surface);
  // A Table about to be freed: every tilemap reading it reads none.
  static void ReleaseTable(const types::Table* table);
  static void FollowViewport(CKvViewport* viewport);

  engine::CNxSprite* parent() const { return parent_; }
  engine::CNxSurface* tileset() const { return tileset_; }
  engine::CNxSurface* autotile(int slot) const { return autotiles_[slot]; }
  const types::Table* map_data() const { return map_; }
  const types::Table* flash_data() const { return flash_; }
  const types::Table* priorities() const { return priorities_; }
  bool visible() const { return visible_; }
  int32_t ox() const { return ox_; }
  int32_t oy() const { return oy_; }
  int32_t origin_column() const { return origin_column_; }
  int32_t origin_row() const { return origin_row_; }
  uint32_t animation_counter() const { return animation_; }
  int8_t tile_class(int id) const { return classes_[static_cast<uint16_t>(id)]; }
  CKvTilemapSprite* ground_sprite() const { return ground_; }
  CKvTilemapSprite* layer_sprite(int i) const { return layers_[static_cast<size_t>(i)]; }

  // Bitmap hook: the pixels of `surface` were written to.
  static void SurfaceWritten(engine::CNxSurface* surface);
  // Off: the ground draws its tiles one by one every time (the tests
  // compare the two ways).
  void SetGroundCacheEnabled(bool enabled);
  // How many ground draws copied the cells blended over the screen's
  // background colour (for tests).
  int64_t flat_ground_draws() const { return flat_draws_; }

  // What the sprites call to draw the part `rect` of themselves.
  void DrawGround(engine::CNxSurface* target, const engine::NxRect& rect, const engine::NxBlt& blt) const;
  void DrawLayer(int index, engine::CNxSurface* target, const engine::NxRect& rect, const engine::NxBlt& blt) const;

 private:
  // The map as it is now: false while there is none.
  struct MapView {
    const int16_t* cells;
    int32_t xsize, ysize, layers;
    // The map column shown in each visible column.
    int32_t columns[kColumns];
    // The priorities' cells (null: none) and how many of them count.
    const int16_t* priorities;
    int32_t priority_count;
  };
  bool ViewMap(MapView* view) const;
  // The cells of map layer z in the map row shown in visible row `row`.
  const int16_t* RowOf(const MapView& map, int row, int z) const;
  // The tile id of map layer z at the visible cell (row, column).
  int16_t TileAt(const MapView& map, int row, int column, int z) const;
  static int Priority(const MapView& map, int16_t id);
  // The flash value of the visible cell (0 without flash data).
  int16_t FlashAt(int row, int column) const;
  int AutotileFrames(const engine::CNxSurface* autotile) const;
  // Adds the pieces of tile `id` at (x, y) to `pieces`, drawn later as one
  // batch (the cells of a layer never overlap; the pieces of one cell keep
  // their order).
  void AddTile(std::vector<engine::NxPiece>& pieces, int x, int y, int16_t id) const;
  void ClassifyTileset();
  // Every sprite redraws all of itself; the ground's kept cells are dropped.
  void InvalidateAll();

  // The tiles of priority 0 of the visible cell (row, column) at (left,
  // top), then its flash: the ground cell drawn one tile at a time.
  void DrawGroundCell(engine::CNxSurface* target, const MapView& map, int row, int column, const engine::NxBlt& blt,
                      std::vector<engine::NxPiece>& pieces) const;

  // ---- The ground's kept cells (kv_tilemap_ground.cpp) ----
  // Each visible cell has a 32 × 32 slot in a picture of 21 × 16 slots;
  // the map cell (X, Y) counted from the origin 0, 0 without wrapping uses
  // slot (X mod 21, Y mod 16), so a scroll leaves every kept cell where it
  // is. A slot holds, per pixel, what drawing the cell's tiles does to any
  // frame pixel as one source pixel of the same blend: opaque where the
  // tiles fix the colour, the one tile's pixel where only one tile blends,
  // clear where none draws. Cells where two tiles blend over the same pixel,
  // and flashing cells, are "live": their slot is clear and their tiles are
  // drawn one by one after the slots.
  struct GroundSlot {
    // What the slot shows: the cell's ground tile ids (0: none) and the
    // autotile frame of each, whether it flashes, and the generation of the
    // pictures it was made from.
    int16_t ids[kMapLayers];
    uint32_t frames[kMapLayers];
    bool flash;
    uint32_t generation;  // 0: nothing kept
    // Whether the slot holds the cell (then `live` and `fill` tell how).
    bool folded;
    // Drawn tile by tile (its slot is clear).
    bool live;
    // What the slot holds: nothing but clear or opaque pixels, or a mix.
    uint8_t fill;
    // Whether the flat picture holds the cell over the flat colour (a
    // flashing cell: the colour alone, its tiles drawn one by one).
    bool flat;
    bool SameCell(const GroundSlot& o) const {
      return generation == o.generation && flash == o.flash && std::equal(ids, ids + kMapLayers, o.ids) &&
             std::equal(frames, frames + kMapLayers, o.frames);
    }
  };
  // The tiles of priority 1 to 5 of a visible row, in drawing order, read
  // once per render pass: five layer sprites draw each row, one priority
  // each, and the screen draws them strip by strip.
  struct PriorityTile {
    int8_t column, priority;
    int16_t id;
  };
  struct PriorityRow {
    uint64_t pass = 0;  // 0: none read
    int count = 0;
    PriorityTile tiles[kColumns * kMapLayers];
  };
  const PriorityRow& PriorityRowOf(const MapView& map, int row, uint64_t pass) const;

  static constexpr uint8_t kSlotClear = 0, kSlotOpaque = 1, kSlotMixed = 2;
  // Draws the slots of the picture's rectangle `source` with its top-left
  // at (x, y) of the target: the same pixels as a draw of that part of the
  // picture with the ground's blend.
  void BlendSlots(engine::CNxSurface* target, const engine::NxRect& source, int x, int y) const;
  // The same pixels for a target area that holds only the flat colour:
  // copied from the flat picture.
  void CopyFlatSlots(engine::CNxSurface* target, const engine::NxRect& source, int x, int y) const;
  // Whether the ground is to be drawn from the flat picture over `color`,
  // the colour of the target area; makes `color` the flat colour when it
  // was already asked for in an earlier render pass (a colour that changes
  // every frame is not worth keeping).
  bool UseFlatGround(uint32_t color, bool in_pass, uint64_t pass) const;
  // Makes the flat picture hold the slot's cell over the flat colour: its
  // tiles drawn there with `blt` (none for a flashing cell).
  void FlattenSlot(GroundSlot& slot, int slot_row, int slot_column, const engine::NxBlt& blt) const;

  // The key of visible cell (row, column) as it is now.
  GroundSlot GroundKey(const MapView& map, const int16_t* const rows[kMapLayers], int row, int column) const;
  // Makes the slot hold the cell it shows.
  void FillGroundSlot(GroundSlot& slot, int slot_row, int slot_column, const engine::CNxSurface* target) const;
  // Draws the block of visible cells from their slots; false when the
  // slots cannot stand for this draw.
  // `solid`: the target area holds only `color`.
  bool DrawGroundFromSlots(engine::CNxSurface* target, int first_row, int last_row, int first_column,
                           int last_column, const engine::NxBlt& blt, bool solid, uint32_t color) const;

  engine::CNxSprite* parent_;
  CKvTilemapSprite* ground_;
  std::array<CKvTilemapSprite*, kLayerSprites> layers_{};
  std::unique_ptr<int8_t[]> classes_;
  uint16_t cache_[kRows][kColumns][kMapLayers] = {};
  bool flashing_[kRows][kColumns] = {};
  engine::CNxSurface* tileset_ = nullptr;
  std::array<engine::CNxSurface*, kAutotiles> autotiles_{};
  const types::Table* map_ = nullptr;
  const types::Table* flash_ = nullptr;
  const types::Table* priorities_ = nullptr;
  bool visible_ = true;
  int32_t ox_ = 0, oy_ = 0;
  int32_t origin_column_ = 0, origin_row_ = 0;
  // The slot column and row of the visible cell (0, 0).
  int32_t slot_column_ = 0, slot_row_ = 0;
  uint32_t animation_ = 0;
  bool ground_cache_enabled_ = true;
  // The kept cells: made on the first draw, dropped by a new generation.
  mutable std::unique_ptr<engine::CNxSurface> ground_picture_;
  mutable std::array<GroundSlot, kRows * kColumns> ground_slots_{};
  // The render pass in which each visible cell's slot was last checked: a
  // frame painted in strips checks each cell once.
  mutable uint64_t ground_checked_[kRows][kColumns] = {};
  uint32_t ground_generation_ = 1;
  // The kept cells blended over one colour (the screen's background): made
  // when the ground is first drawn over it, each slot worked out when it is
  // first drawn that way after it changed.
  mutable std::unique_ptr<engine::CNxSurface> ground_flat_;
  mutable uint32_t flat_color_ = 0;
  // The colour the ground was last drawn over without the flat picture.
  mutable KvRepeatedKey<uint32_t> flat_asked_;
  mutable int64_t flat_draws_ = 0;
  // Per visible row of the priority layers (rows 0 to 19).
  mutable std::array<PriorityRow, kLayerSprites - 1> priority_rows_{};
  // The map as the layers read it in the render pass `layer_view_pass_`
  // (0: none).
  mutable MapView layer_view_{};
  mutable bool layer_view_ok_ = false;
  mutable uint64_t layer_view_pass_ = 0;
};

}  // namespace marl::graphics
