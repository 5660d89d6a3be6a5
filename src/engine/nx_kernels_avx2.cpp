// The AVX2 kernel table, chosen at run time when the processor has AVX2: the
// vector kernels of nx_kernels_simd.inl over 256-bit registers, eight pixels
// per step.
// This file alone is compiled with -mavx2 (see src/engine/CMakeLists.txt); nothing in
// it runs unless the processor reports AVX2. The smooth samplers gather pairs
// of texels, which wider registers do not speed up; they stay SSE2.
#include <immintrin.h>

#include "engine/nx_kernels.h"
#include "engine/nx_pixel.h"

namespace marl::engine::NxDrawLocal {
namespace {

struct T {
  using V = __m256i;
  static constexpr int N = 8;
  static constexpr int kAllLanes = -1;
  static V load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
  static void store(uint32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
  static V zero() { return _mm256_setzero_si256(); }
  static V set1_32(uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
  static V set1_16(uint16_t x) { return _mm256_set1_epi16(static_cast<short>(x)); }
  static V set1_64(uint64_t x) { return _mm256_set1_epi64x(static_cast<long long>(x)); }
  static V unpacklo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
  static V unpackhi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
  static V unpacklo32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
  static V unpackhi32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
  static V packus16(V a, V b) { return _mm256_packus_epi16(a, b); }
  static V add16(V a, V b) { return _mm256_add_epi16(a, b); }
  static V sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  static V add32(V a, V b) { return _mm256_add_epi32(a, b); }
  static V sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
  static V mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
  static V mulhi_u16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
  static V madd16(V a, V b) { return _mm256_madd_epi16(a, b); }
  static V srli16(V a, int k) { return _mm256_srli_epi16(a, k); }
  static V slli16(V a, int k) { return _mm256_slli_epi16(a, k); }
  static V srli32(V a, int k) { return _mm256_srli_epi32(a, k); }
  static V slli32(V a, int k) { return _mm256_slli_epi32(a, k); }
  static V srli64(V a, int k) { return _mm256_srli_epi64(a, k); }
  static V and_(V a, V b) { return _mm256_and_si256(a, b); }
  static V or_(V a, V b) { return _mm256_or_si256(a, b); }
  static V andnot(V a, V b) { return _mm256_andnot_si256(a, b); }
  static V cmpeq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
  static V cmpgt32(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
  static V max16(V a, V b) { return _mm256_max_epi16(a, b); }
  static V min16(V a, V b) { return _mm256_min_epi16(a, b); }
  static V adds_u8(V a, V b) { return _mm256_adds_epu8(a, b); }
  static V subs_u8(V a, V b) { return _mm256_subs_epu8(a, b); }
  static int movemask8(V a) { return _mm256_movemask_epi8(a); }
  // Whether (v AND mask) is all zero, respectively all of mask.
  static bool allZeroUnder(V v, V mask) { return _mm256_testz_si256(v, mask) != 0; }
  static bool allOnesUnder(V v, V mask) { return _mm256_testc_si256(v, mask) != 0; }
  static V shuffle16_broadcast0(V a) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0), 0);
  }
  // table[index] for each 32-bit lane; every index is below 65536.
  static V lookup32(const uint32_t* table, V index) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 4);
  }
};

#include "engine/nx_kernels_simd.inl"

}  // namespace

const NxKernels& NxAvx2Kernels() {
  static const NxKernels kernels = MakeVectorKernels<T>(NxSse2Kernels());
  return kernels;
}

}  // namespace marl::engine::NxDrawLocal
