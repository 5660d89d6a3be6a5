// Decoding through libsndfile: compressed WAVE (IMA and MS ADPCM, mu-law,
// A-law, GSM, float, 24/32-bit), FLAC, AIFF, MP3 and the other formats the
// library reads, from memory to 16-bit PCM.
#pragma once

#include <cstdint>
#include <span>

#include "sound/pcm_sound.h"

namespace marl::sound {

// False when libsndfile cannot read the bytes or the sound is unusable
// (no frames, a rate out of range, too long).
bool DecodeWithSndfile(std::span<const uint8_t> bytes, PcmSound* sound);

}  // namespace marl::sound
