// The player program: options, game folders and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include "game_runner.h"
#include "resource/archive.h"

namespace marl::test {
namespace {

// An empty ini writes no Game.ini at all, which the no-ini case relies on. File names may include
// subfolders such as Scripts/000_Main.rb.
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
  // An unknown option exits with 2, the status the player uses for its own errors, and stderr
  // names the problem.
  GameRun bad = RunPlayer({"--no-such-option"}, {});
  EXPECT_EQ(bad.exit_status, 2);
  EXPECT_NE(bad.stderr_text.find("unknown option"), std::string::npos);
}

TEST(Player, MissingFolderOrIniIsAPlayerError) {
  // A folder that does not exist and a folder without Game.ini both exit with 2, each with its own
  // message.
  GameRun missing = RunPlayer({"--headless", "/nonexistent/game"}, {});
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_NE(missing.stderr_text.find("no game folder"), std::string::npos) << missing.stderr_text;
  std::string no_ini = WriteGame("", {});
  GameRun run = RunPlayer({"--headless", no_ini}, {});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_NE(run.stderr_text.find("no Game.ini"), std::string::npos);
}

// Scripts run in file name order, so 000_First sets $first before 001_Second prints it. The box
// title is Game.ini's Title.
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
  // MARL_DEPOTS points at the table that maps the name Standard to the depot folder. The cut PNG's
  // box shows the rule name resolved inside that folder.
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
  // Other is in the table and Standard is not. The box names only the missing one under the game's
  // title, and the run exits with 2 before any :ran box appears.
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
  // Game.ini names game.ARC while the file is Game.arc, and there is no Scripts key, so the
  // :packed box shows the archive was found and its scripts ran.
  std::string dir = WriteGame("[Game]\nArchive=game.ARC\n", {{"Game.arc", archive}});
  GameRun run = RunPlayer({"--headless", dir}, {{"MARL_VIRTUAL_CLOCK", "1"}});
  EXPECT_EQ(run.exit_status, 0) << run.stderr_text;
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], ":packed");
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

// The demo waits at its title for a key, so the run is cut after 60 frames.
TEST(Player, RunsTheBundledDemo) {
  // With no folder given, the player runs its bundled demo. XDG_DATA_HOME points at a fresh empty
  // folder for this run.
  GameRun run = RunPlayer({"--headless", "--frames", "60"},
                          {{"MARL_VIRTUAL_CLOCK", "1"}, {"XDG_DATA_HOME", MakeTempDir()}});
  EXPECT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_TRUE(run.boxes.empty());
}

// --stats writes a line every 400 frames; a frame's work includes the
// scripts run since the previous update (a 6 ms busy loop here).
TEST(Player, StatsReportFramesMemoryAndFrameWork) {
  std::string dir = WriteGame("[Game]\nTitle=Stats\nScripts=Scripts\n",
                              {{"Scripts/000_Main.rb", R"(
def busy(ms)
  t = Process.clock_gettime(Process::CLOCK_MONOTONIC)
  nil while Process.clock_gettime(Process::CLOCK_MONOTONIC) - t < ms / 1000.0
end
800.times { |i| busy(6) if i == 500; Graphics.update }
)"}});
  // Each stats line holds key and value pairs separated by spaces. 800 updates give two lines, at
  // 400 and 800 frames.
  GameRun run = RunPlayer({"--headless", "--stats", "stats.txt", dir}, {{"MARL_VIRTUAL_CLOCK", "1"}});
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  std::istringstream lines(ReadFile(run.folder + "/stats.txt"));
  std::vector<std::map<std::string, double>> periods;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::map<std::string, double> values;
    std::string key;
    double value = 0;
    while (words >> key >> value) values[key] = value;
    periods.push_back(values);
  }
  ASSERT_EQ(periods.size(), 2u);
  EXPECT_EQ(periods[0]["frames"], 400);
  EXPECT_EQ(periods[1]["frames"], 800);
  for (auto& p : periods) {
    EXPECT_GT(p["rss_kb"], 1000);
    EXPECT_GE(p["work_max_ms"], p["work_mean_ms"]);
    // Processor time cannot exceed the frame's measured time; 0.1 ms leaves a small margin between
    // the two measurements.
    EXPECT_GE(p["work_max_ms"] + 0.1, p["work_cpu_max_ms"]);
  }
  // The busy loop runs just before update 501, in the second period, so that period's work_max_ms
  // must reach 6.
  EXPECT_GE(periods[1]["work_max_ms"], 6.0);
  // The busy loop spends processor time (most of it, even on a busy machine).
  EXPECT_GE(periods[1]["work_cpu_max_ms"], 1.0);

  // An unwritable stats path shows one box naming the path and the problem.
  GameRun unwritable = RunPlayer({"--headless", "--stats", "/nonexistent/dir/s.txt", dir},
                                 {{"MARL_VIRTUAL_CLOCK", "1"}});
  ASSERT_EQ(unwritable.boxes.size(), 1u);
  EXPECT_NE(unwritable.boxes[0].find("/nonexistent/dir/s.txt: cannot write the frame statistics"),
            std::string::npos)
      << unwritable.boxes[0];
}

}  // namespace
}  // namespace marl::test
