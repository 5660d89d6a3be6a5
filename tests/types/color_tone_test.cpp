// Color and Tone as scripts see them: clamping, argument checks, text form,
// comparison, copying and the serialised form; and the engine forms
// (packed colour, tone shift) that graphics code hands to the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ruby_env.h"
#include "types/color.h"
#include "types/tone.h"

namespace marl::test {
namespace {

// {Q} stands for the class under test and {F} for its fourth component.
struct Case {
  const char* expr;
  const char* color;  // expected inspect text for Color
  const char* tone;   // for Tone; null when the same as for Color
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.expr; }

std::string Fill(const char* pattern, const char* klass, const char* fourth) {
  std::string s;
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '{' && p[1] == 'Q' && p[2] == '}') {
      s += klass;
      p += 2;
    } else if (p[0] == '{' && p[1] == 'F' && p[2] == '}') {
      s += fourth;
      p += 2;
    } else {
      s += *p;
    }
  }
  return s;
}

const Case kCases[] = {
    // Clamping by initialize: -255..255 for red, green, blue; 0..255 for the fourth.
    {"v = {Q}.new(300, -300, 10); [v.red, v.green, v.blue, v.{F}]", "[255.0, -255.0, 10.0, 255.0]",
     "[255.0, -255.0, 10.0, 0.0]"},
    {"{Q}.new(0, 0, 0, -5).{F}", "0.0", nullptr},
    {"{Q}.new(0, 0, 0, 999).{F}", "255.0", nullptr},
    {"{Q}.new(0, 0, 0, 254.5).{F}", "254.5", nullptr},
    {"{Q}.new(10.5, 0, 0).red", "10.5", nullptr},
    {"{Q}.new(-255, 0, 0).red", "-255.0", nullptr},
    {"{Q}.new(1, 2, 3).{F}", "255.0", "0.0"},
    {"{Q}.new(0.0 / 0, 0, 0).red.nan?", "true", nullptr},
    {"{Q}.new(1, 2, 3).red.class", "Float", nullptr},
    // A fresh allocation holds zeros.
    {"v = {Q}.allocate; [v.red, v.green, v.blue, v.{F}]", "[0.0, 0.0, 0.0, 0.0]", nullptr},
    // Argument counts: the violated bound first, the given count second.
    {"{Q}.new(1, 2)", "error: ArgumentError: wrong # of arguments (3 for 2)", nullptr},
    {"{Q}.new", "error: ArgumentError: wrong # of arguments (3 for 0)", nullptr},
    {"{Q}.new(1, 2, 3, 4, 5)", "error: ArgumentError: wrong # of arguments (4 for 5)", nullptr},
    {"{Q}.new(1, 2, 3).set(1)", "error: ArgumentError: wrong # of arguments (3 for 1)", nullptr},
    // Conversion errors are the interpreter's, and nothing is stored.
    {"{Q}.new(1, 'a', 3)", "error: TypeError: no implicit conversion to float from string", nullptr},
    {"v = {Q}.new(1, 2, 3); (v.set(9, 9, nil) rescue nil); v.red", "1.0", nullptr},
    {"v = {Q}.new(1, 2, 3); (v.send(:initialize, 9, 9, :x) rescue nil); v.red", "1.0", nullptr},
    // Setters clamp, store and return their argument unchanged.
    {"v = {Q}.new(0, 0, 0); [v.send(:red=, 999), v.red]", "[999, 255.0]", nullptr},
    {"v = {Q}.new(0, 0, 0); v.blue = -300; v.blue", "-255.0", nullptr},
    {"v = {Q}.new(0, 0, 0); v.green = 12.25; v.green", "12.25", nullptr},
    {"v = {Q}.new(0, 0, 0); v.{F} = -1; v.{F}", "0.0", nullptr},
    {"v = {Q}.new(0, 0, 0); v.{F} = 300; v.{F}", "255.0", nullptr},
    {"{Q}.new(0, 0, 0).red = 'x'", "error: TypeError: no implicit conversion to float from string", nullptr},
    // set: same arguments and defaults as initialize; returns self.
    {"v = {Q}.new(0, 0, 0); [v.set(1, 2, 3, 4).equal?(v), v.red, v.{F}]", "[true, 1.0, 4.0]", nullptr},
    {"v = {Q}.new(0, 0, 0, 9); v.set(1, 2, 3); v.{F}", "255.0", "0.0"},
    {"v = {Q}.new(0, 0, 0); v.set(-999, 0, 0, 999); [v.red, v.{F}]", "[-255.0, 255.0]", nullptr},
    // Text form.
    {"{Q}.new(1, 2, 3).to_s", "\"(1.000000, 2.000000, 3.000000, 255.000000)\"",
     "\"(1.000000, 2.000000, 3.000000, 0.000000)\""},
    {"{Q}.new(255, 0, 0, 255).to_s", "\"(255.000000, 0.000000, 0.000000, 255.000000)\"", nullptr},
    {"{Q}.new(-0.5, 0, 0, 0).to_s", "\"(-0.500000, 0.000000, 0.000000, 0.000000)\"", nullptr},
    // Comparison: exact, one function for ==, === and eql?, other kinds raise.
    {"{Q}.new(1, 2, 3) == {Q}.new(1, 2, 3)", "true", nullptr},
    {"{Q}.new(1, 2, 3) == {Q}.new(1, 2, 3, 254)", "false", nullptr},
    {"{Q}.new(1, 2, 3).eql?({Q}.new(1, 2, 3.5))", "false", nullptr},
    {"{Q}.new(1, 2, 3) === {Q}.new(1, 2, 3)", "true", nullptr},
    {"{Q}.new(0.0 / 0, 0, 0) == {Q}.new(0.0 / 0, 0, 0)", "false", nullptr},
    {"{Q}.new(1, 2, 3) == nil", "error: TypeError: can't convert NilClass into {Q}", nullptr},
    {"{Q}.new(1, 2, 3) == 1", "error: TypeError: can't convert Fixnum into {Q}", nullptr},
    {"{Q}.new(1, 2, 3) == 2**40", "error: TypeError: can't convert Bignum into {Q}", nullptr},
    {"{Q}.new(1, 2, 3) == 1.5", "error: TypeError: can't convert Float into {Q}", nullptr},
    {"{Q}.new(1, 2, 3).eql?('a')", "error: TypeError: can't convert String into {Q}", nullptr},
    {"{Q}.new(1, 2, 3) == Rect.new(1, 2, 3, 4)", "error: TypeError: can't convert Rect into {Q}", nullptr},
    {"class Sub{Q} < {Q}; end; Sub{Q}.new(1, 2, 3) == {Q}.new(1, 2, 3)", "true", nullptr},
    // Copies: values copied unclamped; wrong source class and frozen receiver refused.
    {"v = {Q}.new(1, 2, 3, 4); w = v.dup; [w == v, w.equal?(v), w.class]", "[true, false, {Q}]", nullptr},
    {"{Q}._load([999.0, -999.0, 0.0, 300.0].pack('E4')).clone.red", "999.0", nullptr},
    {"v = {Q}.new(1, 2, 3); v.send(:initialize_copy, v).equal?(v)", "true", nullptr},
    {"{Q}.new(1, 2, 3).send(:initialize_copy, Rect.new(0, 0, 0, 0))", "error: TypeError: wrong argument class",
     nullptr},
    {"{Q}.new(1, 2, 3).send(:initialize_copy, Object.new)", "error: TypeError: wrong argument class", nullptr},
    {"v = {Q}.new(1, 2, 3).freeze; begin; v.send(:initialize_copy, {Q}.new(4, 5, 6)); rescue => e; e.class; end",
     "FrozenError", nullptr},
    // Serialised form: four little-endian doubles.
    {"{Q}.new(1, 2, 3, 4)._dump(0).unpack('E4')", "[1.0, 2.0, 3.0, 4.0]", nullptr},
    {"{Q}.new(1, 0, 0, 0)._dump(0).bytes[0, 8]", "[0, 0, 0, 0, 0, 0, 240, 63]", nullptr},
    {"{Q}.new(1, 2, 3, 4)._dump(nil).size", "32", nullptr},
    {"v = {Q}.new(1, 2, 3, 4); {Q}._load(v._dump(0)) == v", "true", nullptr},
    {"v = {Q}._load([1, 2, 3, 4].pack('l<4')); [v.red, v.green, v.blue, v.{F}]", "[1.0, 2.0, 3.0, 4.0]", nullptr},
    {"v = {Q}._load([-1, -300, 1000, 7].pack('l<4')); [v.red, v.green, v.blue, v.{F}]",
     "[-1.0, -300.0, 1000.0, 7.0]", nullptr},
    {"v = {Q}._load([999.0, -999.0, 0.0, 300.0].pack('E4')); [v.red, v.green, v.{F}]", "[999.0, -999.0, 300.0]",
     nullptr},
    {"v = {Q}._load('x' * 20); [v.red, v.green, v.blue, v.{F}]", "[0.0, 0.0, 0.0, 0.0]", nullptr},
    {"v = {Q}._load(''); [v.red, v.{F}]", "[0.0, 0.0]", nullptr},
    {"v = {Q}._load('x' * 31); [v.red, v.{F}]", "[0.0, 0.0]", nullptr},
    {"v = {Q}._load([1.0, 2.0, 3.0, 4.0].pack('E4') + 'x'); [v.red, v.{F}]", "[0.0, 0.0]", nullptr},
    {"{Q}._load(5)", "error: TypeError: no implicit conversion of Integer into String", nullptr},
    {"class Sub{Q} < {Q}; end; Sub{Q}._load('').class", "Sub{Q}", nullptr},
    // Marshal writes the user data form: 'u', the class name, the 32 bytes.
    {"v = {Q}.new(1.5, -2, 3, 4); Marshal.dump(v) == \"\\x04\\x08u:\" + ({Q}.name.size + 5).chr + {Q}.name + "
     "'%' + v._dump(0)",
     "true", nullptr},
    {"v = {Q}.new(1.5, -2, 3, 4); Marshal.load(Marshal.dump(v)) == v", "true", nullptr},
    // Shape of the class.
    {"{Q}.superclass", "Object", nullptr},
    {"[:initialize, :set, :to_s, :_dump, :red, :{F}, :red=, :==, :eql?].map { |m| {Q}.instance_method(m).arity }",
     "[-1, -1, 0, 1, 0, 0, 1, 1, 1]", nullptr},
    {"{Q}.method(:_load).arity", "1", nullptr},
};

class FourDoublesTest : public ::testing::TestWithParam<Case> {};

TEST_P(FourDoublesTest, Color) {
  const Case& c = GetParam();
  EXPECT_EQ(Inspect(Fill(c.expr, "Color", "alpha")), Fill(c.color, "Color", "alpha")) << c.expr;
}

TEST_P(FourDoublesTest, Tone) {
  const Case& c = GetParam();
  EXPECT_EQ(Inspect(Fill(c.expr, "Tone", "gray")), Fill(c.tone ? c.tone : c.color, "Tone", "gray")) << c.expr;
}

INSTANTIATE_TEST_SUITE_P(Cases, FourDoublesTest, ::testing::ValuesIn(kCases));

TEST(ColorToneTest, DifferentClassesDoNotCompareOrCopy) {
  EXPECT_EQ(ErrorOf("Color.new(1, 2, 3) == Tone.new(1, 2, 3)"), "TypeError: can't convert Tone into Color");
  EXPECT_EQ(ErrorOf("Tone.new(1, 2, 3) == Color.new(1, 2, 3)"), "TypeError: can't convert Color into Tone");
  EXPECT_EQ(ErrorOf("Color.new(1, 2, 3).send(:initialize_copy, Tone.new(1, 2, 3))"),
            "TypeError: wrong argument class");
  // A Color loaded from a Tone's bytes is a Color with the same numbers.
  EXPECT_EQ(Inspect("Color._load(Tone.new(1, 2, 3, 4)._dump(0)).to_s"), "\"(1.000000, 2.000000, 3.000000, 4.000000)\"");
}

struct PackCase {
  types::Color color;
  uint32_t packed;
};

TEST(ColorEngineFormTest, PackedTruncatesTowardZeroAndKeepsLowByte) {
  const PackCase cases[] = {
      {{255, 0, 0, 255}, 0xFFFF0000u},
      {{10, 20, 30, 128.9}, 0x800A141Eu},  // alpha 128.9 packs as 128
      {{1.99, 2.5, 3.01, 0}, 0x00010203u},
      {{-1, -0.5, -255, 0}, 0x00FF0001u},  // -1 → 0xFF, -0.5 → 0, -255 → 0x01
      {{256, 511, 0, 300}, 0x2C00FF00u},   // unclamped values from _load: low bytes
      {{NAN, 1e300, -1e300, INFINITY}, 0xFF00FF00u},  // defined, saturating
  };
  for (const PackCase& c : cases) {
    EXPECT_EQ(c.color.Packed(), c.packed) << c.color.red << " " << c.color.green << " " << c.color.blue << " "
                                          << c.color.alpha;
  }
}

TEST(ToneEngineFormTest, ShiftTruncatesTowardZero) {
  const types::ToneShift s = types::ShiftOf(types::Tone{-1.7, 1.7, -255, 128.9});
  EXPECT_EQ(s.red, -1);
  EXPECT_EQ(s.green, 1);
  EXPECT_EQ(s.blue, -255);
  EXPECT_EQ(s.gray, 128);
}

}  // namespace
}  // namespace marl::test
