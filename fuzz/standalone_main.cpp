// Replays fuzz inputs without libFuzzer: every file named on the command line,
// and every file inside a named folder, is passed once to the fuzz target.
// A missing folder is not an error, so a target may start without a corpus.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// As under libFuzzer, an empty input still has a valid pointer.
static const uint8_t kNoBytes[1] = {0};

static void RunFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.empty() ? kNoBytes : reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

int main(int argc, char** argv) {
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path path(argv[i]);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
        if (entry.is_regular_file()) {
          RunFile(entry.path());
          ++count;
        }
      }
    } else if (std::filesystem::is_regular_file(path, ec)) {
      RunFile(path);
      ++count;
    }
  }
  // An empty input is always worth one run: it is the smallest edge case.
  LLVMFuzzerTestOneInput(kNoBytes, 0);
  std::printf("replayed %d inputs\n", count);
  return 0;
}
