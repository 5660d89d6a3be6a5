// INI reading and writing, and the typed per-user settings store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/settings_store.h"

namespace marl::platform {
namespace {

namespace fs = std::filesystem;

// A folder of this test process, removed with its contents when it exits.
const fs::path& TempFolder() {
  struct Folder {
    fs::path path = fs::temp_directory_path() / ("marl-platform-" + std::to_string(::getpid()));
    ~Folder() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path;
}

std::string TempPath(const std::string& name) {
  fs::create_directories(TempFolder());
  return (TempFolder() / name).string();
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(IniFile, LookupRules) {
  IniFile ini;
  ini.Parse("\xEF\xBB\xBF; comment\n[Game]\r\nTitle = My Game \r\nScripts=Data\\Scripts.rxdata\n"
            "Title=Second\n[other]\nkey=v\nbroken line\n=empty key\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;  // null: absent
  } cases[] = {
      {"Game", "Title", "My Game"},       // trimmed, first occurrence wins
      {"GAME", "title", "My Game"},       // case-insensitive
      {"game", "Scripts", "Data\\Scripts.rxdata"},
      {"Other", "KEY", "v"},
      {"Game", "Missing", nullptr},
      {"Nowhere", "Title", nullptr},
      {"other", "", "empty key"},
  };
  for (const auto& c : cases) {
    auto v = ini.Get(c.section, c.key);
    if (c.expected) {
      ASSERT_TRUE(v.has_value()) << c.section << "/" << c.key;
      EXPECT_EQ(*v, c.expected);
    } else {
      EXPECT_FALSE(v.has_value()) << c.section << "/" << c.key;
    }
  }
  EXPECT_EQ(ini.GetString("Game", "Missing", "fallback"), "fallback");
}

TEST(IniFile, MissingFileIsEmpty) {
  IniFile ini;
  EXPECT_FALSE(ini.Load(TempPath("does-not-exist.ini")));
  EXPECT_TRUE(ini.Empty());
}

TEST(IniFile, WriteKeepsTheRestOfTheFile) {
  std::string path = TempPath("write.ini");
  {
    std::ofstream out(path);
    out << "; keep me\n[A]\nx=1\ny=2\n\n[B]\nz=3\n";
  }
  ASSERT_TRUE(WriteIniString(path, "a", "Y", "20"));   // replaces, any case
  ASSERT_TRUE(WriteIniString(path, "B", "w", "4"));    // appended to its section
  ASSERT_TRUE(WriteIniString(path, "C", "k", "v"));    // new section
  EXPECT_EQ(Slurp(path), "; keep me\n[A]\nx=1\nY=20\n\n[B]\nz=3\nw=4\n\n[C]\nk=v\n");
  IniFile ini;
  ASSERT_TRUE(ini.Load(path));
  EXPECT_EQ(ini.GetString("a", "y", ""), "20");
  // No temporary file is left beside it.
  int files = 0;
  for (auto& e : fs::directory_iterator(fs::path(path).parent_path())) {
    if (e.path().filename().string().rfind("write.ini", 0) == 0) ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(SettingsStore, TypedValuesRoundTrip) {
  std::string path = TempPath("sub/dir/settings.ini");
  fs::remove_all(fs::path(path).parent_path());
  SettingsStore store(path);
  const std::string key = "Software\\Corvane\\Marl";
  EXPECT_FALSE(store.GetDword(key, "SmoothMode").has_value());
  ASSERT_TRUE(store.SetDword(key, "SmoothMode", 1));
  ASSERT_TRUE(store.SetDword(key, "WaitForVsync", 4294967295u));
  ASSERT_TRUE(store.SetBinary(key, "ButtonAssign", {0, 1, 0xAB, 0xFF}));
  EXPECT_EQ(store.GetDword(key, "SmoothMode"), 1u);
  EXPECT_EQ(store.GetDword(key, "WaitForVsync"), 4294967295u);
  EXPECT_EQ(store.GetBinary(key, "ButtonAssign"), (std::vector<uint8_t>{0, 1, 0xAB, 0xFF}));
  // A value of the wrong type reads as absent.
  EXPECT_FALSE(store.GetBinary(key, "SmoothMode").has_value());
  EXPECT_FALSE(store.GetDword(key, "ButtonAssign").has_value());
}

TEST(SettingsStore, AnUnchangedValueIsNotWrittenAgain) {
  // Every write replaces the file with a new one; a game ending writes back
  // what it read, which must not cost a durable write each time. A second
  // name for the first file tells whether the file was replaced.
  std::string path = TempPath("unchanged.ini");
  std::string first = path + ".first";
  fs::remove(path);
  fs::remove(first);
  SettingsStore store(path);
  ASSERT_TRUE(store.SetDword("K", "SmoothMode", 1));
  ASSERT_TRUE(store.SetBinary("K", "ButtonAssign", {1, 2}));
  ASSERT_EQ(link(path.c_str(), first.c_str()), 0);
  ASSERT_TRUE(store.SetDword("K", "SmoothMode", 1));
  ASSERT_TRUE(store.SetBinary("K", "ButtonAssign", {1, 2}));
  EXPECT_TRUE(fs::equivalent(path, first)) << "unchanged values left the file alone";
  ASSERT_TRUE(store.SetDword("K", "SmoothMode", 0));
  EXPECT_FALSE(fs::equivalent(path, first)) << "a changed value is written";
  EXPECT_EQ(store.GetDword("K", "SmoothMode"), 0u);
  fs::remove(first);
}

TEST(SettingsStore, DamagedValuesReadAsAbsent) {
  std::string path = TempPath("damaged.ini");
  {
    std::ofstream out(path);
    out << "[K]\na=dword:\nb=dword:99999999999\nc=dword:12x\nd=binary:abc\ne=binary:zz\nf=7\n";
  }
  SettingsStore store(path);
  for (const char* name : {"a", "b", "c", "f"}) EXPECT_FALSE(store.GetDword("K", name)) << name;
  for (const char* name : {"d", "e", "f"}) EXPECT_FALSE(store.GetBinary("K", name)) << name;
}

// Sets or clears environment variables for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old != nullptr, old ? old : ""});
      if (value) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
  }
  ~ScopedEnv() {
    for (const auto& s : saved_) {
      if (s.was_set) {
        setenv(s.name, s.value.c_str(), 1);
      } else {
        unsetenv(s.name);
      }
    }
  }

 private:
  struct Saved {
    const char* name;
    bool was_set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// The settings file is never placed by a relative folder (the player works
// inside the game folder, so it would land in the game).
TEST(SettingsStore, PathComesFromAbsoluteFoldersOnly) {
  struct Case {
    const char* settings;
    const char* config;
    const char* home;
    const char* expected;  // nullptr: the user database's home
  };
  const Case cases[] = {
      {"/s/marl.ini", "/x", "/h", "/s/marl.ini"},
      {nullptr, "/x", "/h", "/x/marl/settings.ini"},
      {nullptr, "", "/h", "/h/.config/marl/settings.ini"},
      {nullptr, "relative", "/h", "/h/.config/marl/settings.ini"},
      {nullptr, ".", "/h", "/h/.config/marl/settings.ini"},
      {nullptr, "relative", "also/relative", nullptr},
      {nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    ScopedEnv env({{"MARL_SETTINGS", c.settings}, {"XDG_CONFIG_HOME", c.config}, {"HOME", c.home}});
    const std::string path = SettingsStore::PathFromEnvironment();
    if (c.expected) {
      EXPECT_EQ(path, c.expected);
    } else {
      EXPECT_TRUE(path.empty() || path[0] == '/') << path;
    }
  }
}

TEST(SettingsStore, WithoutAFileNothingIsKept) {
  SettingsStore store("");
  EXPECT_FALSE(store.SetDword("K", "SmoothMode", 1));
  EXPECT_FALSE(store.GetDword("K", "SmoothMode").has_value());
}

}  // namespace
}  // namespace marl::platform

// The atomic writer replaces a file whole, leaves nothing beside it, keeps
// the old file when it cannot write, and reports why.
TEST(AtomicFile, ReplacesWholeOrNotAtAll) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("marl_atomic_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string target = (dir / "save.dat").string();
  ASSERT_EQ(marl::platform::WriteFileAtomically(target, std::string("first")), 0);
  ASSERT_EQ(marl::platform::WriteFileAtomically(target, std::string("second, longer")), 0);
  std::ifstream in(target, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "second, longer");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // A folder that does not exist: the error, and nothing written.
  EXPECT_EQ(marl::platform::WriteFileAtomically((dir / "none" / "x").string(), std::string("y")), ENOENT);
  // A folder in the way of the target: the rename fails, the folder stays.
  fs::create_directories(dir / "taken");
  fs::create_directories(dir / "taken" / "inside");
  EXPECT_NE(marl::platform::WriteFileAtomically((dir / "taken").string(), std::string("z")), 0);
  EXPECT_TRUE(fs::is_directory(dir / "taken"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
  fs::remove_all(dir);
}
