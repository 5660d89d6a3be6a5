// Music that starts while it is still decoding: the source plays only
// decoded frames and waits with silence (never blocking the sound thread);
// a capture is the whole decode, bit for bit, however fast the decoder ran;
// and channels stopped, replaced or destroyed mid-decode, with a sound
// thread pulling the mix all the while, stay safe.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "audio/sources.h"
#include "audio_test_util.h"
#include "sound/ogg_vorbis.h"

namespace marl::audio {
namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  return test::ReadFileBytes(std::string(MARL_SOURCE_DIR) + "/tests/data/audio/" + name);
}

// A mono buffer filled by hand: frame i holds the value 100 + i.
std::shared_ptr<sound::PcmBuffer> Ramp(size_t capacity) {
  auto b = std::make_shared<sound::PcmBuffer>(1, kMixRate, capacity);
  for (size_t i = 0; i < capacity; ++i) b->writable()[i] = static_cast<int16_t>(100 + i);
  return b;
}

int16_t At(const std::vector<float>& stereo, size_t frame) { return static_cast<int16_t>(stereo[2 * frame] * 32768); }

TEST(PcmSource, PlaysOnlyDecodedFramesAndWaitsInSilenceWithoutMoving) {
  auto b = Ramp(1000);
  PcmSource source(b, /*loop=*/false);
  std::vector<float> out(2 * 512, 1.0f);
  b->Publish(100);
  // 100 frames of sound, then silence for the rest of the block; the block
  // is whole (the voice does not end) and the cursor stops at 100.
  ASSERT_EQ(source.Read(out.data(), 512), 512);
  EXPECT_EQ(At(out, 0), 100);
  EXPECT_EQ(At(out, 99), 199);
  EXPECT_EQ(out[2 * 100], 0.0f);
  EXPECT_EQ(out[2 * 511 + 1], 0.0f);
  EXPECT_EQ(source.position(), 100u);
  ASSERT_EQ(source.Read(out.data(), 512), 512);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(source.position(), 100u);
  // More arrives: it goes on exactly where it stopped.
  b->Publish(700);
  ASSERT_EQ(source.Read(out.data(), 512), 512);
  EXPECT_EQ(At(out, 0), 200);
  EXPECT_EQ(At(out, 511), 711);
  // A seek past what is decoded (a resume position) waits the same way.
  source.Seek(900);
  EXPECT_EQ(source.Read(out.data(), 64), 64);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(source.position(), 900u);
  // Once decoding has ended the length is final: the sound ends there.
  b->Complete(950);
  EXPECT_EQ(source.Read(out.data(), 64), 50);
  EXPECT_EQ(At(out, 0), 1000);
  EXPECT_EQ(At(out, 49), 1049);
  EXPECT_EQ(source.Read(out.data(), 64), 0);
  source.Seek(5000);
  EXPECT_EQ(source.position(), 950u);
}

TEST(PcmSource, ALoopPastTheDecodedPartWaitsAndThenWraps) {
  auto b = Ramp(300);
  PcmSource source(b, /*loop=*/true);
  std::vector<float> out(2 * 256);
  b->Publish(200);
  // A looping sound does not wrap before its end is known.
  ASSERT_EQ(source.Read(out.data(), 256), 256);
  EXPECT_EQ(source.position(), 200u);
  EXPECT_EQ(out[2 * 200], 0.0f);
  b->Complete(300);
  ASSERT_EQ(source.Read(out.data(), 256), 256);
  EXPECT_EQ(At(out, 0), 300);
  EXPECT_EQ(At(out, 99), 399);
  EXPECT_EQ(At(out, 100), 100);  // wrapped to the start
  EXPECT_EQ(source.position(), 156u);
}

TEST(PcmSource, AWaitingSourceRendersExactlyWhatTheDecoderWillHaveWritten) {
  auto b = Ramp(4096);
  PcmSource source(b, /*loop=*/false, /*wait_for_decoding=*/true);
  b->Publish(10);
  std::thread writer([&] {
    for (size_t n = 10; n <= 4000; n += 10) {
      b->Publish(n);
      std::this_thread::yield();
    }
    b->Complete(4000);
  });
  std::vector<float> out(2 * 512);
  size_t frame = 0;
  int got;
  while ((got = source.Read(out.data(), 512)) > 0) {
    for (int i = 0; i < got; ++i, ++frame) ASSERT_EQ(At(out, i), static_cast<int16_t>(100 + frame)) << frame;
  }
  writer.join();
  EXPECT_EQ(frame, 4000u);
}

// ---- channels, recorded on the virtual clock ----------------------------------

class MusicStreamTest : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    ogg_ = Fixture("stream_stereo_3s.ogg");
    ASSERT_TRUE(sound::DecodeOggVorbis(ogg_, &whole_));
    ASSERT_EQ(whole_.rate, 44100);
    ASSERT_EQ(whole_.channels, 2);
  }
  // The capture's frames [from, from + count) against the decoded sound
  // from frame start, looping.
  void ExpectPlays(const test::WaveData& w, size_t from, size_t count, size_t start) {
    ASSERT_GE(w.frames(), from + count);
    for (size_t f = 0; f < count; ++f) {
      const size_t s = (start + f) % whole_.frames();
      ASSERT_EQ(w.samples[2 * (from + f)], whole_.samples[2 * s]) << "capture frame " << from + f;
      ASSERT_EQ(w.samples[2 * (from + f) + 1], whole_.samples[2 * s + 1]) << "capture frame " << from + f;
    }
  }
  std::vector<uint8_t> ogg_;
  sound::PcmSound whole_;
};

TEST_F(MusicStreamTest, AStreamedBgmIsRecordedAsTheWholeDecodeLoopIncluded) {
  // Nothing decoded before the play returns, and rendering starts at once:
  // the mix is ahead of the worker from the first block, and must wait.
  for (uint32_t ahead : {0u, kDecodeBeforeStartMs}) {
    SCOPED_TRACE(ahead);
    audio_->SetDecodeAheadMs(ahead);
    audio_->BgmPlay("Audio/BGM/a", ogg_, 100, 100);
    Run(4000);
    const auto w = Finish();
    ExpectPlays(w, 0, 4000 * 441 / 10, 0);
    TearDown();
    SetUp();
  }
}

TEST_F(MusicStreamTest, ReplacingStoppingAndInterruptingWhileDecoding) {
  audio_->BgmPlay("Audio/BGM/a", ogg_, 100, 100);
  Run(100);
  // Another file replaces it mid-decode and starts from its beginning.
  audio_->BgmPlay("Audio/BGM/b", ogg_, 100, 100);
  Run(100);
  // An ME takes over; when stopped, the BGM resumes where it was (with a
  // fade-in, so only its position is checked here).
  audio_->MePlay("Audio/ME/c", ogg_, 100, 100);
  Run(100);
  audio_->MeStop();
  EXPECT_TRUE(audio_->bgm().IsPlaying());
  EXPECT_EQ(audio_->bgm().saved_position(), 4410);
  Run(100);
  audio_->BgmStop();
  EXPECT_FALSE(audio_->bgm().IsPlaying());
  Run(100);
  audio_->BgsPlay("Audio/BGS/d", ogg_, 100, 100);
  const auto w = Finish();
  ExpectPlays(w, 0, 4410, 0);
  ExpectPlays(w, 4410, 4410, 0);
  ExpectPlays(w, 8820, 4410, 0);  // the ME
  // Stopped: silence.
  const auto rest = Window(w, 400, 500);
  EXPECT_EQ(test::Peak(rest), 0.0);
  // The BGS still decodes as the test ends: TearDown destroys the audio
  // system, as a game's exit would.
}

TEST_F(MusicStreamTest, ManyStartsAndStopsOnEveryChannel) {
  const std::vector<uint8_t> cut(ogg_.begin(), ogg_.begin() + ogg_.size() * 2 / 3);
  const uint32_t seed = 1216;
  std::mt19937 random(seed);
  for (int i = 0; i < 300; ++i) {
    const std::vector<uint8_t>& bytes = random() % 2 ? ogg_ : cut;
    const std::string name = "Audio/X/" + std::to_string(random() % 3);
    switch (random() % 9) {
      case 0: audio_->BgmPlay(name, bytes, 100, 100); break;
      case 1: audio_->BgmStop(); break;
      case 2: audio_->MePlay(name, bytes, 80, 150); break;
      case 3: audio_->MeStop(); break;
      case 4: audio_->BgsPlay(name, bytes, 90, 50); break;
      case 5: audio_->BgsStop(); break;
      case 6: audio_->SePlay(name, bytes, 100, 100); break;
      case 7: audio_->SeStop(); break;
      case 8: audio_->BgmFade(100); break;
    }
    if (random() % 2) Run(25);
    if (random() % 10 == 0) audio_->SetDecodeAheadMs(random() % 2 ? 0 : kDecodeBeforeStartMs);
  }
  SUCCEED() << "seed " << seed;
}

// A device whose own thread pulls the mix as fast as it can, as a sound
// server's callback thread does, while the script thread works.
class PullingDevice final : public platform::AudioDevice {
 public:
  PullingDevice(Render render, void* user) : render_(render), user_(user) {
    thread_ = std::thread([this] {
      std::vector<int16_t> block(2 * 512);
      while (!stop_.load()) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          render_(user_, block.data(), 512);
        }
        for (int16_t v : block) {
          if (v != 0) heard_.store(true);
        }
        std::this_thread::yield();
      }
    });
  }
  ~PullingDevice() override {
    stop_.store(true);
    thread_.join();
  }
  void Lock() override { mutex_.lock(); }
  void Unlock() override { mutex_.unlock(); }
  bool Lost() override { return false; }

  static std::atomic<bool> heard_;

 private:
  Render render_;
  void* user_;
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
std::atomic<bool> PullingDevice::heard_{false};

TEST(MusicStreamDevice, StartsStopsAndExitsWhileTheSoundThreadMixes) {
  const std::vector<uint8_t> ogg = Fixture("stream_stereo_3s.ogg");
  platform::VirtualClock clock(0);
  platform::SetClock(&clock);
  PullingDevice::heard_.store(false);
  const uint32_t seed = 77;
  std::mt19937 random(seed);
  for (int round = 0; round < 10; ++round) {
    CKvAudio audio;
    AudioOutput::Options options;
    options.open_device = [](platform::AudioDevice::Render r, void* u) {
      return std::make_unique<PullingDevice>(r, u);
    };
    ASSERT_TRUE(audio.Initialize(options));
    audio.SetDecodeAheadMs(round % 2 ? 0 : kDecodeBeforeStartMs);
    for (int i = 0; i < 30; ++i) {
      const std::string name = "Audio/X/" + std::to_string(random() % 2);
      switch (random() % 6) {
        case 0: audio.BgmPlay(name, ogg, 100, 100); break;
        case 1: audio.BgmStop(); break;
        case 2: audio.MePlay(name, ogg, 100, 100); break;
        case 3: audio.MeStop(); break;
        case 4: audio.BgsPlay(name, ogg, 100, 120); break;
        case 5: audio.SePlay(name, ogg, 100, 100); break;
      }
      clock.Advance(25);
      audio.Update();
      if (random() % 2) std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
    }
    // The audio system goes while its decoders and the device still run.
  }
  platform::SetClock(nullptr);
  EXPECT_TRUE(PullingDevice::heard_.load()) << "seed " << seed;
}

}  // namespace
}  // namespace marl::audio
