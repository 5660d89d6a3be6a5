// MIDI music through the capture file: the deferred start, the loop at the
// controller-111 marker, pause and resume around an ME, and MIDI refused on
// effect channels.
#include <gtest/gtest.h>

#include "audio_test_util.h"
#include "sound/fluid_synth_sink.h"

namespace marl::audio {
namespace {

// Times (ms) where the sound's energy jumps: the 2.5 ms energy is more
// than 10 times the mean of the previous 20 ms and clearly audible.
std::vector<double> Onsets(const test::WaveData& w) {
  const size_t win = 110;  // 2.5 ms
  std::vector<double> energy;
  for (size_t f = 0; f + win <= w.frames(); f += win) {
    double e = 0;
    for (size_t i = f; i < f + win; ++i) {
      const double v = w.samples[2 * i] / 32768.0;
      e += v * v;
    }
    energy.push_back(e / win);
  }
  std::vector<double> onsets;
  double last = -1000;
  for (size_t i = 8; i < energy.size(); ++i) {
    double before = 0;
    for (size_t j = i - 8; j < i; ++j) before += energy[j];
    before /= 8;
    const double t = i * win / 44.1;
    if (energy[i] > 1e-5 && energy[i] > 10 * before + 1e-9 && t - last > 100) {
      onsets.push_back(t);
      last = t;
    }
  }
  return onsets;
}

class MidiCaptureTest : public CaptureTest {
 protected:
  void SetUp() override {
    if (sound::FindSoundFont().empty()) GTEST_SKIP() << "no SoundFont installed (fluid-soundfont-gm)";
    CaptureTest::SetUp();
  }
};

// Short wood-block hits (percussive, no sustain) on channel 1, at 120 bpm:
// ticks 0, 480 (0.5 s) and 1200 (1.25 s); the loop marker at 960 (1 s);
// the end at 1920 (2 s).
std::vector<uint8_t> LoopSong() {
  return test::MidiBuilder(480)
      .Track().Tempo(0, 500000).Program(0, 115).Controller(0, 91, 0).Controller(0, 93, 0)
      .Controller(960, 111, 0)
      .Note(0, 30, 76, 0, 127).Note(480, 30, 76, 0, 127).Note(1200, 30, 76, 0, 127).End(1920)
      .Build();
}

TEST_F(MidiCaptureTest, BgmLoopsFromTheControllerMarker) {
  audio_->BgmPlay("song", LoopSong(), 100, 100);
  EXPECT_TRUE(audio_->bgm().start_pending());
  Run(5000);
  const auto onsets = Onsets(Finish());
  // The start waits four ticks (200 ms here); then 0, 0.5, 1.25 s, and from
  // the end at 2 s the second from the marker again: 2.25, 3.25, 4.25 s.
  const std::vector<double> expected = {200, 700, 1450, 2450, 3450, 4450};
  ASSERT_EQ(onsets.size(), expected.size()) << ::testing::PrintToString(onsets);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(onsets[i], expected[i], 10) << i << ::testing::PrintToString(onsets);
}

TEST_F(MidiCaptureTest, MidiMeEndsAndTheMidiBgmResumesWhereItWas) {
  audio_->BgmPlay("song", LoopSong(), 100, 100);
  Run(1000);  // playing since 200 ms: at 0.8 s of the song
  const auto me = test::MidiBuilder(480).Track().Program(0, 115).Note(0, 30, 70, 0, 127).End(240).Build();
  audio_->MePlay("me", me, 100, 100);
  EXPECT_GT(audio_->bgm().saved_position(), 0);
  // 0.8 s of the song is music time 0.8 * 2 * 768.
  EXPECT_NEAR(static_cast<double>(audio_->bgm().saved_position()), 1229, 3);
  Run(3000);
  EXPECT_FALSE(audio_->me().has_file());
  EXPECT_TRUE(audio_->bgm().IsPlaying());
  const auto onsets = Onsets(Finish());
  // The ME sounds after its own deferred start; the BGM is not heard again
  // until after it, fading in from where it stopped (its next hit is the one
  // at 1.25 s of the song, 0.45 s after the resume point).
  ASSERT_GE(onsets.size(), 3u) << ::testing::PrintToString(onsets);
  EXPECT_NEAR(onsets[0], 200, 10);
  EXPECT_NEAR(onsets[1], 700, 10);
  EXPECT_NEAR(onsets[2], 1200, 10);  // the ME
  for (double t : onsets) EXPECT_FALSE(t > 1210 && t < 1500) << t;
}

TEST_F(MidiCaptureTest, MidiOnEffectChannelsPlaysNothing) {
  audio_->SePlay("song", LoopSong(), 100, 100);
  audio_->BgsPlay("song", LoopSong(), 100, 100);
  EXPECT_EQ(audio_->next_se(), 0);
  EXPECT_FALSE(audio_->bgs().has_file());
  Run(1000);
  const auto w = Finish();
  EXPECT_LT(test::Peak(Window(w, 0, 1000)), 1e-6);
}

}  // namespace
}  // namespace marl::audio
