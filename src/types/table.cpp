// Table: allocation, resizing, copying and the serialised form. Every
// operation computes and allocates what it needs before touching the
// table, so a failure leaves the old contents in place.
#include "types/table.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "types/byte_order.h"

namespace marl::types {

namespace {

constexpr size_t kHeaderSize = 20;

int32_t NonNegative(int32_t v) { return v < 0 ? 0 : v; }

// Zero-filled cells for count values; null with count 0 is a valid result.
Table::Status AllocateCells(int64_t count, int16_t** out) {
  *out = nullptr;
  if (count < 0) return Table::Status::kTooLarge;
  if (count == 0) return Table::Status::kOk;
  *out = static_cast<int16_t*>(std::calloc(static_cast<size_t>(count), sizeof(int16_t)));
  return *out ? Table::Status::kOk : Table::Status::kNoMemory;
}

}  // namespace

int64_t TableCellCount(int32_t xsize, int32_t ysize, int32_t zsize) {
  if (xsize < 0 || ysize < 0 || zsize < 0) return -1;
  // Each size is below 2^31, so the product of two fits 62 bits; the third
  // factor is only applied when the first product is already in range.
  int64_t xy = static_cast<int64_t>(xsize) * ysize;
  if (xy > INT32_MAX) return zsize == 0 ? 0 : -1;
  int64_t xyz = xy * zsize;
  return xyz > INT32_MAX ? -1 : xyz;
}

Table::~Table() { std::free(cells_); }

void Table::Adopt(int32_t dimensions, int32_t xsize, int32_t ysize, int32_t zsize, int32_t count,
                  int16_t* cells) {
  std::free(cells_);
  dimensions_ = dimensions;
  xsize_ = xsize;
  ysize_ = ysize;
  zsize_ = zsize;
  count_ = count;
  size_product_ = TableCellCount(xsize, ysize, zsize);
  cells_ = cells;
}

Table::Status Table::Init(int32_t dimensions, int32_t xsize, int32_t ysize, int32_t zsize) {
  xsize = NonNegative(xsize);
  ysize = NonNegative(ysize);
  zsize = NonNegative(zsize);
  int64_t count = TableCellCount(xsize, ysize, zsize);
  int16_t* cells = nullptr;
  Status s = AllocateCells(count, &cells);
  if (s != Status::kOk) return s;
  Adopt(dimensions, xsize, ysize, zsize, static_cast<int32_t>(count), cells);
  return Status::kOk;
}

void Table::CopyOverlapInto(int16_t* cells, int32_t xsize, int32_t ysize, int32_t zsize) const {
  // Rows of x that exist in both layouts are copied whole, as far as the
  // old cells reach (a loaded table may have fewer cells than its sizes).
  // Row starts grow with y and then z, so the first one past the old cells
  // ends the copy.
  const int32_t keep_x = std::min(xsize, xsize_);
  const int32_t keep_y = std::min(ysize, ysize_);
  const int32_t keep_z = std::min(zsize, zsize_);
  if (keep_x <= 0) return;
  for (int32_t z = 0; z < keep_z; ++z) {
    for (int32_t y = 0; y < keep_y; ++y) {
      const int64_t from = IndexOf(0, y, z);
      if (from < 0) return;
      const int64_t n = std::min<int64_t>(keep_x, count_ - from);
      int16_t* to = cells + (static_cast<size_t>(xsize) * (static_cast<size_t>(y) + static_cast<size_t>(ysize) * z));
      std::memcpy(to, cells_ + from, static_cast<size_t>(n) * sizeof(int16_t));
    }
  }
}

Table::Status Table::Resize(int32_t dimensions, int32_t xsize, int32_t ysize, int32_t zsize) {
  xsize = NonNegative(xsize);
  ysize = NonNegative(ysize);
  zsize = NonNegative(zsize);
  int64_t count = TableCellCount(xsize, ysize, zsize);
  int16_t* cells = nullptr;
  Status s = AllocateCells(count, &cells);
  if (s != Status::kOk) return s;
  CopyOverlapInto(cells, xsize, ysize, zsize);
  Adopt(dimensions, xsize, ysize, zsize, static_cast<int32_t>(count), cells);
  return Status::kOk;
}

Table::Status Table::CopyFrom(const Table& other) {
  if (&other == this) return Status::kOk;
  int16_t* cells = nullptr;
  Status s = AllocateCells(static_cast<int64_t>(other.CellCount()), &cells);
  if (s != Status::kOk) return s;
  if (other.CellCount() > 0) std::memcpy(cells, other.cells_, other.CellCount() * sizeof(int16_t));
  Adopt(other.dimensions_, other.xsize_, other.ysize_, other.zsize_, other.count_, cells);
  return Status::kOk;
}

void Table::Serialize(uint8_t* out) const {
  WriteI32LE(out, dimensions_);
  WriteI32LE(out + 4, xsize_);
  WriteI32LE(out + 8, ysize_);
  WriteI32LE(out + 12, zsize_);
  WriteI32LE(out + 16, count_);
  uint8_t* p = out + kHeaderSize;
  if constexpr (std::endian::native == std::endian::little) {
    if (count_ > 0) std::memcpy(p, cells_, CellCount() * sizeof(int16_t));
  } else {
    for (int32_t i = 0; i < count_; ++i) {
      const uint16_t v = static_cast<uint16_t>(cells_[i]);
      p[2 * i] = static_cast<uint8_t>(v);
      p[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
}

Table::Status Table::Load(const uint8_t* data, size_t size) {
  if (!data || size < kHeaderSize) return Status::kTooShort;
  const int32_t dimensions = ReadI32LE(data);
  const int32_t xsize = ReadI32LE(data + 4);
  const int32_t ysize = ReadI32LE(data + 8);
  const int32_t zsize = ReadI32LE(data + 12);
  const int32_t count = ReadI32LE(data + 16);
  // The values are taken as they stand, even when the sizes disagree with
  // the count: the count alone says how many cells follow, and At keeps
  // every read and write inside them.
  const int32_t cell_count = count > 0 ? count : 0;
  const size_t cell_bytes = static_cast<size_t>(cell_count) * sizeof(int16_t);
  if (size - kHeaderSize < cell_bytes) return Status::kTooShort;
  int16_t* cells = nullptr;
  Status s = AllocateCells(cell_count, &cells);
  if (s != Status::kOk) return s;
  const uint8_t* p = data + kHeaderSize;
  if constexpr (std::endian::native == std::endian::little) {
    if (cell_count > 0) std::memcpy(cells, p, cell_bytes);
  } else {
    for (int32_t i = 0; i < cell_count; ++i) {
      cells[i] = static_cast<int16_t>(static_cast<uint16_t>(p[2 * i] | p[2 * i + 1] << 8));
    }
  }
  Adopt(dimensions, xsize, ysize, zsize, count, cells);
  return Status::kOk;
}

}  // namespace marl::types
