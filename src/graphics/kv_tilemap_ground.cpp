// CKvTilemap: the ground's kept cells. A map scrolled by a pixel a frame
// shows the same cells for 32 frames; drawing their tiles one by one every
// frame blends every tile pixel again. Instead each cell is worked out once
// into its slot, as one source pixel per frame pixel that the same blend
// turns into exactly what the tiles would have drawn, and the frame takes
// the slots in a few large draws.
//
// Why one pixel can stand for a cell's stack of tiles: the blend keeps the
// frame's alpha and mixes each colour channel by the source alpha alone.
// Where a tile is opaque, the colour after it no longer depends on the
// frame, so the tiles from there up give one opaque pixel; where a single
// tile blends over the frame, that tile's pixel is the source; where no tile
// draws, a clear pixel leaves the frame alone. Two tiles blending over the
// same frame pixel cannot be folded into one, nor can the flash (a filter
// over the cell): such cells are drawn tile by tile.
//
// The screen repaints every pixel of every frame through its small strip,
// so the slots are blended into the frame again each frame, although a
// cell changes only when it scrolls into view or its autotile's frame
// turns. When the ground is the first thing drawn over the screen's
// background colour (the usual case), what that blend gives is known in
// advance: each slot is also kept blended over that colour, in the flat
// picture, and the frame copies those pixels.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/nx_clip.h"
#include "engine/nx_kernels.h"
#include "engine/nx_pixel.h"
#include "graphics/kv_tilemap.h"

namespace marl::graphics {

using engine::CNxSurface;
using engine::NxBlt;
using engine::NxPiece;
using engine::NxRect;

namespace {

constexpr int kTile = CKvTilemap::kTile;
constexpr int kFirstAutotile = 48;
constexpr int kFirstTile = 384;

}  // namespace

void CKvTilemap::SurfaceWritten(CNxSurface* surface) {
  Live().ForEach([surface](CKvTilemap* t) {
    bool shown = t->tileset_ == surface;
    for (CNxSurface* autotile : t->autotiles_) shown = shown || autotile == surface;
    if (shown && ++t->ground_generation_ == 0) t->ground_generation_ = 1;
  });
}

void CKvTilemap::SetGroundCacheEnabled(bool enabled) { ground_cache_enabled_ = enabled; }

CKvTilemap::GroundSlot CKvTilemap::GroundKey(const MapView& map, const int16_t* const rows[kMapLayers], int row,
                                             int column) const {
  GroundSlot key{};
  for (int z = 0; z < map.layers; ++z) {
    const int16_t id = rows[z][map.columns[column]];
    if (id < kFirstAutotile || Priority(map, id) != 0) continue;
    if (id < kFirstTile) {
      const CNxSurface* autotile = autotiles_[static_cast<size_t>(id / kFirstAutotile - 1)];
      if (autotile == nullptr) continue;
      key.frames[z] = (animation_ / 16) % static_cast<uint32_t>(AutotileFrames(autotile));
    } else if (tileset_ == nullptr || classes_[static_cast<size_t>(id)] == kTransparent) {
      continue;
    }
    key.ids[z] = id;
  }
  key.flash = FlashAt(row, column) > 0;
  key.generation = ground_generation_;
  return key;
}

void CKvTilemap::FillGroundSlot(GroundSlot& slot, int slot_row, int slot_column, const CNxSurface* target) const {
  const GroundSlot& key = slot;
  slot.folded = true;
  slot.live = key.flash;
  // Per pixel of the cell: what the tiles so far do to the frame.
  enum Kind : uint8_t { kNothing, kOneBlend, kFixed };
  uint32_t value[kTile * kTile];
  uint8_t kind[kTile * kTile] = {};
  // Per row, which halves (bit 0 left, bit 1 right) a tile drew on so far:
  // a piece over untouched halves takes its own pixels as they are.
  uint8_t touched[kTile] = {};
  thread_local std::vector<NxPiece> pieces;
  pieces.clear();
  for (int z = 0; z < kMapLayers; ++z) AddTile(pieces, 0, 0, key.ids[z]);
  for (const NxPiece& p : pieces) {
    if (slot.live) break;
    const CNxSurface* src = p.src;
    if (!src->HasPixels() || src->GetBitCount() != 32 || src == target) {
      // Not a plain 32-bit picture: left to the tile-by-tile draw.
      slot.live = true;
      break;
    }
    // The part of the piece inside its picture, as a draw clips it.
    const int left = std::max(p.sr.left, 0), top = std::max(p.sr.top, 0);
    const int right = std::min(p.sr.right, src->GetWidth()), bottom = std::min(p.sr.bottom, src->GetHeight());
    for (int sy = top; sy < bottom && !slot.live; ++sy) {
      const uint32_t* in = src->Row32(sy);
      const int y = p.y + sy - p.sr.top;
      const int first = p.x + left - p.sr.left, n = right - left;
      if (n <= 0) break;
      const auto halves = static_cast<uint8_t>((first < kTile / 2 ? 1 : 0) | (first + n > kTile / 2 ? 2 : 0));
      const int at = y * kTile + first;
      if ((touched[y] & halves) == 0) {
        touched[y] |= halves;
        for (int i = 0; i < n; ++i) {
          const uint32_t v = in[left + i], a = v >> 24;
          value[at + i] = v;
          kind[at + i] = a == 0 ? kNothing : a == 255 ? kFixed : kOneBlend;
        }
        continue;
      }
      touched[y] |= halves;
      // Most rows of most tiles are wholly opaque: they replace what lies
      // under them.
      uint32_t all = 0xFF000000u;
      for (int i = 0; i < n; ++i) all &= in[left + i];
      if (all >= 0xFF000000u) {
        std::copy(in + left, in + right, value + at);
        std::fill(kind + at, kind + at + n, static_cast<uint8_t>(kFixed));
        continue;
      }
      for (int i = 0; i < n; ++i) {
        const uint32_t s = in[left + i];
        const uint32_t a = s >> 24;
        if (a == 0) continue;
        if (a == 255) {
          kind[at + i] = kFixed;
          value[at + i] = s;
        } else if (kind[at + i] == kFixed) {
          value[at + i] = engine::NxBlendPixel(0, value[at + i], s, a);
        } else if (kind[at + i] == kNothing) {
          kind[at + i] = kOneBlend;
          value[at + i] = s;
        } else {
          slot.live = true;
          break;
        }
      }
    }
  }
  bool all_fixed = !slot.live, all_clear = true;
  for (int y = 0; y < kTile; ++y) {
    uint32_t* out = ground_picture_->Row32(slot_row * kTile + y) + slot_column * kTile;
    for (int x = 0; x < kTile; ++x) {
      const int at = y * kTile + x;
      out[x] = slot.live || kind[at] == kNothing ? 0 : value[at];
      all_fixed = all_fixed && kind[at] == kFixed;
      all_clear = all_clear && out[x] == 0;
    }
  }
  slot.fill = all_clear ? kSlotClear : all_fixed ? kSlotOpaque : kSlotMixed;
}

void CKvTilemap::BlendSlots(CNxSurface* target, const NxRect& source, int x, int y) const {
  // Clipped as a draw of the slot picture at (x, y) would be.
  NxRect d{x, y, x + engine::NxWidth(source), y + engine::NxHeight(source)}, s = source;
  const engine::NxClipFrame frame{target->GetClipRect(), target->GetOriginX(), target->GetOriginY()};
  if (!engine::NxClipSameSize(d, s, ground_picture_->GetBounds(), frame)) return;
  // The frame's pixels are read and written here directly.
  target->ForgetSolidArea();
  const engine::NxDrawLocal::NxKernels& k = engine::NxDrawLocal::NxGetKernels();
  const engine::NxDrawLocal::NxBlendFn blend = k.blend[engine::NxDrawLocal::kNxAlphaSource][0];
  engine::NxDrawLocal::NxSpanParams params;
  params.opacity = 255;
  // Along a row of slots, runs of slots of one kind: opaque ones replace the
  // colour and keep the frame's alpha (what the blend does with alpha 255),
  // clear ones change nothing, the others take the blend.
  struct Run {
    int left, right;
    uint8_t fill;
  };
  Run runs[kColumns + 1];
  for (int top = s.top; top < s.bottom;) {
    const int slot_row = top / kTile;
    const int bottom = std::min(s.bottom, (slot_row + 1) * kTile);
    int count = 0;
    for (int left = s.left; left < s.right;) {
      const int slot_column = left / kTile;
      const int right = std::min(s.right, (slot_column + 1) * kTile);
      const uint8_t fill = ground_slots_[static_cast<size_t>(slot_row * kColumns + slot_column)].fill;
      if (count > 0 && runs[count - 1].fill == fill) {
        runs[count - 1].right = right;
      } else {
        runs[count++] = {left, right, fill};
      }
      left = right;
    }
    for (int sy = top; sy < bottom; ++sy) {
      uint32_t* out = target->Row32(d.top + sy - s.top) + d.left - s.left;
      const uint32_t* in = ground_picture_->Row32(sy);
      for (int i = 0; i < count; ++i) {
        const Run& run = runs[i];
        if (run.fill == kSlotOpaque) {
          k.maskMerge(out + run.left, in + run.left, run.right - run.left, 0x00FFFFFFu);
        } else if (run.fill == kSlotMixed) {
          blend(out + run.left, in + run.left, run.right - run.left, params);
        }
      }
    }
    top = bottom;
  }
}

void CKvTilemap::CopyFlatSlots(CNxSurface* target, const NxRect& source, int x, int y) const {
  NxRect d{x, y, x + engine::NxWidth(source), y + engine::NxHeight(source)}, s = source;
  const engine::NxClipFrame frame{target->GetClipRect(), target->GetOriginX(), target->GetOriginY()};
  if (!engine::NxClipSameSize(d, s, ground_flat_->GetBounds(), frame)) return;
  const size_t bytes = 4 * static_cast<size_t>(engine::NxWidth(s));
  for (int sy = s.top; sy < s.bottom; ++sy) {
    std::memcpy(target->Row32(d.top + sy - s.top) + d.left, ground_flat_->Row32(sy) + s.left, bytes);
  }
}

bool CKvTilemap::UseFlatGround(uint32_t color, bool in_pass, uint64_t pass) const {
  if (!in_pass) return false;
  if (ground_flat_ != nullptr && color == flat_color_) return true;
  if (!flat_asked_.AskedBefore(color, pass)) return false;
  if (ground_flat_ == nullptr) {
    auto picture = std::make_unique<CNxSurface>(32);
    if (!picture->Create(kColumns * kTile, -kRows * kTile)) return false;
    ground_flat_ = std::move(picture);
  }
  flat_color_ = color;
  for (GroundSlot& slot : ground_slots_) slot.flat = false;
  return true;
}

void CKvTilemap::FlattenSlot(GroundSlot& slot, int slot_row, int slot_column, const NxBlt& blt) const {
  // The cell's tiles drawn over the colour, as the frame gets them there.
  // A flashing cell changes with the pulse: its place holds the colour
  // only, and its tiles and flash are drawn over the copy.
  const NxRect square{slot_column * kTile, slot_row * kTile, (slot_column + 1) * kTile, (slot_row + 1) * kTile};
  ground_flat_->FillRect(&square, flat_color_);
  if (!slot.flash) {
    thread_local std::vector<NxPiece> pieces;
    pieces.clear();
    for (int z = 0; z < kMapLayers; ++z) AddTile(pieces, square.left, square.top, slot.ids[z]);
    if (!pieces.empty()) ground_flat_->BltPieces(pieces.data(), pieces.size(), &blt);
    pieces.clear();
  }
  slot.flat = true;
}

bool CKvTilemap::DrawGroundFromSlots(CNxSurface* target, int first_row, int last_row, int first_column,
                                     int last_column, const NxBlt& blt, bool solid, uint32_t color) const {
  // The slots stand for the tiles under this one blend only.
  if (!ground_cache_enabled_ || target->GetBitCount() != 32 || blt.flags != kFlags || blt.opacity != 255) return false;
  // Within a render pass a cell checked once stays as it is; a cell checked
  // in this pass also tells that the map was there to read.
  uint64_t pass = 0;
  const bool in_pass = parent_ != nullptr && parent_->GetRenderPass(&pass) && pass != 0;
  MapView map;
  int viewed = -1;  // not yet read; then 0 (no map) or 1
  const auto view = [&] {
    if (viewed < 0) viewed = ViewMap(&map) ? 1 : 0;
    return viewed == 1;
  };
  // A target that is also one of the pictures (a render of the screen into
  // the tileset) changes under the tiles while they are drawn: not kept.
  bool shows_target = tileset_ == target;
  for (const CNxSurface* autotile : autotiles_) shows_target = shows_target || autotile == target;
  const bool flat = solid && !shows_target && UseFlatGround(color, in_pass, pass);
  // The slots are made when the ground is first drawn other than over the
  // flat colour.
  if (!flat && ground_picture_ == nullptr) {
    auto picture = std::make_unique<CNxSurface>(32);
    if (!picture->Create(kColumns * kTile, -kRows * kTile)) return false;
    ground_picture_ = std::move(picture);
  }
  if (flat) ++flat_draws_;
  thread_local std::vector<std::pair<int, int>> live;
  live.clear();
  for (int r = first_row; r <= last_row; ++r) {
    const int16_t* rows[kMapLayers] = {};
    bool rows_read = false;
    const int slot_row = (slot_row_ + r) % kRows;
    for (int c = first_column; c <= last_column; ++c) {
      const int slot_column = (slot_column_ + c) % kColumns;
      GroundSlot& slot = ground_slots_[static_cast<size_t>(slot_row * kColumns + slot_column)];
      uint64_t& checked = ground_checked_[r][c];
      if (!in_pass || checked != pass) {
        if (!view()) return true;
        if (!rows_read) {
          for (int z = 0; z < map.layers; ++z) rows[z] = RowOf(map, r, z);
          rows_read = true;
        }
        const GroundSlot key = GroundKey(map, rows, r, c);
        // The cell changed: what was kept of it is worked out again when
        // it is drawn.
        if (!slot.SameCell(key)) slot = key;
        checked = in_pass ? pass : 0;
      }
      if (flat) {
        if (!slot.flat) FlattenSlot(slot, slot_row, slot_column, blt);
        if (slot.flash) live.emplace_back(r, c);
      } else {
        if (!slot.folded) FillGroundSlot(slot, slot_row, slot_column, target);
        if (slot.live) live.emplace_back(r, c);
      }
    }
  }
  if (!live.empty() && !view()) return true;
  // Over the flat colour every pixel of the block is copied: the screen's
  // fill under it need not be done.
  if (flat) {
    target->CoverSolidArea(
        {first_column * kTile, first_row * kTile, (last_column + 1) * kTile, (last_row + 1) * kTile});
  }
  // The block of cells in at most four draws: the slots wrap around once
  // in each direction.
  for (int r = first_row; r <= last_row;) {
    const int slot_row = (slot_row_ + r) % kRows;
    const int rows = std::min(last_row + 1 - r, kRows - slot_row);
    for (int c = first_column; c <= last_column;) {
      const int slot_column = (slot_column_ + c) % kColumns;
      const int columns = std::min(last_column + 1 - c, kColumns - slot_column);
      const NxRect source{slot_column * kTile, slot_row * kTile, (slot_column + columns) * kTile,
                          (slot_row + rows) * kTile};
      if (flat) {
        CopyFlatSlots(target, source, c * kTile, r * kTile);
      } else {
        BlendSlots(target, source, c * kTile, r * kTile);
      }
      c += columns;
    }
    r += rows;
  }
  thread_local std::vector<NxPiece> pieces;
  pieces.clear();
  for (const auto& [r, c] : live) DrawGroundCell(target, map, r, c, blt, pieces);
  if (!pieces.empty()) target->BltPieces(pieces.data(), pieces.size(), &blt);
  pieces.clear();
  return true;
}

}  // namespace marl::graphics
