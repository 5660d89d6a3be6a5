// From the bytes of a sound file to PCM, trying the decoders in the order
// games relied on: Ogg Vorbis, then RIFF WAVE (plain PCM by our own
// reader, other encodings converted by libsndfile), then whatever else
// libsndfile plays (MP3, FLAC, AIFF, ...). MIDI files are not decoded here:
// the channel checks for them first (midi_checker.h).
#pragma once

#include <cstdint>
#include <span>

#include "sound/pcm_sound.h"

namespace marl::sound {

enum class SoundFormat { kNone, kOggVorbis, kWavePcm, kWaveConverted, kOther };

// kNone when no decoder could read the bytes.
SoundFormat DecodeSound(std::span<const uint8_t> bytes, PcmSound* sound);

}  // namespace marl::sound
