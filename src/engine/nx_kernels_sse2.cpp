// The SSE2 kernel table (the x86-64 baseline): the vector kernels of
// nx_kernels_simd.inl over 128-bit registers, four pixels per step.
#include <emmintrin.h>

#include "engine/nx_kernels.h"
#include "engine/nx_pixel.h"

namespace marl::engine::NxDrawLocal {
namespace {

struct T {
  using V = __m128i;
  static constexpr int N = 4;
  static constexpr int kAllLanes = 0xFFFF;
  static V load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
  static void store(uint32_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
  static V zero() { return _mm_setzero_si128(); }
  static V set1_32(uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
  static V set1_16(uint16_t x) { return _mm_set1_epi16(static_cast<short>(x)); }
  static V set1_64(uint64_t x) { return _mm_set1_epi64x(static_cast<long long>(x)); }
  static V unpacklo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
  static V unpackhi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
  static V unpacklo32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
  static V unpackhi32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
  static V packus16(V a, V b) { return _mm_packus_epi16(a, b); }
  static V add16(V a, V b) { return _mm_add_epi16(a, b); }
  static V sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  static V add32(V a, V b) { return _mm_add_epi32(a, b); }
  static V sub32(V a, V b) { return _mm_sub_epi32(a, b); }
  static V mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
  static V mulhi_u16(V a, V b) { return _mm_mulhi_epu16(a, b); }
  static V madd16(V a, V b) { return _mm_madd_epi16(a, b); }
  static V srli16(V a, int k) { return _mm_srli_epi16(a, k); }
  static V slli16(V a, int k) { return _mm_slli_epi16(a, k); }
  static V srli32(V a, int k) { return _mm_srli_epi32(a, k); }
  static V slli32(V a, int k) { return _mm_slli_epi32(a, k); }
  static V srli64(V a, int k) { return _mm_srli_epi64(a, k); }
  static V and_(V a, V b) { return _mm_and_si128(a, b); }
  static V or_(V a, V b) { return _mm_or_si128(a, b); }
  static V andnot(V a, V b) { return _mm_andnot_si128(a, b); }
  static V cmpeq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
  static V cmpgt32(V a, V b) { return _mm_cmpgt_epi32(a, b); }
  static V max16(V a, V b) { return _mm_max_epi16(a, b); }
  static V min16(V a, V b) { return _mm_min_epi16(a, b); }
  static V adds_u8(V a, V b) { return _mm_adds_epu8(a, b); }
  static V subs_u8(V a, V b) { return _mm_subs_epu8(a, b); }
  static int movemask8(V a) { return _mm_movemask_epi8(a); }
  // Whether (v AND mask) is all zero, respectively all of mask.
  static bool allZeroUnder(V v, V mask) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, mask), _mm_setzero_si128())) == 0xFFFF;
  }
  static bool allOnesUnder(V v, V mask) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, mask), mask)) == 0xFFFF;
  }
  static V shuffle16_broadcast0(V a) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0), 0);
  }
  // table[index] for each 32-bit lane; every index is below 65536.
  static V lookup32(const uint32_t* table, V index) {
    return _mm_setr_epi32(static_cast<int>(table[_mm_extract_epi16(index, 0)]),
                          static_cast<int>(table[_mm_extract_epi16(index, 2)]),
                          static_cast<int>(table[_mm_extract_epi16(index, 4)]),
                          static_cast<int>(table[_mm_extract_epi16(index, 6)]));
  }
};

#include "engine/nx_kernels_simd.inl"

// Weights of two destination pixels, each in all four 16-bit lanes.
inline __m128i PairWeights(uint32_t w0, uint32_t w1) {
  const __m128i v = _mm_cvtsi32_si128(static_cast<int>(w0 | (w1 << 16)));
  const __m128i lanes = _mm_unpacklo_epi16(v, v);
  return _mm_unpacklo_epi32(lanes, lanes);
}

// (a (256 - w) + b w) >> 8 on 16-bit lanes.
inline __m128i Lerp16(__m128i a, __m128i b, __m128i w) {
  const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(256), w);
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, inv), _mm_mullo_epi16(b, w)), 8);
}

// The texel pair (row[x], row[x + dx]) as the two low 32-bit lanes.
inline __m128i LoadPair(const uint32_t* row, int32_t x, int dx) {
  if (dx > 0) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x));
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x - 1));
  return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 0, 1));
}

// Two destination pixels per step: lanes [p0, q0, p1, q1] of the two pairs.
void SmoothRowSse2(uint32_t* out, uint32_t* clear, const uint32_t* row, const int32_t* column,
                   const uint8_t* weight, int dx, int n, bool fill) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    __m128i v = _mm_unpacklo_epi64(LoadPair(row, column[i], dx), LoadPair(row, column[i + 1], dx));
    if (fill) {
      const __m128i z = _mm_cmpeq_epi32(_mm_srli_epi32(v, 24), zero);
      const int clearMask = _mm_movemask_epi8(z);
      if (clearMask == 0xFFFF) {
        // Four clear texels fill to black: both results are 0.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(clear + i), _mm_set1_epi32(-1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), zero);
        continue;
      }
      if (clearMask != 0) {
        // A clear texel takes its partner's colour if the partner is
        // visible, else black.
        const __m128i partner = _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128i zPartner = _mm_shuffle_epi32(z, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128i taken = _mm_andnot_si128(zPartner, _mm_and_si128(partner, rgb));
        v = _mm_or_si128(_mm_and_si128(z, taken), _mm_andnot_si128(z, v));
        const __m128i both = _mm_and_si128(z, zPartner);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(clear + i), _mm_shuffle_epi32(both, _MM_SHUFFLE(3, 1, 2, 0)));
      } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(clear + i), zero);
      }
    }
    // [p0, p1, q0, q1] widened: p's in one register, q's in the other.
    const __m128i ordered = _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i p = _mm_unpacklo_epi8(ordered, zero), q = _mm_unpackhi_epi8(ordered, zero);
    const __m128i r = Lerp16(p, q, PairWeights(weight[i], weight[i + 1]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(r, r));
  }
  if (i < n) {
    NxScalarKernels().smoothRow(out + i, fill ? clear + i : nullptr, row, column + i, weight + i, dx, n - i, fill);
  }
}

NxKernels MakeSse2() {
  NxKernels k = MakeVectorKernels<T>(NxScalarKernels());
  k.smoothRow = SmoothRowSse2;
  return k;
}

}  // namespace

const NxKernels& NxSse2Kernels() {
  static const NxKernels kernels = MakeSse2();
  return kernels;
}

}  // namespace marl::engine::NxDrawLocal
