// What the whole and the streaming Ogg Vorbis decoders share: reading the
// file from memory through libvorbisfile's callbacks, the limits on a
// stream's announced length, and folding more than two channels to mono.
#pragma once

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace marl::sound::ogg {

struct MemoryStream {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

inline size_t ReadMemory(void* ptr, size_t size, size_t count, void* source) {
  auto* s = static_cast<MemoryStream*>(source);
  if (size == 0) return 0;
  const size_t items = std::min(count, (s->size - s->pos) / size);
  if (items == 0) return 0;  // an empty file has no data pointer to copy from
  std::memcpy(ptr, s->data + s->pos, items * size);
  s->pos += items * size;
  return items;
}

inline int SeekMemory(void* source, ogg_int64_t offset, int whence) {
  auto* s = static_cast<MemoryStream*>(source);
  int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<int64_t>(s->pos);
  if (whence == SEEK_END) base = static_cast<int64_t>(s->size);
  const int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(s->size)) return -1;
  s->pos = static_cast<size_t>(target);
  return 0;
}

inline long TellMemory(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->pos); }

inline const ov_callbacks kMemoryCallbacks{ReadMemory, SeekMemory, nullptr, TellMemory};

// The first buffer a stream gets is bounded by what the file's size can
// plausibly hold: 64 bytes of PCM per byte of Vorbis, and at least 64 K
// frames. In samples of the stream's channels.
inline size_t PlausibleSamples(size_t file_bytes, int channels) {
  return std::max<size_t>(file_bytes * 32, size_t{65536} * channels);
}

// Vorbis orders channels front left, (centre,) front right, ...; sounds of
// more than two channels are folded to mono by averaging, which never
// clips.
inline void FoldToMono(const int16_t* in, int channels, size_t frames, int16_t* out) {
  for (size_t f = 0; f < frames; ++f) {
    int32_t sum = 0;
    for (int c = 0; c < channels; ++c) sum += in[f * channels + c];
    out[f] = static_cast<int16_t>(sum / channels);
  }
}

// Holes (lost pages) skipped before a decode gives up on a stream.
inline constexpr int kMaxHoles = 64;

}  // namespace marl::sound::ogg
