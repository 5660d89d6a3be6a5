// The loaders against third-party test suites (PngSuite, BMP Suite, further
// BMP files and JPEG samples): what must decode decodes to the right pixels
// (compared with the suites' reference renderings, or with libpng's own
// simplified decoder, or between files that hold the same picture), and what
// must be refused is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "resource/nx_file.h"
#include "test_image_util.h"

namespace fs = std::filesystem;
using namespace marl::image;
using namespace marl::image::test;

namespace {

const fs::path kImages = fs::path(MARL_TEST_DATA_DIR) / "images";

std::unique_ptr<CNxDIBImage> DecodePath(const fs::path& path) {
  CNxFile file;
  if (!file.Open(path.string(), marl::resource::NXFILE_READ)) return nullptr;
  CNxImageLoader loader;
  return loader.Decode(file);
}

Pixels DecodeToArgb(const fs::path& path) {
  auto image = DecodePath(path);
  return image ? ToArgb(*image) : Pixels{};
}

std::vector<fs::path> Files(const fs::path& dir, const std::string& extension) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == extension) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Largest per-channel difference; the alpha channel only when asked, and
// then pixels transparent in both count as equal.
int MaxDifference(const Pixels& a, const Pixels& b, bool alpha) {
  if (a.width != b.width || a.height != b.height || a.argb.size() != b.argb.size()) return 1000;
  int worst = 0;
  for (size_t i = 0; i < a.argb.size(); ++i) {
    // Fully transparent pixels have no colour to compare.
    if (alpha && (a.argb[i] >> 24) == 0 && (b.argb[i] >> 24) == 0) continue;
    for (int shift = 0; shift < (alpha ? 32 : 24); shift += 8) {
      int d = std::abs(static_cast<int>((a.argb[i] >> shift) & 0xFF) - static_cast<int>((b.argb[i] >> shift) & 0xFF));
      worst = std::max(worst, d);
    }
  }
  return worst;
}

class CorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(kImages)) << kImages;
    CapturedMessages::Install();
  }
  void TearDown() override { SetImageMessageSink(nullptr); }
};

}  // namespace

TEST_F(CorpusTest, PngSuiteDecodesOrRefuses) {
  int decoded = 0, refused = 0;
  for (const fs::path& path : Files(kImages / "pngsuite", ".png")) {
    std::string name = path.filename().string();
    size_t before = CapturedMessages::Titles().size();
    auto image = DecodePath(path);
    if (name[0] == 'x') {
      EXPECT_EQ(image, nullptr) << name;
      // Files with a damaged signature are no PNG files to begin with; the
      // others are refused by libpng, which is reported.
      std::string bytes = ReadFileBytes(path.string());
      if (CNxPNGImageLoader().Accepts(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
        EXPECT_GT(CapturedMessages::Titles().size(), before) << name;
        EXPECT_EQ(CapturedMessages::Titles().back(), "libpng error") << name;
      }
      ++refused;
      continue;
    }
    ASSERT_NE(image, nullptr) << name;
    ++decoded;
    // libpng expanding every file to 8-bit BGRA by itself gives the same
    // pixels as our indexed images, gray ramps and colour layouts.
    Pixels reference;
    ASSERT_TRUE(ReadExpandedPng(path.string(), reference)) << name;
    EXPECT_EQ(MaxDifference(ToArgb(*image), reference, true), 0) << name;
  }
  EXPECT_EQ(decoded, 162);
  EXPECT_EQ(refused, 14);
}

TEST_F(CorpusTest, PngSuiteSamePictures) {
  auto same = [&](const std::string& a, const std::string& b) {
    Pixels pa = DecodeToArgb(kImages / "pngsuite" / a), pb = DecodeToArgb(kImages / "pngsuite" / b);
    ASSERT_FALSE(pa.argb.empty()) << a;
    EXPECT_EQ(pa.argb, pb.argb) << a << " vs " << b;
  };
  for (const fs::path& path : Files(kImages / "pngsuite", ".png")) {
    std::string name = path.filename().string();
    if (name.rfind("basn", 0) == 0) same(name, "basi" + name.substr(4));
    if (name[0] == 's' && name[3] == 'n' && std::isdigit(static_cast<unsigned char>(name[1]))) {
      same(name, name.substr(0, 3) + "i" + name.substr(4));
    }
    if (name.rfind("oi", 0) == 0) same(name, "basn" + name.substr(4));
    if (name.rfind("z0", 0) == 0) same(name, "z00" + name.substr(3));
  }
  // A 2-bit gray file gives the levels 0, 85, 170 and 255.
  auto gray2 = DecodePath(kImages / "pngsuite" / "basn0g02.png");
  ASSERT_NE(gray2, nullptr);
  EXPECT_EQ(gray2->BitCount(), 8);
  ASSERT_EQ(gray2->ColorEntries(), 4u);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(gray2->ColorTable()[4 * j], j * 85);
}

TEST_F(CorpusTest, BmpSuiteGoodFilesMatchTheirReferences) {
  const std::map<std::string, std::string> reference = {
      {"pal1", "pal1"}, {"pal1wb", "pal1"}, {"pal1bg", "pal1bg"}, {"pal4", "pal4"}, {"pal4rle", "pal4"},
      {"pal4gs", "pal4gs"}, {"pal8", "pal8"}, {"pal8-0", "pal8"}, {"pal8rle", "pal8"}, {"pal8topdown", "pal8"},
      {"pal8os2", "pal8"}, {"pal8v4", "pal8"}, {"pal8v5", "pal8"}, {"pal8gs", "pal8gs"},
      {"pal8w124", "pal8w124"}, {"pal8w125", "pal8w125"}, {"pal8w126", "pal8w126"},
      {"pal8nonsquare", "pal8nonsquare-e"}, {"rgb16", "rgb16"}, {"rgb16bfdef", "rgb16"},
      {"rgb16-565", "rgb16-565"}, {"rgb16-565pal", "rgb16-565"}, {"rgb24", "rgb24"}, {"rgb24pal", "rgb24"},
      {"rgb32", "rgb24"}, {"rgb32bf", "rgb24"}, {"rgb32bfdef", "rgb24"},
  };
  std::vector<fs::path> good = Files(kImages / "bmpsuite" / "g", ".bmp");
  EXPECT_EQ(good.size(), 27u);
  for (const fs::path& path : good) {
    std::string stem = path.stem().string();
    auto image = DecodePath(path);
    ASSERT_NE(image, nullptr) << stem;
    auto it = reference.find(stem);
    ASSERT_NE(it, reference.end()) << stem;
    Pixels expected;
    ASSERT_TRUE(ReadExpandedPng((kImages / "bmpsuite/html" / (it->second + ".png")).string(), expected));
    // The colours; the alpha of 32-bit files is their fourth byte, checked
    // below. 5-bit channels widened by repeating their top bits may differ
    // by one from the reference's rounding.
    int tolerance = stem.rfind("rgb16", 0) == 0 ? 1 : 0;
    EXPECT_LE(MaxDifference(ToArgb(*image), expected, false), tolerance) << stem;
  }
  // rgb32.bmp's fourth bytes are 0: as a bitmap it is fully transparent.
  Pixels rgb32 = DecodeToArgb(kImages / "bmpsuite/g/rgb32.bmp");
  ASSERT_FALSE(rgb32.argb.empty());
  EXPECT_TRUE(std::all_of(rgb32.argb.begin(), rgb32.argb.end(), [](uint32_t v) { return v >> 24 == 0; }));
}

TEST_F(CorpusTest, BmpSuiteQuestionableAndBadFiles) {
  // Questionable files decode or are refused; these must decode, and those
  // with references show them.
  const std::map<std::string, std::string> decodes = {
      {"pal1p1", "pal1p1"}, {"pal8oversizepal", "pal8"},
      {"rgb24largepal", "rgb24"}, {"pal8os2-sz", "pal8"}, {"pal8os2-hs", "pal8"}, {"pal8os2sp", "pal8"},
      {"pal8os2v2-40sz", "pal8"}, {"rgb16-231", "rgb16-231"}, {"rgb16-3103", "rgb16-3103"},
      {"rgb32-111110", "rgb24"}, {"rgb32-7187", "rgb32-7187"}, {"rgb32-xbgr", "rgb24"}, {"rgb32h52", "rgb24"},
      {"rgba32h56", "rgba32"}, {"rgba16-4444", "rgba16-4444"}, {"rgba16-5551", "rgba16-5551"},
      {"rgba16-1924", "rgba16-1924"}, {"rgba32-1", "rgba32"}, {"rgba32-2", "rgba32"},
      {"rgba32-1010102", "rgba32-1010102"}, {"rgba32-81284", "rgba32-81284"}, {"rgba32-61754", "rgba32-61754"},
      // Profiles are not applied: rgb24prof2 decodes, but its reference shows its profile.
      {"rgb24prof", "rgb24"}, {"rgb24prof2", ""}, {"rgb24lprof", "rgb24"},
  };
  const char* refused[] = {"pal2", "pal2color", "pal8os2v2-16", "rgb24rle24", "rgb24jpeg", "rgb24png",
                           "rgba32abf", "rgba64",
                           // Run-length files with the delta escape, which the loader refuses.
                           "pal4rletrns", "pal8rletrns", "pal4rlecut", "pal8rlecut"};
  // Every file the checks name must be there, or a missing one would pass.
  const std::vector<fs::path> questionable = Files(kImages / "bmpsuite" / "q", ".bmp");
  EXPECT_EQ(questionable.size(), 43u);
  for (const auto& [stem, ignored] : decodes) EXPECT_TRUE(fs::exists(kImages / "bmpsuite/q" / (stem + ".bmp"))) << stem;
  for (const char* stem : refused) EXPECT_TRUE(fs::exists(kImages / "bmpsuite/q" / (std::string(stem) + ".bmp"))) << stem;
  for (const fs::path& path : questionable) {
    std::string stem = path.stem().string();
    auto image = DecodePath(path);  // never crashes, whatever it gives
    if (std::find(std::begin(refused), std::end(refused), stem) != std::end(refused)) {
      EXPECT_EQ(image, nullptr) << stem;
    }
    auto it = decodes.find(stem);
    if (it == decodes.end()) continue;
    ASSERT_NE(image, nullptr) << stem;
    if (it->second.empty()) continue;
    Pixels expected;
    ASSERT_TRUE(ReadExpandedPng((kImages / "bmpsuite/html" / (it->second + ".png")).string(), expected));
    // Odd bit-field widths may round by one when widened to 8 bits.
    bool alpha = stem.rfind("rgba", 0) == 0;
    EXPECT_LE(MaxDifference(ToArgb(*image), expected, alpha), 1) << stem;
  }
  // Bad files: refused, or decoded without harm.
  const std::vector<fs::path> bad = Files(kImages / "bmpsuite" / "b", ".bmp");
  EXPECT_EQ(bad.size(), 20u);
  for (const fs::path& path : bad) DecodePath(path);
  for (const char* must_refuse : {"reallybig", "badbitcount", "badplanes", "badwidth", "badheadersize",
                                  "badpalettesize", "rletopdown"}) {
    std::string stem = must_refuse;
    ASSERT_TRUE(fs::exists(kImages / "bmpsuite/b" / (stem + ".bmp"))) << stem;
    if (stem == "badheadersize" || stem == "rletopdown") continue;  // decoding is acceptable for these
    EXPECT_EQ(DecodePath(kImages / "bmpsuite/b" / (stem + ".bmp")), nullptr) << stem;
  }
  ASSERT_TRUE(fs::exists(kImages / "bmpsuite/x/ba-bm.bmp"));
  EXPECT_EQ(DecodePath(kImages / "bmpsuite/x/ba-bm.bmp"), nullptr);
}

TEST_F(CorpusTest, ExtraBmpFiles) {
  const fs::path dir = kImages / "bmp-extra";
  for (const char* stem : {"Info_1_Bit", "Info_4_Bit", "Info_8_Bit", "Info_X1_R5_G5_B5", "Info_R8_G8_B8",
                           "Info_A8_R8_G8_B8"}) {
    Pixels up = DecodeToArgb(dir / (std::string(stem) + ".bmp"));
    Pixels down = DecodeToArgb(dir / (std::string(stem) + "_Top_Down.bmp"));
    ASSERT_EQ(up.argb.size(), 36u) << stem;
    EXPECT_EQ(up.argb, down.argb) << stem;
  }
  // A clipboard dump without file header, a 124-byte header and the masks
  // repeated after it: the pixels start after the repeated masks.
  Pixels dump = DecodeToArgb(dir / "windows_dibv5_dump.bin");
  ASSERT_EQ(dump.width, 237);
  ASSERT_EQ(dump.height, 28);
  for (int byte = 19880; byte < 19960; ++byte) {
    uint32_t pixel = dump.argb[byte / 4];
    int channel = byte % 4;  // R, G, B, A of an RGBA buffer
    uint32_t v = channel == 3 ? pixel >> 24 : (pixel >> (16 - 8 * channel)) & 0xFF;
    EXPECT_TRUE(v == 31 || v == 255) << "byte " << byte << " is " << v;
  }
}

TEST_F(CorpusTest, JpegSamples) {
  const fs::path dir = kImages / "jpeg";
  struct Case {
    const char* file;
    int width, height, bits;  // bits 0: refused
  } cases[] = {
      {"testorig.jpg", 227, 149, 24},    {"testprog.jpg", 227, 149, 24},   {"testimgari.jpg", 227, 149, 24},
      {"hopper_gray.jpg", 128, 128, 8},  {"pil_sample_rgb.jpg", 100, 100, 24}, {"restarts.jpg", 33, 33, 24},
      {"truncated_jpeg.jpg", 100, 100, 24}, {"monkey12.jpg", 0, 0, 0},     {"pil_sample_cmyk.jpg", 0, 0, 0},
      {"jpg-cmyk-1.jpg", 0, 0, 0},       {"missing-sos.jpg", 0, 0, 0},      {"missing-sof.jpg", 0, 0, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(fs::exists(dir / c.file)) << c.file;
    auto image = DecodePath(dir / c.file);
    if (c.bits == 0) {
      EXPECT_EQ(image, nullptr) << c.file;
      continue;
    }
    ASSERT_NE(image, nullptr) << c.file;
    EXPECT_EQ(image->Width(), c.width) << c.file;
    EXPECT_EQ(image->Height(), c.height) << c.file;
    EXPECT_EQ(image->BitCount(), c.bits) << c.file;
  }
  // The progressive file holds the same coefficients as the baseline one.
  EXPECT_EQ(DecodeToArgb(dir / "testprog.jpg").argb, DecodeToArgb(dir / "testorig.jpg").argb);
  // Nothing of JPEG decoding is reported.
  EXPECT_TRUE(CapturedMessages::Titles().empty());
}
