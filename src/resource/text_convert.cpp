// UTF-8 / UTF-16 conversion with validation.
#include "resource/text_convert.h"

namespace marl::resource {

namespace {

// Decodes one code point at s[i]; advances i; returns U+FFFD for a bad sequence.
char32_t DecodeUtf8(const std::string& s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // The lead byte sets the sequence length and payload bits. min is the smallest code point that
  // needs that length, so an overlong form such as C0 80 (cp 0, below min 0x80) is caught at the
  // range check.
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
  else { ++i; return 0xFFFD; }
  // A sequence cut off by the end of the string consumes only its lead byte, so decoding resumes
  // at the next byte.
  if (i + len > s.size()) { ++i; return 0xFFFD; }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    // Only the lead byte is consumed, so the stray byte is examined again and yields its own
    // U+FFFD.
    if ((b & 0xC0) != 0x80) { ++i; return 0xFFFD; }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, values beyond Unicode, and surrogates written as UTF-8 (ED A0 80 gives
  // 0xD800).
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return 0xFFFD; }
  i += len;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Validated UTF-8 → UTF-8, stopping at a zero byte and before exceeding max_bytes.
std::string Revalidate(const std::string& text, size_t max_bytes) {
  std::string out;
  size_t i = 0;
  // A zero byte ends the text even when the string continues past it.
  while (i < text.size() && text[i] != '\0') {
    char32_t cp = DecodeUtf8(text, i);
    std::string one;
    AppendUtf8(one, cp);
    // Each character is encoded on its own, so one that would pass max_bytes is dropped whole.
    // With max_bytes 4, "aé€" (1+2+3 bytes) gives "aé".
    if (out.size() + one.size() > max_bytes) break;
    out += one;
  }
  return out;
}

}  // namespace

std::u16string Utf8ToUtf16(const std::string& text, size_t max_units) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size() && text[i] != '\0') {
    char32_t cp = DecodeUtf8(text, i);
    size_t need = cp >= 0x10000 ? 2 : 1;
    // The pair is counted before writing, so max_units 1 with U+1F600 yields an empty string.
    if (max_units != std::u16string::npos && out.size() + need > max_units) break;
    if (cp >= 0x10000) {
      // U+1F600 becomes 0xF600, then high 0xD800+0x3D = 0xD83D and low 0xDC00+0x200 = 0xDE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size() && text[i] != 0; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// Both directions run the same pass because the narrow encoding here is UTF-8: only validation and
// the byte limit apply.
std::string Utf8ToAnsi(const std::string& text, size_t max_bytes) { return Revalidate(text, max_bytes); }

std::string AnsiToUtf8(const std::string& text, size_t max_bytes) { return Revalidate(text, max_bytes); }

}  // namespace marl::resource
