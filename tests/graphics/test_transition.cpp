// Game screen and transition tests, headless: the frozen picture and the
// freeze sprite, the steps of fades and rule transitions with the frames
// they produce, rule images from disk and from the archive, and the
// screenshot file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/nx_sprite.h"
#include "engine/nx_surface.h"
#include "graphics/kv_screen.h"
#include "graphics/kv_transition.h"
#include "platform/window.h"
#include "resource/archive.h"
#include "image/image_loader.h"
#include "resource/nx_file.h"

namespace marl::graphics {
namespace {

using engine::CNxSprite;
using engine::CNxSurface;
using engine::CNxSurfaceSprite;
using engine::NxRect;

// A sprite that paints its rectangle in one flat colour. color is public so a test can change the
// scene and have the next Present show it.
class FillSprite : public CNxSprite {
 public:
  FillSprite(CNxSprite* parent, uint32_t color, NxRect rect) : CNxSprite(parent), color(color) {
    SetRect(&rect);
  }
  // Fills exactly the rect it is handed with color and reports success.
  bool Draw(CNxSurface* target, const NxRect& rect) override {
    target->FillRect(&rect, color);
    return true;
  }
  uint32_t color;
};

// Moves d toward s by f/256, rounding the step toward minus infinity for either sign. With d 224,
// s 48 and f 231, the step is −40656/256 = −158.8, taken as −159, giving 65.
int Mix(int d, int s, int f) {
  const int diff = (s - d) * f;
  return d + (diff >= 0 ? diff / 256 : -((-diff + 255) / 256));
}

// Normal blend of the frozen colour over the scene at a given opacity.
uint32_t Blend(uint32_t scene, uint32_t frozen, uint32_t opacity) {
  // Opacity 255 becomes factor 256, so the frozen colour replaces the scene exactly; 0 stays 0 and
  // leaves the scene. The scene's alpha byte is kept either way.
  const int f = opacity == 0 ? 0 : static_cast<int>(opacity) + 1;
  uint32_t out = scene & 0xFF000000u;
  for (int shift : {0, 8, 16}) {
    out |= static_cast<uint32_t>(
               Mix(static_cast<int>((scene >> shift) & 0xFF), static_cast<int>((frozen >> shift) & 0xFF), f))
           << shift;
  }
  return out;
}

// The start-up's objects: screen, frozen image and freeze sprite.
class GameScreen : public ::testing::Test {
 protected:
  // Builds a headless 640 × 480 screen and a frozen surface of the screen's size, then the freeze
  // sprite, then a full-screen scene sprite. The scene sprite is made after the freeze sprite, so
  // it too is a later object.
  void SetUp() override {
    platform::SetHeadless(true);
    window_ = platform::Window::Create("test", 640, 480);
    screen_ = std::make_unique<CKvScreen>();
    ASSERT_TRUE(screen_->Attach(window_.get()));
    screen_->SetBackgroundColor(0xFF000000u);
    screen_->SetFullScreen(false);
    screen_->EnableTracking(false);
    frozen_ = std::make_unique<CNxSurface>(32);
    ASSERT_TRUE(frozen_->Create(screen_->width(), screen_->height()));
    sprite_ = std::make_unique<CNxSurfaceSprite>(screen_.get());
    PrepareFreezeSprite(sprite_.get(), frozen_.get());
    scene_ = new FillSprite(screen_.get(), 0xFF3060C0u, {0, 0, 640, 480});
  }
  // Frees the freeze sprite and then the screen while frozen_ and the window still exist; left to
  // the destructor, frozen_ would go before the screen.
  void TearDown() override {
    sprite_.reset();
    screen_.reset();
  }
  // Reads the frame buffer, so it reflects only the last Present.
  uint32_t Shown(int x, int y) { return screen_->GetFrameBuffer()->Row32(y)[x]; }

  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<CKvScreen> screen_;
  std::unique_ptr<CNxSurface> frozen_;
  std::unique_ptr<CNxSurfaceSprite> sprite_;
  FillSprite* scene_ = nullptr;
};

// After PrepareFreezeSprite the sprite is hidden, at the highest int z, and draws frozen_ with no
// flags at full opacity across the screen's width.
TEST_F(GameScreen, FreezeSpriteStartsHiddenOnTopWithAPlainBlock) {
  EXPECT_FALSE(sprite_->IsVisible());
  EXPECT_EQ(sprite_->GetZ(), 0x7FFFFFFF);
  EXPECT_EQ(sprite_->GetSurface(), frozen_.get());
  EXPECT_EQ(sprite_->GetBlt().flags, 0u);
  EXPECT_EQ(sprite_->GetBlt().opacity, 255u);
  EXPECT_EQ(sprite_->GetRect().right, 640);
}

TEST_F(GameScreen, FreezeKeepsShowingThePictureOfTheMomentAboveLaterObjects) {
  ASSERT_TRUE(CaptureFrozenPicture(screen_.get(), frozen_.get(), sprite_.get()));
  EXPECT_TRUE(sprite_->IsVisible());
  EXPECT_EQ(frozen_->Row32(100)[100], 0xFF3060C0u);
  // The scene changes and a new object appears (created after the freeze
  // sprite, at a high z): the player still sees the frozen picture.
  scene_->color = 0xFFFFFFFFu;
  auto* late = new FillSprite(screen_.get(), 0xFF00FF00u, {0, 0, 10, 10});
  // A z of 1000000 is still below the freeze sprite's 0x7FFFFFFF. Both the changed scene and the
  // late sprite stay covered until the freeze sprite is hidden.
  late->SetZ(1000000);
  screen_->Present(nullptr, 0, true);
  EXPECT_EQ(Shown(5, 5), 0xFF3060C0u);
  EXPECT_EQ(Shown(600, 400), 0xFF3060C0u);
  sprite_->SetVisible(false);
  screen_->Present(nullptr, 0, true);
  EXPECT_EQ(Shown(5, 5), 0xFF00FF00u);
  EXPECT_EQ(Shown(600, 400), 0xFFFFFFFFu);
}

// The second capture happens while the freeze sprite is visible and on top. It therefore captures
// the old frozen picture again instead of the 0xFF112233 scene.
TEST_F(GameScreen, SecondFreezeCapturesTheFrozenPictureAgain) {
  CaptureFrozenPicture(screen_.get(), frozen_.get(), sprite_.get());
  scene_->color = 0xFF112233u;
  CaptureFrozenPicture(screen_.get(), frozen_.get(), sprite_.get());
  EXPECT_EQ(frozen_->Row32(10)[10], 0xFF3060C0u);
}

// Context passed through RunTransitionSteps' void pointer. Per step it collects the sprite's
// opacity, its blt color field (which the tests compare with rule levels) and the centre pixel
// shown.
struct StepLog {
  GameScreen* test;
  CKvScreen* screen;
  CNxSurfaceSprite* sprite;
  std::vector<uint32_t> opacities;
  std::vector<uint32_t> levels;
  std::vector<uint32_t> pixels;
};

// Called once per step. It reads the blt before presenting, so it records what that step set, then
// presents and samples pixel (320, 240).
void RecordStep(void* context) {
  auto* log = static_cast<StepLog*>(context);
  log->opacities.push_back(log->sprite->GetBlt().opacity);
  log->levels.push_back(log->sprite->GetBlt().color);
  log->screen->Present(nullptr, 0, true);
  log->pixels.push_back(log->screen->GetFrameBuffer()->Row32(240)[320]);
}

TEST_F(GameScreen, FadeOfTenStepsDrawsTheFrozenPictureAtFallingOpacities) {
  CaptureFrozenPicture(screen_.get(), frozen_.get(), sprite_.get());
  scene_->color = 0xFFE0E0E0u;
  StepLog log{this, screen_.get(), sprite_.get(), {}, {}, {}};
  RunTransitionSteps(sprite_.get(), 10, nullptr, 20, RecordStep, &log);
  // Opacity for step i of d is 255·(d−i)/d rounded up: step 1 gives 229.5 → 230, step 3 gives
  // 178.5 → 179.
  EXPECT_EQ(log.opacities, (std::vector<uint32_t>{255, 230, 204, 179, 153, 128, 102, 77, 51, 26}));
  EXPECT_EQ(sprite_->GetBlt().flags, engine::NXBLT_OPACITY);
  ASSERT_EQ(log.pixels.size(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    // Each shown centre pixel must be the normal blend of the frozen colour over the new
    // 0xFFE0E0E0 scene at that step's opacity.
    EXPECT_EQ(log.pixels[i], Blend(0xFFE0E0E0u, 0xFF3060C0u, log.opacities[i])) << "step " << i;
  }
}

TEST(TransitionSteps, LevelsAndOpacitiesFollowTheStepFormulas) {
  struct Case {
    int duration;
    std::vector<uint32_t> opacities;
    std::vector<uint32_t> levels;
  };
  // Levels are 256 + 256·i/d truncated (d = 3: 341.33 → 341, 426.67 → 426), while opacities use
  // the rounded-up rule (d = 4, step 1: 191.25 → 192). Zero and negative durations run the loop
  // zero times.
  const Case cases[] = {
      {1, {255}, {256}},
      {3, {255, 170, 85}, {256, 341, 426}},
      {4, {255, 192, 128, 64}, {256, 320, 384, 448}},
      {0, {}, {}},
      {-5, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> opacities, levels;
    for (int i = 0; i < c.duration; ++i) {
      opacities.push_back(FadeOpacity(i, c.duration));
      levels.push_back(RuleLevel(i, c.duration));
    }
    EXPECT_EQ(opacities, c.opacities) << c.duration;
    EXPECT_EQ(levels, c.levels) << c.duration;
  }
}

// Neither a zero nor a negative duration calls the step callback.
TEST_F(GameScreen, ZeroOrNegativeDurationRunsNoUpdate) {
  for (int duration : {0, -3}) {
    StepLog log{this, screen_.get(), sprite_.get(), {}, {}, {}};
    RunTransitionSteps(sprite_.get(), duration, nullptr, 20, RecordStep, &log);
    EXPECT_TRUE(log.pixels.empty());
  }
}

TEST_F(GameScreen, RuleTransitionStepsCarryTheRuleMapAndRisingLevels) {
  // The rule map is an 8-bit surface of the screen's size.
  auto rule = std::make_unique<CNxSurface>(8);
  ASSERT_TRUE(rule->Create(640, 480));
  // Left half dark (0), right half bright (255).
  const NxRect right{320, 0, 640, 480};
  rule->FillRect(&right, 255);
  CaptureFrozenPicture(screen_.get(), frozen_.get(), sprite_.get());
  scene_->color = 0xFFFFFFFFu;
  StepLog log{this, screen_.get(), sprite_.get(), {}, {}, {}};
  RunTransitionSteps(sprite_.get(), 4, rule.get(), 0, RecordStep, &log);
  // Levels rise from 256 by 64 per step over four steps, read back from the blt color field.
  EXPECT_EQ(log.levels, (std::vector<uint32_t>{256, 320, 384, 448}));
  const engine::NxBlt& b = sprite_->GetBlt();
  EXPECT_EQ(b.flags, engine::NXBLT_RULE);
  EXPECT_EQ(b.ruleSurface, rule.get());
  EXPECT_EQ(b.ruleVague, 0u);
  // With vague 0 the dark half of the rule goes first: past level 256 its
  // pixels show the new scene while the bright half still shows the frozen
  // picture.
  screen_->Present(nullptr, 0, false);
  EXPECT_EQ(Shown(100, 100), 0xFFFFFFFFu);
  EXPECT_EQ(Shown(500, 100), 0xFF3060C0u);
}

// A 24-bit bottom-up BMP of w × h pixels of one colour (r, g, b).
std::string Bmp24(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t r2, uint8_t g2, uint8_t b2) {
  const int stride = (w * 3 + 3) / 4 * 4;
  const uint32_t size = 54 + static_cast<uint32_t>(stride * h);
  std::string f(size, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  // A positive height is what makes the rows bottom-up.
  put32(22, static_cast<uint32_t>(h));
  f[26] = 1;
  f[28] = 24;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Stored bottom-up: the top row (second colour in column 0) is last.
      const bool first = !(x == 0 && y == h - 1);
      const size_t at = 54 + static_cast<size_t>(y * stride + x * 3);
      f[at] = static_cast<char>(first ? b : b2);
      f[at + 1] = static_cast<char>(first ? g : g2);
      f[at + 2] = static_cast<char>(first ? r : r2);
    }
  }
  return f;
}

// Each test runs in a fresh temporary directory with Graphics/Transitions made inside it, so
// relative rule paths resolve there. TearDown closes any archive and goes back to the old
// directory before removing the temporary one.
class RuleFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/marl_rule_XXXXXX";
    dir_ = mkdtemp(tmpl);
    // getcwd returns its buffer on success, so comparing with old_ checks that it succeeded.
    ASSERT_EQ(getcwd(old_, sizeof old_), old_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    std::filesystem::create_directories("Graphics/Transitions");
  }
  void TearDown() override {
    resource::CloseGameArchive();
    EXPECT_EQ(chdir(old_), 0);
    std::filesystem::remove_all(dir_);
  }
  // Writes bytes in binary mode. An ASSERT inside a helper returns only from the helper, so a
  // failed open is recorded but the test goes on.
  static void Write(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  std::string dir_;
  char old_[4096];
};

TEST_F(RuleFiles, ImageIsReadAsGreyLevelsAndTiledOverTheScreen) {
  // Pure red gives grey 76, pure blue 29 (weights 0.299 and 0.114).
  Write("Graphics/Transitions/Stripes.bmp", Bmp24(3, 2, 255, 0, 0, 0, 0, 255));
  std::unique_ptr<CNxSurface> rule;
  // The name is given in lower case and without extension, and still finds Stripes.bmp.
  ASSERT_EQ(LoadRuleImage("graphics/transitions/stripes", 640, 480, &rule), RuleImageResult::kLoaded);
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->GetBitCount(), 8);
  EXPECT_EQ(rule->GetWidth(), 640);
  EXPECT_EQ(rule->GetHeight(), 480);
  struct Expect {
    int x, y, level;
  };
  // The 3 × 2 image repeats, so (x, y) takes the level of (x mod 3, y mod 2), whose only blue
  // pixel is (0, 0). For example, (639, 479) maps to (0, 1), red 76, and (636, 478) maps to (0,
  // 0), blue 29.
  const Expect expects[] = {{0, 0, 29}, {1, 0, 76}, {3, 0, 29}, {0, 2, 29}, {0, 1, 76},
                            {639, 479, 76}, {636, 478, 29}, {637, 478, 76}};
  for (const Expect& e : expects) EXPECT_EQ(rule->Row(e.y)[e.x], e.level) << e.x << "," << e.y;
}

TEST_F(RuleFiles, MissingAndUnreadableFiles) {
  Write("Graphics/Transitions/Broken.png", "this is not a picture at all");
  std::unique_ptr<CNxSurface> rule;
  // No file of that name gives kMissing, while a file that exists but does not decode gives
  // kUnreadable; rule stays null after both.
  EXPECT_EQ(LoadRuleImage("Graphics/Transitions/Nowhere", 640, 480, &rule), RuleImageResult::kMissing);
  EXPECT_EQ(LoadRuleImage("Graphics/Transitions/Broken", 640, 480, &rule), RuleImageResult::kUnreadable);
  EXPECT_FALSE(rule);
}

TEST_F(RuleFiles, ArchiveEntryWinsOverTheFile) {
  Write("Graphics/Transitions/Wipe.bmp", Bmp24(1, 1, 255, 0, 0, 255, 0, 0));  // grey 76
  resource::ArchiveWriter writer;
  ASSERT_TRUE(writer.Create("Game.arc"));
  const std::string blue = Bmp24(1, 1, 0, 0, 255, 0, 0, 255);  // grey 29
  // The archive names the entry with backslashes, yet the forward-slash request finds it.
  ASSERT_TRUE(writer.Add("Graphics\\Transitions\\Wipe.bmp", blue.data(), blue.size()));
  ASSERT_TRUE(writer.Finish());
  ASSERT_TRUE(resource::OpenGameArchive("Game.arc"));
  std::unique_ptr<CNxSurface> rule;
  // A 1 × 1 rule tiled over 16 × 16 has every pixel equal, so (5, 5) stands for all.
  ASSERT_EQ(LoadRuleImage("Graphics/Transitions/Wipe", 16, 16, &rule), RuleImageResult::kLoaded);
  EXPECT_EQ(rule->Row(5)[5], 29);
  resource::CloseGameArchive();
  // Once the archive is closed, the loose file is read instead.
  ASSERT_EQ(LoadRuleImage("Graphics/Transitions/Wipe", 16, 16, &rule), RuleImageResult::kLoaded);
  EXPECT_EQ(rule->Row(5)[5], 76);
}

// Paints a 4 × 2 orange block at the top-left and presents it to the window, then presents a black
// scene into a separate buffer. The screenshot must still hold the window's frame.
TEST_F(GameScreen, ScreenshotHoldsTheLastFrameShownInTheWindow) {
  new FillSprite(screen_.get(), 0xFFFF8000u, {0, 0, 4, 2});
  screen_->Present(nullptr, 0, true);
  // A present into another target does not change what the window shows.
  scene_->color = 0xFF000000u;
  std::vector<uint32_t> elsewhere(640 * 480);
  // A row pitch of 640 · 4 bytes, one 32-bit pixel per column.
  screen_->Present(elsewhere.data(), 640 * 4, false);
  EXPECT_EQ(elsewhere[100 * 640 + 100], 0xFF000000u);
  const std::string path = ::testing::TempDir() + "marl_screenshot_test.png";
  ASSERT_TRUE(screen_->WriteScreenshot(path));
  resource::CNxFile file(path, resource::NXFILE_READ);
  ASSERT_TRUE(file.IsOpen());
  image::CNxImageLoader loader;
  auto image = loader.Decode(file);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Width(), 640);
  EXPECT_EQ(image->Height(), 480);
  ASSERT_TRUE(image->BitCount() == 24 || image->BitCount() == 32) << image->BitCount();
  const int bytes = image->BitCount() / 8;
  // Packs red, green and blue from byte offsets 2, 1 and 0 into 0xRRGGBB, dropping any fourth
  // byte.
  auto rgb = [&](int x, int y) {
    const uint8_t* p = image->Row(y) + x * bytes;
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  };
  EXPECT_EQ(rgb(0, 0), 0xFF8000u);
  // The block spans x 0..3 and y 0..1 (right and bottom exclusive), so (3, 1) is its corner and
  // (4, 1) is the scene just beside it.
  EXPECT_EQ(rgb(3, 1), 0xFF8000u);
  EXPECT_EQ(rgb(4, 1), 0x3060C0u);
  EXPECT_EQ(rgb(639, 479), 0x3060C0u);
  std::remove(path.c_str());
}

TEST_F(GameScreen, VsyncSettingReachesTheWindow) {
  // vsync starts off, and each Present carries the screen's current setting to the window.
  EXPECT_FALSE(window_->present_options().vsync);
  screen_->set_wait_for_vsync(true);
  screen_->Present(nullptr, 0, true);
  EXPECT_TRUE(window_->present_options().vsync);
  screen_->set_wait_for_vsync(false);
  screen_->Present(nullptr, 0, true);
  EXPECT_FALSE(window_->present_options().vsync);
}

TEST_F(GameScreen, EachPresentHandsTheWindowOneFrame) {
  const int before = window_->presents();
  // Each call adds exactly one window present.
  for (int i = 0; i < 5; ++i) screen_->Present(nullptr, 0, true);
  EXPECT_EQ(window_->presents(), before + 5);
}

TEST_F(GameScreen, FullScreenSwitchAndLeavingPresentsOnce) {
  EXPECT_TRUE(screen_->SetFullScreen(true));
  EXPECT_TRUE(screen_->IsFullScreen());
  EXPECT_TRUE(window_->IsFullscreen());
  const int before = window_->presents();
  // Leaving full screen presents once more.
  EXPECT_TRUE(screen_->SetFullScreen(false));
  EXPECT_FALSE(window_->IsFullscreen());
  EXPECT_EQ(window_->presents(), before + 1);
}

}  // namespace
}  // namespace marl::graphics
