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
  static V madd16(V a, V b) { return _mm_madd_epi16(a, b); }
  static V srli16(V a, int k) { return _mm_srli_epi16(a, k); }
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
  static V shuffle16_broadcast0(V a) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0), 0);
  }
};

#include "engine/nx_kernels_simd.inl"

}  // namespace

const NxKernels& NxSse2Kernels() {
  static const NxKernels kernels = MakeVectorKernels<T>();
  return kernels;
}

}  // namespace marl::engine::NxDrawLocal
