// The owner notification of value objects: a small Ruby class plays the
// graphics object that owns a Color, Tone or Rect. Changes through set and
// the setters call the owner's setter with the value; new, initialize_copy
// and _load never do; the hidden link is invisible to scripts and travels
// with clone and dup.
#include <gtest/gtest.h>

#include <string>

#include "ruby_env.h"
#include "script/bind_support.h"

namespace marl::test {
namespace {

// Makes $value (from the creation text) owned by a fresh $owner whose
// setter `setter` records each call.
void MakeOwned(const std::string& creation, const char* setter) {
  Eval(R"(
    class RecordingOwner
      attr_reader :calls
      def initialize; @calls = []; end
      %w[color= tone= src_rect= rect=].each do |name|
        define_method(name) { |value| @calls << [name, value.to_s] }
      end
    end
    $owner = RecordingOwner.new)");
  const VALUE value = Eval("$value = " + creation);
  script::SetOwner(value, rb_gv_get("$owner"), rb_intern(setter));
}

struct Case {
  const char* creation;
  const char* setter;
  const char* change;    // Ruby text run after the value became owned
  const char* calls;     // inspect text of $owner.calls afterwards
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.creation << " then " << c.change; }

const Case kCases[] = {
    {"Color.new(1, 2, 3)", "color=", "$value.red = 400",
     R"x([["color=", "(255.000000, 2.000000, 3.000000, 255.000000)"]])x"},
    {"Color.new(1, 2, 3)", "color=", "$value.alpha = 7; $value.blue = 9",
     R"x([["color=", "(1.000000, 2.000000, 3.000000, 7.000000)"], ["color=", "(1.000000, 2.000000, 9.000000, 7.000000)"]])x"},
    {"Color.new(1, 2, 3)", "color=", "$value.set(4, 5, 6)",
     R"x([["color=", "(4.000000, 5.000000, 6.000000, 255.000000)"]])x"},
    {"Tone.new(1, 2, 3)", "tone=", "$value.gray = 10",
     R"x([["tone=", "(1.000000, 2.000000, 3.000000, 10.000000)"]])x"},
    {"Tone.new(1, 2, 3)", "tone=", "$value.set(0, 0, 0, 5)",
     R"x([["tone=", "(0.000000, 0.000000, 0.000000, 5.000000)"]])x"},
    {"Rect.new(1, 2, 3, 4)", "src_rect=", "$value.width = 30", R"x([["src_rect=", "(1, 2, 30, 4)"]])x"},
    {"Rect.new(1, 2, 3, 4)", "rect=", "$value.set(5, 6, 7, 8)", R"x([["rect=", "(5, 6, 7, 8)"]])x"},
    {"Rect.new(1, 2, 3, 4)", "rect=", "$value.empty", R"x([["rect=", "(0, 0, 0, 0)"]])x"},
    // Copies carry the link, so changing a copy notifies the owner too.
    {"Color.new(1, 2, 3)", "color=", "$value.dup.green = 0",
     R"x([["color=", "(1.000000, 0.000000, 3.000000, 255.000000)"]])x"},
    {"Rect.new(1, 2, 3, 4)", "rect=", "$value.clone.x = 0", R"x([["rect=", "(0, 2, 3, 4)"]])x"},
    {"Tone.new(1, 2, 3)", "tone=", "$value.freeze.clone(freeze: false).dup.red = 0",
     R"x([["tone=", "(0.000000, 2.000000, 3.000000, 0.000000)"]])x"},
    // No notification from initialize, initialize_copy, _load or reads.
    {"Color.new(1, 2, 3)", "color=", "$value.send(:initialize, 7, 7, 7); $value.send(:initialize_copy, Color.new(0, 0, 0))", "[]"},
    {"Tone.new(1, 2, 3)", "tone=", "$value.red; $value.to_s; $value == Tone.new(0, 0, 0)", "[]"},
    {"Rect.new(1, 2, 3, 4)", "rect=", "Rect._load($value._dump(0)).x = 3; Rect.new(0, 0, 0, 0).x = 1", "[]"},
    // A failed conversion stores nothing and notifies nobody.
    {"Color.new(1, 2, 3)", "color=", "begin; $value.red = 'x'; rescue TypeError; end; begin; $value.set(1, 2); rescue ArgumentError; end", "[]"},
};

class OwnerTest : public ::testing::TestWithParam<Case> {};

TEST_P(OwnerTest, NotifiesExactlyOnChanges) {
  const Case& c = GetParam();
  MakeOwned(c.creation, c.setter);
  Eval(c.change);
  EXPECT_EQ(Inspect("$owner.calls"), c.calls) << c.creation << " then " << c.change;
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnerTest, ::testing::ValuesIn(kCases));

TEST(OwnerLinkTest, IsHiddenFromScriptsAndFromMarshal) {
  MakeOwned("Color.new(1, 2, 3)", "color=");
  EXPECT_EQ(Inspect("$value.instance_variables"), "[]");
  EXPECT_EQ(Inspect("$value.dup.instance_variables"), "[]");
  // Marshal writes neither the link nor the owner, also for copies.
  EXPECT_EQ(Inspect("Marshal.dump($value) == Marshal.dump(Color.new(1, 2, 3))"), "true");
  EXPECT_EQ(Inspect("Marshal.dump($value.dup) == Marshal.dump(Color.new(1, 2, 3))"), "true");
  EXPECT_EQ(Inspect("Marshal.load(Marshal.dump([$value.dup])) == [Color.new(1, 2, 3)]"), "true");
  EXPECT_TRUE(RTEST(rb_equal(script::OwnerOf(Eval("$value.clone")), rb_gv_get("$owner"))));
  EXPECT_TRUE(NIL_P(script::OwnerOf(Eval("Marshal.load(Marshal.dump($value))"))));
  EXPECT_TRUE(NIL_P(script::OwnerOf(Eval("Color.new(1, 2, 3)"))));
}

TEST(OwnerLinkTest, AnOwnerErrorReachesTheScript) {
  MakeOwned("Rect.new(1, 2, 3, 4)", "missing_setter=");
  EXPECT_EQ(ErrorOf("$value.x = 1").rfind("NoMethodError: undefined method `missing_setter='", 0), 0u);
}

}  // namespace
}  // namespace marl::test
