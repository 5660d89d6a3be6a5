// The player program: options, game folders and exit status.
#include <gtest/gtest.h>

#include "game_runner.h"
#include "resource/archive.h"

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

// A PNG file cut after its header: loading it shows libpng's error box with
// the path of the file, which tells where the name was found.
std::string CutPng() {
  std::string png = "\x89PNG\r\n\x1a\n";
  return png + std::string("\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90\x77\x53\xde", 25);
}

// Game.ini's Depots are set up before the game runs, so that names resolve
// in them; the archive is named in any letter case.
TEST(Player, SetsUpTheDepotsOfGameIni) {
  std::string depot = MakeTempDir();
  WriteFile(depot + "/Graphics/Transitions/Rule.png", CutPng());
  std::string table = MakeTempDir() + "/depots.ini";
  WriteFile(table, "[Depot]\nStandard=" + depot + "\n");
  std::string dir = WriteGame("[Game]\nScripts=Scripts\nDepot1=Standard\n",
                              {{"Scripts/000_Main.rb",
                                "Graphics.freeze\nGraphics.transition(2, 'Graphics/Transitions/Rule')\np :done\n"}});
  GameRun run = RunPlayer({"--headless", dir}, {{"MARL_VIRTUAL_CLOCK", "1"}, {"MARL_DEPOTS", table}});
  EXPECT_EQ(run.exit_status, 0) << run.stderr_text;
  ASSERT_EQ(run.boxes.size(), 2u) << run.stderr_text;
  EXPECT_NE(run.boxes[0].find(depot + "/Graphics/Transitions/Rule.png"), std::string::npos) << run.boxes[0];
  EXPECT_EQ(run.boxes[1], ":done");
}

// A Depot that is not installed: message 1 names it and the game does not run.
TEST(Player, MissingDepotShowsMessageOne) {
  std::string table = MakeTempDir() + "/depots.ini";
  WriteFile(table, "[Depot]\nOther=/nowhere\n");
  std::string dir = WriteGame("[Game]\nTitle=Depot Game\nScripts=Scripts\nDepot1=Other\nDepot2=Standard\n",
                              {{"Scripts/000_Main.rb", "p :ran\n"}});
  GameRun run = RunPlayer({"--headless", dir}, {{"MARL_VIRTUAL_CLOCK", "1"}, {"MARL_DEPOTS", table}});
  EXPECT_EQ(run.exit_status, 2);
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], "没有发现 Marl-Depot Standard。");
  EXPECT_EQ(run.titles[0], "Depot Game");
}

TEST(Player, ArchiveNameInAnyLetterCase) {
  std::string scripts;
  resource::EncodeScriptsFile({{0, "Main", "p :packed\n"}}, scripts);
  std::string archive;
  resource::ArchiveWriter writer;
  writer.CreateInMemory(&archive);
  writer.Add("Data\\Scripts.rxdata", scripts.data(), scripts.size());
  writer.Finish();
  std::string dir = WriteGame("[Game]\nArchive=game.ARC\n", {{"Game.arc", archive}});
  GameRun run = RunPlayer({"--headless", dir}, {{"MARL_VIRTUAL_CLOCK", "1"}});
  EXPECT_EQ(run.exit_status, 0) << run.stderr_text;
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], ":packed");
}

TEST(Player, RunsTheBundledDemo) {
  GameRun run = RunPlayer({"--headless"}, {{"MARL_VIRTUAL_CLOCK", "1"}});
  EXPECT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_TRUE(run.boxes.empty());
}

}  // namespace
}  // namespace marl::test
