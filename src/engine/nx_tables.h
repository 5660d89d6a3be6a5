// The engine's lookup tables: the blend factor F and its cut variant F3, the
// rounded 8-bit product, the over-weight and alpha-union tables of the
// destination-alpha composite, the clamp table and byte replication.
//
// They are built once, on first use (before any drawing can happen), and are
// read-only afterwards. Hot loops compute F, mix and the product with exact
// arithmetic instead of looking them up; the tables stay the definition the
// arithmetic is checked against, and W and U (which have no cheap closed
// form) are only ever looked up (the vector kernels through `over`, which
// holds F(W) and U of each pair in one word).
#pragma once

#include <cstdint>

namespace marl::engine {

struct NxTables {
  uint16_t f[256];          // F(k): 0 for k = 0, k + 1 otherwise
  uint16_t f3[256];         // F3(k): as F but 0 for k = 0, 1, 2
  uint8_t mul[256][256];    // (a * b + 127) / 255
  uint8_t w[256][256];      // over-weight of the source colour, [da][sa]
  uint8_t u[256][256];      // alpha of the over composite, [da][sa]
  // Both of the over composite in one word for the vector kernels, which
  // fetch them with one indexed load a pixel: F(W[da][sa]) in the low 16
  // bits, U[da][sa] in the high 16 bits.
  uint32_t over[256][256];
  uint8_t clampStore[768 + 1024];  // clamp(x) for x in -768..1023
  uint32_t replicate[256];  // i * 0x01010101

  uint8_t clamp(int x) const { return clampStore[x + 768]; }
};

// The process-wide tables, built on the first call.
const NxTables& NxGetTables();

}  // namespace marl::engine
