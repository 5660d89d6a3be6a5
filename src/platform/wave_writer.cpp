// Streaming RIFF WAVE writer.
#include "platform/wave_writer.h"

#include <algorithm>
#include <cstring>

namespace marl::platform {

namespace {

// Writes the value least significant byte first, as RIFF stores its numbers, whatever the host's
// byte order.
void Put32(uint8_t* p, uint32_t v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
  p[2] = (v >> 16) & 0xFF;
  p[3] = (v >> 24) & 0xFF;
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
}

// The header is a RIFF chunk holding a 16-byte PCM fmt chunk and the data chunk's own header.
constexpr size_t kHeaderBytes = 44;
// A WAVE file's sizes are 32-bit; a longer recording keeps its first 4 GB.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;

}  // namespace

// Any file still open is finished first. A header for zero frames is written at once, so even an
// empty recording is a readable file.
bool WaveWriter::Open(const std::string& path, int rate, int channels) {
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  rate_ = rate;
  channels_ = channels;
  frames_ = frames_at_patch_ = 0;
  failed_ = false;
  PatchHeader();
  return !failed_;
}

// Rewrites the header at the file's start and returns to the write position. For 2 channels at
// 44100 Hz after 44100 frames: data is 176400 bytes, the RIFF size is 176436, the byte rate is
// 176400 and each frame is 4 bytes.
void WaveWriter::PatchHeader() {
  uint8_t h[kHeaderBytes];
  const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(frames_ * channels_ * 2, kMaxDataBytes));
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, static_cast<uint16_t>(channels_));
  Put32(h + 24, static_cast<uint32_t>(rate_));
  Put32(h + 28, static_cast<uint32_t>(rate_ * channels_ * 2));
  Put16(h + 32, static_cast<uint16_t>(channels_ * 2));
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data);
  const long end = std::ftell(file_);
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
  if (end > 0) std::fseek(file_, end, SEEK_SET);
  frames_at_patch_ = frames_;
}

void WaveWriter::Write(const int16_t* samples, size_t frames) {
  if (!file_ || frames == 0) return;
  // Frames beyond the size cap are dropped, so frames_ never passes the cap and room cannot go
  // below zero.
  const uint64_t room = kMaxDataBytes / (channels_ * 2) - frames_;
  frames = static_cast<size_t>(std::min<uint64_t>(frames, room));
  // Samples are written little-endian, as the format wants.
  if (std::fwrite(samples, sizeof(int16_t) * channels_, frames, file_) != frames) failed_ = true;
  frames_ += frames;
  // The header is patched and flushed after every rate_ frames, one second of sound.
  if (frames_ - frames_at_patch_ >= static_cast<uint64_t>(rate_)) {
    PatchHeader();
    std::fflush(file_);
  }
}

// On a closed writer this only reports whether anything failed since the last Open.
bool WaveWriter::Close() {
  if (!file_) return !failed_;
  PatchHeader();
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

}  // namespace marl::platform
