// INI reading and atomic writing.
#include "platform/ini_file.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/atomic_file.h"

namespace marl::platform {

namespace {

// Strips spaces, tabs, CR and LF from both ends; a string of only those characters gives "", e.g.
// "  a b \r" gives "a b".
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Binary mode keeps CR bytes; Parse and WriteIniString strip them per line.
bool ReadWhole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

}  // namespace

// Only ASCII A to Z are changed, so bytes of UTF-8 names pass through untouched.
std::string AsciiLower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool IniFile::Load(const std::string& path) {
  // Cleared before reading, so a file that cannot be read leaves the object empty rather than
  // holding an older file's entries.
  sections_.clear();
  std::string text;
  if (!ReadWhole(path, text)) return false;
  Parse(text);
  return true;
}

void IniFile::Parse(const std::string& text) {
  sections_.clear();
  std::string section;
  bool in_section = false;
  size_t pos = 0;
  // A UTF-8 byte order mark at the start is not part of the first line.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  // Using <= also reads a last line with no trailing line feed; text ending in '\n' yields one
  // final empty line, which is skipped.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // A header without ']' is ignored, so the keys after it still go to the previous section.
      if (close == std::string::npos) continue;
      section = AsciiLower(Trim(line.substr(1, close - 1)));
      in_section = true;
      // Registers the section even when it has no keys, so Empty() turns false.
      sections_[section];
      continue;
    }
    size_t eq = line.find('=');
    // Keys that appear before any section header are dropped.
    if (!in_section || eq == std::string::npos) continue;
    std::string key = AsciiLower(Trim(line.substr(0, eq)));
    std::string value = Trim(line.substr(eq + 1));
    // The first occurrence of a key wins, as with the system's profile reader.
    sections_[section].emplace(key, value);
  }
}

std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const {
  auto s = sections_.find(AsciiLower(section));
  if (s == sections_.end()) return std::nullopt;
  auto k = s->second.find(AsciiLower(key));
  if (k == s->second.end()) return std::nullopt;
  return k->second;
}

std::string IniFile::GetString(const std::string& section, const std::string& key,
                               const std::string& fallback) const {
  auto v = Get(section, key);
  return v ? *v : fallback;
}

bool WriteIniString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value) {
  std::string text;
  // A missing file leaves text empty, so the section and key are written to a new file.
  ReadWhole(path, text);
  std::vector<std::string> lines;
  size_t pos = 0;
  // Using < here means a trailing line feed adds no empty line; each kept line is written back
  // with a bare "\n", so CRLF files become LF.
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    pos = end + 1;
  }
  const std::string want_section = AsciiLower(section);
  const std::string want_key = AsciiLower(key);
  int section_line = -1;
  int insert_at = -1;
  bool done = false;
  // insert_at follows the last non-blank line of the wanted section, e.g. "[a]", "x=1", "", "[b]"
  // gives 2, so a new key lands before the blank separator line.
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    std::string t = Trim(lines[i]);
    if (!t.empty() && t[0] == '[') {
      size_t close = t.find(']');
      std::string name = close == std::string::npos ? "" : AsciiLower(Trim(t.substr(1, close - 1)));
      // Only the first section with the wanted name is searched.
      if (section_line >= 0) break;  // past the end of the wanted section
      if (name == want_section) {
        section_line = static_cast<int>(i);
        insert_at = static_cast<int>(i) + 1;
      }
      continue;
    }
    if (section_line < 0) continue;
    if (!t.empty()) insert_at = static_cast<int>(i) + 1;
    size_t eq = t.find('=');
    if (eq != std::string::npos && AsciiLower(Trim(t.substr(0, eq))) == want_key) {
      lines[i] = key + "=" + value;
      done = true;
    }
  }
  if (!done) {
    if (section_line < 0) {
      // Separates the appended section from preceding text with one blank line.
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
      lines.push_back("[" + section + "]");
      lines.push_back(key + "=" + value);
    } else {
      lines.insert(lines.begin() + insert_at, key + "=" + value);
    }
  }
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return WriteFileAtomically(path, out) == 0;
}

}  // namespace marl::platform
