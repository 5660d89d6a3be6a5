// The decoder order for sound files.
#include "sound/decode_sound.h"

#include "sound/ogg_vorbis.h"
#include "sound/riff_wave.h"
#include "sound/sndfile_decoder.h"

namespace marl::sound {

SoundFormat DecodeSound(std::span<const uint8_t> bytes, PcmSound* sound) {
  *sound = PcmSound{};
  if (DecodeOggVorbis(bytes, sound)) return SoundFormat::kOggVorbis;
  *sound = PcmSound{};
  switch (ReadRiffWave(bytes, sound)) {
    case RiffWaveResult::kPcm:
      return SoundFormat::kWavePcm;
    case RiffWaveResult::kNeedsConverter:
      *sound = PcmSound{};
      if (DecodeWithSndfile(bytes, sound)) return SoundFormat::kWaveConverted;
      break;
    case RiffWaveResult::kInvalid:
    case RiffWaveResult::kNotRiffWave:
      break;
  }
  // The last resort, in place of the system media framework: anything
  // libsndfile recognises, including a WAVE file our reader refused.
  *sound = PcmSound{};
  if (DecodeWithSndfile(bytes, sound)) return SoundFormat::kOther;
  *sound = PcmSound{};
  return SoundFormat::kNone;
}

}  // namespace marl::sound
