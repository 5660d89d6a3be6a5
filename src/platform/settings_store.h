// The per-user settings store: one INI file,
// $XDG_CONFIG_HOME/marl/settings.ini (~/.config/marl/settings.ini by default),
// one section per key path ("Software\Corvane\Marl"), typed values:
//   SmoothMode=dword:1
//   ButtonAssign=binary:0b0c0d...
// Every write replaces the file atomically, so a crash never leaves half a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marl::platform {

class SettingsStore {
 public:
  // The store of the current user (MARL_SETTINGS overrides the path; tests use it).
  static SettingsStore& User();
  // Its file: MARL_SETTINGS, else under an absolute XDG_CONFIG_HOME, else
  // under the home folder (HOME when absolute, else the user database);
  // empty when there is none, and then settings are neither read nor kept.
  static std::string PathFromEnvironment();
  explicit SettingsStore(std::string path) : path_(std::move(path)) {}

  std::optional<uint32_t> GetDword(const std::string& key_path, const std::string& name) const;
  std::optional<std::vector<uint8_t>> GetBinary(const std::string& key_path,
                                                const std::string& name) const;
  bool SetDword(const std::string& key_path, const std::string& name, uint32_t value);
  bool SetBinary(const std::string& key_path, const std::string& name,
                 const std::vector<uint8_t>& value);
  const std::string& path() const { return path_; }

 private:
  std::optional<std::string> GetRaw(const std::string& key_path, const std::string& name) const;
  bool SetRaw(const std::string& key_path, const std::string& name, const std::string& value);
  std::string path_;
};

}  // namespace marl::platform
