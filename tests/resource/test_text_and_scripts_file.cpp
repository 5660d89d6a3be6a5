// Text conversions and the scripts-file format.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "resource/scripts_file.h"
#include "resource/text_convert.h"

namespace marl::resource {
namespace {

// Each case gives a UTF-8 input, a limit in UTF-16 units and the expected output. With a limit of
// 2, "a" plus the emoji's surrogate pair would need 3 units, so the whole pair is dropped.
// Conversion ends at a zero byte. Each byte of a bad, overlong, surrogate or truncated sequence
// becomes its own U+FFFD, so the three surrogate bytes give three.
TEST(TextConvert, Utf8ToUtf16Cases) {
  struct Case {
    std::string in;
    size_t max;
    std::u16string out;
  } cases[] = {
      {"abc", std::u16string::npos, u"abc"},
      {"黑体", std::u16string::npos, u"黑体"},
      {"a\xF0\x9F\x98\x80" "b", std::u16string::npos, u"a\U0001F600b"},
      {"a\xF0\x9F\x98\x80", 2, u"a"},            // a pair is never split
      {std::string("ab\0cd", 5), std::u16string::npos, u"ab"},  // stops at zero
      {"\xFF" "x", std::u16string::npos, u"\uFFFDx"},            // bad byte
      {"\xC0\x80", std::u16string::npos, u"\uFFFD\uFFFD"},        // overlong
      {"\xED\xA0\x80", std::u16string::npos, u"\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\xE4\xB8", std::u16string::npos, u"\uFFFD\uFFFD"},        // truncated
  };
  // Printing the input on failure tells which case failed.
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in, c.max), c.out) << c.in;
}

// A lone high surrogate becomes the three-byte replacement character. For Utf8ToAnsi the limit
// counts bytes: 3 keeps "h" and the two-byte é, while 2 would split é, so only "h" remains.
TEST(TextConvert, Utf16ToUtf8AndBack) {
  EXPECT_EQ(Utf16ToUtf8(u"脚本 \U0001F600"), "脚本 \xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(Utf8ToAnsi("héllo", 3), "h\xC3\xA9");  // cut at a character boundary
  EXPECT_EQ(Utf8ToAnsi("h\xC3\xA9llo", 2), "h");
  EXPECT_EQ(AnsiToUtf8("a\x80" "b"), "a\xEF\xBF\xBD" "b");
}

// The sections cover zero, large and negative ids, an empty name and text, a non-ASCII name and a
// 100000-byte text, which must all survive encoding and decoding unchanged.
TEST(ScriptsFile, RoundTrip) {
  std::vector<ScriptSection> in = {
      {0, "Main", "p 1\n"}, {12345, "", ""}, {-3, "场景", std::string(100000, 'x')}};
  std::string bytes;
  ASSERT_TRUE(EncodeScriptsFile(in, bytes));
  std::vector<ScriptSection> out;
  std::string error;
  ASSERT_TRUE(DecodeScriptsFile(bytes, out, &error)) << error;
  ASSERT_EQ(out.size(), in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    EXPECT_EQ(out[i].id, in[i].id);
    EXPECT_EQ(out[i].name, in[i].name);
    EXPECT_EQ(out[i].text, in[i].text);
  }
}

// Every damaged input must both return false and set a message.
TEST(ScriptsFile, DamagedFilesAreRefused) {
  std::string good;
  ASSERT_TRUE(EncodeScriptsFile({{0, "A", "x = 1"}}, good));
  std::vector<std::string> bad = {"", "\x04\x09[", good.substr(0, good.size() - 1), good + "x",
                                  std::string("\x04\x08[\x06[\x07i\x00", 8)};
  // Each proper prefix of the good encoding, from empty to one byte short, is another truncated
  // file.
  for (size_t cut = 0; cut < good.size(); ++cut) bad.push_back(good.substr(0, cut));
  for (const auto& b : bad) {
    std::vector<ScriptSection> out;
    std::string error;
    EXPECT_FALSE(DecodeScriptsFile(b, out, &error));
    EXPECT_FALSE(error.empty());
  }
}

// Only the .rb files count, and each name loses its leading digits and underscore.
TEST(ScriptsFile, FolderOrderAndNames) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "marl-scripts-folder-test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto write = [&](const char* name, const char* text) { std::ofstream(dir / name) << text; };
  write("010_Scene_Map.rb", "b");
  write("002_Main.rb", "a");
  write("Zeta.rb", "c");
  write("notes.txt", "ignored");
  std::vector<ScriptSection> sections;
  std::string error;
  ASSERT_TRUE(ReadScriptsFolder(dir.string(), sections, &error)) << error;
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].name, "Main");
  EXPECT_EQ(sections[1].name, "Scene_Map");
  EXPECT_EQ(sections[2].name, "Zeta");
  EXPECT_EQ(sections[1].text, "b");
  // With 10 or fewer sections the prefix has three digits and with 1001 it has four. '/' is
  // written as %2F and '%' as %25, and SectionNameFromFile undoes both.
  struct NameCase {
    size_t index, count;
    const char* name;
    const char* file;
  } names[] = {
      {3, 10, "Scene/Map", "003_Scene%2FMap.rb"},
      {3, 1001, "A", "0003_A.rb"},
      {0, 0, "100%", "000_100%25.rb"},
      {7, 8, "", "007_.rb"},
  };
  for (const auto& n : names) {
    EXPECT_EQ(SectionFileName(n.index, n.count, n.name), n.file);
    EXPECT_EQ(SectionNameFromFile(n.file), n.name);
  }
  // A folder that does not exist makes the read fail.
  EXPECT_FALSE(ReadScriptsFolder((dir / "missing").string(), sections, &error));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace marl::resource
