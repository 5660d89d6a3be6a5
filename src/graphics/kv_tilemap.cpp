// CKvTilemap: placement of the ground and priority layers, reading the map,
// drawing tiles, autotiles and flashes, the tile classes and the animation.
#include "graphics/kv_tilemap.h"

#include <algorithm>
#include <cstring>

#include "graphics/kv_autotile.h"
#include "graphics/kv_effects.h"
#include "graphics/kv_viewport.h"
#include "types/table.h"

namespace marl::graphics {

using engine::CNxSprite;
using engine::CNxSurface;
using engine::NxBlt;
using engine::NxRect;

namespace {

LiveList<CKvTilemap>& TilemapList() {
  static LiveList<CKvTilemap> list;
  return list;
}

constexpr int kTile = CKvTilemap::kTile;
constexpr int kFirstAutotile = 48;
constexpr int kFirstTile = 384;
constexpr int kTilesetColumns = 8;
// Tile ids are signed 16-bit values: none lies above this.
constexpr int kLastTileId = 32767;

// a mod m in 0 .. m − 1, also for negative a (m > 0).
int64_t FloorMod(int64_t a, int64_t m) {
  const int64_t r = a % m;
  return r < 0 ? r + m : r;
}

int64_t FloorDiv(int64_t a, int64_t m) { return (a - FloorMod(a, m)) / m; }

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The flash pulse: the multiplier runs 4, 5, 6, 7, 8, 7, 6, 5, each for 4
// updates.
int FlashMultiplier(uint32_t animation) {
  const int t = static_cast<int>((animation / 4) % 8);
  return 4 + (t <= 4 ? t : 8 - t);
}

// Whether the row of cells starting at `top` (height kTile) is to be drawn
// for the area `rect`.
bool RowMeets(int top, const NxRect& rect) { return top >= rect.top - kTile && top < rect.bottom; }
bool ColumnMeets(int left, const NxRect& rect) { return left + kTile > rect.left && left < rect.right; }

}  // namespace

// ---- The layer sprites ----

CKvTilemapSprite::CKvTilemapSprite(CNxSprite* parent, CKvTilemap* tilemap, int layer)
    : CNxSurfaceSprite(parent), tilemap_(tilemap), layer_(layer) {
  NxBlt b;
  b.flags = CKvTilemap::kFlags;
  b.opacity = 255;
  SetBlt(&b, false);
  const int rows = layer < 0 ? CKvTilemap::kRows : CKvTilemap::kSubRows;
  const NxRect extent{0, 0, CKvTilemap::kColumns * kTile, rows * kTile};
  SetRect(&extent);
}

bool CKvTilemapSprite::Draw(CNxSurface* target, const NxRect& rect) {
  if (layer_ < 0) {
    tilemap_->DrawGround(target, rect, GetBlt());
  } else {
    tilemap_->DrawLayer(layer_, target, rect, GetBlt());
  }
  return true;
}

// ---- Life ----

CKvTilemap::CKvTilemap(CNxSprite* parent, CNxSurface* blank)
    : parent_(parent), classes_(std::make_unique<int8_t[]>(65536)) {
  // Bitmaps and viewports reach the tilemaps through these hooks.
  static const bool hooked = [] {
    SetBitmapDisplay(DisplayKind::kTilemaps, {nullptr, ReleaseSurface, SurfaceWritten});
    AddViewportFollower(FollowViewport);
    return true;
  }();
  (void)hooked;
  ground_ = new CKvTilemapSprite(parent, this, -1);
  for (int i = 0; i < kLayerSprites; ++i) layers_[static_cast<size_t>(i)] = new CKvTilemapSprite(parent, this, i);
  tileset_ = blank;
  autotiles_.fill(blank);
  ClassifyTileset();
  TilemapList().Add(this);
}

CKvTilemap::~CKvTilemap() {
  TilemapList().Remove(this);
  for (CKvTilemapSprite* layer : layers_) delete layer;
  delete ground_;
}

const LiveList<CKvTilemap>& CKvTilemap::Live() { return TilemapList(); }

void CKvTilemap::ReleaseSurface(CNxSurface* surface) {
  TilemapList().ForEach([surface](CKvTilemap* t) {
    if (t->tileset_ == surface) t->SetTileset(nullptr);
    for (int slot = 0; slot < kAutotiles; ++slot) {
      if (t->autotiles_[static_cast<size_t>(slot)] == surface) t->SetAutotile(slot, nullptr);
    }
  });
}

void CKvTilemap::ReleaseTable(const types::Table* table) {
  TilemapList().ForEach([table](CKvTilemap* t) {
    if (t->map_ == table) t->SetMapData(nullptr);
    if (t->flash_ == table) t->SetFlashData(nullptr);
    if (t->priorities_ == table) t->SetPriorities(nullptr);
  });
}

void CKvTilemap::FollowViewport(CKvViewport* viewport) {
  TilemapList().ForEach([viewport](CKvTilemap* t) {
    if (t->parent_ == viewport) t->Reposition();
  });
}

// ---- Setters ----

void CKvTilemap::InvalidateAll() {
  // The pictures, the map or the priorities changed: nothing kept holds.
  if (++ground_generation_ == 0) ground_generation_ = 1;
  ground_->Invalidate(nullptr);
  for (CKvTilemapSprite* layer : layers_) layer->Invalidate(nullptr);
}

void CKvTilemap::SetTileset(CNxSurface* tileset) {
  tileset_ = tileset;
  ClassifyTileset();
  InvalidateAll();
  Reposition();
}

void CKvTilemap::SetAutotile(int slot, CNxSurface* autotile) {
  if (slot < 0 || slot >= kAutotiles) return;
  autotiles_[static_cast<size_t>(slot)] = autotile;
  InvalidateAll();
  Reposition();
}

void CKvTilemap::SetMapData(const types::Table* map) {
  map_ = map;
  InvalidateAll();
  Reposition();
}

void CKvTilemap::SetFlashData(const types::Table* flash) {
  flash_ = flash;
  InvalidateAll();
  Reposition();
}

void CKvTilemap::SetPriorities(const types::Table* priorities) {
  priorities_ = priorities;
  InvalidateAll();
  Reposition();
}

// Hiding the tilemap hides its sprites, as scripts expect of `visible`.
void CKvTilemap::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  ground_->SetVisible(visible);
  for (CKvTilemapSprite* layer : layers_) layer->SetVisible(visible);
  Reposition();
}

void CKvTilemap::SetOx(int32_t ox) {
  ox_ = ox;
  Reposition();
}

void CKvTilemap::SetOy(int32_t oy) {
  oy_ = oy;
  Reposition();
}

// ---- Tile classes ----

// Only tiles of complete 32-pixel rows of a tileset at least 8 tiles wide
// are classified; all others count as neither transparent nor opaque.
void CKvTilemap::ClassifyTileset() {
  std::memset(classes_.get(), 0, 65536);
  CNxSurface* s = tileset_;
  if (s == nullptr || s->GetBitCount() != 32 || s->GetWidth() < kTilesetColumns * kTile) return;
  const int rows = s->GetHeight() / kTile;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < kTilesetColumns; ++column) {
      const int id = kFirstTile + row * kTilesetColumns + column;
      if (id > kLastTileId) return;
      bool all_clear = true, all_solid = true;
      for (int y = row * kTile; y < (row + 1) * kTile; ++y) {
        const uint32_t* p = s->Row32(y) + column * kTile;
        for (int x = 0; x < kTile; ++x) {
          const uint32_t alpha = p[x] >> 24;
          all_clear = all_clear && alpha == 0;
          all_solid = all_solid && alpha == 255;
        }
      }
      classes_[static_cast<size_t>(id)] = all_clear ? kTransparent : all_solid ? kOpaque : 0;
    }
  }
}

// ---- Reading the map ----

bool CKvTilemap::ViewMap(MapView* view) const {
  const types::Table* t = map_;
  // A loaded Table may announce more cells than it holds: such a map is
  // not read at all.
  if (t == nullptr || t->xsize() <= 0 || t->ysize() <= 0 || t->cells() == nullptr || !t->CoversSizes()) {
    return false;
  }
  view->cells = t->cells();
  view->xsize = t->xsize();
  view->ysize = t->ysize();
  view->layers = std::min(t->zsize(), kMapLayers);
  // The map repeats endlessly in both directions: the map column of each
  // visible column, found once per use rather than once per tile.
  int32_t column = static_cast<int32_t>(FloorMod(origin_column_, view->xsize));
  for (int c = 0; c < kColumns; ++c) {
    view->columns[c] = column;
    if (++column == view->xsize) column = 0;
  }
  // Only the first row of the priorities is used.
  const types::Table* p = priorities_;
  view->priorities = p != nullptr ? p->cells() : nullptr;
  view->priority_count = view->priorities != nullptr ? std::min(p->xsize(), p->count()) : 0;
  return true;
}

const int16_t* CKvTilemap::RowOf(const MapView& map, int row, int z) const {
  const auto y = static_cast<size_t>(FloorMod(int64_t{origin_row_} + row, map.ysize));
  const auto xsize = static_cast<size_t>(map.xsize), ysize = static_cast<size_t>(map.ysize);
  return map.cells + (static_cast<size_t>(z) * ysize + y) * xsize;
}

int16_t CKvTilemap::TileAt(const MapView& map, int row, int column, int z) const {
  return RowOf(map, row, z)[map.columns[column]];
}

int CKvTilemap::Priority(const MapView& map, int16_t id) {
  return id >= 0 && id < map.priority_count ? map.priorities[id] : 0;
}

int16_t CKvTilemap::FlashAt(int row, int column) const {
  const types::Table* t = flash_;
  if (t == nullptr || t->xsize() <= 0 || t->ysize() <= 0 || t->cells() == nullptr || !t->CoversSizes()) return 0;
  // Plane 0 only, repeating with the flash data's own sizes.
  const auto x = static_cast<size_t>(FloorMod(int64_t{origin_column_} + column, t->xsize()));
  const auto y = static_cast<size_t>(FloorMod(int64_t{origin_row_} + row, t->ysize()));
  return t->cells()[x + y * static_cast<size_t>(t->xsize())];
}

int CKvTilemap::AutotileFrames(const CNxSurface* autotile) const {
  const int w = autotile->GetWidth(), h = autotile->GetHeight();
  return std::max(1, h > kTile ? w / 96 : w / kTile);
}

// ---- Drawing ----

void CKvTilemap::AddTile(std::vector<engine::NxPiece>& pieces, int x, int y, int16_t id) const {
  if (id < kFirstAutotile) return;
  if (id < kFirstTile) {
    CNxSurface* autotile = autotiles_[static_cast<size_t>(id / kFirstAutotile - 1)];
    if (autotile == nullptr) return;
    const int pattern = id % kFirstAutotile;
    // A new frame every 16 updates.
    const int frame = static_cast<int>((animation_ / 16) % static_cast<uint32_t>(AutotileFrames(autotile)));
    if (autotile->GetHeight() > kTile) {
      for (int q = 0; q < 4; ++q) {
        const AutotilePiece piece = kAutotileLayout[pattern][q];
        const int left = 96 * frame + 16 * piece.column, top = 16 * piece.row;
        pieces.push_back({autotile, {left, top, left + 16, top + 16}, x + 16 * (q % 2), y + 16 * (q / 2)});
      }
    } else {
      // A strip of plain 32 × 32 frames, whatever the pattern.
      pieces.push_back({autotile, {kTile * frame, 0, kTile * frame + kTile, kTile}, x, y});
    }
    return;
  }
  if (tileset_ == nullptr || classes_[static_cast<size_t>(id)] == kTransparent) return;
  const int n = id - kFirstTile;
  const int left = (n % kTilesetColumns) * kTile, top = (n / kTilesetColumns) * kTile;
  pieces.push_back({tileset_, {left, top, left + kTile, top + kTile}, x, y});
}

namespace {

// The pieces of one draw, kept from draw to draw so that drawing allocates
// nothing once they have grown.
std::vector<engine::NxPiece>& PieceBuffer() {
  thread_local std::vector<engine::NxPiece> pieces;
  pieces.clear();
  return pieces;
}

void DrawPieces(CNxSurface* target, std::vector<engine::NxPiece>& pieces, const NxBlt& blt) {
  if (!pieces.empty()) target->BltPieces(pieces.data(), pieces.size(), &blt);
  pieces.clear();
}

}  // namespace

void CKvTilemap::DrawGroundCell(CNxSurface* target, const MapView& map, int row, int column, const NxBlt& blt,
                                std::vector<engine::NxPiece>& pieces) const {
  const int left = column * kTile, top = row * kTile;
  for (int z = 0; z < map.layers; ++z) {
    const int16_t id = RowOf(map, row, z)[map.columns[column]];
    if (Priority(map, id) == 0) AddTile(pieces, left, top, id);
  }
  const int16_t flash = FlashAt(row, column);
  if (flash <= 0) return;
  // The flash goes over the cell's tiles.
  DrawPieces(target, pieces, blt);
  // Adds m × the cell's colour (0xRGB, 4 bits each) to the square,
  // saturating; alpha stays.
  const int m = FlashMultiplier(animation_);
  engine::NxFilter f;
  f.flags = engine::NXFILTER_LINEAR;
  const int components[3] = {flash & 0xF, (flash >> 4) & 0xF, (flash >> 8) & 0xF};
  for (int i = 0; i < 3; ++i) {
    f.linear.mul[i] = 128;
    f.linear.add[i] = static_cast<int16_t>(m * components[i]);
  }
  f.linear.mul[3] = 128;
  f.linear.add[3] = 0;
  const NxRect square{left, top, left + kTile, top + kTile};
  target->Filter(&square, nullptr, nullptr, &f);
}

void CKvTilemap::DrawGround(CNxSurface* target, const NxRect& rect, const NxBlt& blt) const {
  // The cells that meet the area: a block of rows and columns.
  int first_row = kRows, last_row = -1, first_column = kColumns, last_column = -1;
  for (int r = 0; r < kRows; ++r) {
    if (RowMeets(r * kTile, rect)) first_row = std::min(first_row, r), last_row = r;
  }
  for (int c = 0; c < kColumns; ++c) {
    if (ColumnMeets(c * kTile, rect)) first_column = std::min(first_column, c), last_column = c;
  }
  if (last_row < 0 || last_column < 0) return;
  // Asked before anything is drawn: whether the area holds only the
  // screen's background colour.
  uint32_t color = 0;
  const bool solid = target->IsSolidArea(rect, &color);
  if (DrawGroundFromSlots(target, first_row, last_row, first_column, last_column, blt, solid, color)) return;
  MapView map;
  if (!ViewMap(&map)) return;
  std::vector<engine::NxPiece>& pieces = PieceBuffer();
  for (int r = first_row; r <= last_row; ++r) {
    for (int c = first_column; c <= last_column; ++c) DrawGroundCell(target, map, r, c, blt, pieces);
  }
  DrawPieces(target, pieces, blt);
}

const CKvTilemap::PriorityRow& CKvTilemap::PriorityRowOf(const MapView& map, int row, uint64_t pass) const {
  PriorityRow& pr = priority_rows_[static_cast<size_t>(row)];
  if (pr.pass == pass) return pr;
  pr.count = 0;
  const int16_t* rows[kMapLayers] = {};
  for (int z = 0; z < map.layers; ++z) rows[z] = RowOf(map, row, z);
  for (int c = 0; c < kColumns; ++c) {
    for (int z = 0; z < map.layers; ++z) {
      const int16_t id = rows[z][map.columns[c]];
      const int priority = Priority(map, id);
      if (priority >= 1 && priority <= kSubRows) {
        pr.tiles[pr.count++] = {static_cast<int8_t>(c), static_cast<int8_t>(priority), id};
      }
    }
  }
  pr.pass = pass;
  return pr;
}

void CKvTilemap::DrawLayer(int index, CNxSurface* target, const NxRect& rect, const NxBlt& blt) const {
  // Within a render pass the map and its rows are read once; a draw outside
  // one reads them as they are.
  uint64_t pass = 0;
  const bool in_pass = parent_ != nullptr && parent_->GetRenderPass(&pass) && pass != 0;
  if (!in_pass || layer_view_pass_ != pass) {
    layer_view_ok_ = ViewMap(&layer_view_);
    layer_view_pass_ = in_pass ? pass : 0;
  }
  if (!layer_view_ok_) return;
  const MapView& map = layer_view_;
  std::vector<engine::NxPiece>& pieces = PieceBuffer();
  for (int k = 0; k < kSubRows; ++k) {
    const int top = k * kTile;
    const int row = index + k - kSubRows;
    if (row < 0 || !RowMeets(top, rect)) continue;
    const int priority = kSubRows - k;
    if (in_pass) {
      const PriorityRow& pr = PriorityRowOf(map, row, pass);
      for (int i = 0; i < pr.count; ++i) {
        const PriorityTile& t = pr.tiles[i];
        if (t.priority == priority && ColumnMeets(t.column * kTile, rect)) AddTile(pieces, t.column * kTile, top, t.id);
      }
      continue;
    }
    const int16_t* rows[kMapLayers] = {};
    for (int z = 0; z < map.layers; ++z) rows[z] = RowOf(map, row, z);
    for (int c = 0; c < kColumns; ++c) {
      const int left = c * kTile;
      if (!ColumnMeets(left, rect)) continue;
      for (int z = 0; z < map.layers; ++z) {
        const int16_t id = rows[z][map.columns[c]];
        if (Priority(map, id) == priority) AddTile(pieces, left, top, id);
      }
    }
  }
  DrawPieces(target, pieces, blt);
}

// ---- Placement and animation ----

void CKvTilemap::Reposition() {
  MapView map;
  if (!ViewMap(&map)) return;
  int64_t x = ox_, y = oy_;
  if (const CKvViewport* viewport = CKvViewport::FromNode(parent_)) {
    x += viewport->ox();
    y += viewport->oy();
  }
  origin_column_ = static_cast<int32_t>(FloorMod(FloorDiv(x, kTile), map.xsize));
  origin_row_ = static_cast<int32_t>(FloorMod(FloorDiv(y, kTile), map.ysize));
  const auto shift_x = static_cast<int32_t>(FloorMod(x, kTile));
  const auto shift_y = static_cast<int32_t>(FloorMod(y, kTile));
  ground_->SetPos(-shift_x, -shift_y);
  slot_column_ = static_cast<int32_t>(FloorMod(FloorDiv(x, kTile), kColumns));
  slot_row_ = static_cast<int32_t>(FloorMod(FloorDiv(y, kTile), kRows));
  // The top of screen row r in the coordinates sprites are placed in
  // (before the viewport's scroll) is 32 × r − (oy − 32 × floor(Y / 32)).
  const int64_t row_base = int64_t{oy_} - kTile * FloorDiv(y, kTile);
  for (int i = 0; i < kLayerSprites; ++i) {
    CKvTilemapSprite* layer = layers_[static_cast<size_t>(i)];
    layer->SetPos(-shift_x, kTile * i - kSubRows * kTile - shift_y);
    layer->SetZ(Clamp32(int64_t{kTile} * i + kTile - row_base));
  }
}

void CKvTilemap::Update() {
  ++animation_;
  Reposition();
  MapView map;
  if (!ViewMap(&map)) return;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      bool redraw = false;
      for (int z = 0; z < map.layers; ++z) {
        const int16_t id = TileAt(map, r, c, z);
        uint16_t& seen = cache_[r][c][z];
        if (static_cast<uint16_t>(id) != seen) {
          seen = static_cast<uint16_t>(id);
          redraw = true;
        }
        if (id >= kFirstAutotile && id < kFirstTile) {
          const CNxSurface* autotile = autotiles_[static_cast<size_t>(id / kFirstAutotile - 1)];
          if (autotile != nullptr && AutotileFrames(autotile) > 1) redraw = true;
        }
      }
      if (redraw) {
        const NxRect square{c * kTile, r * kTile, c * kTile + kTile, r * kTile + kTile};
        ground_->Invalidate(&square);
      }
    }
  }
  if (animation_ % 4 != 0) return;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const bool flashing = FlashAt(r, c) > 0;
      if (flashing || flashing_[r][c]) {
        flashing_[r][c] = flashing;
        const NxRect square{c * kTile, r * kTile, c * kTile + kTile, r * kTile + kTile};
        ground_->Invalidate(&square);
      }
    }
  }
}

}  // namespace marl::graphics
