// The channels through the capture file: volume steps, fades, an ME
// interrupting the BGM and handing it back, sound effect limits, pitch,
// the music and sound settings.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/volume.h"
#include "audio_test_util.h"

namespace marl::audio {
namespace {

using test::Frequency;
using test::Rms;

constexpr double kFullRms = 0.5 / M_SQRT2;  // a sine of amplitude 0.5

double Db(double ratio) { return 20 * std::log10(ratio); }

TEST(Volume, HundredthsOfADecibelTable) {
  struct Case {
    int volume, in, out, centibels;
  };
  const Case cases[] = {{100, 100, 100, 0},   {50, 100, 100, -1750}, {1, 100, 100, -3465},
                        {0, 100, 100, -10000}, {100, 0, 100, -10000}, {100, 50, 100, -1750},
                        {80, 50, 50, -2800},  {1, 1, 1, -3500}};
  for (const Case& c : cases) {
    EXPECT_EQ(EffectiveCentibels(c.volume, c.in, c.out), c.centibels) << c.volume << " " << c.in << " " << c.out;
  }
  EXPECT_FLOAT_EQ(CentibelsToGain(0), 1.0f);
  EXPECT_NEAR(CentibelsToGain(-1750), 0.13335, 1e-4);
  EXPECT_EQ(CentibelsToGain(-10000), 0.0f);
}

TEST_F(CaptureTest, VolumeStepsChangeTheAmplitudeByThePartsTable) {
  const auto tone = test::SineWave(44100, 1000, 1.0);
  audio_->BgsPlay("tone", tone, 100, 100);
  Run(500);
  audio_->BgsPlay("tone", tone, 50, 100);  // same file: only the volume changes
  Run(500);
  audio_->BgsPlay("tone", tone, 0, 100);
  Run(500);
  audio_->BgsPlay("tone", tone, 101, 100);  // out of range: still 0
  Run(500);
  audio_->BgsPlay("tone", tone, 1, 100);
  Run(500);
  const auto w = Finish();
  const double full = Rms(Window(w, 100, 450));
  EXPECT_NEAR(full, kFullRms, 0.002);
  EXPECT_NEAR(Db(Rms(Window(w, 600, 950)) / full), -17.5, 0.05);
  EXPECT_LT(Rms(Window(w, 1100, 1950)), 1e-6);
  EXPECT_NEAR(Db(Rms(Window(w, 2100, 2450)) / full), -34.65, 0.05);
  // Both output channels carry a mono sound.
  EXPECT_NEAR(Rms(Window(w, 100, 450, 1)), full, 1e-6);
}

TEST_F(CaptureTest, FadeOutSilencesOverItsTimeAndAReplayRestarts) {
  // 440 Hz for a second, then 880 Hz: where the music is tells which part plays.
  const auto bgm = test::SteppedWave(44100, {{440, 1.0}, {880, 3.0}});
  audio_->BgmPlay("bgm", bgm, 100, 100);
  Run(1500);
  audio_->BgmFade(1000);
  Run(1000);
  EXPECT_TRUE(audio_->bgm().has_file());
  EXPECT_EQ(audio_->bgm().fade_out_level(), 0);
  audio_->BgmPlay("bgm", bgm, 100, 100);  // faded out: plays again from the start
  Run(500);
  audio_->BgmFade(0);
  Run(500);
  const auto w = Finish();
  const double full = Rms(Window(w, 1100, 1450));
  // The level is recomputed at each 50 ms tick: half way through the fade
  // (the tick at 2 s) it is 50, -17.5 dB.
  EXPECT_NEAR(Db(Rms(Window(w, 2015, 2045)) / full), -17.5, 0.05);
  EXPECT_NEAR(Db(Rms(Window(w, 2265, 2295)) / full), (25 - 100) * 0.35, 0.05);
  EXPECT_LT(Rms(Window(w, 2455, 2500)), 0.03 * full);
  EXPECT_NEAR(Frequency(Window(w, 2550, 2950), 44100), 440, 1);
  EXPECT_NEAR(Rms(Window(w, 2550, 2950)), kFullRms, 0.002);
  EXPECT_LT(Rms(Window(w, 3030, 3500)), 1e-6);  // a fade of 0 is silent at once
}

TEST_F(CaptureTest, MeInterruptsTheBgmWhichComesBackWhereItWasWithAFadeIn) {
  const auto bgm = test::SteppedWave(44100, {{440, 1.0}, {880, 3.0}});
  const auto me = test::SineWave(44100, 1320, 0.5);
  audio_->BgmPlay("bgm", bgm, 100, 100);
  Run(1500);
  audio_->MePlay("me", me, 100, 100);
  Run(500);
  EXPECT_TRUE(audio_->me().has_file());
  Run(100);  // the tick after the ME's last sample hands back
  EXPECT_FALSE(audio_->me().has_file());
  const uint32_t back = now();
  Run(2000);
  const auto w = Finish();
  // Only the ME while it plays.
  EXPECT_NEAR(Frequency(Window(w, 1550, 1950), 44100), 1320, 2);
  EXPECT_NEAR(Rms(Window(w, 1550, 1950)), kFullRms, 0.002);
  // The BGM resumes at 1.5 s of its own time (the 880 Hz part; from its
  // start it would be 440 Hz), fading in over a second.
  EXPECT_NEAR(Frequency(Window(w, back + 100, back + 900), 44100), 880, 2);
  const double start = Rms(Window(w, back, back + 50));
  const double mid = Rms(Window(w, back + 475, back + 525));
  const double end = Rms(Window(w, back + 1100, back + 1500));
  EXPECT_LT(start, 0.05 * end);
  EXPECT_NEAR(Db(mid / end), -17.5, 1.0);
  EXPECT_NEAR(end, kFullRms, 0.002);
}

TEST_F(CaptureTest, BgmRequestedDuringAnMeWaitsAndStartsFromItsBeginning) {
  const auto me = test::SineWave(44100, 1320, 0.5);
  const auto bgm = test::SteppedWave(44100, {{440, 1.0}, {880, 3.0}});
  audio_->MePlay("me", me, 100, 100);
  Run(100);
  audio_->BgmPlay("bgm", bgm, 100, 100);
  EXPECT_FALSE(audio_->bgm().IsPlaying());
  Run(1400);
  const auto w = Finish();
  EXPECT_NEAR(Frequency(Window(w, 150, 450), 44100), 1320, 2);
  // After the ME: the new BGM from its beginning, at full volume at once.
  EXPECT_NEAR(Frequency(Window(w, 620, 1000), 44100), 440, 2);
  EXPECT_NEAR(Rms(Window(w, 620, 700)), kFullRms, 0.003);
}

TEST_F(CaptureTest, MeStopAndTheResetLineLeaveSilence) {
  const auto bgm = test::SineWave(44100, 440, 2.0);
  audio_->BgmPlay("bgm", bgm, 100, 100);
  audio_->BgsPlay("bgs", bgm, 100, 100);
  audio_->MePlay("me", test::SineWave(44100, 660, 2.0), 100, 100);
  audio_->SePlay("se", test::SineWave(44100, 990, 2.0), 100, 100);
  Run(200);
  audio_->MeStop();  // resumes the BGM
  EXPECT_TRUE(audio_->bgm().IsPlaying());
  audio_->SeStop();
  audio_->BgmStop();
  audio_->BgsStop();
  EXPECT_FALSE(audio_->bgm().has_file());
  Run(300);
  const auto w = Finish();
  EXPECT_LT(Rms(Window(w, 225, 500)), 1e-6);
}

TEST_F(CaptureTest, SameEffectStartsOncePerTickAndTheThirtyThirdCutsTheOldest) {
  const auto se = test::SineWave(44100, 500, 0.15);
  audio_->SePlay("se", se, 100, 100);
  audio_->SePlay("se", se, 100, 100);  // same tick, same sound: ignored
  EXPECT_EQ(audio_->next_se(), 1);
  Run(200);
  audio_->SePlay("se", se, 80, 100);
  audio_->SePlay("se", se, 100, 100);  // another volume: both sound
  EXPECT_EQ(audio_->next_se(), 3);
  Run(800);
  const auto w = Finish();
  EXPECT_NEAR(Rms(Window(w, 20, 140)), kFullRms, 0.002);
  const double both = (std::pow(10, -700 / 2000.0) + 1) * kFullRms;
  EXPECT_NEAR(Rms(Window(w, 220, 330)), both, 0.003);

  for (int i = 0; i < 33; ++i) audio_->SePlay("se" + std::to_string(i), se, 100, 100);
  EXPECT_EQ(audio_->se(3).current_file(), "se32");
  EXPECT_EQ(audio_->next_se(), 4);
  // A file nothing can play, or MIDI on an effect channel: no sound, and the
  // slot is not used up.
  audio_->SePlay("junk", std::vector<uint8_t>(100, 7), 100, 100);
  audio_->SePlay("midi", test::MidiBuilder(96).Track().Note(0, 96, 60).End(192).Build(), 100, 100);
  EXPECT_EQ(audio_->next_se(), 4);
  EXPECT_FALSE(audio_->se(4).IsPlaying());
}

TEST_F(CaptureTest, PitchScalesTheRate) {
  struct Case {
    int rate, pitch;
    double heard;
  };
  // 200 % doubles; 150 % on a 22050 Hz sound plays it at 33075 Hz; 0 is
  // the sound's own rate; 50 % goes an octave down.
  const Case cases[] = {{44100, 200, 880}, {22050, 150, 660}, {44100, 0, 440}, {44100, 50, 220}, {11025, 100, 440}};
  uint32_t at = 0;
  for (const Case& c : cases) {
    audio_->SePlay("tone" + std::to_string(c.rate), test::SineWave(c.rate, 440, 0.4), 100, c.pitch);
    Run(1000);
  }
  const auto w = Finish();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pitch);
    const auto x = Window(w, at + 20, at + 190);
    EXPECT_NEAR(Frequency(x, 44100), c.heard, 1.0);
    EXPECT_NEAR(Rms(x), kFullRms, 0.01);
    at += 1000;
  }
  EXPECT_EQ(audio_->se(1).base_frequency(), 22050);
}

TEST_F(CaptureTest, MutedMusicRunsOnAndIsHeardWithinATickOfSwitchingBack) {
  const auto bgm = test::SteppedWave(44100, {{440, 1.0}, {880, 3.0}});
  audio_->settings().play_music = 0;
  audio_->BgmPlay("bgm", bgm, 100, 100);
  audio_->SePlay("se", test::SineWave(44100, 1500, 0.2), 100, 100);  // sounds stay on
  Run(1500);
  audio_->settings().play_music = 1;
  Run(500);
  const auto w = Finish();
  EXPECT_NEAR(Frequency(Window(w, 20, 180), 44100), 1500, 3);
  EXPECT_LT(Rms(Window(w, 250, 1500)), 1e-6);
  // Within 50 ms it sounds, where it has got to (the 880 Hz part).
  EXPECT_NEAR(Rms(Window(w, 1560, 1900)), kFullRms, 0.002);
  EXPECT_NEAR(Frequency(Window(w, 1560, 1900), 44100), 880, 2);
}

TEST_F(CaptureTest, DamagedFilesLeaveTheChannelSilentAndReset) {
  audio_->BgmPlay("good", test::SineWave(44100, 440, 1.0), 100, 100);
  audio_->MePlay("bad", std::vector<uint8_t>{'R', 'I', 'F', 'F', 1, 2}, 100, 100);
  EXPECT_FALSE(audio_->me().has_file());
  EXPECT_TRUE(audio_->bgm().IsPlaying());  // a failed ME leaves the BGM playing
  std::vector<uint8_t> no_rate = test::SineWave(44100, 440, 0.1);
  no_rate[24] = no_rate[25] = no_rate[26] = no_rate[27] = 0;
  audio_->BgmPlay("bad", no_rate, 100, 100);
  EXPECT_FALSE(audio_->bgm().has_file());
  EXPECT_EQ(audio_->bgm().volume(), 100);
  Run(100);
}

TEST_F(CaptureTest, CaptureIsTheSameOnEveryRun) {
  auto play = [&] {
    audio_->BgmPlay("bgm", test::SineWave(22050, 300, 0.7), 80, 130);
    audio_->SePlay("se", test::SineWave(44100, 700, 0.2), 60, 90);
    Run(400);
    audio_->MePlay("me", test::SineWave(44100, 500, 0.3), 100, 100);
    Run(600);
    audio_->BgmFade(300);
    Run(400);
  };
  play();
  const auto first = Finish();
  TearDown();
  SetUp();
  play();
  const auto second = Finish();
  EXPECT_EQ(first.frames(), static_cast<size_t>(1400 * 44.1));
  EXPECT_TRUE(first.samples == second.samples);
}

// A device that the test drives: it renders when asked and can go away.
class FakeDevice final : public platform::AudioDevice {
 public:
  FakeDevice(Render render, void* user, bool* lost) : render_(render), user_(user), lost_(lost) {}
  void Lock() override { ++locks; }
  void Unlock() override {}
  bool Lost() override { return *lost_; }
  void Pull(int frames) {
    std::vector<int16_t> buf(2 * frames);
    render_(user_, buf.data(), frames);
    last = buf;
  }
  Render render_;
  void* user_;
  bool* lost_;
  int locks = 0;
  std::vector<int16_t> last;
};

TEST(AudioDevice, AVanishingDeviceFallsBackToTheNullOutputAndTheGameGoesOn) {
  platform::VirtualClock clock(1000);
  platform::SetClock(&clock);
  bool lost = false;
  FakeDevice* device = nullptr;
  {
    CKvAudio audio;
    AudioOutput::Options options;
    options.open_device = [&](platform::AudioDevice::Render r, void* u) {
      auto d = std::make_unique<FakeDevice>(r, u, &lost);
      device = d.get();
      return d;
    };
    ASSERT_TRUE(audio.Initialize(options));
    ASSERT_TRUE(audio.output().has_device());
    audio.MePlay("me", test::SineWave(44100, 440, 0.3), 100, 100);
    EXPECT_GT(device->locks, 0);
    device->Pull(1024);
    EXPECT_GT(test::Peak(std::vector<double>(device->last.begin(), device->last.end())), 8000);
    lost = true;
    clock.Advance(50);
    audio.Update();
    EXPECT_FALSE(audio.output().has_device());
    // The rest of the ME now plays into nothing, in step with the clock, and
    // its end still hands back to the BGM.
    for (int i = 0; i < 20; ++i) {
      clock.Advance(25);
      audio.Update();
    }
    EXPECT_FALSE(audio.me().has_file());
  }
  platform::SetClock(nullptr);
}

TEST(AudioDevice, HeadlessNeedsNoDeviceAndAMissingDeviceFailsInitialisation) {
  CKvAudio headless;
  AudioOutput::Options options;
  options.headless = true;
  EXPECT_TRUE(headless.Initialize(options));
  EXPECT_FALSE(headless.output().has_device());

  CKvAudio none;
  AudioOutput::Options no_device;
  no_device.open_device = [](platform::AudioDevice::Render, void*) { return nullptr; };
  EXPECT_FALSE(none.Initialize(no_device));
  // Without an output nothing loads and nothing fails loudly.
  none.BgmPlay("x", test::SineWave(44100, 440, 0.1), 100, 100);
  EXPECT_FALSE(none.bgm().has_file());
}

}  // namespace
}  // namespace marl::audio
