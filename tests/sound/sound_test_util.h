// Helpers of the sound and audio tests: writing WAVE and MIDI files in
// memory, reading WAVE files back and measuring what they hold.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace marl::test {

// Writes the low 16 bits of v with the low byte first, as RIFF and WAVE fields need; 0x1234
// becomes 34 12, and higher bits of v are dropped.
inline void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
// Two little-endian halves, the low half first, so 0x00010002 becomes 02 00 01 00.
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A RIFF WAVE file with plain PCM. data_size_override, when set, is written
// as the data chunk's size instead of the real one.
inline std::vector<uint8_t> MakeWave(int rate, int channels, int bits, const std::vector<uint8_t>& data,
                                     int64_t data_size_override = -1) {
  std::vector<uint8_t> b;
  // A negative override, the default, means the real data length; only the data chunk's size field
  // takes a forged value.
  const uint32_t data_size = data_size_override >= 0 ? static_cast<uint32_t>(data_size_override)
                                                     : static_cast<uint32_t>(data.size());
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size always counts the real bytes: 36 is "WAVE" (4), the fmt chunk header and body (8
  // + 16) and the data chunk header (8).
  Put32(b, 36 + static_cast<uint32_t>(data.size()));
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, channels);
  Put32(b, rate);
  // Byte rate and block align follow from the other fields; for 22050 Hz mono 16-bit they are
  // 44100 and 2.
  Put32(b, rate * channels * bits / 8);
  Put16(b, channels * bits / 8);
  Put16(b, bits);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(b, data_size);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// 16-bit mono samples of a sine.
inline std::vector<int16_t> Sine(int rate, double hz, double seconds, double amplitude) {
  // The frame count truncates rate * seconds, so 0.1 s at 22050 Hz gives 2205 frames; amplitude 1
  // peaks at ±32767.
  std::vector<int16_t> s(static_cast<size_t>(rate * seconds));
  for (size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * hz * i / rate)));
  }
  return s;
}

// The cast to uint16_t keeps the two's complement bits, so -1 is written as FF FF.
inline std::vector<uint8_t> Bytes16(const std::vector<int16_t>& s) {
  std::vector<uint8_t> b;
  for (int16_t v : s) Put16(b, static_cast<uint16_t>(v));
  return b;
}

// With the default amplitude 0.5 the peak is near 16384, about 0.5 when read back as -1..1.
inline std::vector<uint8_t> SineWave(int rate, double hz, double seconds, double amplitude = 0.5) {
  return MakeWave(rate, 1, 16, Bytes16(Sine(rate, hz, seconds, amplitude)));
}

// A tone made of pieces of different frequencies one after the other.
inline std::vector<uint8_t> SteppedWave(int rate, const std::vector<std::pair<double, double>>& pieces,
                                        double amplitude = 0.5) {
  std::vector<int16_t> all;
  // The phase runs on across pieces, so a change of frequency makes no jump in the waveform; each
  // piece's length truncates rate * seconds.
  double phase = 0;
  for (auto [hz, seconds] : pieces) {
    const size_t n = static_cast<size_t>(rate * seconds);
    for (size_t i = 0; i < n; ++i) {
      all.push_back(static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(phase))));
      phase += 2 * M_PI * hz / rate;
    }
  }
  return MakeWave(rate, 1, 16, Bytes16(all));
}

// Builds a Standard MIDI File; events are added per track with absolute ticks.
class MidiBuilder {
 public:
  // Division and format go into the header as 16-bit big-endian fields, so both must fit in 16
  // bits.
  explicit MidiBuilder(int division, int format = 1) : division_(division), format_(format) {}

  struct Ev {
    uint32_t tick;
    std::vector<uint8_t> bytes;
  };
  MidiBuilder& Track() {
    tracks_.emplace_back();
    return *this;
  }
  // Adds to the last track, opening one if there is none; ticks are absolute and may come in any
  // order because Build sorts them.
  MidiBuilder& Event(uint32_t tick, std::vector<uint8_t> bytes) {
    if (tracks_.empty()) Track();
    tracks_.back().push_back({tick, std::move(bytes)});
    return *this;
  }
  MidiBuilder& Tempo(uint32_t tick, uint32_t us) {
    // Meta event 0x51 with microseconds per quarter in three big-endian bytes; only the low 24
    // bits are kept, so 500000 becomes 07 A1 20.
    return Event(tick, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
  }
  MidiBuilder& Note(uint32_t tick, uint32_t length, uint8_t key, uint8_t channel = 0, uint8_t vel = 100) {
    // Note-on at tick and a note-off with velocity 0 at tick + length; the channel is ORed into
    // the status byte's low nibble.
    Event(tick, {uint8_t(0x90 | channel), key, vel});
    return Event(tick + length, {uint8_t(0x80 | channel), key, 0});
  }
  MidiBuilder& Controller(uint32_t tick, uint8_t cc, uint8_t value, uint8_t channel = 0) {
    return Event(tick, {uint8_t(0xB0 | channel), cc, value});
  }
  MidiBuilder& Program(uint32_t tick, uint8_t program, uint8_t channel = 0) {
    return Event(tick, {uint8_t(0xC0 | channel), program});
  }
  // Build adds no end-of-track event of its own, so each track needs End.
  MidiBuilder& End(uint32_t tick) { return Event(tick, {0xFF, 0x2F, 0x00}); }

  std::vector<uint8_t> Build() const {
    // "MThd" with a header length of 6; the format's high byte is always written as 0.
    std::vector<uint8_t> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    b.push_back(0);
    b.push_back(static_cast<uint8_t>(format_));
    b.push_back(static_cast<uint8_t>(tracks_.size() >> 8));
    b.push_back(static_cast<uint8_t>(tracks_.size()));
    b.push_back(static_cast<uint8_t>(division_ >> 8));
    b.push_back(static_cast<uint8_t>(division_));
    // Each track is copied, so sorting leaves the builder unchanged; stable_sort keeps events of
    // equal ticks in the order they were added.
    for (auto track : tracks_) {
      std::stable_sort(track.begin(), track.end(), [](const Ev& a, const Ev& c) { return a.tick < c.tick; });
      std::vector<uint8_t> t;
      uint32_t last = 0;
      for (const Ev& e : track) {
        // Ticks are sorted, so the delta from the previous event is never negative.
        PutVarLen(t, e.tick - last);
        last = e.tick;
        t.insert(t.end(), e.bytes.begin(), e.bytes.end());
      }
      b.insert(b.end(), {'M', 'T', 'r', 'k'});
      // The track length is a 32-bit big-endian count of the encoded events.
      b.push_back(static_cast<uint8_t>(t.size() >> 24));
      b.push_back(static_cast<uint8_t>(t.size() >> 16));
      b.push_back(static_cast<uint8_t>(t.size() >> 8));
      b.push_back(static_cast<uint8_t>(t.size()));
      b.insert(b.end(), t.begin(), t.end());
    }
    return b;
  }

  // Seven bits per byte, most significant group first, with 0x80 set on every byte but the last;
  // 200 becomes 81 48.
  static void PutVarLen(std::vector<uint8_t>& b, uint32_t v) {
    uint8_t tmp[5];
    int n = 0;
    tmp[n++] = v & 0x7F;
    while (v >>= 7) tmp[n++] = 0x80 | (v & 0x7F);
    while (n) b.push_back(tmp[--n]);
  }

 private:
  int division_;
  int format_;
  std::vector<std::vector<Ev>> tracks_;
};

struct WaveData {
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;  // interleaved
  // Zero channels give zero frames rather than a division by zero.
  size_t frames() const { return channels ? samples.size() / channels : 0; }
  // One channel of frames [from, to) as doubles in -1..1.
  std::vector<double> Channel(int c, size_t from, size_t to) const {
    std::vector<double> out;
    // Stops at to or at the last frame, whichever comes first; dividing by 32768 maps -32768 to
    // exactly -1.
    for (size_t f = from; f < to && f < frames(); ++f) out.push_back(samples[f * channels + c] / 32768.0);
    return out;
  }
};

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads a 16-bit PCM WAVE file with the canonical 44-byte header.
inline WaveData ReadWave(const std::string& path) {
  WaveData w;
  const std::vector<uint8_t> b = ReadFileBytes(path);
  // Files shorter than the header give a WaveData with no channels and no samples.
  if (b.size() < 44) return w;
  // The fields are read at the fixed offsets of the 44-byte layout; no chunks are walked.
  w.channels = b[22] | b[23] << 8;
  w.rate = b[24] | b[25] << 8 | b[26] << 16 | b[27] << 24;
  // The top byte is widened to uint32_t before shifting by 24, so a high bit there does not land
  // in an int's sign bit.
  const uint32_t size = b[40] | b[41] << 8 | b[42] << 16 | uint32_t(b[43]) << 24;
  // Reads sample pairs up to the announced size or the end of the file, whichever comes first; a
  // trailing odd byte is dropped.
  for (size_t i = 44; i + 1 < b.size() && i < 44 + size; i += 2) {
    w.samples.push_back(static_cast<int16_t>(b[i] | b[i + 1] << 8));
  }
  return w;
}

inline double Rms(const std::vector<double>& x) {
  // An empty signal has an RMS of 0.
  if (x.empty()) return 0;
  double s = 0;
  for (double v : x) s += v * v;
  return std::sqrt(s / x.size());
}

inline double Peak(const std::vector<double>& x) {
  double p = 0;
  for (double v : x) p = std::max(p, std::fabs(v));
  return p;
}

// Frequency from the rising zero crossings, interpolated between samples.
// A crossing counts only after the signal went below a tenth of its peak,
// so noise around zero (ADPCM, harmonics) does not add crossings.
inline double Frequency(const std::vector<double>& x, int rate) {
  const double h = 0.1 * Peak(x);
  double first = -1, last = -1;
  int count = 0;
  bool armed = false;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i] < -h) armed = true;
    if (armed && x[i - 1] < 0 && x[i] >= 0) {
      // Linear interpolation between the two samples: with x[i-1] = -0.2 and x[i] = 0.6, the
      // crossing lies at (i-1) + 0.25.
      const double t = (i - 1) + (-x[i - 1]) / (x[i] - x[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++count;
      armed = false;
    }
  }
  // Fewer than two crossings span no whole period, so no frequency is given.
  if (count < 2) return 0;
  // Between the first and the last crossing lie count - 1 periods; at 440 Hz and 22050 Hz,
  // crossings about 50.1 samples apart give 440.
  return (count - 1) * rate / (last - first);
}

}  // namespace marl::test
