// RIFF WAVE reader: chunk walk, "fmt " and "data", PCM 8/16-bit conversion.
#include "sound/riff_wave.h"

#include <algorithm>
#include <cstring>

namespace marl::sound {

namespace {

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr uint16_t kFormatPcm = 1;

}  // namespace

RiffWaveResult ReadRiffWave(std::span<const uint8_t> bytes, PcmSound* sound, RiffWaveInfo* info) {
  RiffWaveInfo local;
  RiffWaveInfo& wi = info ? *info : local;
  wi = RiffWaveInfo{};
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return RiffWaveResult::kNotRiffWave;
  }
  // The RIFF chunk's own size bounds the walk, but a file cut short (or a
  // size that claims more than the file holds) only gives what is there.
  const size_t riff_end = std::min<size_t>(bytes.size(), size_t{8} + Le32(bytes.data() + 4));

  const uint8_t* fmt = nullptr;
  size_t fmt_size = 0;
  const uint8_t* data = nullptr;
  uint32_t data_size = 0;
  size_t data_available = 0;
  size_t pos = 12;
  while (pos + 8 <= riff_end) {
    const uint8_t* chunk = bytes.data() + pos;
    const uint32_t size = Le32(chunk + 4);
    const size_t body = pos + 8;
    const size_t available = std::min<size_t>(size, riff_end - body);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !fmt) {
      fmt = chunk + 8;
      fmt_size = available;
    } else if (std::memcmp(chunk, "data", 4) == 0 && !data) {
      data = chunk + 8;
      data_size = size;
      data_available = available;
      // The data chunk is what we came for; a format chunk must come first.
      break;
    }
    // Chunks are padded to an even size. Sizes are 32-bit, so this never
    // overflows a 64-bit position.
    pos = body + size_t{size} + (size & 1);
  }
  if (!fmt || fmt_size < 16 || !data) return RiffWaveResult::kInvalid;

  wi.format_tag = Le16(fmt);
  wi.channels = Le16(fmt + 2);
  wi.rate = Le32(fmt + 4);
  wi.block_align = Le16(fmt + 12);
  wi.bits = Le16(fmt + 14);
  wi.data_size = data_size;
  wi.data_available = data_available;

  if (wi.format_tag != kFormatPcm) return RiffWaveResult::kNeedsConverter;
  if (wi.bits != 8 && wi.bits != 16) return RiffWaveResult::kNeedsConverter;
  if (wi.channels < 1 || wi.channels > 2) return RiffWaveResult::kNeedsConverter;
  if (wi.rate < static_cast<uint32_t>(kMinRate) || wi.rate > static_cast<uint32_t>(kMaxRate)) {
    return RiffWaveResult::kInvalid;
  }
  const size_t bytes_per_sample = wi.bits / 8;
  const size_t frame_bytes = bytes_per_sample * wi.channels;

  // Missing bytes at the end of the data chunk are played as silence, as
  // long as the padding stays small; the frame count follows the announced
  // size within that limit.
  const size_t padded = std::min<size_t>(data_size, data_available + kMaxPaddingBytes);
  const size_t frames = padded / frame_bytes;
  if (frames * wi.channels * sizeof(int16_t) > kMaxPcmBytes) return RiffWaveResult::kInvalid;

  sound->channels = wi.channels;
  sound->rate = static_cast<int>(wi.rate);
  sound->samples.assign(frames * wi.channels, 0);
  const size_t present = std::min(frames * wi.channels, data_available / bytes_per_sample);
  int16_t* out = sound->samples.data();
  if (wi.bits == 8) {
    // 8-bit WAVE samples are unsigned around 128 (so a padding byte of 128
    // is the same silence as the zeros above).
    for (size_t i = 0; i < present; ++i) out[i] = static_cast<int16_t>((data[i] - 128) * 256);
  } else {
    for (size_t i = 0; i < present; ++i) out[i] = static_cast<int16_t>(Le16(data + 2 * i));
  }
  return RiffWaveResult::kPcm;
}

}  // namespace marl::sound
