// Table as the engine sees it: a one-, two- or three-dimensional grid of
// signed 16-bit cells, x varying fastest, then y, then z.
//
// Invariants kept by every operation: the sizes are at least 0, count is
// their product and fits a signed 32-bit integer, and cells holds exactly
// count values (none when count is 0). Operations that could break them
// (new sizes, loaded data) are checked first and leave the table untouched
// when they fail, so readers (Table#[], the editor's table record, the
// tilemap) can trust sizes and count.
#pragma once

#include <cstddef>
#include <cstdint>

namespace marl::types {

class Table {
 public:
  enum class Status {
    kOk,
    kTooLarge,  // the sizes' product does not fit the 32-bit count
    kNoMemory,  // the cells could not be allocated
    kTooShort,  // loaded data ends before its header or its cells
    kDamaged,   // loaded sizes are negative or disagree with the count
  };

  Table() = default;
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // New sizes (negative ones taken as 0) and zero-filled cells.
  Status Init(int32_t dimensions, int32_t xsize, int32_t ysize, int32_t zsize);
  // New sizes; cells inside both the old and the new sizes keep their value
  // at the same coordinates, the others are 0.
  Status Resize(int32_t dimensions, int32_t xsize, int32_t ysize, int32_t zsize);
  // Deep copy of another table.
  Status CopyFrom(const Table& other);

  // The serialised form: a 20-byte header (dimensions, xsize, ysize, zsize,
  // count as little-endian signed 32-bit values) and count cells.
  size_t SerializedSize() const { return 20 + 2 * static_cast<size_t>(count_); }
  void Serialize(uint8_t* out) const;
  // Replaces this table with serialised data. Bytes past the cells are
  // ignored.
  Status Load(const uint8_t* data, size_t size);

  int32_t dimensions() const { return dimensions_; }
  int32_t xsize() const { return xsize_; }
  int32_t ysize() const { return ysize_; }
  int32_t zsize() const { return zsize_; }
  int32_t count() const { return count_; }
  int16_t* cells() { return cells_; }
  const int16_t* cells() const { return cells_; }

  // The cell at (x, y, z), or null when a coordinate lies outside the sizes.
  int16_t* At(int32_t x, int32_t y, int32_t z) {
    if (x < 0 || x >= xsize_ || y < 0 || y >= ysize_ || z < 0 || z >= zsize_) return nullptr;
    return cells_ + (static_cast<size_t>(x) +
                     static_cast<size_t>(xsize_) * (static_cast<size_t>(y) + static_cast<size_t>(ysize_) * static_cast<size_t>(z)));
  }
  const int16_t* At(int32_t x, int32_t y, int32_t z) const {
    return const_cast<Table*>(this)->At(x, y, z);
  }

 private:
  // Takes the new layout and its cell array; frees the old array.
  void Adopt(int32_t dimensions, int32_t xsize, int32_t ysize, int32_t zsize, int32_t count,
             int16_t* cells);

  int32_t dimensions_ = 0;
  int32_t xsize_ = 0;
  int32_t ysize_ = 0;
  int32_t zsize_ = 0;
  int32_t count_ = 0;
  int16_t* cells_ = nullptr;
};

// The product of three non-negative sizes, or -1 when it does not fit a
// signed 32-bit count.
int64_t TableCellCount(int32_t xsize, int32_t ysize, int32_t zsize);

}  // namespace marl::types
