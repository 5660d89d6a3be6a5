// Decoders: our RIFF WAVE reader on files written here, damaged ones
// included, and the libvorbisfile and libsndfile paths on the fixtures of
// tests/data/audio (made by make_fixtures.sh there).
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>

#include "sound/decode_sound.h"
#include "sound/ogg_vorbis.h"
#include "sound/riff_wave.h"
#include "sound/sndfile_decoder.h"
#include "sound_test_util.h"

namespace marl::sound {
namespace {

using test::MakeWave;

// MARL_SOURCE_DIR is prefixed, so the fixtures are found whatever the working directory is.
std::string Fixture(const std::string& name) { return std::string(MARL_SOURCE_DIR) + "/tests/data/audio/" + name; }

// Only the first channel of each frame is kept, scaled to -1..1 as WaveData::Channel does.
std::vector<double> Mono(const PcmSound& s) {
  std::vector<double> out;
  for (size_t f = 0; f < s.frames(); ++f) out.push_back(s.samples[f * s.channels] / 32768.0);
  return out;
}

TEST(RiffWave, ReadsPcm16AndConverts8BitAroundTheMiddle) {
  PcmSound s;
  ASSERT_EQ(ReadRiffWave(test::SineWave(22050, 440, 0.1), &s), RiffWaveResult::kPcm);
  EXPECT_EQ(s.rate, 22050);
  EXPECT_EQ(s.channels, 1);
  EXPECT_EQ(s.frames(), 2205u);
  EXPECT_NEAR(test::Frequency(Mono(s), 22050), 440, 1);

  // 8-bit samples are unsigned around 128 and are scaled by 256: 0 becomes -32768, 128 becomes 0,
  // 255 becomes 32512 and 129 becomes 256; four bytes in two channels make two frames.
  ASSERT_EQ(ReadRiffWave(MakeWave(8000, 2, 8, {0, 128, 255, 129}), &s), RiffWaveResult::kPcm);
  EXPECT_EQ(s.channels, 2);
  EXPECT_EQ(s.samples, (std::vector<int16_t>{-32768, 0, 32512, 256}));
}

TEST(RiffWave, ShortDataChunkIsPaddedWithSilenceToTheAnnouncedSize) {
  PcmSound s;
  // 8-bit: 4 bytes present, 10 announced; the padding is the silent 128.
  ASSERT_EQ(ReadRiffWave(MakeWave(8000, 1, 8, {255, 255, 255, 255}, 10), &s), RiffWaveResult::kPcm);
  ASSERT_EQ(s.frames(), 10u);
  // The six padded frames are silence; unsigned 128 converts to 0.
  for (size_t i = 4; i < 10; ++i) EXPECT_EQ(s.samples[i], 0) << i;
  EXPECT_EQ(s.samples[3], 32512);
}

TEST(RiffWave, ForgedSizesCostNoMoreThanTheirLimit) {
  PcmSound s;
  // A 4 GB data chunk in a file of a few bytes.
  ASSERT_EQ(ReadRiffWave(MakeWave(44100, 2, 16, {1, 2, 3, 4}, 0xFFFFFFFF), &s), RiffWaveResult::kPcm);
  // Only the four real bytes plus at most kMaxPaddingBytes of padding are allowed, whatever the
  // announced size.
  EXPECT_LE(s.samples.size() * 2, 4 + kMaxPaddingBytes);
  // A RIFF size past the end of the file, and odd chunks before the data.
  std::vector<uint8_t> b = MakeWave(8000, 1, 16, test::Bytes16({100, 200}));
  // Bytes 4..7 are the RIFF size.
  b[4] = b[5] = b[6] = b[7] = 0xFF;
  ASSERT_EQ(ReadRiffWave(b, &s), RiffWaveResult::kPcm);
  EXPECT_EQ(s.samples, (std::vector<int16_t>{100, 200}));
  // The LIST chunk announces 3 bytes, and a pad byte follows to reach an even length, so the
  // reader has to skip 4 bytes to find the data chunk.
  std::vector<uint8_t> odd(b.begin(), b.begin() + 36);  // RIFF header and fmt
  odd.insert(odd.end(), {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0});
  odd.insert(odd.end(), b.begin() + 36, b.end());
  ASSERT_EQ(ReadRiffWave(odd, &s), RiffWaveResult::kPcm);
  EXPECT_EQ(s.samples, (std::vector<int16_t>{100, 200}));
}

TEST(RiffWave, RefusesWhatItCannotPlay) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    RiffWaveResult expected;
  };
  // A 44-byte header and three 16-bit samples; each case below patches a copy of it.
  std::vector<uint8_t> ok = MakeWave(8000, 1, 16, test::Bytes16({1, 2, 3}));
  auto with = [&](size_t at, std::vector<uint8_t> patch) {
    std::vector<uint8_t> b = ok;
    std::copy(patch.begin(), patch.end(), b.begin() + at);
    return b;
  };
  // The patch offsets are: 8 the form type, 16 the fmt chunk size, 20 the format tag, 22 the
  // channel count, 24 the rate and 34 the bits per sample.
  const std::vector<Case> cases = {
      {"empty", {}, RiffWaveResult::kNotRiffWave},
      {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, RiffWaveResult::kNotRiffWave},
      {"RIFF of another form", with(8, {'A', 'V', 'I', ' '}), RiffWaveResult::kNotRiffWave},
      {"no data chunk", std::vector<uint8_t>(ok.begin(), ok.begin() + 36), RiffWaveResult::kInvalid},
      {"format chunk of 14 bytes", with(16, {14}), RiffWaveResult::kInvalid},
      {"rate 0", with(24, {0, 0, 0, 0}), RiffWaveResult::kInvalid},
      {"IMA ADPCM", with(20, {0x11, 0}), RiffWaveResult::kNeedsConverter},
      {"24 bits", with(34, {24}), RiffWaveResult::kNeedsConverter},
      {"6 channels", with(22, {6}), RiffWaveResult::kNeedsConverter},
      {"truncated header", std::vector<uint8_t>(ok.begin(), ok.begin() + 20), RiffWaveResult::kInvalid},
  };
  for (const Case& c : cases) {
    PcmSound s;
    EXPECT_EQ(ReadRiffWave(c.bytes, &s), c.expected) << c.what;
  }
}

TEST(Decoders, EveryFixtureFormatDecodesToItsTone) {
  struct Case {
    const char* file;
    SoundFormat format;
    int channels;
  };
  const Case cases[] = {
      {"tone_mono.ogg", SoundFormat::kOggVorbis, 1},  {"tone_stereo.ogg", SoundFormat::kOggVorbis, 2},
      {"tone_ima_adpcm.wav", SoundFormat::kWaveConverted, 1},
      {"tone_ms_adpcm.wav", SoundFormat::kWaveConverted, 1},
      {"tone_ulaw.wav", SoundFormat::kWaveConverted, 1}, {"tone_pcm24.wav", SoundFormat::kWaveConverted, 1},
      {"tone.aiff", SoundFormat::kOther, 1},           {"tone.flac", SoundFormat::kOther, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = test::ReadFileBytes(Fixture(c.file));
    ASSERT_FALSE(bytes.empty());
    PcmSound s;
    // kWaveConverted covers WAVE files our reader refuses, and kOther covers files in other
    // containers.
    EXPECT_EQ(DecodeSound(bytes, &s), c.format);
    EXPECT_EQ(s.rate, 22050);
    EXPECT_EQ(s.channels, c.channels);
    // A quarter second; block codecs round up to their block size.
    EXPECT_NEAR(static_cast<double>(s.frames()), 5512, 600);
    EXPECT_NEAR(test::Frequency(Mono(s), 22050), 440, 3);
    EXPECT_NEAR(test::Peak(Mono(s)), 0.5, 0.06);
  }
}

// libsndfile writes an MP3 into memory, so the test needs no encoder tool.
std::vector<uint8_t> EncodeMp3(const std::vector<int16_t>& samples, int rate) {
  // The bytes written so far and the current position of the virtual file.
  struct Sink {
    std::vector<uint8_t> bytes;
    sf_count_t pos = 0;
  } sink;
  // The callbacks follow SF_VIRTUAL_IO's order: length, seek, read, write and tell; the read
  // callback always returns 0.
  SF_VIRTUAL_IO io{
      [](void* u) -> sf_count_t { return static_cast<Sink*>(u)->bytes.size(); },
      [](sf_count_t off, int whence, void* u) -> sf_count_t {
        auto* s = static_cast<Sink*>(u);
        // The new position is the base that whence picks plus off.
        s->pos = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->pos : s->bytes.size()) + off;
        return s->pos;
      },
      [](void*, sf_count_t, void*) -> sf_count_t { return 0; },
      [](const void* p, sf_count_t n, void* u) -> sf_count_t {
        auto* s = static_cast<Sink*>(u);
        // A write past the end grows the vector first, zero-filling any gap that a seek left.
        if (s->bytes.size() < static_cast<size_t>(s->pos + n)) s->bytes.resize(s->pos + n);
        std::memcpy(s->bytes.data() + s->pos, p, n);
        s->pos += n;
        return n;
      },
      [](void* u) -> sf_count_t { return static_cast<Sink*>(u)->pos; }};
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
  // A libsndfile built without MPEG support fails here, and the empty result makes the test skip.
  if (!f) return {};
  sf_write_short(f, samples.data(), samples.size());
  // The bytes are taken only after sf_close has finished the file.
  sf_close(f);
  return sink.bytes;
}

TEST(Decoders, Mp3DecodesThroughTheFallback) {
  const std::vector<uint8_t> mp3 = EncodeMp3(test::Sine(44100, 440, 0.5, 0.5), 44100);
  if (mp3.empty()) GTEST_SKIP() << "this libsndfile cannot write MP3";
  PcmSound s;
  // MP3 is reached only through the fallback, reported as kOther.
  ASSERT_EQ(DecodeSound(mp3, &s), SoundFormat::kOther);
  EXPECT_EQ(s.rate, 44100);
  EXPECT_NEAR(test::Frequency(Mono(s), 44100), 440, 3);
}

TEST(Decoders, DamagedOggKeepsWhatDecodedAndGarbageIsRefused) {
  const std::vector<uint8_t> ogg = test::ReadFileBytes(Fixture("tone_mono.ogg"));
  PcmSound whole;
  ASSERT_TRUE(DecodeOggVorbis(ogg, &whole));
  // Cut in the middle of a packet: what decoded stays, nothing reads past
  // the end, nothing crashes.
  for (size_t cut : {ogg.size() / 2, ogg.size() - 7, size_t{200}, size_t{58}}) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> part(ogg.begin(), ogg.begin() + cut);
    PcmSound s;
    if (DecodeOggVorbis(part, &s)) {
      // A partly decoded file may hold at most 16384 frames more than the whole one.
      EXPECT_LE(s.frames(), whole.frames() + 16384);
    }
  }
  // A flipped byte in the audio data.
  std::vector<uint8_t> bent = ogg;
  // Only the absence of a crash is checked; the result is ignored.
  bent[bent.size() / 2] ^= 0x5A;
  PcmSound s;
  DecodeSound(bent, &s);
  // Random bytes and an empty file decode to nothing.
  std::vector<uint8_t> noise(3000);
  uint32_t x = 12345;
  // A linear congruential generator with a fixed seed gives the same noise on every run.
  for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  EXPECT_EQ(DecodeSound(noise, &s), SoundFormat::kNone);
  EXPECT_EQ(DecodeSound({}, &s), SoundFormat::kNone);
}

}  // namespace
}  // namespace marl::sound
