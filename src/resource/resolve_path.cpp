// Case-insensitive path lookup and resource resolution with extension
// probing over the game folder and the Depot folders.
#include "resource/resolve_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "resource/depot.h"

namespace marl::resource {

namespace {

constexpr size_t kMaxResolvedName = 260;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.empty() ? "." : path.c_str(), &st) == 0;
}

// The directory's entry names, sorted by bytes (listing order is arbitrary).
std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> SplitComponents(const std::string& name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

std::string Join(const std::string& dir, const std::string& entry) {
  if (dir.empty()) return entry;
  if (dir.back() == '/') return dir + entry;
  return dir + "/" + entry;
}

bool IsAbsolute(const std::string& name) { return !name.empty() && (name[0] == '/' || name[0] == '\\'); }

// The entry of dir that matches the component without regard to case.
std::string MatchEntry(const std::string& dir, const std::string& component) {
  if (component == "." || component == "..") return component;
  if (Exists(Join(dir, component))) return component;
  for (const std::string& entry : ListDir(dir)) {
    if (EqualNoCase(entry, component)) return entry;
  }
  return std::string();
}

// Resolves every component; `prefix` is where the walk starts (and what the
// result starts with). False when a component does not exist.
bool WalkComponents(const std::vector<std::string>& parts, size_t count, std::string& path) {
  for (size_t i = 0; i < count; ++i) {
    std::string entry = MatchEntry(path, parts[i]);
    if (entry.empty()) return false;
    path = Join(path, entry);
  }
  return true;
}

std::string StartOf(const std::string& name, const std::string& base_dir) {
  if (IsAbsolute(name)) return "/";
  return base_dir;
}

std::string Extension(const std::string& name) {
  size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  for (char& c : ext) c = Lower(c);
  return ext;
}

int LastRank(const std::string& ext) {
  if (ext == ".db") return 3;
  if (ext == ".ini") return 2;
  if (ext == ".txt") return 1;
  return 0;
}

}  // namespace

int CompareExtensionOrder(const std::string& a, const std::string& b) {
  std::string ea = Extension(a), eb = Extension(b);
  int ra = LastRank(ea), rb = LastRank(eb);
  if (ra != rb) return ra < rb ? -1 : 1;
  // std::string compares chars as unsigned bytes through char_traits<char>.
  int c = ea.compare(eb);
  if (c != 0) return c < 0 ? -1 : 1;
  c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string FindPathNoCase(const std::string& name, const std::string& base_dir) {
  std::vector<std::string> parts = SplitComponents(name);
  std::string path = StartOf(name, base_dir);
  if (parts.empty()) return IsAbsolute(name) ? path : std::string();
  if (!WalkComponents(parts, parts.size(), path)) return std::string();
  return path;
}

std::string ResolveExistingPath(const std::string& name) {
  std::string found = FindPathNoCase(name);
  return found.empty() ? name : found;
}

std::vector<std::string> ListCandidates(const std::string& dir, const std::string& base) {
  std::vector<std::string> found;
  for (const std::string& entry : ListDir(dir)) {
    // "base" itself, or "base." followed by anything.
    if (entry.size() < base.size() || !EqualNoCase(std::string_view(entry).substr(0, base.size()), base)) continue;
    if (entry.size() == base.size() || entry[base.size()] == '.') found.push_back(entry);
  }
  std::sort(found.begin(), found.end(),
            [](const std::string& a, const std::string& b) { return CompareExtensionOrder(a, b) < 0; });
  return found;
}

namespace {

// One location: the folder part resolved without regard to case, then the
// best candidate for the last component. Empty when there is none.
std::string ResolveIn(const std::string& start, const std::vector<std::string>& parts, bool absolute) {
  std::string dir = absolute ? "/" : start;
  if (!WalkComponents(parts, parts.size() - 1, dir)) return std::string();
  std::vector<std::string> candidates = ListCandidates(dir, parts.back());
  if (candidates.empty()) return std::string();
  return Join(dir, candidates.front());
}

}  // namespace

std::string ResolveResourcePath(const std::string& name) {
  if (name.empty() || name.size() >= kMaxResolvedName) return name;
  std::vector<std::string> parts = SplitComponents(name);
  if (parts.empty()) return name;
  const bool absolute = IsAbsolute(name);
  std::string found = ResolveIn(std::string(), parts, absolute);
  if (!found.empty()) return found;
  for (int i = 1; i <= DepotCount(); ++i) {
    found = ResolveIn(DepotPath(i), parts, false);
    if (!found.empty()) return found;
  }
  return name;
}

}  // namespace marl::resource
