// Streaming Ogg Vorbis decoding, so that starting a long piece of music
// does not stall the caller: the first part is decoded at once, the rest
// by a worker thread into a buffer sized up front (pcm_buffer.h), which the
// mixer plays while it fills.
//
// The samples are the same, bit for bit, as DecodeOggVorbis gives for the
// same file, with one exception for damaged files: a stream that decodes
// to more than its header announced is cut at the announced length (the
// whole decoder grows its buffer instead), because the buffer the mixer
// already reads can never move or grow.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>

#include "sound/pcm_buffer.h"

namespace marl::sound {

class OggVorbisStream {
 public:
  // Opens the stream (the bytes are copied) and decodes its first first_ms
  // milliseconds here; a worker thread decodes the rest, unless the stream
  // ended within that first part. Null when the bytes are no Ogg Vorbis
  // stream we play, or one that cannot be streamed because its length is
  // unknown or more than the file can plausibly hold (forged, or extremely
  // compressible): DecodeOggVorbis then decodes it whole as before.
  static std::unique_ptr<OggVorbisStream> Start(std::span<const uint8_t> bytes, uint32_t first_ms);

  // Stops the worker between two packets and waits for it (a millisecond
  // at most); the buffer stays valid for whoever still holds it.
  ~OggVorbisStream();
  OggVorbisStream(const OggVorbisStream&) = delete;
  OggVorbisStream& operator=(const OggVorbisStream&) = delete;

  const std::shared_ptr<const PcmBuffer>& buffer() const { return buffer_; }

 private:
  struct Decoder;

  OggVorbisStream(std::unique_ptr<Decoder> decoder, std::shared_ptr<const PcmBuffer> buffer);
  void Run();

  std::unique_ptr<Decoder> decoder_;
  std::shared_ptr<const PcmBuffer> buffer_;
  std::atomic<bool> cancel_{false};
  std::thread worker_;
};

}  // namespace marl::sound
