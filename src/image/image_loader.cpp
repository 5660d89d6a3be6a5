// CNxImageLoader: format recognition with the cached format loader, and the
// sink that libpng's messages are reported through.
#include "image/image_loader.h"

#include <cstdio>
#include <cstring>

namespace marl::image {

namespace {

// Each loader's Accepts relies on getting this many bytes, zero-padded when the file is shorter.
constexpr size_t kProbeBytes = 2048;

// Without a sink of the caller's, messages go to standard error.
void PrintImageMessage(const std::string& title, const std::string& text, unsigned) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

// Never null: SetImageMessageSink turns null back into the standard-error printer, so callers can
// use GetImageMessageSink's result unchecked.
ImageMessageSink g_sink = PrintImageMessage;

}  // namespace

void SetImageMessageSink(ImageMessageSink sink) { g_sink = sink ? sink : PrintImageMessage; }
ImageMessageSink GetImageMessageSink() { return g_sink; }

CNxImageLoader::CNxImageLoader() = default;
CNxImageLoader::~CNxImageLoader() = default;

CNxDIBImageLoader* CNxImageLoader::FindLoader(CNxFile& file) {
  if (!file.IsOpen()) return nullptr;
  uint8_t probe[kProbeBytes];
  std::memset(probe, 0, sizeof probe);
  // Reading then seeking back to this position leaves the file where the caller had it, so Decode
  // starts from the same byte; a failed seek gives null.
  int64_t position = file.Seek(0, NXSEEK_CUR);
  if (position < 0) return nullptr;
  size_t count = file.Read(probe, sizeof probe);
  if (file.Seek(position, NXSEEK_SET) != position) return nullptr;

  if (cached_ && cached_->Accepts(probe, count)) return cached_.get();
  // When the cached loader rejects the bytes it is dropped, so after a miss with no match cached_
  // stays null.
  cached_.reset();
  std::unique_ptr<CNxDIBImageLoader> candidates[] = {
      std::make_unique<CNxJPEGImageLoader>(), std::make_unique<CNxPNGImageLoader>(),
      std::make_unique<CNxBMPImageLoader>()};
  // The first loader to accept wins and is kept in the cache; the other candidates are freed when
  // the array goes out of scope.
  for (auto& candidate : candidates) {
    if (candidate->Accepts(probe, count)) {
      cached_ = std::move(candidate);
      return cached_.get();
    }
  }
  return nullptr;
}

std::unique_ptr<CNxDIBImage> CNxImageLoader::Decode(CNxFile& file) {
  CNxDIBImageLoader* loader = FindLoader(file);
  return loader ? loader->Decode(file) : nullptr;
}

}  // namespace marl::image
