// The sound output device: the desktop's sound server through SDL2 audio,
// 44.1 kHz, stereo, signed 16-bit.
//
// The device calls a render function on its own thread whenever it needs
// samples. Lock() keeps that function from running (it waits for a running
// call to end), so the caller may change what it renders; hold it only
// briefly. A device that goes away (headphones unplugged, the sound server
// stopped) reports Lost(); its owner then renders elsewhere.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace marl::platform {

inline constexpr int kAudioRate = 44100;
inline constexpr int kAudioChannels = 2;

class AudioDevice {
 public:
  // Fills frames of interleaved stereo.
  using Render = void (*)(void* user, int16_t* stereo, int frames);

  virtual ~AudioDevice() = default;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual bool Lost() = 0;
};

// Opens and starts the default output device; null when there is none.
std::unique_ptr<AudioDevice> OpenSdlAudioDevice(AudioDevice::Render render, void* user);

// The file the mixed output of a run is recorded to: MARL_AUDIO_CAPTURE (the
// player's --audio-capture sets it); empty when none.
std::string AudioCapturePath();

}  // namespace marl::platform
