// Tests of marl-tool, run as the game maker runs it: archive pack, list and
// unpack with exact round trips and refused entry names, scripts pack and
// unpack (checked against Ruby's own Marshal and Zlib where Ruby is
// installed), and image conversion into PNG.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "resource/archive.h"
#include "resource/scripts_file.h"
#include "../image/test_image_util.h"

namespace fs = std::filesystem;
using namespace marl::resource;
using namespace marl::image;
using namespace marl::image::test;

namespace {

// Built from the MARL_BINARY_DIR compile definition; SetUp fails every test at once when the tool
// is not at this path.
const std::string kTool = std::string(MARL_BINARY_DIR) + "/player/marl-tool";

// Gives each test an empty scratch folder, and helpers that run the tool through the shell and
// compare folders.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kTool)) << "build marl-tool first: " << kTool;
    // Named after the process id, so separate test processes get separate folders. It is cleared
    // first, so leftovers from an earlier crashed run cannot leak into the checks.
    root_ = fs::temp_directory_path() / ("marl_tool_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs the tool; returns its exit status, with its standard error in *err.
  int Run(const std::string& args, std::string* err = nullptr) {
    std::string err_path = (root_ / "stderr.txt").string();
    // Only the tool and the error file are quoted here, so callers must quote their own path
    // arguments with Q. Standard output is thrown away, and the error file is overwritten on each
    // call.
    std::string command = "'" + kTool + "' " + args + " >/dev/null 2>'" + err_path + "'";
    int status = std::system(command.c_str());
    if (err) *err = ReadFileBytes(err_path);
    // A tool killed by a signal gives -1, which matches none of the codes the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Single quotes keep spaces in paths as one shell word.
  std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }
  void Write(const fs::path& path, const std::string& bytes) {
    // Creating the parents lets tests write nested paths such as game/Graphics/Pictures in one
    // call.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Every regular file under dir, by relative path.
  std::map<std::string, std::string> Tree(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      // Keys use forward slashes whatever the platform. Only regular files count, so empty folders
      // never make two trees differ.
      if (e.is_regular_file()) files[e.path().lexically_relative(dir).generic_string()] = ReadFileBytes(e.path().string());
    }
    return files;
  }
  fs::path root_;
};

}  // namespace

TEST_F(ToolTest, ArchiveRoundTrip) {
  std::string binary;
  // 70000 bytes, more than 65536, with varying values. For example, i = 1 gives 7919 >> 3 = 989,
  // which the char cast keeps as 221.
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 7919) >> 3);
  Write(root_ / "game/Data/Items.rxdata", "items");
  Write(root_ / "game/Graphics/Pictures/Sky.png", binary);
  // An empty file and a file holding NUL bytes check that zero-length and binary entries survive
  // the round trip.
  Write(root_ / "game/Audio/empty.ogg", "");
  Write(root_ / "game/odd.bin", std::string("\0\1\2", 3));
  ASSERT_EQ(Run("archive pack " + Q(root_ / "game") + " " + Q(root_ / "game.ar")), 0);

  CNxArchive archive;
  ASSERT_TRUE(archive.Open((root_ / "game.ar").string()));
  ASSERT_EQ(archive.Entries().size(), 4u);
  // Find takes a lower-case name with forward slashes and no extension. The entry it returns keeps
  // the original case and the backslash form.
  ASSERT_NE(archive.Find("graphics/pictures/sky"), nullptr);
  EXPECT_EQ(archive.Find("graphics/pictures/sky")->name, "Graphics\\Pictures\\Sky.png");

  ASSERT_EQ(Run("archive unpack " + Q(root_ / "game.ar") + " " + Q(root_ / "out")), 0);
  // Unpack must rebuild every file byte for byte, including the empty one.
  EXPECT_EQ(Tree(root_ / "out"), Tree(root_ / "game"));
  EXPECT_EQ(Run("archive list " + Q(root_ / "game.ar")), 0);
  // Listing something that is not an archive exits with 1.
  EXPECT_EQ(Run("archive list " + Q(root_ / "game/odd.bin")), 1);
}

TEST_F(ToolTest, UnpackRefusesNamesThatLeaveTheFolder) {
  // Covers parent steps with either separator, Unix and Windows roots, a drive letter and a bare
  // "..".
  for (const char* name : {"..\\evil.txt", "a\\..\\..\\evil.txt", "/tmp/evil.txt", "\\evil.txt", "C:\\evil.txt",
                           "a/../../evil.txt", ".."}) {
    std::string bytes;
    ArchiveWriter writer;
    writer.CreateInMemory(&bytes);
    // The harmless entry comes first, so a tool that wrote entries as it read them would leave it
    // behind.
    ASSERT_TRUE(writer.Add("fine.txt", "ok", 2));
    ASSERT_TRUE(writer.Add(name, "evil", 4));
    ASSERT_TRUE(writer.Finish());
    Write(root_ / "evil.ar", bytes);
    // Cleared on each pass, so the existence check below sees only this pass.
    fs::remove_all(root_ / "out");
    std::string err;
    EXPECT_EQ(Run("archive unpack " + Q(root_ / "evil.ar") + " " + Q(root_ / "out/inner"), &err), 1) << name;
    EXPECT_NE(err.find("refusing"), std::string::npos) << err;
    // Nothing at all was written, not even the harmless entry.
    EXPECT_FALSE(fs::exists(root_ / "out")) << name;
  }
}

TEST_F(ToolTest, ScriptsRoundTrip) {
  struct File {
    std::string name;
    std::string text;
  } files[] = {
      {"000_Main.rb", "puts 'main'\n"},
      {"001_Scene_Title.rb", "class Scene_Title\nend\n"},
      {"002_2020_Events.rb", "# a section whose own name starts with digits\n"},
      {"003_A%2FB %25 \xE6\x88\x98\xE6\x96\x97.rb", "# slash, percent and UTF-8 in the name\n"},
      {"004_.rb", ""},
  };
  // Unpacked names carry the section index, here three digits. %2F and %25 stand for a slash and a
  // percent sign in the section name. "004_.rb" is a section with an empty name and empty text.
  for (const File& f : files) Write(root_ / "src" / f.name, f.text);
  // Not a .rb file, so packing skips it, and only five files come back.
  Write(root_ / "src/notes.txt", "not a script");
  ASSERT_EQ(Run("scripts pack " + Q(root_ / "src") + " " + Q(root_ / "Scripts.rxdata")), 0);
  ASSERT_EQ(Run("scripts unpack " + Q(root_ / "Scripts.rxdata") + " " + Q(root_ / "back")), 0);
  auto back = Tree(root_ / "back");
  ASSERT_EQ(back.size(), 5u);
  for (const File& f : files) EXPECT_EQ(back[f.name], f.text) << f.name;
  // Packing the unpacked folder gives the same file again.
  ASSERT_EQ(Run("scripts pack " + Q(root_ / "back") + " " + Q(root_ / "Again.rxdata")), 0);
  // Byte-identical output shows that packing is deterministic and that unpack loses nothing pack
  // needs.
  EXPECT_EQ(ReadFileBytes((root_ / "Again.rxdata").string()), ReadFileBytes((root_ / "Scripts.rxdata").string()));

  // Ruby's own Marshal and Zlib read the file as the runtime will.
  if (std::system("ruby -e 'exit 0' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ruby to cross-check with";
  std::string script = (root_ / "check.rb").string();
  // Each loaded entry is an [id, name, zlib data] triple; the script prints its id class, name
  // encoding, name and inflated text.
  Write(script,
        "require 'zlib'\n"
        "s = Marshal.load(File.binread(ARGV[0]))\n"
        "out = s.map { |id, name, z| [id.class.name, name.encoding.name, name, Zlib::Inflate.inflate(z)].inspect }\n"
        "File.binwrite(ARGV[1], out.join(\"\\n\"))\n");
  std::string out = (root_ / "ruby.txt").string();
  ASSERT_EQ(std::system(("ruby '" + script + "' " + Q(root_ / "Scripts.rxdata") + " '" + out + "'").c_str()), 0);
  std::string seen = ReadFileBytes(out);
  // The "000_" prefix and ".rb" are gone, the id is an Integer, and the name is tagged UTF-8.
  EXPECT_NE(seen.find("[\"Integer\", \"UTF-8\", \"Main\", \"puts 'main'\\n\"]"), std::string::npos) << seen;
  // Only the index prefix is removed, so digits that belong to the name stay.
  EXPECT_NE(seen.find("\"2020_Events\""), std::string::npos) << seen;
  // The escapes decode back to a slash and a percent sign.
  EXPECT_NE(seen.find("\"A/B % \xE6\x88\x98\xE6\x96\x97\""), std::string::npos) << seen;
}

TEST_F(ToolTest, ManySectionsKeepTheirOrder) {
  std::string bytes;
  std::vector<ScriptSection> sections;
  // The names count down while the indices count up, so file order has to follow the index, not
  // the name.
  for (int i = 0; i < 1001; ++i) sections.push_back({i, "S" + std::to_string(1000 - i), "#" + std::to_string(i)});
  ASSERT_TRUE(EncodeScriptsFile(sections, bytes));
  Write(root_ / "Many.rxdata", bytes);
  ASSERT_EQ(Run("scripts unpack " + Q(root_ / "Many.rxdata") + " " + Q(root_ / "many")), 0);
  // With 1001 sections the prefix widens to four digits: index 0 is 0000_S1000, and index 1000 is
  // 1000_S0.
  EXPECT_TRUE(fs::exists(root_ / "many/0000_S1000.rb"));
  EXPECT_TRUE(fs::exists(root_ / "many/1000_S0.rb"));
  ASSERT_EQ(Run("scripts pack " + Q(root_ / "many") + " " + Q(root_ / "Many2.rxdata")), 0);
  // Repacking must match the library encoder's own bytes exactly.
  EXPECT_EQ(ReadFileBytes((root_ / "Many2.rxdata").string()), bytes);
  // A script text file is not a scripts file, so unpack exits with 1.
  EXPECT_EQ(Run("scripts unpack " + Q(root_ / "many/0000_S1000.rb") + " " + Q(root_ / "x")), 1);
}

TEST_F(ToolTest, ImageConvert) {
  BmpSpec s;
  s.width = 2;
  s.height = 2;
  s.bits = 32;
  // Bottom row first: the bitmap keeps the fourth byte as alpha.
  s.pixels = std::string("\x01\x02\x03\x00\x04\x05\x06\x80\x07\x08\x09\xFF\x0A\x0B\x0C\x40", 16);
  Write(root_ / "in.bmp", MakeBmp(s));
  ASSERT_EQ(Run("image convert " + Q(root_ / "in.bmp") + " " + Q(root_ / "out.png")), 0);
  Pixels p;
  ASSERT_TRUE(ReadReferencePng((root_ / "out.png").string(), p));
  // The PNG rows run top first. For example, bytes 07 08 09 FF become 0xFF090807, and the
  // bottom-left 01 02 03 00 becomes 0x00030201 with its zero alpha kept.
  EXPECT_EQ(p.argb, (std::vector<uint32_t>{0xFF090807, 0x400C0B0A, 0x00030201, 0x80060504}));

  std::string err;
  Write(root_ / "bad.bmp", "BM this is not a picture");
  EXPECT_EQ(Run("image convert " + Q(root_ / "bad.bmp") + " " + Q(root_ / "bad.png"), &err), 1);
  EXPECT_NE(err.find("bad.bmp"), std::string::npos) << err;
  // A failed conversion names its input and leaves no partial output file.
  EXPECT_FALSE(fs::exists(root_ / "bad.png"));
  EXPECT_EQ(Run("image convert " + Q(root_ / "missing.bmp") + " " + Q(root_ / "m.png")), 1);
  // Usage errors exit with 2, unlike failed operations, which exit with 1.
  EXPECT_EQ(Run("image"), 2);
  EXPECT_EQ(Run(""), 2);
}

// marl-tool fonts: the names a game sees, with its own Fonts folder (any
// letter case) and MARL_FONT_DIRS, and what each Windows name draws with.
// The fonts kept with the tests make Arial and 黑体 resolve on any machine.
TEST_F(ToolTest, FontsListsTheNamesAndWhatWindowsNamesDrawWith) {
  const fs::path game = root_ / "game";
  const std::string fonts = std::string(MARL_SOURCE_DIR) + "/tests/data/fonts";
  // The folder is lower-case "fonts". The text file must be ignored silently, while the damaged
  // .ttf gets a warning.
  Write(game / "fonts" / "Bad.ttf", "not a font file");
  Write(game / "fonts" / "notes.txt", "ignored");
  // Renamed on copy, yet it must be listed under its family name, not its file name.
  fs::copy_file(fonts + "/NotoSansCJKsc-Subset.otf", game / "fonts" / "Game Face.otf");
  const std::string out_path = (root_ / "out.txt").string(), err_path = (root_ / "err.txt").string();
  // MARL_FONT_DIRS is set for the tool's process only. Standard output is kept here, unlike in
  // Run.
  const std::string command = "MARL_FONT_DIRS='" + fonts + "' '" + kTool + "' fonts " + Q(game) + " >'" + out_path +
                              "' 2>'" + err_path + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string out = ReadFileBytes(out_path), err = ReadFileBytes(err_path);
  EXPECT_NE(out.find("\n  Liberation Sans\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n  Noto Sans CJK SC\n"), std::string::npos) << out;
  // Each name line is indented two spaces. A Windows name shows what it draws with after "->".
  EXPECT_NE(out.find("\n  Arial -> Liberation Sans ("), std::string::npos) << out;
  EXPECT_NE(out.find("\n  黑体 -> "), std::string::npos) << out;
  // One warning, naming the damaged file; nothing about the text file.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("skipping damaged font file"), std::string::npos) << err;
  EXPECT_NE(err.find("Bad.ttf"), std::string::npos) << err;
  // Two arguments to fonts is a usage error.
  EXPECT_EQ(Run("fonts a b"), 2);
}
