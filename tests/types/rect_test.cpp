// Rect as scripts see it: integer conversion without clamping, argument
// checks, text form, comparison, copying and the 16-byte serialised form,
// including strings too short to hold it.
#include <gtest/gtest.h>

#include "ruby_env.h"
#include "types/rect.h"

namespace marl::test {
namespace {

struct Case {
  const char* expr;
  const char* expected;  // inspect text, or "error: Class: message"
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.expr; }

const Case kCases[] = {
    {"Rect.new(1, 2, 3, 4).to_s", "\"(1, 2, 3, 4)\""},
    {"r = Rect.new(1.9, 0, -5, 0); [r.x, r.width]", "[1, -5]"},
    {"r = Rect.new(-1.9, 2**31 - 1, -2**31, 0); [r.x, r.y, r.width]", "[-1, 2147483647, -2147483648]"},
    {"r = Rect.allocate; r.to_s", "\"(0, 0, 0, 0)\""},
    {"Rect.new(1, 2, 3, 4).x.class", "Integer"},
    // Fixed arity: the interpreter's own count error.
    {"Rect.new(1, 2, 3)", "error: ArgumentError: wrong number of arguments (given 3, expected 4)"},
    {"Rect.new(1, 2, 3, 4).set(1)", "error: ArgumentError: wrong number of arguments (given 1, expected 4)"},
    // Conversion errors are the interpreter's, and nothing is stored.
    {"Rect.new(2**31, 0, 0, 0)", "error: RangeError: integer 2147483648 too big to convert to `int'"},
    {"Rect.new(0, 0, 0, 'a')", "error: TypeError: no implicit conversion of String into Integer"},
    {"r = Rect.new(1, 2, 3, 4); (r.set(5, 6, 7, nil) rescue nil); r.to_s", "\"(1, 2, 3, 4)\""},
    // Setters store a 32-bit integer and return the argument unchanged.
    {"r = Rect.new(0, 0, 0, 0); [r.send(:x=, 2.7), r.x]", "[2.7, 2]"},
    {"r = Rect.new(0, 0, 0, 0); r.height = -7; r.height", "-7"},
    {"r = Rect.new(0, 0, 0, 0); r.width = 2**32", "error: RangeError: integer 4294967296 too big to convert to `int'"},
    // set and empty return self.
    {"r = Rect.new(0, 0, 0, 0); [r.set(5, 6, 7, 8).equal?(r), r.to_s]", "[true, \"(5, 6, 7, 8)\"]"},
    {"r = Rect.new(1, 2, 3, 4); [r.empty.equal?(r), r.to_s]", "[true, \"(0, 0, 0, 0)\"]"},
    // Comparison.
    {"Rect.new(1, 2, 3, 4) == Rect.new(1, 2, 3, 4)", "true"},
    {"Rect.new(1, 2, 3, 4) == Rect.new(1, 2, 3, 5)", "false"},
    {"Rect.new(1, 2, 3, 4).eql?(Rect.new(0, 2, 3, 4))", "false"},
    {"Rect.new(1, 2, 3, 4) === Rect.new(1, 2, 3, 4)", "true"},
    {"Rect.new(1, 2, 3, 4) == nil", "error: TypeError: can't convert NilClass into Rect"},
    {"Rect.new(1, 2, 3, 4) == 7", "error: TypeError: can't convert Fixnum into Rect"},
    {"Rect.new(1, 2, 3, 4) == Color.new(1, 2, 3)", "error: TypeError: can't convert Color into Rect"},
    // Copies.
    {"r = Rect.new(1, 2, 3, 4); c = r.clone; [c == r, c.equal?(r)]", "[true, false]"},
    {"Rect.new(1, 2, 3, 4).send(:initialize_copy, Color.new(1, 2, 3))", "error: TypeError: wrong argument class"},
    {"r = Rect.new(1, 2, 3, 4).freeze; begin; r.send(:initialize_copy, Rect.new(0, 0, 0, 0)); rescue => e; e.class; end",
     "FrozenError"},
    // Serialised form.
    {"Rect.new(1, -1, 3, 4)._dump(0).bytes", "[1, 0, 0, 0, 255, 255, 255, 255, 3, 0, 0, 0, 4, 0, 0, 0]"},
    {"Rect._load(Rect.new(1, -1, 3, 4)._dump(0)).to_s", "\"(1, -1, 3, 4)\""},
    {"Rect._load([1, 2, 3, 4, 5].pack('l<5')).to_s", "\"(1, 2, 3, 4)\""},
    // Short strings: the missing bytes read as zero.
    {"Rect._load('').to_s", "\"(0, 0, 0, 0)\""},
    {"Rect._load([7].pack('l<')).to_s", "\"(7, 0, 0, 0)\""},
    {"Rect._load([1, 0, 0, 0, 2, 0].pack('C6')).to_s", "\"(1, 2, 0, 0)\""},
    {"Rect._load([-1, -1, 255].pack('l<2C')).to_s", "\"(-1, -1, 255, 0)\""},
    {"v = Rect.new(-3, 4, 2**31 - 1, -2**31); Marshal.load(Marshal.dump(v)) == v", "true"},
    {"Marshal.dump(Rect.new(1, 2, 3, 4)) == \"\\x04\\x08u:\\x09Rect\\x15\" + Rect.new(1, 2, 3, 4)._dump(0)", "true"},
    // Shape of the class.
    {"Rect.superclass", "Object"},
    {"[:initialize, :set, :empty, :to_s, :_dump, :x, :x=, :==].map { |m| Rect.instance_method(m).arity }",
     "[4, 4, 0, 0, 1, 0, 1, 1]"},
};

class RectTest : public ::testing::TestWithParam<Case> {};

TEST_P(RectTest, Behaves) {
  const Case& c = GetParam();
  EXPECT_EQ(Inspect(c.expr), c.expected) << c.expr;
}

INSTANTIATE_TEST_SUITE_P(Cases, RectTest, ::testing::ValuesIn(kCases));

TEST(RectEngineFormTest, EdgesAreExclusiveAndDoNotOverflow) {
  const types::RectEdges e = types::EdgesOf(types::Rect{2147483647, -5, 10, -3});
  EXPECT_EQ(e.left, 2147483647);
  EXPECT_EQ(e.right, 2147483657LL);
  EXPECT_EQ(e.top, -5);
  EXPECT_EQ(e.bottom, -8);
}

}  // namespace
}  // namespace marl::test
