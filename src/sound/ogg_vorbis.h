// Ogg Vorbis decoding through libvorbisfile, from memory to 16-bit PCM.
#pragma once

#include <cstdint>
#include <span>

#include "sound/pcm_sound.h"

namespace marl::sound {

// False when the bytes are not an Ogg Vorbis stream libvorbisfile can open
// (the caller then tries the other decoders). A stream that ends early or
// has damaged packets keeps what decoded; the rest of the announced length
// stays silent.
bool DecodeOggVorbis(std::span<const uint8_t> bytes, PcmSound* sound);

}  // namespace marl::sound
