// Text conversions between the scripts' UTF-8, the UTF-16 of message boxes
// and the platform's narrow encoding ("ANSI"), which on Linux is UTF-8 too.
// Invalid input sequences become U+FFFD; outputs are cut at a character
// boundary when they do not fit.
#pragma once

#include <string>

namespace marl::resource {

// UTF-8 → UTF-16, at most max_units code units (a surrogate pair is never split).
std::u16string Utf8ToUtf16(const std::string& text, size_t max_units = std::u16string::npos);
// UTF-16 → UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);
// UTF-8 → the narrow platform encoding (validated UTF-8), at most max_bytes.
std::string Utf8ToAnsi(const std::string& text, size_t max_bytes = std::string::npos);
// The narrow platform encoding → UTF-8 (validated), at most max_bytes.
std::string AnsiToUtf8(const std::string& text, size_t max_bytes = std::string::npos);

}  // namespace marl::resource
