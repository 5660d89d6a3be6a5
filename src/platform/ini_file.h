// A reader for INI files such as a game's Game.ini, with the lookup rules
// games rely on: section and key names match without regard to letter case,
// values are trimmed, and a missing file simply has no entries.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace marl::platform {

class IniFile {
 public:
  // Reads the file; false when it cannot be read (the object is then empty).
  bool Load(const std::string& path);
  // Parses INI text directly.
  void Parse(const std::string& text);

  std::optional<std::string> Get(const std::string& section, const std::string& key) const;
  std::string GetString(const std::string& section, const std::string& key,
                        const std::string& fallback) const;
  bool Empty() const { return sections_.empty(); }

 private:
  // Lower-cased section → lower-cased key → value.
  std::map<std::string, std::map<std::string, std::string>> sections_;
};

// Writes one key of an INI file, keeping the rest of the file; the file is
// replaced atomically. False when it cannot be written.
bool WriteIniString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value);


std::string AsciiLower(std::string s);

}  // namespace marl::platform
