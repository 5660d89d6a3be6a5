// Ogg Vorbis decoder: ov_open_callbacks over a memory block, then ov_read
// (little-endian, 16-bit, signed) into one buffer sized from ov_pcm_total.
#include "sound/ogg_vorbis.h"

#include <algorithm>
#include <cstring>

#include "sound/ogg_vorbis_io.h"

namespace marl::sound {

using ogg::FoldToMono;

bool DecodeOggVorbis(std::span<const uint8_t> bytes, PcmSound* sound) {
  ogg::MemoryStream stream{bytes.data(), bytes.size(), 0};
  OggVorbis_File vf;
  if (ov_open_callbacks(&stream, &vf, nullptr, 0, ogg::kMemoryCallbacks) != 0) return false;

  const vorbis_info* vi = ov_info(&vf, -1);
  if (!vi || vi->channels < 1 || vi->rate < kMinRate || vi->rate > kMaxRate) {
    ov_clear(&vf);
    return false;
  }
  const int channels = vi->channels;
  const int rate = static_cast<int>(vi->rate);
  const size_t limit = kMaxPcmBytes / sizeof(int16_t) / channels * channels;  // samples

  // The announced length sizes the buffer, and ov_read decodes straight
  // into it. A forged length could ask for far more than the stream holds,
  // so the first allocation is also bounded by what the file's size can
  // plausibly hold (64 bytes of PCM per byte of Vorbis), and the buffer
  // grows only as data actually decodes.
  ogg_int64_t total = ov_pcm_total(&vf, -1);
  if (total < 0) total = 0;
  const size_t announced = std::min<size_t>(static_cast<size_t>(total) * channels, limit);
  const size_t plausible = ogg::PlausibleSamples(bytes.size(), channels);
  std::vector<int16_t> pcm(std::min(announced, plausible) / channels * channels);
  size_t at = 0;
  int section = 0;
  int holes = 0;
  int16_t spill[4096];  // decodes past a full buffer land here first
  for (;;) {
    const bool full = at == pcm.size();
    const size_t room_bytes = full ? sizeof spill : std::min<size_t>((pcm.size() - at) * sizeof(int16_t), 1 << 20);
    char* target = full ? reinterpret_cast<char*>(spill) : reinterpret_cast<char*>(pcm.data() + at);
    const long got = ov_read(&vf, target, static_cast<int>(room_bytes), 0, 2, 1, &section);
    if (got == 0) break;
    if (got < 0) {
      // A hole in the data (a lost page) is skipped; any other error ends
      // the decode with what we have.
      if (got == OV_HOLE && ++holes < ogg::kMaxHoles) continue;
      break;
    }
    // Chained streams may change the channel count; only the first
    // section's layout is kept, and the mismatched data is dropped.
    if (ov_info(&vf, section)->channels != channels) break;
    const size_t n = static_cast<size_t>(got) / sizeof(int16_t);
    if (full) {
      // More than announced: grow, within the limit.
      if (pcm.size() + n > limit) {
        ov_clear(&vf);
        return false;
      }
      pcm.resize(std::min(limit, std::max(pcm.size() * 2, pcm.size() + size_t{65536})));
      std::memcpy(pcm.data() + at, spill, n * sizeof(int16_t));
    }
    at += n;
  }
  ov_clear(&vf);
  at -= at % channels;

  // A stream that ended early keeps its announced length as silence, within
  // the padding limit.
  size_t samples = at;
  if (announced > at) samples = std::min(announced, at + kMaxPaddingBytes / sizeof(int16_t) / channels * channels);
  pcm.resize(samples);
  std::fill(pcm.begin() + at, pcm.end(), 0);

  sound->rate = rate;
  if (channels <= 2) {
    sound->channels = channels;
    sound->samples = std::move(pcm);
  } else {
    const size_t frames = samples / channels;
    sound->channels = 1;
    sound->samples.resize(frames);
    FoldToMono(pcm.data(), channels, frames, sound->samples.data());
  }
  return true;
}

}  // namespace marl::sound
