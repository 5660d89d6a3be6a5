// Our own reader of RIFF WAVE files.
//
// It reads the chunk structure, the format and the data chunk; plain PCM
// with 8 or 16 bits in one or two channels becomes a PcmSound directly.
// Any other encoding (ADPCM, mu-law, float, 24-bit, extensible headers) is
// reported as such so that the caller hands the file to libsndfile, which
// converts it to PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sound/pcm_sound.h"

namespace marl::sound {

enum class RiffWaveResult {
  kNotRiffWave,   // no "RIFF" ... "WAVE" header
  kInvalid,       // a WAVE file without a usable "fmt " or "data" chunk
  kPcm,           // decoded into the sound
  kNeedsConverter,  // a WAVE file in another encoding
};

struct RiffWaveInfo {
  uint16_t format_tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t block_align = 0;
  uint16_t bits = 0;
  uint32_t data_size = 0;      // as announced by the data chunk
  size_t data_available = 0;   // bytes of it present in the file
};

// Reads a RIFF WAVE file held in memory. On kPcm the sound holds the samples
// converted to signed 16-bit; a data chunk shorter than announced is padded
// with silence up to the announced size (at most kMaxPaddingBytes of it).
RiffWaveResult ReadRiffWave(std::span<const uint8_t> bytes, PcmSound* sound,
                            RiffWaveInfo* info = nullptr);

}  // namespace marl::sound
