// Construction of the lookup tables declared in nx_tables.h.
#include "engine/nx_tables.h"

#include <algorithm>
#include <memory>

namespace marl::engine {
namespace {

// The over-weight is computed in double precision with each operation rounded
// to double in this order; the rounding makes a handful of entries land one
// below the exact quotient, and those entries are part of the pixel results,
// so the order must not be "simplified".
uint8_t OverWeight(int da, int sa) {
  if (da == 0) return 255;
  volatile double u = sa / 255.0;
  volatile double a = da / 255.0;
  volatile double x = u / a;
  volatile double oneMinusU = 1.0 - u;
  volatile double denom = oneMinusU + x;
  volatile double q = x / denom;
  volatile double v = q * 255.0;
  double t = static_cast<double>(static_cast<int64_t>(v));
  return static_cast<uint8_t>(std::min(255.0, t));
}

std::unique_ptr<NxTables> BuildTables() {
  auto t = std::make_unique<NxTables>();
  for (int k = 0; k < 256; ++k) {
    t->f[k] = static_cast<uint16_t>(k == 0 ? 0 : k + 1);
    t->f3[k] = static_cast<uint16_t>(k <= 2 ? 0 : k + 1);
    t->replicate[k] = static_cast<uint32_t>(k) * 0x01010101u;
  }
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      t->mul[a][b] = static_cast<uint8_t>((a * b + 127) / 255);
      t->w[a][b] = OverWeight(a, b);
      t->u[a][b] = static_cast<uint8_t>(std::min(255, a + b * (255 - a) / 255));
      const uint32_t w = t->w[a][b];
      t->over[a][b] = (w == 0 ? 0 : w + 1) | (static_cast<uint32_t>(t->u[a][b]) << 16);
    }
  }
  for (int x = -768; x < 1024; ++x) {
    t->clampStore[x + 768] = static_cast<uint8_t>(std::clamp(x, 0, 255));
  }
  return t;
}

}  // namespace

const NxTables& NxGetTables() {
  // A function-local static is initialised exactly once, thread-safely, and
  // the first drawing call (or the load-time initialiser below) pays for it.
  static const std::unique_ptr<NxTables> tables = BuildTables();
  return *tables;
}

namespace {
// Build at load time so that no drawing call pays the construction cost.
[[maybe_unused]] const NxTables& kLoadTimeTables = NxGetTables();
}  // namespace

}  // namespace marl::engine
