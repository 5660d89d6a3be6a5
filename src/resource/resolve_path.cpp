// Case-insensitive path lookup and resource resolution with extension
// probing over the game folder and the Depot folders, on folder listings
// kept between lookups.
#include "resource/resolve_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "resource/depot.h"

namespace marl::resource {

namespace {

constexpr size_t kMaxResolvedName = 260;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCase(std::string s) {
  for (char& c : s) c = Lower(c);
  return s;
}

// A folder's entries as read from the disk, with what identifies the state
// of the folder they were read in.
struct Listing {
  // (lower-case name, name), sorted: entries that differ only in case sit
  // together, in byte order of their names.
  std::vector<std::pair<std::string, std::string>> entries;
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  // False when the folder had changed so shortly before it was read that a
  // further change could leave its time as it was (see ListingOf).
  bool settled = false;
  // False for a folder that may be searched but not read.
  bool readable = false;
};

// A folder whose modification time lies less than this before the moment it
// is read is read again at every lookup: a file system stamps times with a
// coarse clock (a few milliseconds; two seconds on FAT), so two changes in
// one tick leave the same time behind.
constexpr int64_t kSettleNanoseconds = 3'000'000'000;
// More folders than a game uses; past this the kept listings are dropped.
constexpr size_t kMaxKeptListings = 512;

std::mutex g_listings_lock;
std::unordered_map<std::string, std::shared_ptr<const Listing>> g_listings;
size_t g_listings_made = 0;

int64_t Nanoseconds(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

bool SameFolderState(const Listing& listing, const struct stat& st) {
  return listing.device == st.st_dev && listing.inode == st.st_ino &&
         listing.modified.tv_sec == st.st_mtim.tv_sec && listing.modified.tv_nsec == st.st_mtim.tv_nsec;
}

std::shared_ptr<const Listing> ReadFolder(const std::string& dir, const struct stat& st) {
  auto listing = std::make_shared<Listing>();
  listing->device = st.st_dev;
  listing->inode = st.st_ino;
  listing->modified = st.st_mtim;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  listing->settled = Nanoseconds(now) - Nanoseconds(st.st_mtim) >= kSettleNanoseconds;
  if (DIR* d = ::opendir(dir.empty() ? "." : dir.c_str())) {
    listing->readable = true;
    while (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      std::string name = e->d_name;
      listing->entries.emplace_back(LowerCase(name), std::move(name));
    }
    ::closedir(d);
  }
  std::sort(listing->entries.begin(), listing->entries.end());
  return listing;
}

// The listing of a folder ("" is the current directory), read from the disk
// unless a kept one is still good: the folder must be the same one (a game
// may change the current directory) with the same modification time, which
// every added, removed or renamed entry changes. Null when there is no
// such folder. The stat comes before the read, so a change made while the
// folder is read leaves a time that differs from the kept one.
std::shared_ptr<const Listing> ListingOf(const std::string& dir) {
  struct stat st;
  if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  std::lock_guard<std::mutex> lock(g_listings_lock);
  auto it = g_listings.find(dir);
  if (it != g_listings.end() && it->second->settled && SameFolderState(*it->second, st)) return it->second;
  std::shared_ptr<const Listing> listing = ReadFolder(dir, st);
  ++g_listings_made;
  if (g_listings.size() >= kMaxKeptListings) g_listings.clear();
  g_listings[dir] = listing;
  return listing;
}

// The entries whose lower-case name is `lower`, in byte order.
std::pair<size_t, size_t> EntriesNamed(const Listing& listing, const std::string& lower) {
  const auto& e = listing.entries;
  auto first = std::lower_bound(e.begin(), e.end(), lower,
                                [](const auto& entry, const std::string& key) { return entry.first < key; });
  auto last = first;
  while (last != e.end() && last->first == lower) ++last;
  return {static_cast<size_t>(first - e.begin()), static_cast<size_t>(last - e.begin())};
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

// The entry of dir that matches the component without regard to case: the
// exact spelling when there is one, else the first in byte order. Empty
// when none matches.
std::string MatchEntry(const std::string& dir, const std::string& component) {
  if (component == "." || component == "..") return component;
  std::shared_ptr<const Listing> listing = ListingOf(dir);
  if (listing == nullptr) return std::string();
  if (!listing->readable) {
    // Only names in their exact spelling can be found in such a folder.
    struct stat st;
    return ::stat(Join(dir, component).c_str(), &st) == 0 ? component : std::string();
  }
  auto [first, last] = EntriesNamed(*listing, LowerCase(component));
  for (size_t i = first; i < last; ++i) {
    if (listing->entries[i].second == component) return component;
  }
  return first < last ? listing->entries[first].second : std::string();
}

// Resolves the first `count` components, appending each to `path` (where the
// walk starts, and what the result starts with). False when a component does
// not exist.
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
  return dot == std::string::npos ? std::string() : LowerCase(name.substr(dot));
}

std::string WithForwardSlashes(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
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

std::string PathForWriting(const std::string& name) {
  std::vector<std::string> parts = SplitComponents(name);
  if (parts.empty()) return name;
  std::string dir = StartOf(name, std::string());
  if (!WalkComponents(parts, parts.size() - 1, dir)) return WithForwardSlashes(name);
  std::string entry = MatchEntry(dir, parts.back());
  return Join(dir, entry.empty() ? parts.back() : entry);
}

// The entries named like base or like base followed by a dot and anything
// ("base.png", "base.tar.gz"): in the listing sorted by lower-case name they
// are the entries equal to base and the run starting with "base.".
std::vector<std::string> ListCandidates(const std::string& dir, const std::string& base) {
  std::vector<std::string> found;
  std::shared_ptr<const Listing> listing = ListingOf(dir);
  if (listing == nullptr) return found;
  const std::string lower = LowerCase(base);
  auto [first, last] = EntriesNamed(*listing, lower);
  for (size_t i = first; i < last; ++i) found.push_back(listing->entries[i].second);
  const std::string dotted = lower + '.';
  const auto& e = listing->entries;
  for (auto it = std::lower_bound(e.begin(), e.end(), dotted,
                                  [](const auto& entry, const std::string& key) { return entry.first < key; });
       it != e.end() && it->first.compare(0, dotted.size(), dotted) == 0; ++it) {
    found.push_back(it->second);
  }
  std::sort(found.begin(), found.end(),
            [](const std::string& a, const std::string& b) { return CompareExtensionOrder(a, b) < 0; });
  return found;
}

void ForgetFolderListings() {
  std::lock_guard<std::mutex> lock(g_listings_lock);
  g_listings.clear();
}

size_t FolderListingsMade() {
  std::lock_guard<std::mutex> lock(g_listings_lock);
  return g_listings_made;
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
