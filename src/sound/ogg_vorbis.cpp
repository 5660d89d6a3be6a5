// Ogg Vorbis decoder: ov_open_callbacks over a memory block, then ov_read
// (little-endian, 16-bit, signed) into one buffer sized from ov_pcm_total.
#include "sound/ogg_vorbis.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace marl::sound {

namespace {

struct MemoryStream {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

size_t ReadMemory(void* ptr, size_t size, size_t count, void* source) {
  auto* s = static_cast<MemoryStream*>(source);
  if (size == 0) return 0;
  const size_t items = std::min(count, (s->size - s->pos) / size);
  std::memcpy(ptr, s->data + s->pos, items * size);
  s->pos += items * size;
  return items;
}

int SeekMemory(void* source, ogg_int64_t offset, int whence) {
  auto* s = static_cast<MemoryStream*>(source);
  int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<int64_t>(s->pos);
  if (whence == SEEK_END) base = static_cast<int64_t>(s->size);
  const int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(s->size)) return -1;
  s->pos = static_cast<size_t>(target);
  return 0;
}

long TellMemory(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->pos); }

// Vorbis orders channels front left, (centre,) front right, ...; sounds of
// more than two channels are folded to mono by averaging, which never
// clips.
void FoldToMono(const int16_t* in, int channels, size_t frames, int16_t* out) {
  for (size_t f = 0; f < frames; ++f) {
    int32_t sum = 0;
    for (int c = 0; c < channels; ++c) sum += in[f * channels + c];
    out[f] = static_cast<int16_t>(sum / channels);
  }
}

}  // namespace

bool DecodeOggVorbis(std::span<const uint8_t> bytes, PcmSound* sound) {
  MemoryStream stream{bytes.data(), bytes.size(), 0};
  const ov_callbacks callbacks{ReadMemory, SeekMemory, nullptr, TellMemory};
  OggVorbis_File vf;
  if (ov_open_callbacks(&stream, &vf, nullptr, 0, callbacks) != 0) return false;

  const vorbis_info* vi = ov_info(&vf, -1);
  if (!vi || vi->channels < 1 || vi->rate < kMinRate || vi->rate > kMaxRate) {
    ov_clear(&vf);
    return false;
  }
  const int channels = vi->channels;
  const int rate = static_cast<int>(vi->rate);
  const int out_channels = channels > 2 ? 1 : channels;
  // The announced length sizes the buffer. A forged granule position may
  // claim far more than the stream holds, so the buffer only grows as data
  // actually decodes, and the announced rest is silence (bounded).
  ogg_int64_t total = ov_pcm_total(&vf, -1);
  if (total < 0) total = 0;
  const size_t limit_frames = kMaxPcmBytes / (sizeof(int16_t) * channels);

  std::vector<int16_t> decoded;
  decoded.reserve(std::min<size_t>(static_cast<size_t>(total), limit_frames) * channels);
  char chunk[16384];
  int section = 0;
  int holes = 0;
  bool too_long = false;
  for (;;) {
    const long got = ov_read(&vf, chunk, sizeof chunk, 0, 2, 1, &section);
    if (got == 0) break;
    if (got < 0) {
      // A hole in the data (a lost page) is skipped; any other error ends
      // the decode with what we have.
      if (got == OV_HOLE && ++holes < 64) continue;
      break;
    }
    // Chained streams may change the channel count; only the first
    // section's layout is kept.
    if (ov_info(&vf, section)->channels != channels) break;
    const size_t samples = static_cast<size_t>(got) / sizeof(int16_t);
    if ((decoded.size() + samples) / channels > limit_frames) {
      too_long = true;
      break;
    }
    const size_t old = decoded.size();
    decoded.resize(old + samples);
    std::memcpy(decoded.data() + old, chunk, samples * sizeof(int16_t));
  }
  ov_clear(&vf);
  if (too_long) return false;

  size_t frames = decoded.size() / channels;
  const size_t announced = std::min<size_t>(static_cast<size_t>(total), limit_frames);
  if (announced > frames) {
    const size_t pad_frames = kMaxPaddingBytes / (sizeof(int16_t) * channels);
    frames = std::min(announced, frames + pad_frames);
  }
  sound->channels = out_channels;
  sound->rate = rate;
  sound->samples.assign(frames * out_channels, 0);
  const size_t have = decoded.size() / channels;
  if (out_channels == channels) {
    std::memcpy(sound->samples.data(), decoded.data(), have * channels * sizeof(int16_t));
  } else {
    FoldToMono(decoded.data(), channels, have, sound->samples.data());
  }
  return true;
}

}  // namespace marl::sound
