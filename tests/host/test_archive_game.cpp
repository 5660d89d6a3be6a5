// Games with an archive: where load_data and the scripts come from.
#include <gtest/gtest.h>

#include "game_runner.h"
#include "resource/archive.h"

namespace marl::test {
namespace {

using resource::ScriptSection;

// Entry names are passed to the writer as given, with backslashes as separators.
std::string Archive(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string bytes;
  resource::ArchiveWriter writer;
  writer.CreateInMemory(&bytes);
  for (const auto& [name, data] : entries) writer.Add(name, data.data(), data.size());
  writer.Finish();
  return bytes;
}

// Wraps the text as one section with id 0 named Main.
std::string Scripts(const std::string& text) {
  std::string bytes;
  resource::EncodeScriptsFile({{0, "Main", text}}, bytes);
  return bytes;
}

// Marshal bytes of a small Integer.
std::string MarshalInt(int v) { return std::string("\x04\x08i", 3) + static_cast<char>(v + 5); }

// The expected "1\n2\n3" comes from three lookups. Both.rxdata is taken from the archive (1, not
// the disk's 9). The lower-case name still finds OnlyInArchive (2). OnDisk, absent from the
// archive, falls back to the disk (3). p prints each argument on its own line of one box.
TEST(ArchiveGame, ScriptsAndDataComeFromTheArchiveFirst) {
  GameSpec spec;
  spec.write_scripts = false;
  spec.archive = "Game.arc";
  spec.files["Game.arc"] = Archive({
      {"Data\\Scripts.rxdata", Scripts("p load_data('Data/Both.rxdata'), load_data('data/onlyinarchive.RXDATA'),"
                                       " load_data('Data/OnDisk.rxdata')\n")},
      {"Data\\Both.rxdata", MarshalInt(1)},
      {"Data\\OnlyInArchive.rxdata", MarshalInt(2)},
  });
  // This disk copy must lose to the archive's entry with value 1.
  spec.files["Data/Both.rxdata"] = MarshalInt(9);
  spec.files["Data/OnDisk.rxdata"] = MarshalInt(3);
  GameRun run = RunGame(spec);
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], "1\n2\n3");
}

// The scripts file exists on disk, but the archive has no Data\Scripts.rxdata. The game still ends
// with result 0 after showing the failure box.
TEST(ArchiveGame, ScriptsOnlyOnDiskAreNotLoaded) {
  GameSpec spec;
  spec.scripts_bytes = Scripts("p :from_disk\n");
  spec.archive = "Game.arc";
  spec.files["Game.arc"] = Archive({{"Data\\Other.rxdata", MarshalInt(1)}});
  GameRun run = RunGame(spec);
  EXPECT_EQ(run.result, 0);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0], "读取脚本失败。");
}

TEST(ArchiveGame, MissingOrDamagedArchiveShowsMessage8) {
  for (const char* content : {"", "not an archive at all"}) {
    GameSpec spec;
    spec.scripts_bytes = Scripts("p 1\n");
    spec.archive = "Game.arc";
    // An empty content writes no file at all, which tests the missing archive. The other string
    // tests a damaged one.
    if (*content) spec.files["Game.arc"] = content;
    GameRun run = RunGame(spec);
    EXPECT_EQ(run.result, 0);
    ASSERT_EQ(run.boxes.size(), 1u) << content;
    EXPECT_EQ(run.boxes[0], "读取档案失败。");
  }
}

// The archive named in any letter case is found like every other file.
TEST(ArchiveGame, ArchiveNameIgnoresLetterCase) {
  GameSpec spec;
  spec.write_scripts = false;
  spec.archive = "game.ARC";
  spec.files["Game.arc"] = Archive({{"Data\\Scripts.rxdata", Scripts("p :packed\n")}});
  GameRun run = RunGame(spec);
  EXPECT_EQ(run.result, 0) << run.stderr_text;
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], ":packed");
}

TEST(ArchiveGame, DataFileNamesIgnoreLetterCaseOnDisk) {
  GameSpec spec;
  // With no archive, the C++ "\\\\" is a Ruby '\\', that is, one backslash. Together with the
  // changed letter case, the path must still find Data/Map001.rxdata.
  spec.scripts_bytes = Scripts("p load_data('DATA\\\\map001.RXDATA')\n");
  spec.files["Data/Map001.rxdata"] = MarshalInt(7);
  GameRun run = RunGame(spec);
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], "7");
}

}  // namespace
}  // namespace marl::test
