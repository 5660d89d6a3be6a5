// The interpreter for the Bitmap and Font tests: one per test process, set
// up as a game's two stages do as far as these classes need (the value
// classes, the image decoders, MarlError, Bitmap and Font), with the font
// list of the fonts kept with the tests installed as the game's.
#pragma once

#include <ruby.h>

#include <string>

namespace marl::graphics::test {

// Evaluates Ruby text; an exception fails the current test and gives nil.
VALUE Eval(const std::string& text);
// The value's inspect text, or "error: <Class>: <message>".
std::string Inspect(const std::string& text);
// "<Class>: <message>" of the exception the text raises, or "no error".
std::string ErrorOf(const std::string& text);

}  // namespace marl::graphics::test
