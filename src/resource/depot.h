// The Depot list: shared resource folders, installed once on the machine and
// named by a game's settings file, that resource names are also resolved in.
//
// The machine's table of installed Depots is an INI file, /etc/marl/depots.ini
// (or the file named by MARL_DEPOTS), whose section [Depot] maps each Depot's
// name to its folder:
//
//   [Depot]
//   Standard = /usr/share/marl/depots/standard
//
// A game names the Depots it uses in its settings file, section [Game], keys
// Depot1 to Depot9. The exported C functions of the Depot family (marl.h)
// work on the list kept here.
#pragma once

#include <string>

namespace marl::resource {

inline constexpr int kMaxDepots = 10;
inline constexpr size_t kDepotPathCapacity = 260;  // bytes, with the terminating zero

int DepotCount();
// The folder of entry 1..DepotCount(); empty otherwise.
std::string DepotPath(int number);
// Appends a folder (cut to 259 bytes) unless the list is full; returns the count.
int AddDepotPath(const std::string& folder);
void ClearDepotPaths();

// Fills the list from the game's settings file and the Depot table. Returns
// true when every named Depot is installed; otherwise false with the missing
// Depot's name (the Depots before it stay in the list).
bool SetupDepots(const std::string& settings_path, std::string* missing_name);

// The Depot table's path: MARL_DEPOTS when set, otherwise /etc/marl/depots.ini.
std::string DepotTablePath();

}  // namespace marl::resource
