// The player program: options, game folders and exit status.
#include <gtest/gtest.h>

#include <filesystem>

#include "game_runner.h"

namespace marl::test {
namespace {

std::string WriteGame(const std::string& ini, const std::map<std::string, std::string>& files) {
  std::string dir = MakeTempDir();
  if (!ini.empty()) WriteFile(dir + "/Game.ini", ini);
  for (const auto& [name, content] : files) WriteFile(dir + "/" + name, content);
  return dir;
}

TEST(Player, HelpAndVersion) {
  GameRun help = RunPlayer({"--help"}, {});
  EXPECT_EQ(help.exit_status, 0);
  GameRun version = RunPlayer({"--version"}, {});
  EXPECT_EQ(version.exit_status, 0);
  GameRun bad = RunPlayer({"--no-such-option"}, {});
  EXPECT_EQ(bad.exit_status, 2);
  EXPECT_NE(bad.stderr_text.find("unknown option"), std::string::npos);
}

TEST(Player, MissingFolderOrIniIsAPlayerError) {
  GameRun missing = RunPlayer({"--headless", "/nonexistent/game"}, {});
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_NE(missing.stderr_text.find("no game folder"), std::string::npos) << missing.stderr_text;
  std::string no_ini = WriteGame("", {});
  GameRun run = RunPlayer({"--headless", no_ini}, {});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_NE(run.stderr_text.find("no Game.ini"), std::string::npos);
}

TEST(Player, RunsAScriptsFolderWithTitleAndStatus) {
  std::string dir = WriteGame("[Game]\nTitle=Folder Game\nScripts=Scripts\n",
                              {{"Scripts/001_Second.rb", "p $first\n"},
                               {"Scripts/000_First.rb", "$first = 'one'\n"}});
  GameRun run = RunPlayer({"--headless", dir}, {{"MARL_VIRTUAL_CLOCK", "1"}});
  EXPECT_EQ(run.exit_status, 0) << run.stderr_text;
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0], "\"one\"");
  EXPECT_EQ(run.titles[0], "Folder Game");
}

TEST(Player, ScriptErrorExitsWithOneAndNamesTheLine) {
  std::string dir = WriteGame("[game]\nscripts=src\n", {{"src/000_A.rb", "\n\nraise 'x'\n"}});
  GameRun run = RunPlayer({"--headless", dir}, {{"MARL_VIRTUAL_CLOCK", "1"}});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.stderr_text.find("section 0, line 3"), std::string::npos) << run.stderr_text;
}

TEST(Player, ErrorInABuiltInMethodExitsWithOne) {
  std::string dir = WriteGame("[game]\nscripts=src\n", {{"src/000_A.rb", "\n\nFloat('x')\n"}});
  GameRun run = RunPlayer({"--headless", dir}, {{"MARL_VIRTUAL_CLOCK", "1"}});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.stderr_text.find("section 0, line 3"), std::string::npos) << run.stderr_text;
}

TEST(Player, LeavesNoTemporaryScriptsFile) {
  // However the game ends, even by exit! or by being killed.
  for (const char* ending : {"p 1\n", "exit!\n", "Process.kill(:KILL, $$)\n"}) {
    std::string tmp = MakeTempDir();
    std::string dir = WriteGame("[Game]\nScripts=src\n", {{"src/000_A.rb", ending}});
    GameRun run = RunPlayer({"--headless", dir}, {{"MARL_VIRTUAL_CLOCK", "1"}, {"TMPDIR", tmp}});
    EXPECT_FALSE(run.timed_out) << ending;
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << ending;
    std::filesystem::remove_all(tmp);
  }
}

TEST(Player, RunsTheBundledDemo) {
  GameRun run = RunPlayer({"--headless"}, {{"MARL_VIRTUAL_CLOCK", "1"}});
  EXPECT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_TRUE(run.boxes.empty());
}

}  // namespace
}  // namespace marl::test
