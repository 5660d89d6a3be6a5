// Table as scripts see it (sizes, indexing, 16-bit storage, resizing,
// copying, the serialised form) and the engine-side Table's refusal of
// sizes and serialised data that would reach outside its cells.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ruby_env.h"
#include "types/table.h"

namespace marl::test {
namespace {

// A Ruby expression and its inspect text, or the "error: Class: message" text that Inspect gives
// when it raises.
struct Case {
  const char* expr;
  const char* expected;  // inspect text, or "error: Class: message"
};

// Parameterised failures print the Ruby expression instead of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.expr; }

// Worked values behind the cases: 70000 keeps its low 16 bits, 70000 - 65536 = 4464. 40000 and
// 65535 read back as 40000 - 65536 = -25536 and -1. Cell (1, 2, 1) of a 2 × 3 × 2 table is at 1 +
// 2 * (2 + 3 * 1) = 11. 46340 * 46340 cells need far more bytes than a 20-byte header supplies, so
// _load refuses them as too short.
const Case kCases[] = {
    // Sizes and dimensions.
    {"t = Table.new(3); [t.xsize, t.ysize, t.zsize]", "[3, 1, 1]"},
    {"t = Table.new(3, 2); [t.xsize, t.ysize, t.zsize]", "[3, 2, 1]"},
    {"t = Table.new(3, 2, 4); [t.xsize, t.ysize, t.zsize]", "[3, 2, 4]"},
    {"t = Table.new(-4, 2); [t.xsize, t.ysize, t[0, 0], t[1, 1]]", "[0, 2, nil, nil]"},
    {"t = Table.new(2.9, 1); t.xsize", "2"},
    {"t = Table.allocate; [t.xsize, t.ysize, t.zsize]", "[0, 0, 0]"},
    {"Table.new", "error: ArgumentError: wrong # of arguments (1 for 0)"},
    {"Table.new(1, 2, 3, 4)", "error: ArgumentError: wrong # of arguments (3 for 4)"},
    {"Table.new('a')", "error: TypeError: no implicit conversion of String into Integer"},
    // Reading: the index count must equal the dimensions; outside gives nil.
    {"Table.new(3)[0, 0]", "error: ArgumentError: wrong # of arguments (1 for 2)"},
    {"Table.new(3, 3, 3)[0, 0]", "error: ArgumentError: wrong # of arguments (3 for 2)"},
    {"Table.new(2, 2)[1, 2]", "nil"},
    {"Table.new(2, 2)[-1, 0]", "nil"},
    {"Table.new(2, 2)[2, 0]", "nil"},
    {"Table.new(2, 2)[1, 1]", "0"},
    {"Table.new(2, 2, 2)[1, 1, 2]", "nil"},
    {"Table.new(2)[2**31]", "error: RangeError: integer 2147483648 too big to convert to `int'"},
    {"t = Table.new(3); t[1] = 9; t[1.7]", "9"},
    // Writing: the low 16 bits are stored and returned sign-extended.
    {"t = Table.new(2, 2); t[0, 0] = 70000; t[0, 0]", "4464"},
    {"t = Table.new(2, 2); [t.send(:[]=, 1, 1, 40000), t[1, 1]]", "[-25536, -25536]"},
    {"t = Table.new(2, 2); [t.send(:[]=, 1, 0, 65535), t[1, 0]]", "[-1, -1]"},
    {"t = Table.new(2, 2); [t.send(:[]=, 0, 1, -32768), t[0, 1]]", "[-32768, -32768]"},
    {"t = Table.new(1); t[0] = 2**31", "error: RangeError: integer 2147483648 too big to convert to `int'"},
    // Outside the table nothing is stored and the value is not converted.
    {"t = Table.new(2); t.send(:[]=, 5, Object.new)", "nil"},
    {"t = Table.new(2, 2); t.send(:[]=, 0, 2, 'x')", "nil"},
    {"t = Table.new(2, 2); t.send(:[]=, 0, 0)", "error: ArgumentError: wrong # of arguments (3 for 2)"},
    {"t = Table.new(2); t.send(:[]=, 0, 0, 1)", "error: ArgumentError: wrong # of arguments (2 for 3)"},
    // x varies fastest, then y, then z.
    {"t = Table.new(2, 3, 2); t[1, 2, 1] = 5; t._dump(0).unpack('l<5s<*')[5..-1].index(5)", "11"},
    {"t = Table.new(2, 3, 2); t[1, 0, 0] = 5; t._dump(0).unpack('l<5s<*')[5..-1].index(5)", "1"},
    // Resizing keeps the overlapping cells at their coordinates.
    {"t = Table.new(3, 2); 6.times { |i| t[i % 3, i / 3] = i + 1 }; t.resize(2, 3); "
     "(0...3).map { |y| (0...2).map { |x| t[x, y] } }",
     "[[1, 2], [4, 5], [0, 0]]"},
    {"t = Table.new(2, 2); t[1, 1] = 3; t.resize(3, 3, 2); [t[1, 1, 0], t[2, 2, 1], t.zsize]", "[3, 0, 2]"},
    {"t = Table.new(2, 2); t[1, 0] = 4; t.resize(3); [t.xsize, t.ysize, t[1], (t[1, 0] rescue $!.message)]",
     "[3, 1, 4, \"wrong # of arguments (1 for 2)\"]"},
    {"t = Table.new(2, 2); t.resize(2, 2).equal?(t)", "true"},
    {"t = Table.new(2, 2); t[1, 1] = 3; t.resize(-1, 5); [t.xsize, t.ysize, t[0, 0]]", "[0, 5, nil]"},
    {"Table.new(2).resize", "error: ArgumentError: wrong # of arguments (1 for 0)"},
    {"Table.new(2).resize(1, 1, 1, 1)", "error: ArgumentError: wrong # of arguments (3 for 4)"},
    // Sizes whose cells cannot exist are refused before the table changes.
    {"Table.new(65536, 65536)", "error: NoMemoryError: table of 65536 x 65536 x 1 cells is too large"},
    {"Table.new(2**31 - 1, 2, 0).xsize", "2147483647"},
    {"t = Table.new(2); t[0] = 7; begin; t.resize(70000, 70000, 70000); rescue NoMemoryError; end; [t.xsize, t[0]]", "[2, 7]"},
    {"t = Table.new(2); t[0] = 7; begin; t.send(:initialize, 46341, 46341); rescue NoMemoryError; end; [t.xsize, t[0]]", "[2, 7]"},
    // Copies are deep.
    {"t = Table.new(2, 2); t[1, 1] = 8; c = t.dup; c[1, 1] = 9; [t[1, 1], c[1, 1], c.ysize]", "[8, 9, 2]"},
    {"t = Table.new(2); t.send(:initialize_copy, Rect.new(0, 0, 0, 0))", "error: TypeError: wrong argument class"},
    {"t = Table.new(2); t.send(:initialize_copy, t).equal?(t)", "true"},
    // Serialised form.
    {"t = Table.new(2); t[1] = -2; t._dump(0).bytes",
     "[1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 254, 255]"},
    {"t = Table.new(2); t[1] = -2; u = Table._load(t._dump(0)); [u[0], u[1], u.xsize, u._dump(0) == t._dump(0)]",
     "[0, -2, 2, true]"},
    {"t = Table.new(3, 2, 2); 12.times { |i| t[i % 3, (i / 3) % 2, i / 6] = i * 1000 - 6000 }; "
     "u = Marshal.load(Marshal.dump(t)); [u[2, 1, 1], u.zsize, Marshal.dump(u) == Marshal.dump(t)]",
     "[5000, 2, true]"},
    {"Table._load(Table.new(0, 0)._dump(0)).xsize", "0"},
    {"Table._load([1, 2, 1, 1, 2, 5, 6, 99].pack('l<5s<3'))[1]", "6"},  // bytes past the cells are ignored
    {"Table._load([0, 1, 1, 1, 1, 5].pack('l<5s<'))[]", "5"},          // dimensions taken as they stand
    // Data too short for the count it states is refused.
    {"Table._load('')", "error: ArgumentError: marshal data too short"},
    {"Table._load([1, 2, 1, 1].pack('l<4'))", "error: ArgumentError: marshal data too short"},
    {"Table._load([1, 2, 1, 1, 2, 5].pack('l<5s<'))", "error: ArgumentError: marshal data too short"},
    {"Table._load([2, 46340, 46340, 1, 46340 * 46340].pack('l<5'))", "error: ArgumentError: marshal data too short"},
    // Sizes and count are taken as they stand, even when they disagree;
    // cells at or past the count read as nil and ignore writes, and _dump
    // writes back exactly what was read.
    {"t = Table._load([1, 10, 1, 1, 2, 5, 6].pack('l<5s<2')); "
     "[t.xsize, t[0], t[1], t[2], t[9], t.send(:[]=, 5, 3), t[5], t._dump(0) == [1, 10, 1, 1, 2, 5, 6].pack('l<5s<2')]",
     "[10, 5, 6, nil, nil, nil, nil, true]"},
    {"t = Table._load([1, 2, 1, 1, 1, 5, 6].pack('l<5s<2')); [t[0], t[1], t._dump(0).unpack('l<5s<*')]",
     "[5, nil, [1, 2, 1, 1, 1, 5]]"},
    {"t = Table._load([1, 1, 1, 1, 3, 5, 6, 7].pack('l<5s<3')); [t[0], t[1], t._dump(0).unpack('l<5s<*')]",
     "[5, nil, [1, 1, 1, 1, 3, 5, 6, 7]]"},
    {"t = Table._load([2, 3, 2, 1, 4, 1, 2, 3, 4].pack('l<5s<4')); t[2, 1] = 9; "
     "[t[0, 1], t[1, 1], t[2, 1], t[2, 0], t[0, 2]]",
     "[4, nil, nil, 3, nil]"},
    {"t = Table._load([3, 2, 1, 2, 1, 5].pack('l<5s<')); [t[0, 0, 0], t[1, 0, 0], t[0, 0, 1]]", "[5, nil, nil]"},
    {"t = Table._load([3, 65536, 65536, 1, 0].pack('l<5')); [t.xsize, t.ysize, t[0, 0, 0], t[65535, 65535, 0]]",
     "[65536, 65536, nil, nil]"},
    {"t = Table._load([3, 65536, 65536, 65536, 0].pack('l<5')); [t.zsize, t[1, 1, 1], t._dump(0).size]",
     "[65536, nil, 20]"},
    {"t = Table._load([1, -2, -1, 1, 2, 5, 6].pack('l<5s<2')); [t.xsize, t.ysize, t[0], t._dump(0).unpack('l<5s<*')]",
     "[-2, -1, nil, [1, -2, -1, 1, 2, 5, 6]]"},
    {"t = Table._load([1, 0, 1, 1, -1].pack('l<5')); [t[0], t._dump(0).unpack('l<5')]", "[nil, [1, 0, 1, 1, -1]]"},
    {"t = Table._load([1, 1, 1, 1, 0].pack('l<5')); [t[0], t.send(:[]=, 0, 1), t[0]]", "[nil, nil, nil]"},
    // Such a table copies, marshals and resizes without reaching past its cells.
    {"t = Table._load([2, 2, 2, 1, 3, 1, 2, 3].pack('l<5s<3')); c = t.dup; "
     "[c[0, 1], c[1, 1], Marshal.load(Marshal.dump(t))._dump(0) == t._dump(0)]",
     "[3, nil, true]"},
    {"t = Table._load([2, 2, 2, 1, 3, 1, 2, 3].pack('l<5s<3')); t.resize(3, 2); "
     "[t[0, 0], t[1, 0], t[0, 1], t[1, 1], t[2, 1], t._dump(0).unpack('l<5')]",
     "[1, 2, 3, 0, 0, [2, 3, 2, 1, 6]]"},
    // A data file holding such a table loads.
    {"s = [1, 10, 1, 1, 2, 5, 6].pack('l<5s<2'); m = \"\\x04\\bu:\\nTable\".b + (s.size + 5).chr + s; "
     "t = Marshal.load(m); [t.class, t[1], t[2], Marshal.dump(t) == m]",
     "[Table, 6, nil, true]"},
    // Shape of the class.
    {"Table.superclass", "Object"},
    {"[:initialize, :resize, :[], :[]=, :_dump, :xsize].map { |m| Table.instance_method(m).arity }",
     "[-1, -1, -1, -1, 1, 0]"},
};

// Each kCases entry becomes one test instance, named by gtest.
class TableTest : public ::testing::TestWithParam<Case> {};

TEST_P(TableTest, Behaves) {
  const Case& c = GetParam();
  // The expression prints with any failure, beside the two texts.
  EXPECT_EQ(Inspect(c.expr), c.expected) << c.expr;
}

INSTANTIATE_TEST_SUITE_P(Cases, TableTest, ::testing::ValuesIn(kCases));

// An index conversion may run script code; a table resized by it must not be
// written outside its new cells.
TEST(TableScriptTest, ValueConversionThatShrinksTheTableStoresNothing) {
  // The index 50 is in range when the call starts, but to_int shrinks the table to one cell. The
  // expected nil shows that the index is checked again after the conversion, so nothing is stored.
  EXPECT_EQ(Inspect("t = Table.new(100); v = Object.new; v.define_singleton_method(:to_int) { t.resize(1); 5 }; "
                    "[t.send(:[]=, 50, v), t.xsize]"),
            "[nil, 1]");
}

// count is -1 where the product is refused.
struct CountCase {
  int32_t x, y, z;
  int64_t count;
};

// 2^31 - 1 is the largest count allowed. 46340 * 46341 = 2147441940 fits, while 46341 * 46341 =
// 2147488281 and 65536 * 32768 = 2^31 do not. A zero size gives 0 even when the other two multiply
// far past the limit.
TEST(TableEngineTest, CellCountRefusesProductsBeyondThirtyOneBits) {
  const CountCase cases[] = {
      {0, 0, 0, 0},
      {3, 2, 4, 24},
      {2147483647, 1, 1, 2147483647},
      {1, 1, 2147483647, 2147483647},
      {46340, 46341, 1, 2147441940},
      {46341, 46341, 1, -1},
      {65536, 32768, 1, -1},
      {65536, 65536, 0, 0},
      {0, 2147483647, 2147483647, 0},
      {2147483647, 2147483647, 2147483647, -1},
  };
  for (const CountCase& c : cases) {
    EXPECT_EQ(types::TableCellCount(c.x, c.y, c.z), c.count) << c.x << " x " << c.y << " x " << c.z;
  }
}

TEST(TableEngineTest, FailedOperationsLeaveTheTableAsItWas) {
  // Init's first argument is the dimension count; 2 × 3 gives 6 cells, and (2, 1, 0) is the last
  // of them, cell 5.
  types::Table t;
  ASSERT_EQ(t.Init(2, 3, 2, 1), types::Table::Status::kOk);
  *t.At(2, 1, 0) = 42;
  // 65536 * 65536 cells is past the limit, so neither Init nor Resize changes the table.
  EXPECT_EQ(t.Init(3, 65536, 65536, 1), types::Table::Status::kTooLarge);
  EXPECT_EQ(t.Resize(3, 65536, 65536, 1), types::Table::Status::kTooLarge);
  const uint8_t short_data[19] = {};
  // 19 bytes is one short of the 20-byte header, and a null pointer with length 0 has no header at
  // all.
  EXPECT_EQ(t.Load(short_data, sizeof short_data), types::Table::Status::kTooShort);
  EXPECT_EQ(t.Load(nullptr, 0), types::Table::Status::kTooShort);
  // Every failed call above must have kept the 2 × 3 table and its marked cell.
  EXPECT_EQ(t.dimensions(), 2);
  EXPECT_EQ(t.xsize(), 3);
  EXPECT_EQ(t.ysize(), 2);
  EXPECT_EQ(t.count(), 6);
  EXPECT_EQ(*t.At(2, 1, 0), 42);
}

// Resizing against a reference that copies cell by cell, over seeded random
// sizes including empty ones.
TEST(TableEngineTest, ResizeKeepsExactlyTheOverlappingCells) {
  // A fixed seed makes the rounds reproducible, and every failure message prints the seed and
  // round.
  const unsigned seed = 20261216;
  std::mt19937 rng(seed);
  // Sizes 0 to 5, so empty tables appear on either side of a resize.
  std::uniform_int_distribution<int> size(0, 5);
  for (int round = 0; round < 300; ++round) {
    const int ox = size(rng), oy = size(rng), oz = size(rng);
    const int nx = size(rng), ny = size(rng), nz = size(rng);
    types::Table t;
    ASSERT_EQ(t.Init(3, ox, oy, oz), types::Table::Status::kOk);
    // Numbering cells from 1 keeps every copied cell apart from the zeros that new cells start
    // with.
    for (int i = 0; i < t.count(); ++i) t.cells()[i] = static_cast<int16_t>(i + 1);
    ASSERT_EQ(t.Resize(3, nx, ny, nz), types::Table::Status::kOk);
    ASSERT_EQ(t.count(), nx * ny * nz);
    for (int z = 0; z < nz; ++z) {
      for (int y = 0; y < ny; ++y) {
        for (int x = 0; x < nx; ++x) {
          // The old cell at (x, y, z) had index x + ox * (y + oy * z) and so held that plus one.
          // For ox = 3 and oy = 2, (1, 1, 0) expects 1 + 1 + 3 = 5; any cell outside the old sizes
          // must be 0.
          const int expected = (x < ox && y < oy && z < oz) ? 1 + x + ox * (y + oy * z) : 0;
          ASSERT_EQ(*t.At(x, y, z), expected) << "seed " << seed << " round " << round << ": " << ox << "x" << oy
                                              << "x" << oz << " -> " << nx << "x" << ny << "x" << nz << " at " << x
                                              << "," << y << "," << z;
        }
      }
    }
  }
}

// A loaded count bounds every cell, whatever the sizes say; the sizes'
// cells are all there only when the count covers their product.
TEST(TableEngineTest, LoadedCountBoundsEveryCell) {
  // Builds serialised data: five little-endian 32-bit header words, then `cells` 16-bit values 1,
  // 2, 3 and so on. cells may differ from count, which lets a case state a count the data does not
  // hold.
  auto header = [](int32_t dims, int32_t x, int32_t y, int32_t z, int32_t count, int cells) {
    std::vector<uint8_t> b;
    for (int32_t v : {dims, x, y, z, count}) {
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    }
    for (int i = 0; i < cells; ++i) {
      b.push_back(static_cast<uint8_t>(i + 1));
      b.push_back(0);
    }
    return b;
  };
  types::Table t;
  // 4 × 4 sizes with only 3 cells: (2, 0, 0) is cell 2 and holds 3, while (3, 0, 0) and (0, 3, 0)
  // are cells 3 and 12, past the count.
  std::vector<uint8_t> fewer = header(2, 4, 4, 1, 3, 3);
  ASSERT_EQ(t.Load(fewer.data(), fewer.size()), types::Table::Status::kOk);
  EXPECT_EQ(t.count(), 3);
  ASSERT_NE(t.At(2, 0, 0), nullptr);
  EXPECT_EQ(*t.At(2, 0, 0), 3);
  EXPECT_EQ(t.At(3, 0, 0), nullptr);
  EXPECT_EQ(t.At(0, 3, 0), nullptr);
  EXPECT_FALSE(t.CoversSizes());

  // Six cells cover 2 × 2; (1, 1) is cell 3 and holds 4.
  std::vector<uint8_t> more = header(2, 2, 2, 1, 6, 6);
  ASSERT_EQ(t.Load(more.data(), more.size()), types::Table::Status::kOk);
  EXPECT_EQ(*t.At(1, 1, 0), 4);
  EXPECT_TRUE(t.CoversSizes());

  // Negative sizes and a count of -1 load with no cells; serialising gives back the 20 header
  // bytes exactly as read.
  std::vector<uint8_t> negative = header(1, -3, 1, 1, -1, 0);
  ASSERT_EQ(t.Load(negative.data(), negative.size()), types::Table::Status::kOk);
  EXPECT_EQ(t.SerializedSize(), 20u);
  EXPECT_FALSE(t.CoversSizes());
  std::vector<uint8_t> out(t.SerializedSize());
  t.Serialize(out.data());
  EXPECT_EQ(out, negative);

  // The count states 4 cells, but the data holds only 3.
  std::vector<uint8_t> short_data = header(1, 4, 1, 1, 4, 3);
  EXPECT_EQ(t.Load(short_data.data(), short_data.size()), types::Table::Status::kTooShort);
}

TEST(TableEngineTest, SerialisedFormRoundTrips) {
  types::Table t;
  ASSERT_EQ(t.Init(3, 2, 3, 2), types::Table::Status::kOk);
  // i * 3001 - 20000 runs from -20000 to 13011, within int16_t, so the values survive unchanged.
  for (int i = 0; i < t.count(); ++i) t.cells()[i] = static_cast<int16_t>(i * 3001 - 20000);
  std::vector<uint8_t> bytes(t.SerializedSize());
  t.Serialize(bytes.data());
  // A 20-byte header, then 12 cells of 2 bytes each.
  ASSERT_EQ(bytes.size(), 20u + 2 * 12);
  types::Table u;
  ASSERT_EQ(u.Load(bytes.data(), bytes.size()), types::Table::Status::kOk);
  EXPECT_EQ(u.dimensions(), 3);
  EXPECT_EQ(u.zsize(), 2);
  ASSERT_EQ(u.count(), 12);
  // 24 bytes is 12 cells of 2 bytes each.
  EXPECT_EQ(std::memcmp(u.cells(), t.cells(), 24), 0);
  // (1, 2, 1) is cell 1 + 2 * (2 + 3 * 1) = 11 in both tables.
  EXPECT_EQ(*u.At(1, 2, 1), t.cells()[1 + 2 * (2 + 3 * 1)]);
  // x = 2 is outside an xsize of 2, so At gives null.
  EXPECT_EQ(u.At(2, 0, 0), nullptr);
}

}  // namespace
}  // namespace marl::test
