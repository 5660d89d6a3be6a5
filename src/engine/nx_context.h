// The process-wide drawing context: the shared 8-bit scratch surface, the
// hook through which surfaces decode image files, and what the processor
// offers. It is created on first use under its own lock.
#pragma once

#include <memory>
#include <mutex>

#include "engine/nx_image.h"

namespace marl::script {
class CNxFile;
}

namespace marl::engine {

class CNxSurface;

// A decoded image that owns its memory, as the image loader hands it over.
class CNxDecodedImage {
 public:
  virtual ~CNxDecodedImage() = default;
  virtual NxImageView View() const = 0;
};

// The image loader the context uses for CNxSurface::LoadImage. The decoders
// live outside the engine; they install themselves here.
class CNxImageDecoder {
 public:
  virtual ~CNxImageDecoder() = default;
  // Returns the decoded image, or none when the file cannot be decoded.
  virtual std::unique_ptr<CNxDecodedImage> Decode(marl::script::CNxFile* file) = 0;
};

class CNxDrawContext {
 public:
  static CNxDrawContext& Get();

  // The shared 8-bit scratch surface if it is at least the given size;
  // otherwise it is replaced by a new one of exactly that size. None if the
  // new surface cannot be created.
  CNxSurface* GetScratchSurface(int minWidth, int minHeight);

  void SetImageDecoder(std::unique_ptr<CNxImageDecoder> decoder);
  CNxImageDecoder* GetImageDecoder();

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
  std::unique_ptr<CNxImageDecoder> decoder_;
};

}  // namespace marl::engine
