// The script class Color: red, green and blue from -255 to 255 and alpha
// from 0 to 255, stored as doubles. The methods are those shared with Tone
// (bind_four_doubles.h); this file describes Color and registers it.
#include "types/bind_four_doubles.h"
#include "types/bind_values.h"
#include "types/register.h"

namespace marl::types {

namespace {

struct ColorTraits {
  using Record = Color;
  static constexpr const char* kClassName = "Color";
  static constexpr const char* kFourthName = "alpha";
  static constexpr const char* kFourthSetter = "alpha=";
  static constexpr double kFourthDefault = 255.0;
  static constexpr double Color::* kFields[4] = {&Color::red, &Color::green, &Color::blue, &Color::alpha};
  static inline VALUE klass = Qnil;
};

using ColorBinding = FourDoubles<ColorTraits>;

}  // namespace

VALUE ColorClass() { return ColorTraits::klass; }
Color* GetColor(VALUE value) { return ColorBinding::Get(value); }
VALUE NewColor(const Color& color) { return ColorBinding::New(color); }

void RegisterColor() { ColorBinding::Register(); }

}  // namespace marl::types
