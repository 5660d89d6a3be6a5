// Writes a RIFF WAVE file of 16-bit PCM as samples arrive: the recording of
// a run's mixed output. The header's sizes are filled in when the file is
// closed and after every second of sound, so a run that ends abruptly still
// leaves a readable file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace marl::platform {

class WaveWriter {
 public:
  WaveWriter() = default;
  ~WaveWriter() { Close(); }
  WaveWriter(const WaveWriter&) = delete;
  WaveWriter& operator=(const WaveWriter&) = delete;

  bool Open(const std::string& path, int rate, int channels);
  void Write(const int16_t* samples, size_t frames);
  // Completes the header; false when anything could not be written.
  bool Close();
  bool is_open() const { return file_ != nullptr; }
  uint64_t frames_written() const { return frames_; }

 private:
  void PatchHeader();

  std::FILE* file_ = nullptr;
  int rate_ = 0;
  int channels_ = 0;
  uint64_t frames_ = 0;
  uint64_t frames_at_patch_ = 0;
  bool failed_ = false;
};

}  // namespace marl::platform
