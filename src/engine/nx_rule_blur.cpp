// Rule transitions and horizontal box blurs of CNxCustomDraw32.
//
// A rule transition weighs each source pixel by a 256-entry table indexed by
// the rule map's byte (or the source's own alpha): the table is a step from
// "hidden" to "shown" at the rule level with a linear ramp `ruleVague` levels
// wide. A box blur averages 2R + 1 pixels of the same row; pixels beyond the
// source's left or right edge repeat the edge pixel.
#include <algorithm>
#include <vector>

#include "engine/nx_custom_draw.h"
#include "engine/nx_custom_draw_common.h"
#include "engine/nx_pixel.h"

namespace marl::engine::NxDrawLocal {
namespace {

// Builds the weight table of a rule level 1..511 (not 256) with ramp width
// `vague` and opacity `o`.
void BuildRuleTable(uint32_t level, uint32_t vague, uint32_t o, uint8_t table[256]) {
  const NxTables& t = NxGetTables();
  const int s = static_cast<int>(level <= 256 ? level : level - 256);
  const uint32_t b = level <= 256 ? 0 : 255;
  const int rampEnd = std::min(s - 1 + static_cast<int>(vague), 256);
  for (int i = 0; i < 256; ++i) {
    if (i <= s - 2) {
      table[i] = t.mul[o][255 - b];
    } else if (i < rampEnd) {
      const uint32_t ramp = 255 - static_cast<uint32_t>((i - s + 1) * 255 / static_cast<int>(vague));
      table[i] = t.mul[o][ramp ^ b];
    } else {
      table[i] = t.mul[o][b];
    }
  }
}

// The running-window averages of one row, per channel, for `channels`
// interleaved 8-bit channels per pixel. `in` is the whole source row
// (`rowWidth` pixels); the averages of pixels x0 .. x0 + n - 1 are written to
// `out`. The window sum is kept in 64 bits and the first window is summed
// from counts, so any radius costs the same.
void BoxAverage(const uint8_t* in, int32_t rowWidth, int channels, int32_t x0, int32_t n, uint32_t radius,
                uint8_t* out) {
  const int64_t r = radius;
  const uint64_t recip = 65536 / (2 * static_cast<uint64_t>(radius) + 1);
  for (int c = 0; c < channels; ++c) {
    auto at = [&](int64_t x) -> uint64_t {
      x = std::clamp<int64_t>(x, 0, rowWidth - 1);
      return in[x * channels + c];
    };
    // Sum of the first window [x0 - r, x0 + r] with repeated edge pixels.
    uint64_t sum = 0;
    const int64_t lo = x0 - r, hi = x0 + r;
    const int64_t leftCount = std::max<int64_t>(0, std::min<int64_t>(hi, -1) - lo + 1);
    const int64_t rightCount = std::max<int64_t>(0, hi - std::max<int64_t>(lo, rowWidth) + 1);
    sum += static_cast<uint64_t>(leftCount) * at(0) + static_cast<uint64_t>(rightCount) * at(rowWidth - 1);
    for (int64_t x = std::max<int64_t>(lo, 0); x <= std::min<int64_t>(hi, rowWidth - 1); ++x) sum += at(x);
    for (int32_t i = 0; i < n; ++i) {
      out[i * channels + c] = static_cast<uint8_t>((sum * recip + 32768) >> 16);
      const int64_t x = x0 + i;
      sum += at(x + r + 1);
      sum -= at(x - r);
    }
  }
}

}  // namespace

bool CNxCustomDraw32::RuleBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) {
  if (src->GetBitCount() != 32 || !NxSameSize(dr, sr) || (b.flags & NXBLEND_MASK) != 0) return false;
  const uint32_t level = b.ruleLevel(), vague = b.ruleVague;
  if (level == 256) {
    return (b.flags & NXBLT_SRCALPHA) ? AlphaBlt(dst, dr, src, sr, b) : OpacityBlt(dst, dr, src, sr, b);
  }
  if (level > 512 || vague >= 512) return false;
  if (level == 0 || level == 512) return true;
  uint32_t opacity;
  if (!NxResolveOpacity(b, opacity)) return false;
  if (opacity == 0) return true;
  const CNxSurface* rule = b.ruleSurface;
  const bool srcAlpha = (b.flags & NXBLT_SRCALPHA) != 0;
  // The rule map is read as bytes, so it must be an 8-bit surface.
  if (rule != nullptr && rule->GetBitCount() != 8) return false;
  if (srcAlpha && rule == nullptr) return false;
  NxFixedClip c;
  if (!NxClipFixedSame(dst, dr, src, sr, c)) return true;
  if (rule != nullptr) {
    const int64_t rl = static_cast<int64_t>(c.s.left) + b.ruleX, rt = static_cast<int64_t>(c.s.top) + b.ruleY;
    const int64_t rr = static_cast<int64_t>(c.s.right) + b.ruleX, rb = static_cast<int64_t>(c.s.bottom) + b.ruleY;
    if (rl < 0 || rt < 0 || rr > rule->GetWidth() || rb > rule->GetHeight()) return false;
  }
  uint8_t table[256];
  BuildRuleTable(level, vague, opacity, table);
  const NxTables& t = NxGetTables();
  for (int32_t y = 0; y < NxHeight(c.d); ++y) {
    const uint32_t* in = src->Row32(c.s.top + y) + c.s.left;
    uint32_t* out = dst->Row32(c.d.top + y) + c.d.left;
    const uint8_t* map = rule != nullptr ? rule->Row(c.s.top + y + b.ruleY) + c.s.left + b.ruleX : nullptr;
    for (int32_t i = 0; i < NxWidth(c.d); ++i) {
      const uint32_t r = map != nullptr ? map[i] : in[i] >> 24;
      uint32_t weight = table[r];
      if (srcAlpha) weight = t.mul[weight][in[i] >> 24];
      out[i] = NxBlendPixel(0, out[i], in[i], weight);
    }
  }
  return true;
}

bool CNxCustomDraw32::BlurBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) {
  if (b.blurRadius == 0) {
    return (b.flags & NXBLT_SRCALPHA) ? AlphaBlt(dst, dr, src, sr, b) : OpacityBlt(dst, dr, src, sr, b);
  }
  if (src->GetBitCount() != 32 || !NxSameSize(dr, sr) || (b.flags & NXBLEND_MASK) != 0) return false;
  uint32_t opacity;
  if (!NxResolveOpacity(b, opacity)) return false;
  if (opacity == 0) return true;
  NxFixedClip c;
  if (!NxClipFixedSame(dst, dr, src, sr, c)) return true;
  const int32_t w = NxWidth(c.d);
  std::vector<uint32_t> avg(static_cast<size_t>(w));
  const bool srcAlpha = (b.flags & NXBLT_SRCALPHA) != 0;
  const bool blend = srcAlpha || opacity < 255 || (b.flags & NXBLT_FORCEBLEND);
  for (int32_t y = 0; y < NxHeight(c.d); ++y) {
    const uint8_t* in = src->Row(c.s.top + y);
    BoxAverage(in, src->GetWidth(), 4, c.s.left, w, b.blurRadius, reinterpret_cast<uint8_t*>(avg.data()));
    uint32_t* out = dst->Row32(c.d.top + y) + c.d.left;
    for (int32_t i = 0; i < w; ++i) {
      if (!blend) {
        out[i] = avg[i];
      } else {
        const uint32_t a = srcAlpha ? NxMul(opacity, avg[i] >> 24) : opacity;
        out[i] = NxBlendPixel(0, out[i], avg[i], a);
      }
    }
  }
  return true;
}

bool CNxCustomDraw32::BlurColorBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                                   const NxBlt& b) {
  if (b.blurRadius == 0) {
    return (b.flags & NXBLT_SRCALPHA) ? ColorBlt(dst, dr, src, sr, b) : BlendFillRect(dst, dr, src, sr, b);
  }
  if (src->GetBitCount() != 8 || !(b.flags & NXBLT_SRCALPHA) || !NxSameSize(dr, sr) ||
      (b.flags & NXBLEND_MASK) != 0) {
    return false;
  }
  uint32_t opacity;
  if (!NxResolveOpacity(b, opacity)) return false;
  if (opacity == 0) return true;
  NxFixedClip c;
  if (!NxClipFixedSame(dst, dr, src, sr, c)) return true;
  const int32_t w = NxWidth(c.d);
  std::vector<uint8_t> avg(static_cast<size_t>(w));
  for (int32_t y = 0; y < NxHeight(c.d); ++y) {
    BoxAverage(src->Row(c.s.top + y), src->GetWidth(), 1, c.s.left, w, b.blurRadius, avg.data());
    uint32_t* out = dst->Row32(c.d.top + y) + c.d.left;
    for (int32_t i = 0; i < w; ++i) out[i] = NxBlendPixel(0, out[i], b.color, NxMul(opacity, avg[i]));
  }
  return true;
}

// The 8-bit blur stores the rounded averages of an 8-bit source.
bool CNxCustomDraw8::BlurBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) {
  if (b.blurRadius == 0) return OpacityBlt(dst, dr, src, sr, b);
  if (src->GetBitCount() != 8 || !NxSameSize(dr, sr)) return false;
  NxFixedClip c;
  if (!NxClipFixedSame(dst, dr, src, sr, c)) return true;
  std::vector<uint8_t> avg(static_cast<size_t>(NxWidth(c.d)));
  for (int32_t y = 0; y < NxHeight(c.d); ++y) {
    BoxAverage(src->Row(c.s.top + y), src->GetWidth(), 1, c.s.left, NxWidth(c.d), b.blurRadius, avg.data());
    std::copy(avg.begin(), avg.end(), dst->Row(c.d.top + y) + c.d.left);
  }
  return true;
}

}  // namespace marl::engine::NxDrawLocal
