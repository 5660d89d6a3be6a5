// Tests of name resolution: case-insensitive components with either
// separator, extension probing and its order, the Depot list, its set-up from
// a settings file and the Depot table, and the exported Depot functions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "marl/marl.h"
#include "resource/depot.h"
#include "resource/resolve_path.h"

namespace fs = std::filesystem;
using namespace marl::resource;

namespace {

// Each test runs in a fresh game folder that is the current directory.
class PathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("marl_path_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "game");
    old_cwd_ = fs::current_path();
    fs::current_path(root_ / "game");
    ClearDepotPaths();
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::remove_all(root_);
    ClearDepotPaths();
    ::unsetenv("MARL_DEPOTS");
  }
  void Touch(const fs::path& path) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }
  fs::path root_;
  fs::path old_cwd_;
};

}  // namespace

TEST_F(PathTest, ComponentsMatchWithoutCaseAndWithEitherSeparator) {
  Touch("Graphics/Pictures/Sky.png");
  Touch("Data/Items.rxdata");
  struct Case {
    const char* name;
    const char* expected;  // empty: not found
  } cases[] = {
      {"Graphics/Pictures/Sky.png", "Graphics/Pictures/Sky.png"},
      {"graphics\\pictures\\SKY.PNG", "Graphics/Pictures/Sky.png"},
      {"GRAPHICS//Pictures/sky.png", "Graphics/Pictures/Sky.png"},
      {"data\\items.rxdata", "Data/Items.rxdata"},
      {"Data/Items", ""},
      {"Graphic/Pictures/Sky.png", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FindPathNoCase(c.name), c.expected) << c.name;
  EXPECT_EQ(ResolveExistingPath("Data/Missing.rxdata"), "Data/Missing.rxdata");
  EXPECT_EQ(ResolveExistingPath("DATA/ITEMS.RXDATA"), "Data/Items.rxdata");
  std::string absolute = (root_ / "game" / "Data" / "Items.rxdata").string();
  std::string upper = absolute;
  upper.replace(upper.size() - 17, 17, "DATA/ITEMS.RXDATA");
  EXPECT_EQ(FindPathNoCase(upper), absolute);
}

TEST_F(PathTest, ExactSpellingWinsAmongCaseTwins) {
  Touch("Audio/se/Bell.ogg");
  Touch("Audio/se/bell.ogg");
  EXPECT_EQ(FindPathNoCase("Audio/se/bell.ogg"), "Audio/se/bell.ogg");
  EXPECT_EQ(FindPathNoCase("Audio/se/Bell.ogg"), "Audio/se/Bell.ogg");
  EXPECT_EQ(FindPathNoCase("Audio/se/BELL.ogg"), "Audio/se/Bell.ogg");  // byte order: 'B' < 'b'
}

TEST_F(PathTest, ExtensionOrder) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"title", "title.bmp", -1},     {"title.bmp", "title.jpg", -1}, {"title.jpg", "title.png", -1},
      {"title.png", "title.txt", -1}, {"title.txt", "title.ini", -1}, {"title.ini", "title.db", -1},
      {"title.DB", "title.png", 1},   {"title.TXT", "title.zzz", 1},  {"title.pn", "title.png", -1},
      {"x.\xC3\xA9", "x.z", 1},       {"title.png", "title.png", 0},
  };
  for (const Case& c : cases) {
    int r = CompareExtensionOrder(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    int back = CompareExtensionOrder(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST_F(PathTest, ProbingPicksTheExtensionByOrder) {
  struct Case {
    std::vector<const char*> files;
    const char* name;
    const char* expected;
  } cases[] = {
      {{"t/title.png", "t/title.txt"}, "t/title", "t/title.png"},
      {{"t/title.bmp", "t/title.png"}, "t/title", "t/title.bmp"},
      {{"t/Title.JPG", "t/title.png"}, "T/TITLE", "t/Title.JPG"},
      {{"t/title.db", "t/title.ini", "t/title.txt"}, "t/title", "t/title.txt"},
      {{"t/title", "t/title.bmp"}, "t/title", "t/title"},
      {{"t/titles.png", "t/title2.png"}, "t/title", "t/title"},  // no candidate: the name itself
      {{"t/sky.png"}, "t\\sky.png", "t/sky.png"},
      {{"t/a.b.png"}, "t/a.b", "t/a.b.png"},
  };
  for (const Case& c : cases) {
    fs::remove_all("t");
    for (const char* f : c.files) Touch(f);
    EXPECT_EQ(ResolveResourcePath(c.name), c.expected) << c.name;
  }
  EXPECT_EQ(ResolveResourcePath(""), "");
  std::string long_name(260, 'a');
  EXPECT_EQ(ResolveResourcePath(long_name), long_name);
}

TEST_F(PathTest, GameFolderComesBeforeDepots) {
  Touch("Graphics/Panoramas/sky.png");
  Touch(root_ / "depot1/Graphics/Panoramas/sky.jpg");
  Touch(root_ / "depot1/Graphics/Panoramas/sea.jpg");
  Touch(root_ / "depot2/graphics/panoramas/SEA.bmp");
  Touch(root_ / "depot2/graphics/panoramas/cloud.bmp");
  EXPECT_EQ(RuziDidDepotPath((root_ / "depot1").c_str()), 1);
  EXPECT_EQ(RuziDidDepotPath((root_ / "depot2/").c_str()), 2);
  EXPECT_EQ(ResolveResourcePath("Graphics/Panoramas/sky"), "Graphics/Panoramas/sky.png");
  // The first Depot that has the name wins, even when a later one sorts first.
  EXPECT_EQ(ResolveResourcePath("Graphics/Panoramas/sea"),
            (root_ / "depot1/Graphics/Panoramas/sea.jpg").string());
  EXPECT_EQ(ResolveResourcePath("Graphics\\Panoramas\\Cloud"),
            (root_ / "depot2/graphics/panoramas/cloud.bmp").string());
  EXPECT_STREQ(MarlGetPathWithDepot("Graphics/Panoramas/sky"), "Graphics/Panoramas/sky.png");
  EXPECT_STREQ(MarlGetPathWithDepot("Graphics/Panoramas/none"), "Graphics/Panoramas/none");
  EXPECT_STREQ(MarlGetPathWithDepot(""), "");
  EXPECT_STREQ(MarlGetPathWithDepot(std::string(260, 'a').c_str()), "");
}

TEST_F(PathTest, DepotListLimits) {
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(RuziDidDepotPath(("/d" + std::to_string(i)).c_str()), i);
  EXPECT_EQ(RuziDidDepotPath("/d11"), 10);
  EXPECT_STREQ(MarlGetDepotPath(10), "/d10");
  for (int n : {0, -1, 11, 1000}) EXPECT_STREQ(MarlGetDepotPath(n), "") << n;
  MarlClearDepotPath();
  EXPECT_STREQ(MarlGetDepotPath(1), "");
  std::string long_folder(400, 'f');
  EXPECT_EQ(RuziDidDepotPath(long_folder.c_str()), 1);
  EXPECT_EQ(std::string(MarlGetDepotPath(1)), long_folder.substr(0, 259));
}

TEST_F(PathTest, SetupFromSettingsAndDepotTable) {
  std::ofstream(root_ / "depots.ini") << "[Depot]\n"
                                      << "Standard = " << (root_ / "std").string() << "\\\n"
                                      << "Extra=" << (root_ / "extra").string() << "/\n"
                                      << "Empty=\n";
  ::setenv("MARL_DEPOTS", (root_ / "depots.ini").c_str(), 1);
  Touch(root_ / "std/Graphics/a.png");

  struct Case {
    const char* label;
    const char* settings;
    int result;
    const char* missing;
    std::vector<std::string> list;
  } cases[] = {
      {"gap at 1", "[Game]\nDepot2=standard\n", 1, "", {(root_ / "std").string()}},
      {"two", "[game]\ndepot1=Standard\nDEPOT3=Extra\n", 1, "",
       {(root_ / "std").string(), (root_ / "extra").string()}},
      {"missing second", "[Game]\nDepot1=Standard\nDepot2=Nowhere\nDepot3=Extra\n", 0, "Nowhere",
       {(root_ / "std").string()}},
      {"registered empty", "[Game]\nDepot1=Empty\n", 0, "Empty", {}},
      {"no depots", "[Game]\nTitle=x\n", 1, "", {}},
      {"depot 10 is not read", "[Game]\nDepot10=Standard\n", 1, "", {}},
  };
  for (const Case& c : cases) {
    std::ofstream("Game.ini") << c.settings;
    char missing[64];
    std::memset(missing, 'z', sizeof missing);
    // The settings file is found in any letter case too.
    EXPECT_EQ(MarlSetupDepot("game.INI", missing, sizeof missing), c.result) << c.label;
    EXPECT_STREQ(missing, c.missing) << c.label;
    ASSERT_EQ(static_cast<size_t>(DepotCount()), c.list.size()) << c.label;
    for (size_t i = 0; i < c.list.size(); ++i) EXPECT_EQ(DepotPath(static_cast<int>(i) + 1), c.list[i]) << c.label;
  }
  // Without a buffer a missing Depot is skipped; a short buffer cuts the name.
  std::ofstream("Game.ini") << "[Game]\nDepot1=Nowhere\nDepot2=Extra\n";
  EXPECT_EQ(MarlSetupDepot("Game.ini", nullptr, 0), 1);
  EXPECT_EQ(DepotCount(), 1);
  char small[4];
  EXPECT_EQ(MarlSetupDepot("Game.ini", small, sizeof small), 0);
  EXPECT_STREQ(small, "Now");
  // A trailing separator in the table does not double in resolved paths.
  std::ofstream("Game.ini") << "[Game]\nDepot1=Standard\n";
  ASSERT_EQ(MarlSetupDepot("Game.ini", nullptr, 0), 1);
  EXPECT_EQ(ResolveResourcePath("Graphics/a"), (root_ / "std/Graphics/a.png").string());
}

namespace {

// Gives a folder a modification time well in the past, as the folders of an
// installed game have; listings of a folder changed a moment ago are never
// trusted for long (see resolve_path.cpp).
void MakeOld(const fs::path& folder) {
  fs::last_write_time(folder, fs::last_write_time(folder) - std::chrono::hours(1));
}

}  // namespace

// Saves name their folder and file in any letter case: the folder parts and
// an existing file are matched without regard to case, so the same file is
// replaced; a new file keeps the name's own spelling.
TEST_F(PathTest, PathsForWritingMatchFoldersAndExistingFilesWithoutCase) {
  fs::create_directories("Save");
  Touch("Game1.sav");
  Touch("Save/Slot1.sav");
  Touch("Save/slot3.sav");
  Touch("Save/SLOT3.sav");
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"SAVE/slot2.sav", "Save/slot2.sav"},
      {"save\\slot1.SAV", "Save/Slot1.sav"},
      {"game1.sav", "Game1.sav"},
      {"GAME1.SAV", "Game1.sav"},
      {"Game2.sav", "Game2.sav"},
      {"Save/slot3.sav", "Save/slot3.sav"},   // the exact spelling wins among case twins
      {"Save/Slot3.sav", "Save/SLOT3.sav"},   // then the first in byte order, as for reading
      {"Missing/x.sav", "Missing/x.sav"},     // the write then fails: no such folder
      {"Missing\\x.sav", "Missing/x.sav"},    // never a file with a backslash in its name
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PathForWriting(c.name), c.expected) << c.name;
  // Writing and reading agree on the file.
  EXPECT_EQ(FindPathNoCase("save/SLOT3.SAV"), PathForWriting("save/SLOT3.SAV"));
  const std::string absolute = (root_ / "game" / "SAVE" / "new.sav").string();
  EXPECT_EQ(PathForWriting(absolute), (root_ / "game" / "Save" / "new.sav").string());
}

// Resolution lists a folder once and reuses the listing for later names in
// it; a folder that changes afterwards (a file added or removed by anyone) is
// listed again, and so is every folder after the runtime says it wrote one.
TEST_F(PathTest, FolderListingsAreReusedUntilTheFolderChanges) {
  for (int i = 0; i < 200; ++i) Touch("Graphics/Characters/c" + std::to_string(i) + (i % 2 ? ".png" : ".bmp"));
  MakeOld("Graphics/Characters");
  MakeOld("Graphics");
  MakeOld(".");
  EXPECT_EQ(ResolveResourcePath("Graphics/Characters/c0"), "Graphics/Characters/c0.bmp");
  const size_t after_first = FolderListingsMade();
  for (int i = 0; i < 200; ++i) {
    const std::string name = "graphics/CHARACTERS/c" + std::to_string(i);
    ASSERT_EQ(ResolveResourcePath(name), "Graphics/Characters/c" + std::to_string(i) + (i % 2 ? ".png" : ".bmp"));
  }
  EXPECT_EQ(FindPathNoCase("GRAPHICS/characters/C7.PNG"), "Graphics/Characters/c7.png");
  EXPECT_EQ(FolderListingsMade(), after_first);

  // Someone else adds and removes files: the change is seen at once.
  Touch("Graphics/Characters/late.png");
  EXPECT_EQ(ResolveResourcePath("Graphics/Characters/Late"), "Graphics/Characters/late.png");
  fs::remove("Graphics/Characters/c1.png");
  EXPECT_EQ(ResolveResourcePath("Graphics/Characters/c1"), "Graphics/Characters/c1");
  Touch("Graphics/Characters/c1.bmp");
  EXPECT_EQ(ResolveResourcePath("Graphics/Characters/c1"), "Graphics/Characters/c1.bmp");

  // A file that appears without changing the folder's time (as when two
  // changes fall in one tick of the file system's clock) is seen after the
  // runtime reports its own write.
  MakeOld("Graphics/Characters");
  EXPECT_EQ(ResolveResourcePath("Graphics/Characters/c3"), "Graphics/Characters/c3.png");
  const auto old_time = fs::last_write_time("Graphics/Characters");
  Touch("Graphics/Characters/c3.bmp");
  fs::last_write_time("Graphics/Characters", old_time);
  ForgetFolderListings();
  EXPECT_EQ(ResolveResourcePath("Graphics/Characters/c3"), "Graphics/Characters/c3.bmp");
}
