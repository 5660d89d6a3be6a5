// Benchmarks of the resource layer, each against a peer in the same binary:
//   - a 640 x 480 PNG decoded into a 32-bit image, against libpng's own
//     simplified-API decode of the same bytes to BGRA;
//   - a 640 x 480 24-bit BMP decoded into a 32-bit image, against reading the
//     file and copying its bytes;
//   - opening an archive of 5000 entries (headers only);
//   - resolving picture names (any letter case, no extension) in a folder of
//     5000 files, against resolving them with the folder listed afresh for
//     every name and against one stat of the exact path.
// Run: ./bench/bench_image_resources from the build folder.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "resource/archive.h"
#include "image/dib_image.h"
#include "image/image_loader.h"
#include "resource/memory_file.h"
#include "resource/nx_file.h"
#include "resource/resolve_path.h"

using namespace marl::resource;
using namespace marl::image;

namespace {

constexpr int kWidth = 640, kHeight = 480;

// A picture with smooth areas, edges and some noise, like game art.
uint8_t Sample(int x, int y, int c, std::mt19937& rng) {
  int v = (x * (c + 1) + y * (3 - c)) / 3 + ((x / 40 + y / 40) % 2) * 60;
  return static_cast<uint8_t>((v + static_cast<int>(rng() % 12)) & 0xFF);
}

void AppendToString(png_structp png, png_bytep data, size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

std::string MakePng(bool alpha) {
  std::mt19937 rng(7);
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendToString, nullptr);
  int channels = alpha ? 4 : 3;
  png_set_IHDR(png, info, kWidth, kHeight, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(kWidth * channels);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < channels; ++c) row[x * channels + c] = c == 3 ? static_cast<uint8_t>(x % 256) : Sample(x, y, c, rng);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::unique_ptr<CNxDIBImage> NewBitmap() {
  NxBitmapInfoHeader h{};
  h.size = 40;
  h.width = kWidth;
  h.height = kHeight;  // bottom-up, as the game library creates bitmaps
  h.planes = 1;
  h.bitCount = 32;
  auto image = std::make_unique<CNxDIBImage>();
  image->AllocateFromHeader(&h);
  return image;
}

void BM_PngDecodeMarl(benchmark::State& state) {
  std::string png = MakePng(state.range(0) != 0);
  auto bitmap = NewBitmap();
  CNxImageLoader loader;
  for (auto _ : state) {
    CKvMemoryFile file;
    file.OpenMemory(png.data(), png.size());
    auto image = loader.Decode(file);
    if (!image || !bitmap->ConvertFrom(0, 0, *image, nullptr)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(bitmap->Pixels());
  }
  state.SetLabel(std::string(state.range(0) ? "RGBA" : "RGB") + ", " + std::to_string(png.size()) + " bytes");
}

void BM_PngDecodeLibpngSimplified(benchmark::State& state) {
  std::string png = MakePng(state.range(0) != 0);
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
  for (auto _ : state) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) state.SkipWithError("begin failed");
    image.format = PNG_FORMAT_BGRA;
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) state.SkipWithError("finish failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(state.range(0) ? "RGBA" : "RGB");
}

std::string TempPath(const char* name) { return "/tmp/marl_bench_" + std::to_string(::getpid()) + "_" + name; }

std::string WriteBmp24() {
  std::mt19937 rng(11);
  const uint32_t stride = kWidth * 3, pixels = stride * kHeight;
  std::string file = "BM";
  auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) file += static_cast<char>(v >> (8 * i)); };
  auto put16 = [&](uint32_t v) { for (int i = 0; i < 2; ++i) file += static_cast<char>(v >> (8 * i)); };
  put32(14 + 40 + pixels);
  put32(0);
  put32(54);
  put32(40);
  put32(kWidth);
  put32(kHeight);
  put16(1);
  put16(24);
  put32(0);
  put32(pixels);
  put32(0);
  put32(0);
  put32(0);
  put32(0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c) file += static_cast<char>(Sample(x, y, c, rng));
    }
  }
  std::string path = TempPath("bmp24.bmp");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  return path;
}

void BM_Bmp24DecodeMarl(benchmark::State& state) {
  std::string path = WriteBmp24();
  auto bitmap = NewBitmap();
  CNxImageLoader loader;
  for (auto _ : state) {
    CNxFile file(path, NXFILE_READ);
    auto image = loader.Decode(file);
    if (!image || !bitmap->ConvertFrom(0, 0, *image, nullptr)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(bitmap->Pixels());
  }
  std::remove(path.c_str());
}

// The decode alone: the image as the loader gives it (24 bits, bottom-up).
void BM_Bmp24DecodeOnly(benchmark::State& state) {
  std::string path = WriteBmp24();
  CNxImageLoader loader;
  for (auto _ : state) {
    CNxFile file(path, NXFILE_READ);
    auto image = loader.Decode(file);
    if (!image) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image->Pixels());
  }
  std::remove(path.c_str());
}

// The conversion alone: a decoded 24-bit image into a 32-bit bitmap.
void BM_Bmp24ConvertOnly(benchmark::State& state) {
  std::string path = WriteBmp24();
  CNxImageLoader loader;
  CNxFile file(path, NXFILE_READ);
  auto image = loader.Decode(file);
  auto bitmap = NewBitmap();
  for (auto _ : state) {
    if (!image || !bitmap->ConvertFrom(0, 0, *image, nullptr)) state.SkipWithError("convert failed");
    benchmark::DoNotOptimize(bitmap->Pixels());
  }
  std::remove(path.c_str());
}

void BM_Bmp24ReadAndCopy(benchmark::State& state) {
  std::string path = WriteBmp24();
  std::vector<uint8_t> buffer(static_cast<size_t>(kWidth) * kHeight * 3 + 54), copy(buffer.size());
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
    std::fclose(f);
    std::memcpy(copy.data(), buffer.data(), got);
    benchmark::DoNotOptimize(copy.data());
  }
  std::remove(path.c_str());
}

void BM_ArchiveOpen5000(benchmark::State& state) {
  std::mt19937 rng(3);
  std::string path = TempPath("archive.ar");
  ArchiveWriter writer;
  writer.Create(path);
  std::string data(16384, 'd');
  for (int i = 0; i < 5000; ++i) {
    std::string name = "Graphics\\Characters\\Character_" + std::to_string(i) + ".png";
    writer.Add(name, data.data(), rng() % data.size());
  }
  writer.Finish();
  for (auto _ : state) {
    CNxArchive archive;
    if (!archive.Open(path) || archive.Entries().size() != 5000) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(archive.Entries().data());
  }
  std::remove(path.c_str());
}

// A game folder whose Graphics/Characters holds 5000 pictures, installed a
// while ago (folder times in the past, as after an installation), made once
// and entered as the current directory for the resolution benchmarks.
constexpr int kFolderFiles = 5000;

class LargeFolder {
 public:
  static void Enter() {
    static LargeFolder folder;
    std::filesystem::current_path(folder.root_);
  }

 private:
  LargeFolder() {
    namespace fs = std::filesystem;
    previous_ = fs::current_path();
    root_ = fs::temp_directory_path() / ("marl_bench_folder_" + std::to_string(::getpid()));
    const fs::path characters = root_ / "Graphics" / "Characters";
    fs::create_directories(characters);
    for (int i = 0; i < kFolderFiles; ++i) {
      const char* ext = i % 3 == 0 ? ".png" : i % 3 == 1 ? ".bmp" : ".jpg";
      std::FILE* f = std::fopen((characters / ("Character_" + std::to_string(i) + ext)).c_str(), "wb");
      if (f) std::fclose(f);
    }
    for (const fs::path& p : {characters, root_ / "Graphics", root_}) {
      fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(1));
    }
  }
  ~LargeFolder() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(root_, ec);
  }
  std::filesystem::path root_;
  std::filesystem::path previous_;
};

// Names as scripts write them: another letter case, no extension.
std::vector<std::string> LookupNames() {
  std::mt19937 rng(5);
  std::vector<std::string> names;
  for (int i = 0; i < 1024; ++i) {
    names.push_back("graphics/characters/CHARACTER_" + std::to_string(rng() % kFolderFiles));
  }
  return names;
}

// Lookups after the first in the folder: the kept listing answers them.
void BM_ResolveIn5000FileFolder(benchmark::State& state) {
  LargeFolder::Enter();
  const std::vector<std::string> names = LookupNames();
  ForgetFolderListings();
  if (ResolveResourcePath(names[0]).find('.') == std::string::npos) state.SkipWithError("not found");
  size_t i = 0;
  for (auto _ : state) {
    std::string path = ResolveResourcePath(names[i++ % names.size()]);
    benchmark::DoNotOptimize(path.data());
  }
}

// The peer: every lookup lists and sorts the folder again (as without kept
// listings).
void BM_ResolveIn5000FileFolderListedEachTime(benchmark::State& state) {
  LargeFolder::Enter();
  const std::vector<std::string> names = LookupNames();
  size_t i = 0;
  for (auto _ : state) {
    ForgetFolderListings();
    std::string path = ResolveResourcePath(names[i++ % names.size()]);
    benchmark::DoNotOptimize(path.data());
  }
}

// The floor: one stat of a path already spelt exactly.
void BM_StatExactPathIn5000FileFolder(benchmark::State& state) {
  LargeFolder::Enter();
  std::vector<std::string> paths;
  for (int i = 0; i < 1024; ++i) paths.push_back("Graphics/Characters/Character_" + std::to_string(i * 4) + ".png");
  size_t i = 0;
  for (auto _ : state) {
    struct stat st;
    benchmark::DoNotOptimize(::stat(paths[i++ % paths.size()].c_str(), &st));
  }
}

}  // namespace

BENCHMARK(BM_PngDecodeMarl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecodeLibpngSimplified)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp24DecodeMarl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp24DecodeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp24ConvertOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp24ReadAndCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveOpen5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolveIn5000FileFolder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResolveIn5000FileFolderListedEachTime)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatExactPathIn5000FileFolder)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
