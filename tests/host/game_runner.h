// Runs a generated game in a separate process (one game per process, as in
// real use) and collects what the player saw: the message boxes from the
// message log, the result of MarlGameMain and the standard error output.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "resource/scripts_file.h"

namespace marl::test {

// True in the AddressSanitizer build. There, freed blocks wait in a
// quarantine (resident memory says nothing about leaks), and the sanitizer
// cannot follow the interpreter's unwinding jump over our frames, so after a
// rescued raise it may report the guard zones of frames long gone. Tests of
// resident memory and of many rescued raises skip themselves there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

struct GameRun {
  int result = -1;                     // MarlGameMain's result
  int exit_status = -1;                // of the process
  std::vector<std::string> boxes;      // texts of the message boxes, in order
  std::vector<std::string> titles;     // their titles
  std::string stderr_text;
  std::string folder;                  // the game folder (kept until the next run)
  bool timed_out = false;              // the process was killed after the time limit
};

struct GameSpec {
  std::vector<resource::ScriptSection> sections;
  std::map<std::string, std::string> files;  // extra files: relative path → bytes
  std::map<std::string, std::string> env;    // extra environment
  std::string scripts_bytes;                 // when set, used instead of sections
  std::string archive;                       // archive name given to MarlGameMain
  bool virtual_clock = true;
  bool write_scripts = true;                 // false: the scripts file is missing
  long file_size_limit = 0;                  // > 0: no file of the game may grow past this many bytes
  // A game still running after this many seconds is killed and reported as
  // timed out, so that a game that never ends fails its test instead of
  // hanging the suite.
  int time_limit_s = 60;
};

// Runs the game through the C host (tests/host/game_host.c).
GameRun RunGame(const GameSpec& spec);
// Runs the player binary with the given arguments in a folder of its own.
// file_size_limit > 0: no file the player writes may grow past this many
// bytes (writes past it fail with EFBIG), as for GameSpec.
GameRun RunPlayer(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                  int time_limit_s = 60, long file_size_limit = 0);

std::string MakeTempDir();
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// A screenshot the player wrote, as 0xRRGGBB pixels; empty (width 0) when
// the file is missing or cannot be decoded.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
Screenshot ReadScreenshot(const std::string& path);

}  // namespace marl::test
