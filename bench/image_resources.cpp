// Benchmarks of the resource layer, each against a peer in the same binary:
//   - a 640 x 480 PNG decoded into a 32-bit image, against libpng's own
//     simplified-API decode of the same bytes to BGRA;
//   - a 640 x 480 24-bit BMP decoded into a 32-bit image, against reading the
//     file and copying its bytes;
//   - opening an archive of 5000 entries (headers only).
// Run: ./bench/bench_image_resources from the build folder.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "resource/archive.h"
#include "image/dib_image.h"
#include "image/image_loader.h"
#include "resource/memory_file.h"
#include "resource/nx_file.h"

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

}  // namespace

BENCHMARK(BM_PngDecodeMarl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecodeLibpngSimplified)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp24DecodeMarl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp24DecodeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp24ConvertOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp24ReadAndCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveOpen5000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
