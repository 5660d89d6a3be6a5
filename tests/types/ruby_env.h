// Test helpers for the value types and the Saga classes: one interpreter per
// test process, set up as stage 1 of the runtime does (load_data and
// save_data, the value classes in their order, the Saga text), and small
// helpers that evaluate Ruby text and report results or errors as text.
#pragma once

#include <ruby.h>

#include <string>

namespace marl::test {

// Evaluates Ruby text (UTF-8 source); an exception fails the current test
// and gives nil.
VALUE Eval(const std::string& text);
// The value's inspect text, or "error: <Class>: <message>" when the
// evaluation raised.
std::string Inspect(const std::string& text);
// "<Class>: <message>" of the exception the text raises, or "no error".
std::string ErrorOf(const std::string& text);
// The bytes of a String value.
std::string Bytes(VALUE str);

}  // namespace marl::test
