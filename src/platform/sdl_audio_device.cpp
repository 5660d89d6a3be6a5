// The SDL2 audio device.
#include <SDL.h>

#include <cstdlib>

#include "platform/audio_device.h"

namespace marl::platform {

namespace {

class SdlAudioDevice final : public AudioDevice {
 public:
  SdlAudioDevice(Render render, void* user) : render_(render), user_(user) {}
  ~SdlAudioDevice() override {
    // Closing waits for the device thread, so nothing renders afterwards.
    if (id_) SDL_CloseAudioDevice(id_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = kAudioChannels;
    // 1024 frames (23 ms) per call: short enough for prompt effects, long
    // enough that a busy machine does not starve the device.
    want.samples = 1024;
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!id_) return false;
    SDL_PauseAudioDevice(id_, 0);
    return true;
  }

  void Lock() override { SDL_LockAudioDevice(id_); }
  void Unlock() override { SDL_UnlockAudioDevice(id_); }
  bool Lost() override { return SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED; }

 private:
  static void Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlAudioDevice*>(user);
    self->render_(self->user_, reinterpret_cast<int16_t*>(stream), len / (2 * kAudioChannels));
  }

  Render render_;
  void* user_;
  SDL_AudioDeviceID id_ = 0;
  bool subsystem_ = false;
};

}  // namespace

std::unique_ptr<AudioDevice> OpenSdlAudioDevice(AudioDevice::Render render, void* user) {
  auto device = std::make_unique<SdlAudioDevice>(render, user);
  if (!device->Open()) return nullptr;
  return device;
}

std::string AudioCapturePath() {
  const char* path = std::getenv("MARL_AUDIO_CAPTURE");
  return path ? path : "";
}

}  // namespace marl::platform
