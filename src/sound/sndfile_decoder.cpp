// libsndfile decoder over a memory block (the virtual I/O interface).
#include "sound/sndfile_decoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace marl::sound {

namespace {

struct MemoryStream {
  const uint8_t* data;
  sf_count_t size;
  sf_count_t pos;
};

sf_count_t Length(void* user) { return static_cast<MemoryStream*>(user)->size; }

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = s->pos;
  if (whence == SEEK_END) base = s->size;
  const sf_count_t target = base + offset;
  if (target < 0 || target > s->size) return -1;
  s->pos = target;
  return s->pos;
}

sf_count_t Read(void* ptr, sf_count_t count, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  const sf_count_t n = std::clamp<sf_count_t>(count, 0, s->size - s->pos);
  // An empty stream has no data pointer at all; memcpy may not see it.
  if (n == 0) return 0;
  std::memcpy(ptr, s->data + s->pos, static_cast<size_t>(n));
  s->pos += n;
  return n;
}

sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
sf_count_t Tell(void* user) { return static_cast<MemoryStream*>(user)->pos; }

}  // namespace

bool DecodeWithSndfile(std::span<const uint8_t> bytes, PcmSound* sound) {
  MemoryStream stream{bytes.data(), static_cast<sf_count_t>(bytes.size()), 0};
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &stream);
  if (!file) return false;
  const int channels = info.channels;
  if (channels < 1 || info.samplerate < kMinRate || info.samplerate > kMaxRate) {
    sf_close(file);
    return false;
  }
  const size_t limit_frames = kMaxPcmBytes / (sizeof(int16_t) * channels);
  // The header's frame count may be absent or forged: read in blocks and
  // grow with what actually decodes.
  std::vector<int16_t> decoded;
  if (info.frames > 0) {
    decoded.reserve(std::min<size_t>(static_cast<size_t>(info.frames), limit_frames) * channels);
  }
  std::vector<int16_t> block(4096 * static_cast<size_t>(channels));
  bool too_long = false;
  for (;;) {
    const sf_count_t got = sf_readf_short(file, block.data(), 4096);
    if (got <= 0) break;
    if (decoded.size() / channels + static_cast<size_t>(got) > limit_frames) {
      too_long = true;
      break;
    }
    decoded.insert(decoded.end(), block.begin(), block.begin() + got * channels);
  }
  sf_close(file);
  const size_t frames = decoded.size() / channels;
  if (too_long || frames == 0) return false;

  sound->rate = info.samplerate;
  if (channels <= 2) {
    sound->channels = channels;
    sound->samples = std::move(decoded);
  } else {
    // Surround files are folded to mono by averaging the channels.
    sound->channels = 1;
    sound->samples.assign(frames, 0);
    for (size_t f = 0; f < frames; ++f) {
      int32_t sum = 0;
      for (int c = 0; c < channels; ++c) sum += decoded[f * channels + c];
      sound->samples[f] = static_cast<int16_t>(sum / channels);
    }
  }
  return true;
}

}  // namespace marl::sound
