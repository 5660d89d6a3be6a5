// Table as the engine sees it: a one-, two- or three-dimensional grid of
// signed 16-bit cells, x varying fastest, then y, then z.
//
// Tables made here (new, resized, copied from such a table) have sizes of at
// least 0 and exactly as many cells as the product of their sizes. Loaded
// tables keep the sizes and count of their data as they stand, even when
// they disagree (negative sizes, a count above or below the product): cells
// holds exactly max(count, 0) values, and At refuses every coordinate whose
// cell lies at or past the count as well as every coordinate outside the
// sizes. Readers therefore go through At, or check CoversSizes before they
// walk the sizes over cells() themselves. Operations that could fail (new
// sizes, loaded data) are checked first and leave the table untouched when
// they do.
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
  // count as little-endian signed 32-bit values) and the cells. What Load
  // read, Serialize writes back unchanged.
  size_t SerializedSize() const { return 20 + 2 * CellCount(); }
  void Serialize(uint8_t* out) const;
  // Replaces this table with serialised data, taking the header's values as
  // they stand; refuses only data too short for its header or for the cells
  // its count announces. Bytes past the cells are ignored.
  Status Load(const uint8_t* data, size_t size);

  int32_t dimensions() const { return dimensions_; }
  int32_t xsize() const { return xsize_; }
  int32_t ysize() const { return ysize_; }
  int32_t zsize() const { return zsize_; }
  int32_t count() const { return count_; }
  // The number of cells that exist: the count, or 0 when it is negative.
  size_t CellCount() const { return count_ > 0 ? static_cast<size_t>(count_) : 0; }
  int16_t* cells() { return cells_; }
  const int16_t* cells() const { return cells_; }

  // Whether every coordinate inside the sizes has its cell: the sizes are at
  // least 0 and their product is at most the count. Always true for tables
  // made here; a loaded table may fail it.
  bool CoversSizes() const { return size_product_ >= 0 && size_product_ <= count_; }
  // CoversSizes, and no size is 0: then the coordinates a table of fewer
  // dimensions does not take (0) lie inside the sizes too.
  bool HasEveryCell() const { return size_product_ > 0 && size_product_ <= count_; }

  // The cell at (x, y, z), or null when a coordinate lies outside the sizes
  // or the cell lies at or past the count.
  int16_t* At(int32_t x, int32_t y, int32_t z) {
    const int64_t i = IndexOf(x, y, z);
    return i < 0 ? nullptr : cells_ + i;
  }
  const int16_t* At(int32_t x, int32_t y, int32_t z) const {
    return const_cast<Table*>(this)->At(x, y, z);
  }

 private:
  // The index of the cell at (x, y, z), or -1 as for At.
  int64_t IndexOf(int32_t x, int32_t y, int32_t z) const {
    if (x < 0 || x >= xsize_ || y < 0 || y >= ysize_ || z < 0 || z >= zsize_) return -1;
    // y + ysize * z stays below 2^62. When it reaches the count, so does the
    // index (xsize is at least 1 here); otherwise it is below 2^31 and the
    // product with xsize stays below 2^62.
    const int64_t yz = int64_t{y} + int64_t{ysize_} * z;
    if (yz >= count_) return -1;
    const int64_t i = int64_t{x} + int64_t{xsize_} * yz;
    return i < count_ ? i : -1;
  }

  // Copies the cells inside both this table and the given sizes into cells
  // laid out for those sizes.
  void CopyOverlapInto(int16_t* cells, int32_t xsize, int32_t ysize, int32_t zsize) const;
  // Takes the new layout and its cell array; frees the old array.
  void Adopt(int32_t dimensions, int32_t xsize, int32_t ysize, int32_t zsize, int32_t count,
             int16_t* cells);

  int32_t dimensions_ = 0;
  int32_t xsize_ = 0;
  int32_t ysize_ = 0;
  int32_t zsize_ = 0;
  int32_t count_ = 0;
  // The product of the sizes, or -1 when a size is negative or the product
  // does not fit 31 bits.
  int64_t size_product_ = 0;
  int16_t* cells_ = nullptr;
};

// The product of three sizes, or -1 when one is negative or the product does
// not fit a signed 32-bit count.
int64_t TableCellCount(int32_t xsize, int32_t ysize, int32_t zsize);

}  // namespace marl::types
