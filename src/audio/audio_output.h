// Where the mix goes, and who drives it.
//
// With a sound device the device's thread pulls the mix (Mixer::Render) as
// it plays. Without one (headless, or when recording a capture file, or
// after the device went away) the script thread renders the mix itself, in
// step with the runtime's clock: RenderUntil(now) produces exactly the
// frames between the last call and now, so on the virtual clock of the
// tests a run always produces the same samples. Recorded runs write those
// frames to the capture file; otherwise they are discarded (null output).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/mixer.h"
#include "platform/audio_device.h"
#include "platform/wave_writer.h"

namespace marl::audio {

class AudioOutput {
 public:
  using DeviceFactory =
      std::function<std::unique_ptr<platform::AudioDevice>(platform::AudioDevice::Render, void*)>;

  struct Options {
    bool headless = false;        // never open a device
    std::string capture_path;     // record the mix here (no device then)
    DeviceFactory open_device;    // default: the SDL device
  };

  AudioOutput() = default;
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // False when a device was wanted and none could be opened, or the capture
  // file cannot be created. now_ms is the clock at which rendering starts.
  bool Open(const Options& options, uint32_t now_ms);
  bool is_open() const { return open_; }
  bool has_device() const { return device_ != nullptr; }
  bool capturing() const { return capture_.is_open(); }

  // Keeps the device from rendering while the script thread changes the
  // mixer's voices; a no-op when the script thread renders itself.
  void Lock();
  void Unlock();

  // Clock-driven rendering up to now_ms; with a device, checks that it is
  // still there and falls back to clock-driven null output when it is not.
  void RenderUntil(uint32_t now_ms);
  // Ends the capture file (its header completed); further frames are dropped.
  void Close();

  Mixer& mixer() { return mixer_; }
  uint64_t frames_rendered() const { return frames_rendered_; }

 private:
  static void DeviceRender(void* self, int16_t* out, int frames);

  Mixer mixer_;
  std::unique_ptr<platform::AudioDevice> device_;
  platform::WaveWriter capture_;
  bool open_ = false;
  uint32_t origin_ms_ = 0;
  uint64_t frames_rendered_ = 0;
  int16_t block_[2 * kMixBlock];
};

// A scope that holds the output's lock.
class OutputLock {
 public:
  explicit OutputLock(AudioOutput* output) : output_(output) {
    if (output_) output_->Lock();
  }
  ~OutputLock() {
    if (output_) output_->Unlock();
  }
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;

 private:
  AudioOutput* output_;
};

}  // namespace marl::audio
