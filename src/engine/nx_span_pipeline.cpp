// The row loop of the span pipeline and its samplers.
//
// For a stretch the source column of every destination column is the same on
// every row, so the column indices (and smoothing weights) are computed once
// per call; a nearest row is then a gather, and consecutive destination rows
// that read the same source row reuse the prepared row. Smoothing runs as a
// horizontal and a vertical pass over whole rows (see NxKernels::smoothRow).
#include "engine/nx_span_pipeline.h"

#include <algorithm>
#include <climits>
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
  std::vector<int32_t> column, shifted;
  std::vector<uint8_t> weight;
  // Smoothing: two horizontally interpolated source rows with their
  // "pair was clear" masks, and one vertically interpolated row.
  std::vector<uint32_t> hrow[2], hclear[2], vrow;
  void Reserve(size_t n, size_t sourceWidth) {
    if (sample.size() < n) {
      sample.resize(n);
      stage.resize(n);
      temp.resize(n);
      column.resize(n);
      shifted.resize(n);
      weight.resize(n);
      for (int i = 0; i < 2; ++i) {
        hrow[i].resize(n);
        hclear[i].resize(n);
      }
    }
    if (vrow.size() < sourceWidth) vrow.resize(sourceWidth);
  }
};

RowBuffers& Buffers() {
  thread_local RowBuffers buffers;
  return buffers;
}

}  // namespace

bool NxSmoothApplies(const NxRect& d, const NxRect& s) {
  // In 64 bits on both sides: a destination may span more than 2^31 - 1
  // pixels (only its clipped part is drawn).
  const int64_t sw = NxAbsWidth(s), sh = NxAbsHeight(s);
  const int64_t dw = static_cast<int64_t>(d.right) - d.left, dh = static_cast<int64_t>(d.bottom) - d.top;
  return sw >= 2 && sh >= 2 && sw / 2 < dw && sh / 2 < dh;
}

void NxRunPipeline(CNxSurface* dst, const NxRect& d, const CNxSurface* src, const NxRect& s,
                   const NxStretchStep* step, const NxPipeline& pl) {
  const int w = NxWidth(d), h = NxHeight(d);
  if (w <= 0 || h <= 0) return;
  if (step == nullptr && !pl.mirrored && !pl.flipped && pl.stageCount == 0 && !pl.writeMask &&
      pl.blend != nullptr && src != dst && src->GetBitCount() == 32) {
    // The common draw (same size, read forwards, from another 32-bit
    // surface, everything in the blend kernel) needs none of the buffers:
    // each row is the kernel over the source row, in the order that reads
    // the source forwards (see below).
    const bool upward = src->GetPitch() < 0;
    for (int i = 0; i < h; ++i) {
      const int y = upward ? h - 1 - i : i;
      pl.blend(dst->Row32(d.top + y) + d.left, src->Row32(s.top + y) + s.left, w, pl.params);
    }
    return;
  }
  RowBuffers& buf = Buffers();
  buf.Reserve(static_cast<size_t>(w), static_cast<size_t>(src->GetWidth()));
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

  // Smoothing with vertical interpolation first works on the span of source
  // columns the row reads; with horizontal interpolation first, the two
  // source rows a destination row needs are interpolated once each and kept
  // while following destination rows read them.
  int32_t minColumn = 0, spanColumns = 0;
  if (pl.sampler == NxSampler::kSmoothCols) {
    int32_t maxColumn = INT32_MIN;
    minColumn = INT32_MAX;
    for (int i = 0; i < w; ++i) {
      minColumn = std::min({minColumn, buf.column[i], buf.column[i] + dx});
      maxColumn = std::max({maxColumn, buf.column[i], buf.column[i] + dx});
    }
    for (int i = 0; i < w; ++i) buf.shifted[i] = buf.column[i] - minColumn;
    spanColumns = maxColumn - minColumn + 1;
  }
  int32_t cachedRow[2] = {INT32_MIN, INT32_MIN};
  const bool fill = pl.sampler == NxSampler::kSmoothFill;
  auto horizontal = [&](int slot, int32_t row) {
    k.smoothRow(buf.hrow[slot].data(), buf.hclear[slot].data(), src->Row32(row), buf.column.data(),
                buf.weight.data(), dx, w, fill);
    cachedRow[slot] = row;
  };

  uint64_t accY = step != nullptr ? step->yFraction : 0;
  int32_t previousRow = INT32_MIN;
  const uint32_t* prepared = nullptr;
  // Same-size rows are independent of each other, so they are taken in the
  // order that reads the source forward through memory: bitmaps are stored
  // bottom-up, and the hardware prefetchers follow ascending addresses far
  // better than rows that step backwards. Drawing within one surface keeps
  // the top-to-bottom order its row copies rely on.
  const bool sourceUpward = (pl.flipped ? -src->GetPitch() : src->GetPitch()) < 0;
  const bool reverse = step == nullptr && !smooth && src != dst && sourceUpward;
  for (int i = 0; i < h; ++i) {
    const int y = reverse ? h - 1 - i : i;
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
      } else if (pl.sampler == NxSampler::kSmoothCols) {
        const int32_t sy2 = pl.flipped ? sy - 1 : sy + 1;
        k.smoothMix(buf.vrow.data(), src->Row32(sy) + minColumn, src->Row32(sy2) + minColumn, nullptr, nullptr,
                    spanColumns, fy, false);
        k.smoothRow(buf.sample.data(), nullptr, buf.vrow.data(), buf.shifted.data(), buf.weight.data(), dx, w,
                    false);
      } else {
        const int32_t sy2 = pl.flipped ? sy - 1 : sy + 1;
        int top = cachedRow[0] == sy ? 0 : cachedRow[1] == sy ? 1 : -1;
        int bottom = cachedRow[0] == sy2 ? 0 : cachedRow[1] == sy2 ? 1 : -1;
        if (top < 0) {
          top = bottom == 0 ? 1 : 0;
          horizontal(top, sy);
        }
        if (bottom < 0) {
          bottom = 1 - top;
          horizontal(bottom, sy2);
        }
        k.smoothMix(buf.sample.data(), buf.hrow[top].data(), buf.hrow[bottom].data(), buf.hclear[top].data(),
                    buf.hclear[bottom].data(), w, fy, fill);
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
