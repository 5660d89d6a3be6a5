// Registers the script module Audio (set-up stage 1).
#pragma once

namespace marl::audio {

void RegisterAudioModule();

}  // namespace marl::audio
