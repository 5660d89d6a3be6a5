// The Depot list, its set-up from a game's settings file and the machine's
// Depot table, and the exported functions of the Depot family.
#include "resource/depot.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "marl/marl.h"
#include "platform/ini_file.h"
#include "resource/resolve_path.h"

namespace marl::resource {

namespace {

// Fixed slots, so that the pointers MarlGetDepotPath hands out stay valid
// until the list changes.
char g_depots[kMaxDepots][kDepotPathCapacity];
int g_depot_count = 0;

constexpr size_t kMaxSettingValue = 1023;

}  // namespace

int DepotCount() { return g_depot_count; }

std::string DepotPath(int number) {
  if (number < 1 || number > g_depot_count) return std::string();
  return g_depots[number - 1];
}

int AddDepotPath(const std::string& folder) {
  if (g_depot_count >= kMaxDepots) return g_depot_count;
  char* slot = g_depots[g_depot_count];
  size_t n = std::min(folder.size(), kDepotPathCapacity - 1);
  std::memcpy(slot, folder.data(), n);
  slot[n] = '\0';
  return ++g_depot_count;
}

void ClearDepotPaths() { g_depot_count = 0; }

std::string DepotTablePath() {
  const char* env = std::getenv("MARL_DEPOTS");
  if (env != nullptr && *env != '\0') return env;
  return "/etc/marl/depots.ini";
}

bool SetupDepots(const std::string& settings_path, std::string* missing_name) {
  ClearDepotPaths();
  platform::IniFile settings;
  settings.Load(ResolveExistingPath(settings_path));
  // A missing table makes every lookup come out empty.
  platform::IniFile table;
  table.Load(DepotTablePath());
  for (int i = 1; i <= 9; ++i) {
    std::string name = settings.GetString("Game", "Depot" + std::to_string(i), "");
    if (name.size() > kMaxSettingValue) name.resize(kMaxSettingValue);
    if (name.empty()) continue;
    std::string folder = table.GetString("Depot", name, "");
    // One trailing separator is dropped, so joined paths get no double one.
    if (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    if (!folder.empty()) {
      AddDepotPath(folder);
    } else if (missing_name != nullptr) {
      *missing_name = name;
      return false;
    }
  }
  return true;
}

}  // namespace marl::resource

using namespace marl::resource;

extern "C" MARL_API int32_t MarlSetupDepot(const char* settings_file, char* missing_name,
                                           int32_t missing_size) {
  const bool want_name = missing_name != nullptr && missing_size > 0;
  if (want_name) std::memset(missing_name, 0, static_cast<size_t>(missing_size));
  std::string missing;
  if (SetupDepots(settings_file ? settings_file : "", want_name ? &missing : nullptr)) return 1;
  size_t n = std::min(missing.size(), static_cast<size_t>(missing_size) - 1);
  std::memcpy(missing_name, missing.data(), n);
  missing_name[n] = '\0';
  return 0;
}

extern "C" MARL_API const char* MarlGetDepotPath(int32_t number) {
  if (number < 1 || number > DepotCount()) return "";
  return g_depots[number - 1];
}

extern "C" MARL_API int32_t RuziDidDepotPath(const char* folder) {
  return AddDepotPath(folder ? folder : "");
}

extern "C" MARL_API void MarlClearDepotPath(void) { ClearDepotPaths(); }

extern "C" MARL_API const char* MarlGetPathWithDepot(const char* name) {
  static std::string result;
  std::string wanted = name ? name : "";
  if (wanted.empty() || wanted.size() >= 260) {
    result.clear();
  } else {
    result = ResolveResourcePath(wanted);
  }
  return result.c_str();
}
