// The family list, the alias table, the extra font folders and the choice of
// a family's face, on the fonts kept with the tests (and, where said, on the
// machine's own fonts).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "font/alias_table.h"
#include "font/family_table.h"
#include "font/font_dirs.h"
#include "font/font_library.h"
#include "font_test_util.h"

namespace marl::test {
namespace {

namespace fs = std::filesystem;
using font::FaceChoice;
using font::FontLibrary;

// Only the file name is compared, so results do not depend on where the test data folder lies.
std::string Base(const std::string& path) { return fs::path(path).filename().string(); }

// Reads the whole file in binary mode. A file that cannot be opened yields an empty string, which
// the size checks that follow catch.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // Parent folders are created first, so a path such as sub/Good.OTF can be written in one call.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh folder under the build tree's temporary area, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    // temp_directory_path is the system's temporary folder. The random suffix gives each TempDir
    // its own folder unless two draws repeat.
    path_ = fs::temp_directory_path() / ("marl-font-test-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  // Removes the folder together with every file and subfolder written into it.
  ~TempDir() { fs::remove_all(path_); }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

TEST(FontLibrary, ListsTheFamiliesOfItsFilesThenTheResolvedAliases) {
  auto lib = TestFontLibrary();
  ASSERT_TRUE(lib);
  const auto& names = lib->families();
  ASSERT_GE(names.size(), 2u);
  // The two file families are compared as a set, so the test does not fix their order between
  // themselves; the aliases come after them.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.begin() + 2),
            (std::set<std::string>{"Liberation Sans", "Noto Sans CJK SC"}));
  // Turning the list into a set drops duplicates, so equal sizes mean every name, aliases
  // included, appears only once.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "a name is listed twice";
  // The aliases follow in the table's order.
  std::vector<std::string> aliases(names.begin() + 2, names.end());
  std::vector<std::string> expected;
  // The expected aliases come from the library's own resolved table, so the check holds for
  // whichever aliases find a family among the test fonts.
  for (const auto& a : lib->aliases()) expected.push_back(a.alias);
  EXPECT_EQ(aliases, expected);
}

TEST(FontLibrary, AnswersNamesExactlyAndResolvesAliases) {
  auto lib = TestFontLibrary();
  ASSERT_TRUE(lib);
  struct Case {
    const char* name;
    bool listed;
    const char* family;
  };
  // Names match exactly, so case and a trailing space matter. With only the two test families
  // installed, an alias whose first candidate is absent resolves to a later one: Verdana to
  // Liberation Sans, and the Japanese and Korean names to Noto Sans CJK SC.
  const Case cases[] = {
      {"Liberation Sans", true, "Liberation Sans"},
      {"liberation sans", false, ""},
      {"Arial", true, "Liberation Sans"},
      {"arial", false, ""},
      {"ARIAL", false, ""},
      {"Verdana", true, "Liberation Sans"},
      {"黑体", true, "Noto Sans CJK SC"},
      {"SimHei", true, "Noto Sans CJK SC"},
      {"ＭＳ Ｐゴシック", true, "Noto Sans CJK SC"},
      {"굴림", true, "Noto Sans CJK SC"},
      // No serif or monospaced face among the test fonts.
      {"Times New Roman", false, ""},
      {"Courier New", false, ""},
      {"", false, ""},
      {"Liberation Sans ", false, ""},
  };
  for (const Case& c : cases) {
    // Contains and FamilyOf agree: every unlisted name gets an empty family, and every alias gets
    // its family.
    EXPECT_EQ(lib->Contains(c.name), c.listed) << c.name;
    EXPECT_EQ(lib->FamilyOf(c.name), c.family) << c.name;
  }
}

TEST(FontLibrary, ChoosesTheFamilysFaceOrMakesBoldAndItalic) {
  auto lib = TestFontLibrary();
  ASSERT_TRUE(lib);
  struct Case {
    const char* name;
    bool bold, italic;
    const char* file;
    bool synthetic_bold, synthetic_italic;
  };
  // The test fonts include no italic file, so every italic is synthetic. The CJK family has a
  // single file, so its bold is synthetic too, while Liberation Sans bold uses its own bold file.
  const Case cases[] = {
      {"Liberation Sans", false, false, "LiberationSans-Regular.ttf", false, false},
      {"Liberation Sans", true, false, "LiberationSans-Bold.ttf", false, false},
      {"Liberation Sans", false, true, "LiberationSans-Regular.ttf", false, true},
      {"Liberation Sans", true, true, "LiberationSans-Bold.ttf", false, true},
      {"Arial", true, false, "LiberationSans-Bold.ttf", false, false},
      {"黑体", false, false, "NotoSansCJKsc-Subset.otf", false, false},
      {"黑体", true, false, "NotoSansCJKsc-Subset.otf", true, false},
      {"黑体", true, true, "NotoSansCJKsc-Subset.otf", true, true},
  };
  for (const Case& c : cases) {
    const FaceChoice choice = lib->Choose(c.name, c.bold, c.italic);
    ASSERT_NE(choice.face, nullptr) << c.name;
    EXPECT_EQ(Base(choice.face->path), c.file) << c.name << " bold " << c.bold << " italic " << c.italic;
    EXPECT_EQ(choice.synthetic_bold, c.synthetic_bold) << c.name << " bold " << c.bold;
    EXPECT_EQ(choice.synthetic_italic, c.synthetic_italic) << c.name << " italic " << c.italic;
  }
  // An unknown name yields no face from Choose and a null result from OpenFace, even with a
  // default style.
  EXPECT_EQ(lib->Choose("Nothing Like It", false, false).face, nullptr);
  EXPECT_EQ(lib->OpenFace("Nothing Like It", font::FaceStyle{}), nullptr);
}

TEST(FamilyTable, PrefersSlantThenNormalWidthThenNearestWeight) {
  font::FamilyTable table;
  // Only path, weight, slant and width are set. Slant 0 is upright, width 100 is normal and 75
  // condensed, and weight 80 is the regular weight these cases expect.
  auto face = [](const char* path, int weight, int slant, int width) {
    font::FaceInfo f;
    f.path = path;
    f.weight = weight;
    f.slant = slant;
    f.width = width;
    return f;
  };
  // Listed as fontconfig lists DejaVu: the condensed and light faces carry
  // the plain family name too.
  table.AddFace(face("condensed", 80, 0, 75), {"Sans", "Sans Condensed"});
  // Sans gains the condensed and light faces as well. Plain regular Sans still picks book, the
  // face at weight 80 with normal width.
  table.AddFace(face("light", 50, 0, 100), {"Sans", "Sans Light"});
  table.AddFace(face("book", 80, 0, 100), {"Sans"});
  table.AddFace(face("heavy", 210, 0, 100), {"Sans"});
  table.AddFace(face("semibold", 180, 0, 100), {"Sans"});
  table.AddFace(face("oblique", 80, 110, 100), {"Sans"});
  struct Case {
    const char* family;
    bool bold, italic;
    const char* path;
    bool synthetic_bold, synthetic_italic;
  };
  // Slant outranks weight, so bold italic picks the oblique face at weight 80 and synthesises the
  // bold. Sans Condensed has one face, so both styles are synthetic for it.
  const Case cases[] = {
      {"Sans", false, false, "book", false, false},
      // Heavy (210) is nearer bold's 200 than semibold (180) is.
      {"Sans", true, false, "heavy", false, false},
      {"Sans", false, true, "oblique", false, false},
      {"Sans", true, true, "oblique", true, false},
      {"Sans Condensed", true, true, "condensed", true, true},
      {"Sans Light", false, false, "light", false, false},
  };
  for (const Case& c : cases) {
    const FaceChoice choice = table.Choose(c.family, c.bold, c.italic);
    ASSERT_NE(choice.face, nullptr);
    EXPECT_EQ(choice.face->path, c.path) << c.family << " " << c.bold << c.italic;
    EXPECT_EQ(choice.synthetic_bold, c.synthetic_bold) << c.family << " " << c.bold << c.italic;
    EXPECT_EQ(choice.synthetic_italic, c.synthetic_italic) << c.family << " " << c.bold << c.italic;
  }
  // Each name is listed once, though Sans was added with all six faces.
  EXPECT_EQ(table.names(), (std::vector<std::string>{"Sans", "Sans Condensed", "Sans Light"}));
}

TEST(AliasTable, TakesTheFirstInstalledCandidateAndNeverShadowsARealFamily) {
  auto resolve = [](std::set<std::string> installed) {
    std::map<std::string, std::string> out;
    // ResolveAliases asks the predicate whether a family is installed. An alias with no installed
    // candidate does not appear in the result, so the map lacks it.
    for (const auto& a : font::ResolveAliases([&](const std::string& n) { return installed.count(n) != 0; })) {
      out[a.alias] = a.family;
    }
    return out;
  };
  auto only_dejavu = resolve({"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"});
  EXPECT_EQ(only_dejavu["Arial"], "DejaVu Sans");
  EXPECT_EQ(only_dejavu["Times New Roman"], "DejaVu Serif");
  EXPECT_EQ(only_dejavu["Courier New"], "DejaVu Sans Mono");
  EXPECT_EQ(only_dejavu.count("黑体"), 0u) << "no CJK face: the CJK names stay unknown";

  auto full = resolve({"Liberation Sans", "Liberation Serif", "Liberation Mono", "DejaVu Sans", "DejaVu Serif",
                       "DejaVu Sans Mono", "WenQuanYi Zen Hei", "Noto Sans CJK SC", "Noto Serif CJK SC",
                       "Noto Sans CJK JP", "Noto Serif CJK JP", "Noto Sans CJK KR", "Noto Serif CJK KR"});
  const std::pair<const char*, const char*> expected[] = {
      {"Arial", "Liberation Sans"},          {"Times New Roman", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},    {"Verdana", "DejaVu Sans"},
      {"Tahoma", "DejaVu Sans"},             {"Georgia", "DejaVu Serif"},
      {"Trebuchet MS", "DejaVu Sans"},       {"Comic Sans MS", "DejaVu Sans"},
      {"Arial Black", "Liberation Sans"},    {"黑体", "WenQuanYi Zen Hei"},
      {"SimHei", "WenQuanYi Zen Hei"},       {"宋体", "Noto Serif CJK SC"},
      {"SimSun", "Noto Serif CJK SC"},       {"NSimSun", "Noto Serif CJK SC"},
      {"Microsoft YaHei", "Noto Sans CJK SC"}, {"微软雅黑", "Noto Sans CJK SC"},
      {"KaiTi", "Noto Serif CJK SC"},        {"楷体", "Noto Serif CJK SC"},
      {"MS Gothic", "Noto Sans CJK JP"},     {"ＭＳ ゴシック", "Noto Sans CJK JP"},
      {"MS PGothic", "Noto Sans CJK JP"},    {"MS UI Gothic", "Noto Sans CJK JP"},
      {"MS Mincho", "Noto Serif CJK JP"},    {"ＭＳ 明朝", "Noto Serif CJK JP"},
      {"Gulim", "Noto Sans CJK KR"},         {"굴림", "Noto Sans CJK KR"},
      {"Batang", "Noto Serif CJK KR"},       {"바탕", "Noto Serif CJK KR"},
  };
  // With every candidate family present, each alias takes its first candidate, which shows the
  // preference order of the table.
  for (const auto& [alias, family] : expected) EXPECT_EQ(full[alias], family) << alias;

  // A machine with the real Arial keeps it: the alias does not replace it.
  auto with_arial = resolve({"Arial", "Liberation Sans"});
  // Arial is itself installed, so it is not resolved as an alias, while Helvetica still maps to
  // Liberation Sans.
  EXPECT_EQ(with_arial.count("Arial"), 0u);
  EXPECT_EQ(with_arial["Helvetica"], "Liberation Sans");
}

TEST(FontDirs, SplitsTheListAndAddsTheGameFolder) {
  using V = std::vector<std::string>;
  // A null list counts as empty, and an empty game folder adds nothing.
  EXPECT_EQ(font::ExtraFontDirs(nullptr, ""), V{});
  EXPECT_EQ(font::ExtraFontDirs("", ""), V{});
  EXPECT_EQ(font::ExtraFontDirs("/a", ""), V{"/a"});
  // The list is split on ':', empty pieces are dropped and spaces are kept, so "/a:/b c::/d:"
  // gives /a, /b c and /d; the game folder comes last.
  EXPECT_EQ(font::ExtraFontDirs("/a:/b c::/d:", "Fonts"), (V{"/a", "/b c", "/d", "Fonts"}));
  EXPECT_EQ(font::ExtraFontDirs(nullptr, "Fonts"), V{"Fonts"});
}

TEST(FontDirs, RecognisesFontFilesByExtensionInAnyCase) {
  for (const char* yes : {"a.ttf", "a.TTF", "dir/a.Otf", "a.ttc", "a.otc", "a.pfb", "a.fon", "a.woff2", "a.b.ttf"}) {
    EXPECT_TRUE(font::HasFontExtension(yes)) << yes;
  }
  // Only the last extension counts: a.ttf.bak and .ttfx fail, ttf has no dot at all, and a. has an
  // empty extension.
  for (const char* no : {"a.txt", "ttf", "a.ttf.bak", "LICENSE", "a.", ".ttfx"}) {
    EXPECT_FALSE(font::HasFontExtension(no)) << no;
  }
}

TEST(FontDirs, SkipsDamagedFilesWithOneWarningEach) {
  TempDir dir;
  const std::string liberation = ReadBytes(TestFontPath("LiberationSans-Regular.ttf"));
  const std::string cjk = ReadBytes(TestFontPath("NotoSansCJKsc-Subset.otf"));
  ASSERT_GT(liberation.size(), 10000u);
  // A fixed seed gives the same noise bytes on every run.
  std::mt19937 rng(14);
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  // Four damaged font files are written: a cut copy, random bytes, an empty file and a bare
  // collection header.
  WriteBytes(dir.Path("Truncated.ttf"), liberation.substr(0, 2000));
  WriteBytes(dir.Path("Noise.ttf"), noise);
  WriteBytes(dir.Path("Empty.otf"), "");
  WriteBytes(dir.Path("Header only.ttc"), "ttcf\0\0\1\0\xFF\xFF\xFF\xFF");
  WriteBytes(dir.Path("readme.txt"), noise);  // not a font file: ignored silently
  // A good file sits in a subfolder with an upper-case extension. That it is found shows the
  // folder is searched below its top level and the extension match ignores case.
  WriteBytes(dir.Path("sub/Good.OTF"), cjk);

  std::vector<std::string> warnings;
  auto lib = TestFontLibrary(&warnings, {dir.str()});
  ASSERT_TRUE(lib);
  // There is exactly one warning per damaged file; the text file and the good file add none.
  ASSERT_EQ(warnings.size(), 4u);
  std::set<std::string> named;
  for (const std::string& w : warnings) {
    EXPECT_NE(w.find("skipping damaged font file"), std::string::npos) << w;
    for (const char* f : {"Truncated.ttf", "Noise.ttf", "Empty.otf", "Header only.ttc"}) {
      if (w.find(f) != std::string::npos) named.insert(f);
    }
  }
  // Each of the four damaged file names appears in some warning.
  EXPECT_EQ(named.size(), 4u);
  EXPECT_TRUE(lib->Contains("Noto Sans CJK SC"));
  // The library was given only the temporary folder, so the test fonts' Liberation Sans is absent.
  EXPECT_FALSE(lib->Contains("Liberation Sans"));
  auto face = lib->OpenFace("Noto Sans CJK SC", font::FaceStyle{});
  ASSERT_TRUE(face);
  EXPECT_TRUE(face->GetGlyph(U'你')->found);
}

TEST(FontDirs, AMissingFolderWarnsAndAddsNothing) {
  std::vector<std::string> warnings;
  // The folder does not exist, yet the library is still created.
  auto lib = TestFontLibrary(&warnings, {"/nonexistent/marl-fonts"});
  ASSERT_TRUE(lib);
  // families() is empty, aliases included, since no alias finds an installed family.
  EXPECT_TRUE(lib->families().empty());
  ASSERT_EQ(warnings.size(), 1u);
  // The single warning names the missing path.
  EXPECT_NE(warnings[0].find("/nonexistent/marl-fonts"), std::string::npos);
}

// The machine's own fonts: whatever the default name 黑体 resolves to draws
// Chinese text. Skipped where no CJK face is installed.
TEST(InstalledFonts, TheDefaultNameFindsACjkFace) {
  font::LibraryOptions options;
  // Warnings are discarded. system_fonts is left at its default, unlike in TestFontLibrary, which
  // sets it false.
  options.warn = [](const std::string&) {};
  auto lib = FontLibrary::Create(options);
  ASSERT_TRUE(lib);
  if (!lib->Contains("黑体")) GTEST_SKIP() << "no CJK face installed (fonts-wqy-zenhei or fonts-noto-cjk)";
  auto face = lib->OpenFace("黑体", font::FaceStyle{22, false, false, 0});
  ASSERT_TRUE(face);
  for (char32_t c : {U'你', U'好', U'黑', U'体'}) {
    const font::GlyphRef g = face->GetGlyph(c);
    EXPECT_TRUE(g->found) << static_cast<uint32_t>(c);
    // More than 11 is more than half of the 22-pixel cell.
    EXPECT_GT(g->advance, 11) << "a full-width character at 22 pixels";
  }
  EXPECT_EQ(face->height(), 22);
}

}  // namespace
}  // namespace marl::test
