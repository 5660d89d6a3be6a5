// Scripts file encoding and decoding (Marshal 4.8 subset) and scripts folders.
#include "resource/scripts_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace marl::resource {

namespace {

// Writes a Marshal long: 0 as a zero byte; 1..122 as one byte v+5 (5 gives 10); -123..-1 as one
// byte v-5 (-3 gives 0xF8); any other value as a signed byte count followed by that many
// little-endian bytes.
void WriteLong(std::string& out, long v) {
  if (v == 0) {
    out += '\0';
  } else if (v > 0 && v < 123) {
    out += static_cast<char>(v + 5);
  } else if (v < 0 && v > -124) {
    out += static_cast<char>((v - 5) & 0xFF);
  } else {
    char buf[sizeof(long) + 1];
    int n = 0;
    long x = v;
    // Emits low bytes until the rest is pure sign extension: 200 gives 01 C8, and -200 gives FF
    // 38, where the negative count marks the missing high bytes as 0xFF.
    for (n = 1; n <= static_cast<int>(sizeof(long)); ++n) {
      buf[n] = static_cast<char>(x & 0xFF);
      x >>= 8;
      if ((v >= 0 && x == 0) || (v < 0 && x == -1)) break;
    }
    buf[0] = static_cast<char>(v >= 0 ? n : -n);
    out.append(buf, static_cast<size_t>(n) + 1);
  }
}

// A String body without encoding: the type byte, the byte length as a long, then the raw bytes.
void WriteRawString(std::string& out, const std::string& s) {
  out += '"';
  WriteLong(out, static_cast<long>(s.size()));
  out += s;
}

// Compresses at the best level into a buffer sized by compressBound, then shrinks it to the length
// compress2 reports.
bool Deflate(const std::string& in, std::string& out) {
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  out.resize(size);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return false;
  }
  out.resize(size);
  return true;
}

// Inflates one complete zlib stream in 64 KiB chunks; true only when the stream's end is reached,
// so truncated input fails.
bool Inflate(const std::string& in, std::string& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  out.clear();
  char buf[65536];
  int rc;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      return false;
    }
    // The loop goes on while input is left or the chunk came back full, since inflate may still
    // hold output.
    out.append(buf, sizeof buf - z.avail_out);
  } while (rc != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

// A reader for the subset: bounds-checked, never reads past the end.
class Reader {
 public:
  // Keeps only a reference, so the bytes must outlive the Reader; every read goes through Byte,
  // which fails at the end instead of reading past it.
  explicit Reader(const std::string& b) : b_(b) {}
  bool Byte(unsigned char& c) {
    if (pos_ >= b_.size()) return false;
    c = static_cast<unsigned char>(b_[pos_++]);
    return true;
  }
  bool Long(long& v) {
    unsigned char c;
    if (!Byte(c)) return false;
    auto sc = static_cast<signed char>(c);
    if (sc == 0) { v = 0; return true; }
    // Mirrors WriteLong: a byte above 4 is v+5, one below -4 is v-5, and 1..4 or -1..-4 give the
    // count of little-endian bytes that follow.
    if (sc > 4) { v = sc - 5; return true; }
    if (sc < -4) { v = sc + 5; return true; }
    int n = sc > 0 ? sc : -sc;
    long x = sc > 0 ? 0 : -1;
    for (int i = 0; i < n; ++i) {
      unsigned char d;
      if (!Byte(d)) return false;
      if (sc > 0) {
        x |= static_cast<long>(d) << (8 * i);
      } else {
        // A negative value starts as all ones and each byte replaces its slot, so FF 38 yields
        // -200.
        x &= ~(0xFFL << (8 * i));
        x |= static_cast<long>(d) << (8 * i);
      }
    }
    v = x;
    return true;
  }
  bool Bytes(long n, std::string& out) {
    // pos_ never exceeds the size, so the subtraction cannot wrap; a negative or too large length
    // fails without moving pos_.
    if (n < 0 || static_cast<size_t>(n) > b_.size() - pos_) return false;
    out = b_.substr(pos_, static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return true;
  }
  // A symbol (new or a link); only needed to skip the encoding ivar.
  bool Symbol() {
    unsigned char c;
    if (!Byte(c)) return false;
    long n;
    // ';' links to an earlier symbol by index, ':' brings a new symbol with length and name, read
    // only to be skipped.
    if (c == ';') return Long(n);
    if (c != ':') return false;
    std::string s;
    if (!Long(n) || !Bytes(n, s)) return false;
    return true;
  }
  // A String, plain or with instance variables (its encoding).
  bool String(std::string& out) {
    unsigned char c;
    if (!Byte(c)) return false;
    bool ivars = false;
    if (c == 'I') {
      ivars = true;
      if (!Byte(c)) return false;
    }
    long n;
    if (c != '"' || !Long(n) || !Bytes(n, out)) return false;
    if (ivars) {
      long count;
      // At most 16 instance variables are accepted, each a symbol followed by a simple value such
      // as E = true.
      if (!Long(count) || count < 0 || count > 16) return false;
      for (long i = 0; i < count; ++i) {
        if (!Symbol() || !SkipSimple()) return false;
      }
    }
    return true;
  }
  bool SkipSimple() {
    unsigned char c;
    if (!Byte(c)) return false;
    long n;
    std::string s;
    switch (c) {
      case 'T': case 'F': case '0': return true;
      case 'i': return Long(n);
      case '"': return Long(n) && Bytes(n, s);
      default: return false;
    }
  }
  bool Integer(long& v) {
    unsigned char c;
    if (!Byte(c)) return false;
    if (c == 'i') return Long(v);
    return false;
  }
  bool ArrayHeader(long& n) {
    unsigned char c;
    return Byte(c) && c == '[' && Long(n) && n >= 0;
  }
  bool AtEnd() const { return pos_ == b_.size(); }

 private:
  const std::string& b_;
  size_t pos_ = 0;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool EncodeScriptsFile(const std::vector<ScriptSection>& sections, std::string& bytes) {
  // The two Marshal version bytes, then an Array with one element per section.
  bytes.assign("\x04\x08", 2);
  bytes += '[';
  WriteLong(bytes, static_cast<long>(sections.size()));
  bool first_symbol = true;
  for (const auto& s : sections) {
    bytes += '[';
    // Each section is a three-element Array: the id as an Integer, the name, and the zlib-packed
    // text as a plain String.
    WriteLong(bytes, 3);
    bytes += 'i';
    WriteLong(bytes, s.id);
    // The name as a UTF-8 String: the encoding travels as the ivar E = true.
    bytes += 'I';
    WriteRawString(bytes, s.name);
    WriteLong(bytes, 1);
    // The symbol E is written in full once; later sections link to it as symbol 0.
    if (first_symbol) {
      bytes += ':';
      WriteLong(bytes, 1);
      bytes += 'E';
      first_symbol = false;
    } else {
      bytes += ';';
      WriteLong(bytes, 0);
    }
    bytes += 'T';
    std::string packed;
    if (!Deflate(s.text, packed)) return false;
    WriteRawString(bytes, packed);
  }
  return true;
}

bool DecodeScriptsFile(const std::string& bytes, std::vector<ScriptSection>& sections,
                       std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  // Cleared first; on failure it may hold the sections decoded so far.
  sections.clear();
  if (bytes.size() < 2 || bytes[0] != '\x04' || bytes[1] != '\x08') {
    return fail("not a marshalled scripts file (bad format version)");
  }
  // rest must outlive r, which keeps only a reference to it.
  std::string rest = bytes.substr(2);
  Reader r(rest);
  long count;
  if (!r.ArrayHeader(count)) return fail("the scripts file does not hold an Array");
  for (long i = 0; i < count; ++i) {
    long n;
    ScriptSection s;
    std::string packed;
    if (!r.ArrayHeader(n) || n != 3) return fail("a section is not an Array of three elements");
    if (!r.Integer(s.id) || !r.String(s.name) || !r.String(packed)) {
      return fail("a section is not [Integer, String, String]");
    }
    if (!Inflate(packed, s.text)) return fail("a section's text does not inflate");
    sections.push_back(std::move(s));
  }
  // The whole input must be consumed; bytes after the last section are an error.
  if (!r.AtEnd()) return fail("trailing bytes after the sections");
  return true;
}

bool ReadScriptsFolder(const std::string& folder, std::vector<ScriptSection>& sections,
                       std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> files;
  // Only regular .rb files directly in the folder are read; subfolders are not entered.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".rb") files.push_back(it->path());
  }
  if (ec) {
    if (error) *error = folder + ": " + ec.message();
    return false;
  }
  // Byte order of file names, so SectionFileName's zero-padded prefixes give back the saved order;
  // ids are then 0, 1, 2 in that order, not taken from the names.
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  sections.clear();
  long id = 0;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    if (!in) {
      if (error) *error = f.string() + ": cannot be read";
      return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    sections.push_back({id++, SectionNameFromFile(f.filename().string()), ss.str()});
  }
  return true;
}

std::string SectionFileName(size_t index, size_t count, const std::string& name) {
  size_t width = 3;
  // The index gets at least three digits, one more per digit of count-1 beyond three: count 1500
  // gives width 4, so index 7 becomes 0007.
  for (size_t n = count == 0 ? 0 : count - 1; n >= 1000; n /= 10) ++width;
  std::string prefix = std::to_string(index);
  if (prefix.size() < width) prefix.insert(0, width - prefix.size(), '0');
  std::string escaped;
  for (unsigned char c : name) {
    // Percent, both slashes, control bytes and DEL become %XX in upper-case hex, so "a/b" becomes
    // "a%2Fb"; other bytes, UTF-8 included, stay.
    if (c == '%' || c == '/' || c == '\\' || c < 0x20 || c == 0x7F) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      escaped += buf;
    } else {
      escaped += static_cast<char>(c);
    }
  }
  return prefix + "_" + escaped + ".rb";
}

std::string SectionNameFromFile(const std::string& file_name) {
  std::string stem = file_name;
  if (stem.size() >= 3 && stem.compare(stem.size() - 3, 3, ".rb") == 0) stem.resize(stem.size() - 3);
  size_t digits = 0;
  while (digits < stem.size() && stem[digits] >= '0' && stem[digits] <= '9') ++digits;
  // The prefix goes only when digits are followed by an underscore: "007_main" gives "main", while
  // "123" and "main" stay as they are.
  if (digits > 0 && digits < stem.size() && stem[digits] == '_') stem.erase(0, digits + 1);
  std::string out;
  for (size_t i = 0; i < stem.size(); ++i) {
    // Undoes SectionFileName's escaping for hex digits of either case; a % not followed by two hex
    // digits is kept as it is.
    if (stem[i] == '%' && i + 2 < stem.size() && HexDigit(stem[i + 1]) >= 0 && HexDigit(stem[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(stem[i + 1]) * 16 + HexDigit(stem[i + 2]));
      i += 2;
    } else {
      out += stem[i];
    }
  }
  return out;
}

}  // namespace marl::resource
