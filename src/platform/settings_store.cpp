// Typed values in the per-user settings file.
#include "platform/settings_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/ini_file.h"

namespace marl::platform {

namespace {

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

std::string SettingsStore::PathFromEnvironment() {
  // Each result is built in one expression: GCC 12 warns wrongly
  // (-Wrestrict) about assigning to a string and appending to it here.
  if (const char* p = std::getenv("MARL_SETTINGS"); p && *p) return p;
  // Relative folders in XDG_CONFIG_HOME or HOME are not valid; taken from
  // the game folder the player works in, they would put the user's settings
  // into every game.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); IsAbsolute(x)) return std::string(x).append("/marl/settings.ini");
  if (const char* h = std::getenv("HOME"); IsAbsolute(h)) return std::string(h).append("/.config/marl/settings.ini");
  if (const passwd* user = getpwuid(getuid()); user && IsAbsolute(user->pw_dir))
    return std::string(user->pw_dir).append("/.config/marl/settings.ini");
  return "";
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

SettingsStore& SettingsStore::User() {
  static SettingsStore store(PathFromEnvironment());
  return store;
}

std::optional<std::string> SettingsStore::GetRaw(const std::string& key_path,
                                                 const std::string& name) const {
  IniFile ini;
  if (!ini.Load(path_)) return std::nullopt;
  return ini.Get(key_path, name);
}

bool SettingsStore::SetRaw(const std::string& key_path, const std::string& name,
                           const std::string& value) {
  // A game writes its settings back every time it ends, mostly unchanged;
  // each durable write costs the disk two flushes, so an unchanged value is
  // not written again.
  if (GetRaw(key_path, name) == value) return true;
  if (path_.empty()) return false;  // no place for settings: they are not kept
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
  return WriteIniString(path_, key_path, name, value);
}

std::optional<uint32_t> SettingsStore::GetDword(const std::string& key_path,
                                                const std::string& name) const {
  auto raw = GetRaw(key_path, name);
  if (!raw || raw->rfind("dword:", 0) != 0) return std::nullopt;
  const std::string digits = raw->substr(6);
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(v);
}

std::optional<std::vector<uint8_t>> SettingsStore::GetBinary(const std::string& key_path,
                                                             const std::string& name) const {
  auto raw = GetRaw(key_path, name);
  if (!raw || raw->rfind("binary:", 0) != 0) return std::nullopt;
  const std::string hex = raw->substr(7);
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return out;
}

bool SettingsStore::SetDword(const std::string& key_path, const std::string& name, uint32_t value) {
  return SetRaw(key_path, name, "dword:" + std::to_string(value));
}

bool SettingsStore::SetBinary(const std::string& key_path, const std::string& name,
                              const std::vector<uint8_t>& value) {
  static const char* kHex = "0123456789abcdef";
  std::string s = "binary:";
  for (uint8_t b : value) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return SetRaw(key_path, name, s);
}

}  // namespace marl::platform
