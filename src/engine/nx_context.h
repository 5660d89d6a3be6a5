// The process-wide drawing context: the shared 8-bit scratch surface and
// what the processor offers. It is created on first use under its own lock.
#pragma once

#include <memory>
#include <mutex>

namespace marl::engine {

class CNxSurface;

class CNxDrawContext {
 public:
  static CNxDrawContext& Get();

  // The shared 8-bit scratch surface if it is at least the given size;
  // otherwise it is replaced by a new one of exactly that size. None if the
  // new surface cannot be created.
  CNxSurface* GetScratchSurface(int minWidth, int minHeight);

  // x86-64 always has MMX; 3DNow! is absent from every processor that runs
  // this runtime, so the reciprocal-estimate blur variants are never chosen
  // and the integer blur formula applies everywhere.
  bool HasMmx() const { return true; }
  bool Has3DNow() const { return false; }

  ~CNxDrawContext();

 private:
  CNxDrawContext();
  std::mutex mutex_;
  std::unique_ptr<CNxSurface> scratch_;
};

}  // namespace marl::engine
