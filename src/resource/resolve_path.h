// Turning the file names games give into paths on disk.
//
// Games were written for a file system that ignores letter case and accepts
// backslashes, and they name pictures and sounds without extension. Each path
// component here therefore matches a directory entry without regard to ASCII
// letter case, either separator is accepted, and the result is the real path
// as it is on disk (forward slashes). Resource names are probed for any
// extension in the game folder first and then in each Depot folder.
//
// Folder listings are kept between lookups, so that a game loading many
// files from one large folder lists it once. A kept listing is used only
// while its folder is the same folder with the same modification time, so
// files that anyone adds or removes are seen; the runtime also reports its
// own writes (ForgetFolderListings), which covers changes too quick for the
// file system's clock.
#pragma once

#include <string>
#include <vector>

namespace marl::resource {

// The real path of an existing file or folder named with either separator and
// in any letter case, relative to base_dir (the current directory when empty;
// absolute names ignore it). When several entries differ only in case, the
// exact spelling wins, then the first in byte order. Empty when nothing
// matches. The result keeps the name's own form: relative names stay relative
// (to base_dir, which is prefixed when given).
std::string FindPathNoCase(const std::string& name, const std::string& base_dir = std::string());

// The same, but returns the name unchanged when nothing matches, so that the
// caller's open fails with the usual "no such file" error. load_data uses this.
std::string ResolveExistingPath(const std::string& name);

// The path to write a file named with either separator and in any letter
// case (save_data): the folder parts are matched as above, and an existing
// file is matched too (the same one FindPathNoCase reads), so that a save
// replaces the file instead of adding a twin in another case. A file that
// does not exist keeps the name's own spelling. When a folder part does not
// exist, the name comes back with forward slashes, so that the write fails
// with "no such file" instead of creating a name with a backslash in it.
std::string PathForWriting(const std::string& name);

// Resolution of a resource name: in the game folder (the current directory)
// and then in each Depot folder in list order, the entries named like the
// name or like the name followed by a dot and anything; within the first
// location that has any, the one with the preferred extension (see
// CompareExtensionOrder) wins. When no location has one, the name is returned
// unchanged; so is an empty name or one of 260 bytes or more.
std::string ResolveResourcePath(const std::string& name);

// Candidate order of extension probing: negative when a sorts before b.
// Extensions (from the last dot, compared in lower case) ".txt", ".ini" and
// ".db" sort last, in that order; others sort by unsigned bytes, a prefix
// first, so "" < ".bmp" < ".jpg" < ".png". Equal extensions compare by name.
int CompareExtensionOrder(const std::string& a, const std::string& b);

// The candidates of one location, sorted; for tests.
std::vector<std::string> ListCandidates(const std::string& dir, const std::string& base);

// Drops every kept folder listing. The runtime calls this after it writes a
// file, so that the next lookup sees the file even when the folder's time
// did not move.
void ForgetFolderListings();

// How many times a folder has been read from the disk; for tests.
size_t FolderListingsMade();

}  // namespace marl::resource
