// The drawing context and the choice of the kernel table per processor.
#include "engine/nx_context.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "engine/nx_kernels.h"
#include "engine/nx_surface.h"

namespace marl::engine {

CNxDrawContext::CNxDrawContext() = default;
CNxDrawContext::~CNxDrawContext() = default;

CNxDrawContext& CNxDrawContext::Get() {
  // Constructed once, thread-safely, on first use; destroyed (with the
  // scratch surface) when the library is unloaded.
  static CNxDrawContext context;
  return context;
}

// Under the lock, a surface that is at least as wide and as tall is reused. Otherwise the old one
// is destroyed first and one of exactly the requested size is made, so 800x100 after 640x480
// replaces it, and a later 640x480 replaces it again. If creation fails, nothing is kept and the
// next call tries again.
CNxSurface* CNxDrawContext::GetScratchSurface(int minWidth, int minHeight) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (scratch_ && scratch_->GetWidth() >= minWidth && scratch_->GetHeight() >= minHeight) {
    return scratch_.get();
  }
  scratch_.reset();
  auto surface = std::make_unique<CNxSurface>(8);
  if (!surface->Create(minWidth, minHeight)) return nullptr;
  scratch_ = std::move(surface);
  return scratch_.get();
}

namespace NxDrawLocal {
namespace {

NxSimdLevel BestLevel() { return NxCpuHasAvx2() ? NxSimdLevel::kAvx2 : NxSimdLevel::kSse2; }

// Read once, through the static in LevelStore: the MARL_SIMD variable can only lower the level
// below what the processor offers.
NxSimdLevel InitialLevel() { return NxSimdLevelFromName(std::getenv("MARL_SIMD"), BestLevel()); }

std::atomic<int>& LevelStore() {
  static std::atomic<int> level{static_cast<int>(InitialLevel())};
  return level;
}

}  // namespace

// Only "scalar" and "sse2" are recognised, and a null or other name yields best. The result is the
// smaller enumerator of the two, so a name can lower the level but never raise it.
NxSimdLevel NxSimdLevelFromName(const char* name, NxSimdLevel best) {
  NxSimdLevel level = best;
  if (name != nullptr && std::strcmp(name, "scalar") == 0) level = NxSimdLevel::kScalar;
  if (name != nullptr && std::strcmp(name, "sse2") == 0) level = NxSimdLevel::kSse2;
  return static_cast<int>(level) < static_cast<int>(best) ? level : best;
}

bool NxCpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

NxSimdLevel NxGetSimdLevel() { return static_cast<NxSimdLevel>(LevelStore().load(std::memory_order_relaxed)); }

NxSimdLevel NxSetSimdLevel(NxSimdLevel level) {
  // Only an AVX2 request is checked against the processor; the level actually stored is returned.
  if (level == NxSimdLevel::kAvx2 && !NxCpuHasAvx2()) level = NxSimdLevel::kSse2;
  LevelStore().store(static_cast<int>(level), std::memory_order_relaxed);
  return level;
}

const char* NxSimdLevelName(NxSimdLevel level) {
  switch (level) {
    case NxSimdLevel::kScalar: return "scalar";
    case NxSimdLevel::kSse2: return "sse2";
    default: return "avx2";
  }
}

// The table is chosen on every call, so a later NxSetSimdLevel takes effect at once; any value
// other than scalar and SSE2 selects the AVX2 table.
const NxKernels& NxGetKernels() {
  switch (NxGetSimdLevel()) {
    case NxSimdLevel::kScalar: return NxScalarKernels();
    case NxSimdLevel::kSse2: return NxSse2Kernels();
    default: return NxAvx2Kernels();
  }
}

}  // namespace NxDrawLocal
}  // namespace marl::engine
