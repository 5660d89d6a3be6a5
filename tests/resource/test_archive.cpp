// Tests of the encrypted archive: the key stream against hand-scrambled bytes,
// the lookup rules scripts rely on, truncated and foreign files, memory files
// over entries, and the process-wide game archive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "resource/archive.h"
#include "resource/open_resource.h"
#include "resource/archive_format.h"
#include "resource/memory_file.h"

namespace fs = std::filesystem;
using namespace marl::resource;
namespace af = marl::resource::archive_format;

namespace {

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("marl_archive_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    CloseGameArchive();
    fs::remove_all(dir_);
  }
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string Build(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out;
    ArchiveWriter writer;
    writer.CreateInMemory(&out);
    for (const auto& [name, data] : entries) EXPECT_TRUE(writer.Add(name, data.data(), data.size()));
    EXPECT_TRUE(writer.Finish());
    return out;
  }
  fs::path dir_;
};

void PutLE32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}

}  // namespace

// An archive scrambled by hand from the format's definition, independent of
// the writer: one entry "a.txt" with 5 data bytes, so that the second data
// word is a partial word scrambled with the key after one step.
TEST_F(ArchiveTest, ReadsEntryScrambledByHand) {
  const std::string name = "a.txt";
  const std::string data = "HELLO";
  std::string file(af::kSignature, af::kSignatureSize);
  uint32_t key = af::kSeed;
  PutLE32(file, static_cast<uint32_t>(name.size()) ^ key);
  key = key * af::kMultiplier + af::kAddend;
  for (char c : name) {
    file += static_cast<char>(c ^ static_cast<char>(key & 0xFF));
    key = key * af::kMultiplier + af::kAddend;
  }
  PutLE32(file, static_cast<uint32_t>(data.size()) ^ key);
  key = key * af::kMultiplier + af::kAddend;
  uint32_t word0 = 0x4C4C4548u ^ key;  // "HELL" little-endian
  uint32_t key1 = key * af::kMultiplier + af::kAddend;
  PutLE32(file, word0);
  file += static_cast<char>('O' ^ static_cast<char>(key1 & 0xFF));

  CNxArchive archive;
  ASSERT_TRUE(archive.Open(WriteFile("hand.ar", file)));
  ASSERT_EQ(archive.Entries().size(), 1u);
  EXPECT_EQ(archive.Entries()[0].name, name);
  EXPECT_EQ(archive.Entries()[0].size, 5u);
  EXPECT_EQ(archive.Entries()[0].position, 8 + 4 + 5 + 4);
  std::string bytes;
  ASSERT_TRUE(archive.ReadEntry(archive.Entries()[0], bytes));
  EXPECT_EQ(bytes, data);  // exactly the data size: the spare bytes stay out
}

TEST_F(ArchiveTest, WriterAndReaderRoundTripEverySize) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int size : {0, 1, 2, 3, 4, 5, 7, 8, 9, 4095, 65536 + 3}) {
    std::string data;
    for (int i = 0; i < size; ++i) data += static_cast<char>((i * 131 + size) & 0xFF);
    entries.emplace_back("Data\\file" + std::to_string(size) + ".bin", data);
  }
  CNxArchive archive;
  ASSERT_TRUE(archive.Open(WriteFile("sizes.ar", Build(entries))));
  ASSERT_EQ(archive.Entries().size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string bytes;
    ASSERT_TRUE(archive.ReadEntry(archive.Entries()[i], bytes)) << entries[i].first;
    EXPECT_EQ(bytes, entries[i].second) << entries[i].first;
  }
}

TEST_F(ArchiveTest, FindRules) {
  CNxArchive archive;
  ASSERT_TRUE(archive.Open(WriteFile("find.ar", Build({{"Data\\Items.dat", "items"},
                                                       {"Graphics\\Pictures\\sky.png", "png"},
                                                       {"Graphics\\Pictures\\sea.png", "sea png"},
                                                       {"Graphics\\Pictures\\sea", "sea bare"},
                                                       {"Graphics\\Titles\\a.b.c", "abc"}}))));
  struct Case {
    const char* wanted;
    const char* data;  // null: not found
  } cases[] = {
      {"Data/Items.dat", "items"},
      {"data/items.DAT", "items"},
      {"DATA\\ITEMS.DAT", "items"},
      {"Data/Items", "items"},            // second pass: without extension
      {"Graphics/Pictures/sky", "png"},
      {"graphics/pictures/SKY.png", "png"},
      {"Graphics/Pictures/sea", "sea bare"},  // the exact name wins over the extension-less one
      {"Graphics/Titles/a.b", "abc"},     // only the last dot starts the extension
      {"Graphics/Titles/a", nullptr},
      {"Data/Items.da", nullptr},
      {"Items.dat", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const ArchiveEntry* entry = archive.Find(c.wanted);
    if (c.data == nullptr) {
      EXPECT_EQ(entry, nullptr) << c.wanted;
      continue;
    }
    ASSERT_NE(entry, nullptr) << c.wanted;
    std::string bytes;
    ASSERT_TRUE(archive.ReadEntry(*entry, bytes));
    EXPECT_EQ(bytes, c.data) << c.wanted;
  }
}

TEST_F(ArchiveTest, LongNamesAreNeverFound) {
  std::string long_name(259, 'n');
  CNxArchive archive;
  ASSERT_TRUE(archive.Open(WriteFile("long.ar", Build({{long_name, "x"}}))));
  EXPECT_NE(archive.Find(long_name), nullptr);
  EXPECT_EQ(archive.Find(long_name + "n"), nullptr);
  ArchiveWriter writer;
  std::string out;
  writer.CreateInMemory(&out);
  EXPECT_FALSE(writer.Add(long_name + "n", "x", 1));
}

TEST_F(ArchiveTest, OpenOutcomes) {
  std::string good = Build({{"one", "1111"}, {"two", "22222222"}, {"three", "333"}});
  std::string v2 = good;
  v2[7] = 0x02;
  // A name length of 260 or more (scrambled with the seed) is no archive.
  std::string long_length(af::kSignature, af::kSignatureSize);
  PutLE32(long_length, 260u ^ af::kSeed);
  long_length += std::string(300, 'x');

  struct Case {
    const char* label;
    std::string bytes;
    bool opens;
    size_t entries;
  } cases[] = {
      {"empty archive", std::string(af::kSignature, af::kSignatureSize), true, 0},
      {"whole archive", good, true, 3},
      {"version 2", v2, false, 0},
      {"wrong signature", "RUZIDA" + good.substr(6), false, 0},
      {"short signature", good.substr(0, 7), false, 0},
      {"empty file", "", false, 0},
      {"name length 260", long_length, false, 0},
      // Cut inside the last entry's data, inside its size, inside its name:
      // the table ends at the last whole entry.
      {"cut in data", good.substr(0, good.size() - 1), true, 2},
      {"cut in size", good.substr(0, good.size() - 3 - 2), true, 2},
      {"cut in name", good.substr(0, good.size() - 3 - 4 - 2), true, 2},
      {"cut after length", good.substr(0, good.size() - 3 - 4 - 5), true, 2},
  };
  for (const Case& c : cases) {
    CNxArchive archive;
    EXPECT_EQ(archive.Open(WriteFile("case.ar", c.bytes)), c.opens) << c.label;
    EXPECT_EQ(archive.Entries().size(), c.entries) << c.label;
  }
  CNxArchive missing;
  EXPECT_FALSE(missing.Open((dir_ / "no such archive").string()));
  CNxArchive none;
  EXPECT_TRUE(none.Open(""));
  EXPECT_FALSE(none.IsOpen());
}

TEST_F(ArchiveTest, EntryAsMemoryFile) {
  std::string data = "0123456789abcdef";
  CNxArchive archive;
  ASSERT_TRUE(archive.Open(WriteFile("mem.ar", Build({{"Pic.bmp", data}}))));
  std::unique_ptr<CKvMemoryFile> file = archive.OpenEntry(*archive.Find("pic"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size(), 16);
  EXPECT_EQ(file->Seek(0, NXSEEK_CUR), 0);
  EXPECT_EQ(file->Name(), "MemoryFile");
  char buffer[32] = {};
  EXPECT_EQ(file->Read(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(file->Seek(-2, NXSEEK_END), 14);
  EXPECT_EQ(file->Read(buffer, 32), 2u);
  EXPECT_EQ(std::string(buffer, 2), "ef");
  EXPECT_EQ(file->Read(buffer, 32), 0u);
  EXPECT_EQ(file->Seek(-1, NXSEEK_SET), -1);
  // Positional reads leave the position alone.
  EXPECT_EQ(file->Seek(5, NXSEEK_SET), 5);
  EXPECT_EQ(file->ReadAt(14, buffer, 32), 2u);
  EXPECT_EQ(std::string(buffer, 2), "ef");
  EXPECT_EQ(file->ReadAt(16, buffer, 32), 0u);
  EXPECT_EQ(file->ReadAt(-1, buffer, 32), 0u);
  EXPECT_EQ(file->Read(buffer, 1), 1u);
  EXPECT_EQ(buffer[0], '5');
}

TEST_F(ArchiveTest, GameArchive) {
  std::string path = WriteFile("game.ar", Build({{"Data\\Scripts.rxdata", "scripts"}}));
  ASSERT_TRUE(OpenGameArchive(path));
  EXPECT_TRUE(HasGameArchive());
  std::string bytes;
  EXPECT_TRUE(ReadGameArchiveEntry("data/scripts.rxdata", bytes));
  EXPECT_EQ(bytes, "scripts");
  EXPECT_FALSE(ReadGameArchiveEntry("Data/Map001.rxdata", bytes));
  auto file = OpenGameArchiveFile("Data/Scripts");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size(), 7);

  // No archive: everything misses and the caller falls back to files.
  ASSERT_TRUE(OpenGameArchive(""));
  EXPECT_FALSE(HasGameArchive());
  EXPECT_FALSE(ReadGameArchiveEntry("Data/Scripts.rxdata", bytes));
  EXPECT_FALSE(OpenGameArchive((dir_ / "missing.ar").string()));
}

// Game.ini names the archive in any letter case, like every other file of a
// game: the folder parts and the file are matched without regard to case.
TEST_F(ArchiveTest, GameArchiveNameMatchesWithoutCase) {
  fs::create_directories(dir_ / "Sub");
  WriteFile("Game.arc", Build({{"a.txt", "top"}}));
  WriteFile("Sub/Other.Arc", Build({{"a.txt", "sub"}}));
  struct InFolder {
    explicit InFolder(const fs::path& dir) : previous(fs::current_path()) { fs::current_path(dir); }
    ~InFolder() { fs::current_path(previous); }
    fs::path previous;
  } in_game_folder(dir_);
  std::string bytes;
  for (const char* name : {"game.ARC", "GAME.arc", "Game.arc"}) {
    ASSERT_TRUE(OpenGameArchive(name)) << name;
    EXPECT_TRUE(ReadGameArchiveEntry("a.txt", bytes));
    EXPECT_EQ(bytes, "top");
  }
  ASSERT_TRUE(OpenGameArchive("sub\\OTHER.arc"));
  EXPECT_TRUE(ReadGameArchiveEntry("A.TXT", bytes));
  EXPECT_EQ(bytes, "sub");
  EXPECT_FALSE(OpenGameArchive("game.arcx"));
}

// The archive file changes under an open archive: reading an entry whose data
// is no longer there fails instead of giving zero bytes as if they were data.
TEST_F(ArchiveTest, ShrunkenFileFailsToRead) {
  std::string bytes = Build({{"a", std::string(100, 'a')}});
  std::string path = WriteFile("shrink.ar", bytes);
  CNxArchive archive;
  ASSERT_TRUE(archive.Open(path));
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes.size() - 10)), 0);
  std::string data;
  EXPECT_FALSE(archive.ReadEntry(archive.Entries()[0], data));
  EXPECT_EQ(archive.OpenEntry(archive.Entries()[0]), nullptr);
}

TEST(NxFileTest, ModesAndName) {
  std::string path = (fs::temp_directory_path() / ("marl_nxfile_" + std::to_string(::getpid()))).string();
  fs::remove(path);
  CNxFile missing(path, NXFILE_READ);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.GetName(nullptr, 0), -1);

  {
    CNxFile created(path, NXFILE_WRITE | NXFILE_CREATE);
    ASSERT_TRUE(created.IsOpen());
    EXPECT_FALSE(created.Open(path, NXFILE_READ));  // already open
  }
  std::ofstream(path, std::ios::binary) << "abcdef";
  {
    CNxFile keep(path, NXFILE_READWRITE | NXFILE_CREATE | NXFILE_NOTRUNCATE);
    ASSERT_TRUE(keep.IsOpen());
    EXPECT_EQ(keep.Size(), 6);
  }
  CNxFile file;
  EXPECT_FALSE(file.Open(path, 0));
  EXPECT_FALSE(file.Open(path, NXFILE_SHARE_READ));
  ASSERT_TRUE(file.Open(path, NXFILE_READ));
  EXPECT_EQ(file.Seek(2, NXSEEK_SET), 2);
  EXPECT_EQ(file.Size(), 6);
  EXPECT_EQ(file.Seek(0, NXSEEK_CUR), 2);  // Size leaves the position alone
  char name[8];
  int length = static_cast<int>(path.size());
  EXPECT_EQ(file.GetName(nullptr, 0), length);
  EXPECT_EQ(file.GetName(name, 8), 7);
  EXPECT_EQ(std::string(name), path.substr(0, 7));
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.Close());
  {
    CNxFile truncating(path, NXFILE_WRITE | NXFILE_CREATE);
    ASSERT_TRUE(truncating.IsOpen());
    EXPECT_EQ(truncating.Size(), 0);
  }
  fs::remove(path);
}

// Pictures and sounds are opened by name: the archive wins over a file of
// the same name, the name without extension finds either, and files are
// found in any letter case with either separator.
TEST_F(ArchiveTest, NamedResourcesComeFromTheArchiveFirstThenFromFiles) {
  const fs::path previous = fs::current_path();
  fs::create_directories(dir_ / "Graphics" / "Pictures");
  WriteFile("Graphics/Pictures/Hero.PNG", "from the folder");
  WriteFile("Graphics/Pictures/Sky.png", "sky on disk");
  std::string path = WriteFile("game.ar", Build({{"Graphics\\Pictures\\Sky.png", "sky in the archive"}}));
  fs::current_path(dir_);
  auto read_all = [](const std::string& name) {
    std::unique_ptr<CNxFile> file = OpenNamedResource(name);
    if (!file) return std::string("<none>");
    std::string bytes(static_cast<size_t>(file->Size()), '\0');
    file->Read(bytes.data(), bytes.size());
    return bytes;
  };
  EXPECT_EQ(read_all("Graphics/Pictures/Sky"), "sky on disk");
  ASSERT_TRUE(OpenGameArchive(path));
  const struct {
    const char* name;
    const char* bytes;
  } cases[] = {
      {"Graphics/Pictures/Sky", "sky in the archive"},
      {"Graphics\\Pictures\\Sky.png", "sky in the archive"},
      {"graphics/pictures/hero", "from the folder"},
      {"GRAPHICS\\PICTURES\\HERO.png", "from the folder"},
      {"Graphics/Pictures/Nobody", "<none>"},
      {"", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all(c.name), c.bytes) << c.name;
  fs::current_path(previous);
}
