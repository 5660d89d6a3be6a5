// The output driver: device-pulled or clock-driven rendering.
#include "audio/audio_output.h"

#include <algorithm>

namespace marl::audio {

AudioOutput::~AudioOutput() {
  // The device goes first: its thread may be inside Render.
  device_.reset();
  capture_.Close();
}

bool AudioOutput::Open(const Options& options, uint32_t now_ms) {
  origin_ms_ = now_ms;
  frames_rendered_ = 0;
  if (!options.capture_path.empty()) {
    if (!capture_.Open(options.capture_path, kMixRate, 2)) return false;
  } else if (!options.headless) {
    auto factory = options.open_device ? options.open_device : DeviceFactory(platform::OpenSdlAudioDevice);
    device_ = factory(&AudioOutput::DeviceRender, this);
    if (!device_) return false;
  }
  open_ = true;
  return true;
}

void AudioOutput::DeviceRender(void* self, int16_t* out, int frames) {
  static_cast<AudioOutput*>(self)->mixer_.Render(out, frames);
}

void AudioOutput::Lock() {
  if (device_) device_->Lock();
}

void AudioOutput::Unlock() {
  if (device_) device_->Unlock();
}

void AudioOutput::RenderUntil(uint32_t now_ms) {
  if (!open_) return;
  if (device_) {
    if (!device_->Lost()) return;
    // The device is gone (unplugged, server stopped): close it, which waits
    // for its thread, and go on rendering in step with the clock into
    // nothing, so the game's music keeps its time and its effects end.
    device_.reset();
    origin_ms_ = now_ms;
    frames_rendered_ = 0;
    return;
  }
  // Frames due since the start: elapsed milliseconds at 44.1 frames each,
  // rounded down so that the sum over calls never drifts.
  const uint32_t elapsed = now_ms - origin_ms_;
  const uint64_t due = uint64_t{elapsed} * kMixRate / 1000;
  while (frames_rendered_ < due) {
    const int n = static_cast<int>(std::min<uint64_t>(due - frames_rendered_, kMixBlock));
    mixer_.Render(block_, n);
    if (capture_.is_open()) capture_.Write(block_, n);
    frames_rendered_ += n;
  }
}

void AudioOutput::Close() { capture_.Close(); }

}  // namespace marl::audio
