// The script runner: opens the archive, starts the watchdog, loads the
// scripts file, evaluates its sections in order, and decides from the
// exception that ended them whether the game ended, was reset with F12,
// hung, or failed with a script error the player must see.
#pragma once

#include <string>

namespace marl::host {

class CGameFrame;

class ScriptRunner {
 public:
  explicit ScriptRunner(CGameFrame& frame) : frame_(frame) {}
  // Returns 0, or section index × 65536 + line after an unhandled script error.
  int Run(const std::string& scripts_file, const std::string& archive_file);

 private:
  // How waiting for F12 to be released ended.
  enum class Start { kReleased, kClosed, kInterrupted };
  // How a run of the sections ended: all ran (or one was not a String), an
  // exception is in $!, or the scripts file could not be loaded.
  enum class Sections { kEnded, kFailed, kUnreadable };
  Start WaitForResetKeyRelease();
  Sections RunSections(const std::string& scripts_file, const std::string& archive_file);
  int RunOnce(const std::string& scripts_file, const std::string& archive_file, bool* reset);
  void ShowRunnerMessage(int number);
  void CleanUpRun();

  CGameFrame& frame_;
};

// The Ruby line the runner evaluates after every run (and the editor of the
// game's objects evaluates nothing like it): kept here so tests can read it.
extern const char kRunCleanUpLine[];

}  // namespace marl::host
