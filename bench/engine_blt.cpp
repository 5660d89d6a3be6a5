// Drawing-engine benchmarks: each case measures one of our operations
// (BM_<Case>_marl) and its peer on the same 640 x 480 data in the same binary
// (BM_<Case>_pixman, or BM_<Case>_memcpy where the peer is the memory floor),
// so that the ratio of a pair can be read from --benchmark_format=json.
//
// The source is sprite-like: a grid of round sprites, opaque inside, with a
// partly transparent rim, on a fully transparent background (roughly half
// transparent, 40 % opaque, the rest partial). The destination is an opaque
// picture. MARL_SIMD selects our kernel level as in the runtime.
//
// DestAlphaBlt draws the sprites onto a picture with an alpha channel of its
// own (a second sprite grid: transparent, opaque and soft pixels), as
// Bitmap#blt does, restored before every draw; the peer is pixman's OVER
// onto the same picture, restored the same way.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/nx_surface.h"

#if MARL_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using marl::engine::CNxSurface;
using marl::engine::NxBlt;
using marl::engine::NxRect;
namespace nx = marl::engine;

// Every surface except small is kW x kH at 4 bytes per pixel, so one full frame is 640 * 480 * 4 =
// 1,228,800 bytes, the figure each case reports per iteration.
constexpr int kW = 640, kH = 480;

void FillSprites(CNxSurface& s, uint32_t seed) {
  std::mt19937 rng(seed);
  const int cell = 32;
  for (int y = 0; y < s.GetHeight(); ++y) {
    for (int x = 0; x < s.GetWidth(); ++x) {
      // Each 32 x 32 cell holds one sprite of radius 12..15 around its centre.
      const int cx = x / cell * cell + cell / 2, cy = y / cell * cell + cell / 2;
      // For the cell at column 1, row 2: (7 + 26) % 4 = 1, so that sprite's radius is 13.
      const double r = 12 + ((x / cell * 7 + y / cell * 13) % 4);
      const double dist = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      // Alpha falls off steeply around the radius: at dist == r cover is 128, one pixel further
      // out it is 32, one pixel in it is 224, and beyond about 1.33 pixels either side it clamps
      // to 0 or 255, leaving a rim under three pixels wide.
      const double cover = std::clamp((r - dist) * 96.0 + 128.0, 0.0, 255.0);
      const uint32_t a = static_cast<uint32_t>(cover);
      // Alpha goes in the top byte; the colour channels are random and do not depend on alpha.
      s.Row32(y)[x] = (a << 24) | (rng() & 0x00FFFFFFu);
    }
  }
}

// Every pixel gets alpha 0xFF and a random colour, so dst starts fully opaque.
void FillOpaque(CNxSurface& s, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int y = 0; y < s.GetHeight(); ++y) {
    for (int x = 0; x < s.GetWidth(); ++x) s.Row32(y)[x] = 0xFF000000u | (rng() & 0x00FFFFFFu);
  }
}

// Top-down surfaces, so that pixman can wrap the same memory.
struct Frame {
  // src is the full-size sprite grid, small the half-size one for the stretch cases, dst the
  // opaque target, and layer the alpha-carrying target of the DestAlpha cases; layerCopy is filled
  // with the same seed 4, so it holds the same pixels as layer.
  std::unique_ptr<CNxSurface> src, small, dst, layer, layerCopy;
  Frame() {
    src = std::make_unique<CNxSurface>(32);
    src->Create(kW, -kH);
    FillSprites(*src, 1);
    small = std::make_unique<CNxSurface>(32);
    small->Create(kW / 2, -kH / 2);
    FillSprites(*small, 2);
    dst = std::make_unique<CNxSurface>(32);
    dst->Create(kW, -kH);
    FillOpaque(*dst, 3);
    layer = std::make_unique<CNxSurface>(32);
    layer->Create(kW, -kH);
    FillSprites(*layer, 4);
    layerCopy = std::make_unique<CNxSurface>(32);
    layerCopy->Create(kW, -kH);
    FillSprites(*layerCopy, 4);
  }
  // A single memcpy of width x height x 4 bytes from row 0 puts layer back to its seed-4 picture
  // after a DestAlpha draw has changed it.
  void RestoreLayer() {
    std::memcpy(layer->GetRow0(), layerCopy->GetRow0(), static_cast<size_t>(kW) * kH * 4);
  }
};

// A function-local static is built on first use and shared by every case, so dst carries each
// case's output into the next.
Frame& GetFrame() {
  static Frame frame;
  return frame;
}

// With stretch the 320 x 240 source is drawn into the 640 x 480 rectangle, a 2x enlargement; the
// byte count still counts destination pixels.
void RunMarl(benchmark::State& state, const NxBlt& b, bool stretch) {
  Frame& f = GetFrame();
  CNxSurface* src = stretch ? f.small.get() : f.src.get();
  const NxRect dr{0, 0, kW, kH};
  for (auto _ : state) {
    f.dst->Blt(&dr, src, nullptr, &b);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}

// Opacity defaults to 255, so cases without NXBLT_OPACITY pass full opacity.
NxBlt Flags(uint32_t flags, uint32_t opacity = 255) {
  NxBlt b;
  b.flags = flags;
  b.opacity = opacity;
  return b;
}

void BM_AlphaBlt_marl(benchmark::State& s) { RunMarl(s, Flags(nx::NXBLT_SRCALPHA), false); }
void BM_OpacityAlphaBlt_marl(benchmark::State& s) {
  // Opacity 128 matches the pixman peer's halfMask, whose 16-bit channels of 0x8080 are 128 at 8
  // bits.
  RunMarl(s, Flags(nx::NXBLT_SRCALPHA | nx::NXBLT_OPACITY, 128), false);
}
void BM_AddBlt_marl(benchmark::State& s) { RunMarl(s, Flags(nx::NXBLT_SRCALPHA | nx::NXBLEND_ADD), false); }
void BM_DynamicToneColor_marl(benchmark::State& s) {
  NxBlt b = Flags(nx::NXBLT_DYNAMIC | nx::NXBLT_SRCALPHA | nx::NXBLT_OPACITY | nx::NXBLT_TONE | nx::NXBLT_COLOR, 200);
  const int16_t tone[8] = {20, 0, 40, 0, 0, 30, 0, 0};
  // b.tone receives the eight int16 values byte for byte; sizeof tone is 16 bytes.
  std::memcpy(b.tone, tone, sizeof tone);
  b.color = 0x60402080;
  RunMarl(s, b, false);
}
void BM_DestAlphaBlt_marl(benchmark::State& state) {
  Frame& f = GetFrame();
  const NxBlt b = Flags(nx::NXBLT_DYNAMIC | nx::NXBLT_SRCALPHA | nx::NXBLT_DESTALPHA | nx::NXBLT_OPACITY);
  const NxRect dr{0, 0, kW, kH};
  for (auto _ : state) {
    // Restoring sits outside the timed part because each draw changes layer, and without it every
    // iteration would start from a different picture.
    state.PauseTiming();
    f.RestoreLayer();
    state.ResumeTiming();
    f.layer->Blt(&dr, f.src.get(), nullptr, &b);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
void BM_StretchNearest_marl(benchmark::State& s) { RunMarl(s, Flags(nx::NXBLT_SRCALPHA), true); }
void BM_StretchSmooth_marl(benchmark::State& s) { RunMarl(s, Flags(nx::NXBLT_SRCALPHA | nx::NXBLT_SMOOTH), true); }
void BM_CopyBlt_marl(benchmark::State& s) { RunMarl(s, Flags(0), false); }

void BM_FillRect_marl(benchmark::State& state) {
  Frame& f = GetFrame();
  for (auto _ : state) {
    // One opaque colour; the pixman peer writes the same 0xFF336699.
    f.dst->FillRect(nullptr, 0xFF336699u);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}

void BM_CopyBlt_memcpy(benchmark::State& state) {
  Frame& f = GetFrame();
  const size_t bytes = static_cast<size_t>(kW) * kH * 4;
  for (auto _ : state) {
    // The memory floor: a straight copy of the same 1,228,800 bytes the copy blt moves.
    std::memcpy(f.dst->GetRow0(), f.src->GetRow0(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

BENCHMARK(BM_AlphaBlt_marl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpacityAlphaBlt_marl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddBlt_marl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DynamicToneColor_marl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DestAlphaBlt_marl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StretchNearest_marl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StretchSmooth_marl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillRect_marl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyBlt_marl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyBlt_memcpy)->Unit(benchmark::kMicrosecond);

#if MARL_HAVE_PIXMAN

// pixman builds the image over the surface's own memory with its pitch as stride in bytes, so a
// composite into the image writes straight into the CNxSurface.
pixman_image_t* Wrap(CNxSurface& s) {
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, s.GetWidth(), s.GetHeight(),
                                  reinterpret_cast<uint32_t*>(s.GetRow0()), static_cast<int>(s.GetPitch()));
}

struct PixmanFrame {
  // Each image wraps a Frame surface, so both engines read and write the same pixels; halfMask is
  // a solid 50 % mask standing for opacity 128.
  pixman_image_t *src, *small, *dst, *layer, *halfMask;
  PixmanFrame() {
    Frame& f = GetFrame();
    layer = Wrap(*f.layer);
    src = Wrap(*f.src);
    small = Wrap(*f.small);
    dst = Wrap(*f.dst);
    const pixman_color_t half{0x8080, 0x8080, 0x8080, 0x8080};
    halfMask = pixman_image_create_solid_fill(&half);
  }
};

// Built on the first pixman case; building it also builds GetFrame's surfaces, which its images
// wrap.
PixmanFrame& GetPixman() {
  static PixmanFrame frame;
  return frame;
}

void RunPixman(benchmark::State& state, pixman_op_t op, pixman_image_t* src, pixman_image_t* mask) {
  PixmanFrame& p = GetPixman();
  for (auto _ : state) {
    // Composites the whole 640 x 480 area from (0,0) in the source into dst; a null mask means no
    // mask is applied.
    pixman_image_composite32(op, src, mask, p.dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}

void RunPixmanScaled(benchmark::State& state, pixman_filter_t filter) {
  PixmanFrame& p = GetPixman();
  pixman_transform_t t;
  // The transform maps destination coordinates to source ones, so a 0.5 scale reads the 320 x 240
  // image as if enlarged 2x to fill 640 x 480.
  pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
  pixman_image_set_transform(p.small, &t);
  pixman_image_set_filter(p.small, filter, nullptr, 0);
  RunPixman(state, PIXMAN_OP_OVER, p.small, nullptr);
  // Clearing the transform afterwards leaves small unscaled for any later use.
  pixman_image_set_transform(p.small, nullptr);
}

void BM_AlphaBlt_pixman(benchmark::State& s) { RunPixman(s, PIXMAN_OP_OVER, GetPixman().src, nullptr); }
void BM_OpacityAlphaBlt_pixman(benchmark::State& s) {
  RunPixman(s, PIXMAN_OP_OVER, GetPixman().src, GetPixman().halfMask);
}
void BM_AddBlt_pixman(benchmark::State& s) { RunPixman(s, PIXMAN_OP_ADD, GetPixman().src, nullptr); }
// The peer composites plain OVER of src, with no tone or colour steps.
void BM_DynamicToneColor_pixman(benchmark::State& s) { RunPixman(s, PIXMAN_OP_OVER, GetPixman().src, nullptr); }
void BM_DestAlphaBlt_pixman(benchmark::State& state) {
  Frame& f = GetFrame();
  PixmanFrame& p = GetPixman();
  for (auto _ : state) {
    state.PauseTiming();
    f.RestoreLayer();
    state.ResumeTiming();
    // Same restore-then-draw order as the marl case, with the restore kept out of the timing.
    pixman_image_composite32(PIXMAN_OP_OVER, p.src, nullptr, p.layer, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
void BM_StretchNearest_pixman(benchmark::State& s) { RunPixmanScaled(s, PIXMAN_FILTER_NEAREST); }
void BM_StretchSmooth_pixman(benchmark::State& s) { RunPixmanScaled(s, PIXMAN_FILTER_BILINEAR); }
void BM_FillRect_pixman(benchmark::State& state) {
  Frame& f = GetFrame();
  for (auto _ : state) {
    // pixman_fill takes its stride in 32-bit words, hence the pitch divided by 4, and a depth of
    // 32 bits per pixel.
    pixman_fill(reinterpret_cast<uint32_t*>(f.dst->GetRow0()), static_cast<int>(f.dst->GetPitch() / 4), 32, 0, 0,
                kW, kH, 0xFF336699u);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}

BENCHMARK(BM_AlphaBlt_pixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpacityAlphaBlt_pixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddBlt_pixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DynamicToneColor_pixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DestAlphaBlt_pixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StretchNearest_pixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StretchSmooth_pixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillRect_pixman)->Unit(benchmark::kMicrosecond);

#endif

}  // namespace

// The generated main runs every registered case; the pixman peers exist only when MARL_HAVE_PIXMAN
// is set.
BENCHMARK_MAIN();
