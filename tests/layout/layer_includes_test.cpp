// The layers of src/ only include downward: a file in one folder may include
// its own folder and the folders below it, never one above. The order is the
// one src/CMakeLists.txt documents; a new folder must be added here too, so
// that nobody adds a layer without deciding where it sits.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kLayers = {
    "platform", "resource", "image", "font", "sound", "engine", "script",
    "types",    "graphics", "input", "audio", "host",
};

// Folders whose code must not see the interpreter at all.
const std::vector<std::string> kWithoutRuby = {"platform", "resource", "image", "font", "sound", "engine"};

int Rank(const std::string& layer) {
  auto it = std::find(kLayers.begin(), kLayers.end(), layer);
  return it == kLayers.end() ? -1 : static_cast<int>(it - kLayers.begin());
}

struct Include {
  std::string file;
  int line;
  std::string target;
};

// The target of an #include line ("x/y.h" or <x/y.h>), or empty.
std::string IncludeTarget(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos || text[i] != '#') return "";
  i = text.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || text.compare(i, 7, "include") != 0) return "";
  i = text.find_first_of("\"<", i + 7);
  if (i == std::string::npos) return "";
  const size_t end = text.find_first_of("\">", i + 1);
  return end == std::string::npos ? "" : text.substr(i + 1, end - i - 1);
}

std::vector<Include> QuotedIncludes(const fs::path& file) {
  std::vector<Include> found;
  std::ifstream in(file);
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    std::string target = IncludeTarget(text);
    if (!target.empty()) found.push_back({file.string(), line, target});
  }
  return found;
}

std::vector<fs::path> SourcesOf(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".h" || ext == ".cpp" || ext == ".inl" || ext == ".c") files.push_back(entry.path());
  }
  return files;
}

const fs::path kSrc = fs::path(MARL_SOURCE_DIR) / "src";

TEST(Layout, EveryFolderIsAKnownLayer) {
  for (const auto& entry : fs::directory_iterator(kSrc)) {
    if (!entry.is_directory()) continue;
    EXPECT_NE(Rank(entry.path().filename().string()), -1)
        << entry.path() << " is not in the layer order of this test and src/CMakeLists.txt";
  }
}

TEST(Layout, IncludesOnlyRunDownward) {
  int files = 0;
  for (const auto& entry : fs::directory_iterator(kSrc)) {
    if (!entry.is_directory()) continue;
    const std::string layer = entry.path().filename().string();
    const int rank = Rank(layer);
    for (const fs::path& file : SourcesOf(entry.path())) {
      ++files;
      for (const Include& inc : QuotedIncludes(file)) {
        const auto slash = inc.target.find('/');
        if (slash == std::string::npos) continue;
        const int target_rank = Rank(inc.target.substr(0, slash));
        if (target_rank == -1) continue;  // a system or public header
        EXPECT_LE(target_rank, rank) << inc.file << ":" << inc.line << " includes " << inc.target
                                     << ", a layer above " << layer;
      }
    }
  }
  EXPECT_GT(files, 100) << "the source tree was not found at " << kSrc;
}

TEST(Layout, LowerLayersDoNotSeeTheInterpreter) {
  for (const std::string& layer : kWithoutRuby) {
    const fs::path folder = kSrc / layer;
    if (!fs::exists(folder)) continue;
    for (const fs::path& file : SourcesOf(folder)) {
      for (const Include& inc : QuotedIncludes(file)) {
        EXPECT_TRUE(inc.target.rfind("ruby", 0) != 0 && inc.target.rfind("script/", 0) != 0)
            << inc.file << ":" << inc.line << " includes " << inc.target;
      }
    }
  }
}

}  // namespace
