// The interpreter environment of this folder's Ruby tests.
#include "ruby_env.h"

#include <gtest/gtest.h>

#include <memory>

#include "graphics/bind_bitmap.h"
#include "graphics/bind_font.h"
#include "graphics/bind_plane.h"
#include "graphics/bind_sprite.h"
#include "graphics/bind_tilemap.h"
#include "graphics/bind_viewport.h"
#include "graphics/bind_window.h"
#include "graphics/game_host.h"
#include "graphics/kv_screen.h"
#include "graphics/live_objects.h"
#include "script/bind_support.h"
#include "script/interpreter.h"
#include "text_test_util.h"
#include "types/register.h"

namespace marl::graphics::test {

namespace {

// The running game as far as the graphics classes ask for it: its font
// list, and a screen (attached to no window) with the empty surface that
// sprites and planes are made under. These tests never show anything.
class TestHost : public GameHost {
 public:
  TestHost() { empty_->Create(1, 1); }
  // Game objects go before the screen that owns their engine nodes.
  void Close() {
    DisposeAllGameObjects();
    screen_.reset();
  }
  CKvScreen* screen() const override { return screen_.get(); }
  engine::CNxSurface* empty_surface() const override { return empty_.get(); }
  engine::CNxSurface* frozen_image() const override { return nullptr; }
  engine::CNxSurfaceSprite* freeze_sprite() const override { return nullptr; }
  CKvFontList* font_list() const override { return &TestFontList(); }
  bool UpdateFrame() override { return true; }
  void DrawPhase() override {}
  void StepInput() override {}
  void FrameReset() override {}
  int frame_rate() const override { return 40; }
  void set_frame_rate(int) override {}
  int frame_count() const override { return 0; }
  void set_frame_count(int) override {}

 private:
  std::unique_ptr<CKvScreen> screen_ = std::make_unique<CKvScreen>();
  std::unique_ptr<engine::CNxSurface> empty_ = std::make_unique<engine::CNxSurface>(32);
};

class RubyGraphicsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    script::StartInterpreter();
    types::RegisterTable();
    types::RegisterColor();
    types::RegisterTone();
    types::RegisterRect();
    script::DefineMarlError();
    SetCurrentGameHost(&host_);
    RegisterBitmap();
    RegisterFont("黑体");
    RegisterViewport();
    RegisterSprite();
    RegisterPlane();
    RegisterWindow();
    RegisterTilemap();
  }
  void TearDown() override {
    host_.Close();
    SetCurrentGameHost(nullptr);
  }

 private:
  TestHost host_;
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new RubyGraphicsEnvironment);

VALUE EvalRaw(const std::string& text, int* state) { return script::EvalWithFileName(text, "test", state); }

std::string Bytes(VALUE str) {
  if (!RB_TYPE_P(str, T_STRING)) return "<not a String>";
  return std::string(RSTRING_PTR(str), static_cast<size_t>(RSTRING_LEN(str)));
}

std::string LastError() {
  VALUE text = EvalRaw("\"#{$!.class}: #{$!.message}\"", nullptr);
  return Bytes(text);
}

}  // namespace

VALUE Eval(const std::string& text) {
  int state = 0;
  VALUE v = EvalRaw(text, &state);
  if (state) ADD_FAILURE() << "evaluating `" << text << "` raised " << LastError();
  return v;
}

std::string Inspect(const std::string& text) {
  int state = 0;
  VALUE v = EvalRaw("(" + text + "\n).inspect", &state);
  if (state) return "error: " + LastError();
  return Bytes(v);
}

std::string ErrorOf(const std::string& text) {
  int state = 0;
  EvalRaw(text, &state);
  return state ? LastError() : "no error";
}

}  // namespace marl::graphics::test
