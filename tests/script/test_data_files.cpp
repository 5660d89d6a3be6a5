// load_data and save_data on disk: names in any letter case reach the same
// file for reading and writing, and strings come back with the encoding
// their bytes allow.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "resource/resolve_path.h"
#include "script/globals.h"
#include "script/interpreter.h"

namespace fs = std::filesystem;

namespace marl::script {
namespace {

// Each test runs in a fresh game folder that is the current directory.
class DataFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    StartInterpreter();
    DefineDataFunctions();
    root_ = fs::temp_directory_path() / ("marl_data_files_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    previous_ = fs::current_path();
    fs::current_path(root_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(root_);
  }
  // The inspect text of the value, or "error: Class: message".
  std::string Inspect(const std::string& code) {
    int state = 0;
    VALUE v = EvalWithFileName("(" + code + "\n).inspect", "test", &state);
    if (state) {
      v = EvalWithFileName("\"error: #{$!.class}: #{$!.message}\"", "test", &state);
    }
    if (state || !RB_TYPE_P(v, T_STRING)) return "<failed>";
    return std::string(RSTRING_PTR(v), RSTRING_LEN(v));
  }
  std::vector<std::string> Files(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path root_;
  fs::path previous_;
};

TEST_F(DataFiles, SaveDataFindsFoldersAndFilesInAnyLetterCase) {
  fs::create_directories("Save");
  EXPECT_EQ(Inspect("save_data(:two, 'SAVE/slot2.sav')"), "nil");
  EXPECT_EQ(Files("Save"), std::vector<std::string>{"slot2.sav"});
  EXPECT_EQ(Inspect("load_data('save\\\\SLOT2.SAV')"), ":two");

  // The second save replaces the first file instead of making a twin that
  // loading would never read.
  EXPECT_EQ(Inspect("save_data('A', 'Game1.sav'); save_data('B', 'game1.sav')"), "nil");
  EXPECT_EQ(Files("."), (std::vector<std::string>{"Game1.sav", "Save"}));
  EXPECT_EQ(Inspect("load_data('GAME1.sav')"), "\"B\"");

  // A folder that does not exist is the interpreter's error for the name given.
  EXPECT_EQ(Inspect("save_data(1, 'Nowhere\\\\x.sav')"), "error: Errno::ENOENT: No such file or directory - Nowhere\\x.sav");
  EXPECT_EQ(Files("."), (std::vector<std::string>{"Game1.sav", "Save"}));
}

// A save is seen by the next lookup in its folder even when the folder's
// time did not move (two changes in one tick of the file system's clock).
TEST_F(DataFiles, SaveDataIsSeenByTheNextLookup) {
  fs::create_directories("Save");
  std::ofstream("Save/slot1.png") << "x";
  const auto old_time = fs::last_write_time("Save") - std::chrono::hours(1);
  fs::last_write_time("Save", old_time);
  EXPECT_EQ(resource::ResolveResourcePath("save/SLOT1"), "Save/slot1.png");
  EXPECT_EQ(Inspect("save_data(1, 'save/slot1')"), "nil");
  fs::last_write_time("Save", old_time);
  EXPECT_EQ(resource::ResolveResourcePath("save/SLOT1"), "Save/slot1");
}

// Strings of a data file are text when their bytes are UTF-8 and stay binary
// otherwise, so that binary data compares equal and regular expressions work.
TEST_F(DataFiles, LoadDataTagsOnlyValidUtf8AsText) {
  EXPECT_EQ(Inspect("b = [0xC8, 1].pack('C*'); save_data([b], 'x'); r = load_data('x')[0]; "
                    "[r == b, r.encoding, r =~ /\\x01/n, r.valid_encoding?]"),
            "[true, #<Encoding:ASCII-8BIT>, 1, true]");
  // Binary strings are marshalled without an encoding, as old tools wrote
  // every string.
  EXPECT_EQ(Inspect("File.binwrite('old', Marshal.dump(['a', \"\\xC3\\xA9\".b, \"\\xFF\".b])); "
                    "load_data('old').map { |s| [s.encoding.to_s, s.bytes] }"),
            "[[\"UTF-8\", [97]], [\"UTF-8\", [195, 169]], [\"ASCII-8BIT\", [255]]]");
}

}  // namespace
}  // namespace marl::script
