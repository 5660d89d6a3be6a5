// The row loop of the span pipeline and its samplers.
//
// For a stretch the source column of every destination column is the same on
// every row, so the column indices (and smoothing weights) are computed once
// per call; a row is then a gather. With nearest sampling, consecutive
// destination rows that read the same source row reuse the prepared row.
#include "engine/nx_span_pipeline.h"

#include <cstring>
#include <vector>

#include "engine/nx_pixel.h"
#include "engine/nx_surface.h"

namespace marl::engine::NxDrawLocal {
namespace {

// Row-sized scratch buffers, kept per thread so that a call allocates only
// when it is wider than every call before it.
struct RowBuffers {
  std::vector<uint32_t> sample, stage, temp;
  std::vector<int32_t> column;
  std::vector<uint8_t> weight;
  void Reserve(size_t n) {
    if (sample.size() < n) {
      sample.resize(n);
      stage.resize(n);
      temp.resize(n);
      column.resize(n);
      weight.resize(n);
    }
  }
};

RowBuffers& Buffers() {
  thread_local RowBuffers buffers;
  return buffers;
}

// Fills the zero-alpha texels of a pair: such a texel takes the colour of the
// other texel of the pair if that one is visible, else black.
inline void FillPair(uint32_t& p, uint32_t& q) {
  const bool pClear = (p >> 24) == 0, qClear = (q >> 24) == 0;
  if (pClear) p = qClear ? 0 : (q & 0x00FFFFFFu);
  if (qClear) q = pClear ? 0 : (p & 0x00FFFFFFu);
}

inline uint32_t SmoothFill(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t fx, uint32_t fy) {
  FillPair(p00, p01);
  FillPair(p10, p11);
  // A row with both texels clear takes the colours of the other row.
  const bool topClear = ((p00 | p01) >> 24) == 0, bottomClear = ((p10 | p11) >> 24) == 0;
  if (topClear && !bottomClear) {
    p00 = p10 & 0x00FFFFFFu;
    p01 = p11 & 0x00FFFFFFu;
  } else if (bottomClear && !topClear) {
    p10 = p00 & 0x00FFFFFFu;
    p11 = p01 & 0x00FFFFFFu;
  }
  return NxLerpPixel(NxLerpPixel(p00, p01, fx), NxLerpPixel(p10, p11, fx), fy);
}

void SampleSmooth(NxSampler sampler, uint32_t* out, const uint32_t* r0, const uint32_t* r1, const int32_t* column,
                  const uint8_t* weight, int dx, int n, uint32_t fy) {
  for (int i = 0; i < n; ++i) {
    const int32_t x = column[i];
    const uint32_t fx = weight[i];
    const uint32_t p00 = r0[x], p01 = r0[x + dx], p10 = r1[x], p11 = r1[x + dx];
    switch (sampler) {
      case NxSampler::kSmoothFill:
        out[i] = SmoothFill(p00, p01, p10, p11, fx, fy);
        break;
      case NxSampler::kSmoothRows:
        out[i] = NxLerpPixel(NxLerpPixel(p00, p01, fx), NxLerpPixel(p10, p11, fx), fy);
        break;
      default:
        out[i] = NxLerpPixel(NxLerpPixel(p00, p10, fy), NxLerpPixel(p01, p11, fy), fx);
        break;
    }
  }
}

}  // namespace

bool NxSmoothApplies(const NxRect& d, const NxRect& s) {
  const int64_t sw = NxAbsWidth(s), sh = NxAbsHeight(s);
  return sw >= 2 && sh >= 2 && sw / 2 < NxWidth(d) && sh / 2 < NxHeight(d);
}

void NxRunPipeline(CNxSurface* dst, const NxRect& d, const CNxSurface* src, const NxRect& s,
                   const NxStretchStep* step, const NxPipeline& pl) {
  const int w = NxWidth(d), h = NxHeight(d);
  if (w <= 0 || h <= 0) return;
  RowBuffers& buf = Buffers();
  buf.Reserve(static_cast<size_t>(w));
  const NxKernels& k = NxGetKernels();
  const bool palette = src->GetBitCount() == 8;
  const uint32_t* table = src->GetColorTable();
  const bool smooth = pl.sampler != NxSampler::kSameSize && pl.sampler != NxSampler::kNearest;
  const int dx = pl.mirrored ? -1 : 1;

  // Column of every destination pixel (and its smoothing weight).
  if (step != nullptr) {
    uint64_t acc = step->xFraction;
    for (int i = 0; i < w; ++i, acc += step->xStep) {
      const int32_t offset = static_cast<int32_t>(acc >> 32);
      buf.column[i] = pl.mirrored ? s.right - 1 - offset : s.left + offset;
      buf.weight[i] = static_cast<uint8_t>(acc >> 24);
    }
  }

  uint64_t accY = step != nullptr ? step->yFraction : 0;
  int32_t previousRow = INT32_MIN;
  const uint32_t* prepared = nullptr;
  for (int y = 0; y < h; ++y) {
    uint32_t* dstRow = dst->Row32(d.top + y) + d.left;
    int32_t sy;
    uint32_t fy = 0;
    if (step == nullptr) {
      sy = pl.flipped ? s.bottom - 1 - y : s.top + y;
    } else {
      const int32_t offset = static_cast<int32_t>(accY >> 32);
      sy = pl.flipped ? s.bottom - 1 - offset : s.top + offset;
      fy = static_cast<uint32_t>(accY >> 24) & 0xFFu;
      accY += step->yStep;
    }

    if (smooth || sy != previousRow) {
      // Sample the source row.
      const uint32_t* sampled = buf.sample.data();
      if (step == nullptr) {
        if (palette) {
          const uint8_t* in = src->Row(sy);
          for (int i = 0; i < w; ++i) buf.sample[i] = table[in[pl.mirrored ? s.right - 1 - i : s.left + i]];
        } else if (pl.mirrored) {
          const uint32_t* in = src->Row32(sy);
          for (int i = 0; i < w; ++i) buf.sample[i] = in[s.right - 1 - i];
        } else if (src == dst) {
          std::memcpy(buf.sample.data(), src->Row32(sy) + s.left, 4 * static_cast<size_t>(w));
        } else {
          sampled = src->Row32(sy) + s.left;
        }
      } else if (palette) {
        const uint8_t* in = src->Row(sy);
        for (int i = 0; i < w; ++i) buf.sample[i] = table[in[buf.column[i]]];
      } else if (!smooth) {
        k.gather(buf.sample.data(), src->Row32(sy), buf.column.data(), w);
      } else {
        const int32_t sy2 = pl.flipped ? sy - 1 : sy + 1;
        SampleSmooth(pl.sampler, buf.sample.data(), src->Row32(sy), src->Row32(sy2), buf.column.data(),
                     buf.weight.data(), dx, w, fy);
      }
      // Prepare it.
      for (int st = 0; st < pl.stageCount; ++st) {
        pl.stages[st](buf.stage.data(), sampled, w, pl.params);
        sampled = buf.stage.data();
      }
      prepared = sampled;
      previousRow = step != nullptr ? sy : INT32_MIN;
    }

    // Combine it with the destination row.
    if (pl.blend == nullptr) {
      if (pl.writeMask) {
        k.maskMerge(dstRow, prepared, w, pl.mask);
      } else {
        std::memmove(dstRow, prepared, 4 * static_cast<size_t>(w));
      }
    } else if (pl.writeMask) {
      std::memcpy(buf.temp.data(), dstRow, 4 * static_cast<size_t>(w));
      pl.blend(buf.temp.data(), prepared, w, pl.params);
      k.maskMerge(dstRow, buf.temp.data(), w, pl.mask);
    } else {
      pl.blend(dstRow, prepared, w, pl.params);
    }
  }
}

}  // namespace marl::engine::NxDrawLocal
