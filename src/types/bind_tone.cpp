// The script class Tone: a red, green and blue shift from -255 to 255 and a
// gray amount from 0 to 255, stored as doubles. The methods are those shared
// with Color (bind_four_doubles.h); this file describes Tone and registers it.
#include "types/bind_four_doubles.h"
#include "types/bind_values.h"
#include "types/register.h"

namespace marl::types {

namespace {

struct ToneTraits {
  using Record = Tone;
  static constexpr const char* kClassName = "Tone";
  static constexpr const char* kFourthName = "gray";
  static constexpr const char* kFourthSetter = "gray=";
  static constexpr double kFourthDefault = 0.0;
  static constexpr double Tone::* kFields[4] = {&Tone::red, &Tone::green, &Tone::blue, &Tone::gray};
  static inline VALUE klass = Qnil;
};

using ToneBinding = FourDoubles<ToneTraits>;

}  // namespace

VALUE ToneClass() { return ToneTraits::klass; }
Tone* GetTone(VALUE value) { return ToneBinding::Get(value); }
VALUE NewTone(const Tone& tone) { return ToneBinding::New(tone); }

void RegisterTone() { ToneBinding::Register(); }

}  // namespace marl::types
