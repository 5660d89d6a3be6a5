// Fuzz target: the Ogg Vorbis decoders on arbitrary bytes, the streaming
// one checked against the whole one. Beyond not crashing or hanging: a
// stream always completes within the buffer it sized up front and holds the
// whole decode's samples (all of them, or, for a stream that decodes past
// its announced length, the announced part).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "sound/ogg_vorbis.h"
#include "sound/ogg_vorbis_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marl::sound;
  const std::span<const uint8_t> bytes(data, size);
  PcmSound whole;
  const bool decodes = DecodeOggVorbis(bytes, &whole);
  if (decodes && (whole.channels < 1 || whole.channels > 2)) std::abort();
  // The worker does all the decoding, the caller a little, or none of it.
  for (uint32_t first_ms : {0u, 20u}) {
    auto stream = OggVorbisStream::Start(bytes, first_ms);
    if (!stream) continue;
    if (!decodes) std::abort();
    const PcmBuffer& b = *stream->buffer();
    const PcmBuffer::Progress p = b.WaitFor(SIZE_MAX);
    if (!p.complete || p.frames > b.capacity()) std::abort();
    if (b.channels() != whole.channels || b.rate() != whole.rate) std::abort();
    const size_t expected = whole.frames() <= b.capacity() ? whole.frames() : b.capacity();
    if (p.frames != expected) std::abort();
    if (std::memcmp(b.samples(), whole.samples.data(), p.frames * b.channels() * sizeof(int16_t)) != 0) std::abort();
  }
  return 0;
}
