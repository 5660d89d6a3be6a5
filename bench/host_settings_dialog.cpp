// The settings dialog's cost, in a game frame without scripts:
//   BM_OpenDialog/headless  F1 → the dialog's first frame built (font found,
//                           atlas of the dialog's glyphs built, sheet laid
//                           out) → closed by a key typed ahead
//   BM_OpenDialog/window    the same in a real window, with the first frame
//                           drawn over the game's picture (needs a display,
//                           e.g. xvfb-run; skipped without one)
//   BM_GameFrame            the peer: one frame of the game presented in the
//                           same window kind, which is all a frame costs while
//                           the dialog is closed (no dialog code runs then)
// Run: ./bench/bench_host_settings_dialog --benchmark_repetitions=5
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "graphics/kv_screen.h"
#include "host/game_frame.h"
#include "host/message_texts.h"
#include "platform/key_state.h"
#include "platform/window.h"

namespace {

namespace pf = marl::platform;
using marl::host::CGameFrame;

// A frame with a window: headless, or a real one when a display exists.
std::unique_ptr<CGameFrame> MakeFrame(bool windowed, benchmark::State& state) {
  pf::SetHeadless(!windowed);
  if (windowed && (std::getenv("DISPLAY") == nullptr || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)) {
    state.SkipWithError("no display (run under xvfb-run)");
    return nullptr;
  }
  auto frame = std::make_unique<CGameFrame>();
  if (!frame->AttachWindow(pf::Window::Create("Marl", 640, 480))) {
    state.SkipWithError("no window");
    return nullptr;
  }
  frame->screen()->Present(nullptr, 0, false);
  return frame;
}

void BM_OpenDialog(benchmark::State& state) {
  auto frame = MakeFrame(state.range(0) == 1, state);
  if (!frame) return;
  for (auto _ : state) {
    frame->window()->PostMessage({pf::MessageKind::kKeyDown, pf::kVkEscape, false});
    frame->WindowProc({pf::MessageKind::kSysCommand, marl::host::kCmdSettings});
  }
  state.SetLabel(state.range(0) == 1 ? "window" : "headless");
}
BENCHMARK(BM_OpenDialog)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GameFrame(benchmark::State& state) {
  auto frame = MakeFrame(state.range(0) == 1, state);
  if (!frame) return;
  for (auto _ : state) frame->screen()->Present(nullptr, 0, true);
  state.SetLabel(state.range(0) == 1 ? "window" : "headless");
}
BENCHMARK(BM_GameFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
