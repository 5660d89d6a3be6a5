// Text and bitmap operations from Ruby, against their peers.
//
//   - Bitmap#draw_text of a 20-character line at size 22 onto a 320 × 32
//     bitmap, glyphs cached, against SDL_ttf rendering the same string from
//     the same font file at the same em size with TTF_RenderUTF8_Blended and
//     blitting it onto a 320 × 32 surface: once Latin (Liberation Sans, the
//     file kept with the tests), once CJK (the face the default name 黑体
//     resolves to on this machine). Required: at most 0.5. Both sides clear
//     their target first, as a game redraws a line of a window
//     (contents.clear, then draw_text); the "Overdraw" pairs draw again and
//     again onto the same pixels without clearing, for comparison.
//   - Bitmap#blt and Bitmap#hue_change of 640 × 480 bitmaps called from Ruby
//     against the engine operation underneath called directly: the binding's
//     overhead. Required: at most 1.05.
//   - The first draw_text after start-up: font list enumeration, face open,
//     rasterising; printed before the benchmarks run. Required: under 50 ms.
//
// Each pair runs alternately on one thread; "fastest_ratio" is the fastest
// run of ours over the fastest run of the peer (the runs least disturbed by
// other work on a shared machine), "median_pair_ratio" the median of the
// ratios of adjacent runs.
//
// Run from the build folder: ./bench/bench_graphics_text
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <ruby.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "graphics/bind_bitmap.h"
#include "graphics/bind_font.h"
#include "graphics/game_host.h"
#include "graphics/kv_bitmap.h"
#include "graphics/kv_font.h"
#include "graphics/kv_font_list.h"
#include "graphics/kv_surface.h"
#include "script/bind_support.h"
#include "script/interpreter.h"
#include "types/bind_values.h"
#include "types/register.h"

namespace {

using namespace marl;
using graphics::CKvFontList;

const char kLatin[] = "Marl draws text fast";                           // 20 characters
const char kCjk[] = "你好世界中文测试漢字黑体你好世界中文测试";     // 20 characters
constexpr int kCalls = 200;  // calls per timed run of the text pairs

std::string TestFontDir() { return std::string(MARL_SOURCE_DIR) + "/tests/data/fonts"; }

// The game as the bindings see it: its font list (the machine's fonts and
// the test fonts), no screen.
class BenchHost : public graphics::GameHost {
 public:
  explicit BenchHost(CKvFontList* list) : list_(list) {}
  graphics::CKvScreen* screen() const override { return nullptr; }
  engine::CNxSurface* empty_surface() const override { return nullptr; }
  engine::CNxSurface* frozen_image() const override { return nullptr; }
  engine::CNxSurfaceSprite* freeze_sprite() const override { return nullptr; }
  CKvFontList* font_list() const override { return list_; }
  bool UpdateFrame() override { return true; }
  void DrawPhase() override {}
  void StepInput() override {}
  void FrameReset() override {}
  int frame_rate() const override { return 40; }
  void set_frame_rate(int) override {}
  int frame_count() const override { return 0; }
  void set_frame_count(int) override {}

 private:
  CKvFontList* list_;
};

CKvFontList* g_list = nullptr;

double ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e9 + ts.tv_nsec;
}

// Runs ours and the peer alternately and reports the ratios.
template <class Ours, class Peer>
void Pair(benchmark::State& state, Ours ours, Peer peer, double items) {
  std::vector<double> ratios;
  double fastest_ours = 1e300, fastest_peer = 1e300;
  for (auto _ : state) {
    const double t0 = ThreadCpuNs();
    ours();
    const double t1 = ThreadCpuNs();
    peer();
    const double t2 = ThreadCpuNs();
    ratios.push_back((t1 - t0) / (t2 - t1));
    fastest_ours = std::min(fastest_ours, t1 - t0);
    fastest_peer = std::min(fastest_peer, t2 - t1);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["median_pair_ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
  state.counters["fastest_ratio"] = fastest_ours / fastest_peer;
  state.counters["ours_us_each"] = fastest_ours / items / 1000;
  state.counters["peer_us_each"] = fastest_peer / items / 1000;
}

// ---- draw_text against SDL_ttf ----

struct TextCase {
  const char* utf8;
  std::vector<std::string> names;  // the font's face list
};

// The SDL_ttf side: the same face file at the em size our cell height gives.
struct SdlText {
  TTF_Font* font = nullptr;
  SDL_Surface* target = nullptr;
  ~SdlText() {
    if (font) TTF_CloseFont(font);
    if (target) SDL_FreeSurface(target);
  }
};

bool OpenPeer(const TextCase& c, SdlText* peer) {
  auto face = g_list->library()->OpenFace(c.names[0], font::FaceStyle{22, false, false, 0});
  if (!face) return false;
  const font::DesignMetrics& d = face->file().metrics();
  const int em = static_cast<int>(std::lround(22.0 * d.units_per_em / (d.win_ascent + d.win_descent)));
  const font::FaceChoice choice = g_list->library()->Choose(c.names[0], false, false);
  peer->font = TTF_OpenFontIndex(choice.face->path.c_str(), em, choice.face->index);
  if (!peer->font) return false;
  TTF_SetFontHinting(peer->font, TTF_HINTING_LIGHT);
  peer->target = SDL_CreateRGBSurfaceWithFormat(0, 320, 32, 32, SDL_PIXELFORMAT_ARGB8888);
  return peer->target != nullptr;
}

void PeerDraw(SdlText& peer, const char* utf8, bool clear) {
  static const SDL_Color kWhite = {255, 255, 255, 255};
  if (clear) SDL_FillRect(peer.target, nullptr, 0);
  SDL_Surface* text = TTF_RenderUTF8_Blended(peer.font, utf8, kWhite);
  if (text) {
    SDL_BlitSurface(text, nullptr, peer.target, nullptr);
    SDL_FreeSurface(text);
  }
}

VALUE MakeTextBitmap(const TextCase& c) {
  VALUE bitmap = rb_eval_string("Bitmap.new(320, 32)");
  VALUE names = rb_ary_new();
  for (const std::string& n : c.names) rb_ary_push(names, rb_utf8_str_new(n.data(), static_cast<long>(n.size())));
  rb_funcall(rb_funcall(bitmap, rb_intern("font"), 0), rb_intern("name="), 1, names);
  return bitmap;
}

void DrawTextPair(benchmark::State& state, const TextCase& c, bool clear) {
  SdlText peer;
  if (!OpenPeer(c, &peer)) {
    state.SkipWithError("the face or SDL_ttf could not be opened");
    return;
  }
  VALUE bitmap = MakeTextBitmap(c);
  VALUE args[5] = {INT2FIX(0), INT2FIX(0), INT2FIX(320), INT2FIX(32), rb_utf8_str_new_cstr(c.utf8)};
  const ID draw_text = rb_intern("draw_text"), clear_id = rb_intern("clear");
  rb_funcallv(bitmap, draw_text, 5, args);  // glyphs cached
  PeerDraw(peer, c.utf8, clear);
  Pair(
      state,
      [&] {
        for (int i = 0; i < kCalls; ++i) {
          if (clear) rb_funcall(bitmap, clear_id, 0);
          rb_funcallv(bitmap, draw_text, 5, args);
        }
      },
      [&] {
        for (int i = 0; i < kCalls; ++i) PeerDraw(peer, c.utf8, clear);
      },
      kCalls);
  RB_GC_GUARD(bitmap);
  RB_GC_GUARD(args[4]);
}

void BM_DrawTextLatinOverSdlTtf(benchmark::State& state) { DrawTextPair(state, {kLatin, {"Liberation Sans"}}, true); }
void BM_DrawTextCjkOverSdlTtf(benchmark::State& state) { DrawTextPair(state, {kCjk, {"黑体"}}, true); }
void BM_OverdrawTextLatinOverSdlTtf(benchmark::State& state) {
  DrawTextPair(state, {kLatin, {"Liberation Sans"}}, false);
}
void BM_OverdrawTextCjkOverSdlTtf(benchmark::State& state) { DrawTextPair(state, {kCjk, {"黑体"}}, false); }

// The engine side alone (no Ruby), for reference.
void BM_DrawTextLatinEngine(benchmark::State& state) {
  graphics::CKvFont font(g_list->library());
  font.AddName("Liberation Sans");
  font.SetSize(22);
  graphics::CKvSurface surface;
  surface.Create(320, 32);
  surface.SetFont(&font);
  const std::u16string text = u"Marl draws text fast";
  for (auto _ : state) graphics::DrawTextInRect(surface, 0, 0, 320, 32, text, 0, 0xFFFFFFFFu);
}

// The engine alone drawing onto an opaque picture (text over a window's
// background), for reference.
void BM_DrawTextLatinEngineOpaque(benchmark::State& state) {
  graphics::CKvFont font(g_list->library());
  font.AddName("Liberation Sans");
  font.SetSize(22);
  graphics::CKvSurface surface;
  surface.Create(320, 32);
  surface.FillRect(nullptr, 0xFF204080u);
  surface.SetFont(&font);
  const std::u16string text = u"Marl draws text fast";
  for (auto _ : state) graphics::DrawTextInRect(surface, 0, 0, 320, 32, text, 0, 0xFFFFFFFFu);
}

// ---- Binding overhead ----

void BindingPair(benchmark::State& state, const char* ruby_call, void (*engine_call)(VALUE, VALUE)) {
  VALUE dest = rb_eval_string("$marl_dest = Bitmap.new(640, 480); $marl_dest.fill_rect(0, 0, 640, 480, "
                              "Color.new(10, 200, 30, 200)); $marl_dest");
  VALUE source = rb_eval_string("$marl_src = Bitmap.new(640, 480); $marl_src.fill_rect(0, 0, 640, 480, "
                                "Color.new(250, 20, 90, 128)); $marl_src");
  VALUE call = rb_eval_string((std::string("lambda { ") + ruby_call + " }").c_str());
  const ID id_call = rb_intern("call");
  constexpr int kRuns = 10;
  Pair(
      state,
      [&] {
        for (int i = 0; i < kRuns; ++i) rb_funcall(call, id_call, 0);
      },
      [&] {
        for (int i = 0; i < kRuns; ++i) engine_call(dest, source);
      },
      kRuns);
  RB_GC_GUARD(dest);
  RB_GC_GUARD(source);
  RB_GC_GUARD(call);
}

void EngineBlt(VALUE dest, VALUE source) {
  graphics::BltBitmap(*graphics::GetBitmapSurface(dest), 0, 0, *graphics::GetBitmapSurface(source),
                      types::Rect{0, 0, 640, 480}, 255);
}

void EngineHue(VALUE dest, VALUE) { graphics::HueChange(*graphics::GetBitmapSurface(dest), 120); }

// The Ruby side is a lambda called from C: its own call costs what a script's
// method call costs, which is part of the overhead being measured.
void BM_BltRubyOverEngine(benchmark::State& state) {
  BindingPair(state, "$marl_dest.blt(0, 0, $marl_src, Rect.new(0, 0, 640, 480))", EngineBlt);
}
void BM_HueChangeRubyOverEngine(benchmark::State& state) {
  BindingPair(state, "$marl_dest.hue_change(120)", EngineHue);
}

BENCHMARK(BM_DrawTextLatinOverSdlTtf)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_DrawTextCjkOverSdlTtf)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_OverdrawTextLatinOverSdlTtf)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_OverdrawTextCjkOverSdlTtf)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_DrawTextLatinEngine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawTextLatinEngineOpaque)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BltRubyOverEngine)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_HueChangeRubyOverEngine)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

font::LibraryOptions GameFontOptions() {
  font::LibraryOptions options = CKvFontList::GameOptions();
  options.extra_dirs.push_back(TestFontDir());
  return options;
}

// The first draw_text of a process: the font list enumerated, the default
// face opened, the text rasterised and drawn.
// Also gives the processor time it took (*cpu_ms), which other work on a
// shared machine does not inflate.
double FirstDrawTextMs(std::unique_ptr<CKvFontList>* list, double* cpu_ms) {
  const double c0 = ThreadCpuNs();
  const auto t0 = std::chrono::steady_clock::now();
  *list = std::make_unique<CKvFontList>(GameFontOptions());
  graphics::CKvFont font((*list)->library());
  font.AddName("黑体");
  font.SetSize(22);
  graphics::CKvSurface surface;
  surface.Create(320, 32);
  surface.SetFont(&font);
  graphics::DrawTextInRect(surface, 0, 0, 320, 32, u"你好，世界 Hello", 0, 0xFFFFFFFFu);
  const auto t1 = std::chrono::steady_clock::now();
  *cpu_ms = (ThreadCpuNs() - c0) / 1e6;
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<CKvFontList> list;
  double first_cpu_ms = 0;
  const double first_ms = FirstDrawTextMs(&list, &first_cpu_ms);
  std::printf("first draw_text after start-up (font list, face open, drawing): %.2f ms (%.2f ms of processor time)\n",
              first_ms, first_cpu_ms);
  g_list = list.get();

  script::StartInterpreter();
  types::RegisterTable();
  types::RegisterColor();
  types::RegisterTone();
  types::RegisterRect();
  script::DefineMarlError();
  BenchHost host(g_list);
  graphics::SetCurrentGameHost(&host);
  graphics::RegisterBitmap();
  graphics::RegisterFont("黑体");
  if (TTF_Init() != 0) {
    std::fprintf(stderr, "SDL_ttf cannot start\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TTF_Quit();
  graphics::SetCurrentGameHost(nullptr);
  return 0;
}
