// A test fixture that runs an audio system on the virtual clock and
// records its mix to a capture file, as a game run with
// MARL_AUDIO_CAPTURE would.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "../sound/sound_test_util.h"
#include "audio/kv_audio.h"
#include "platform/clock.h"

namespace marl::audio {

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClock(&clock_);
    path_ = ::testing::TempDir() + "capture_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
    audio_ = std::make_unique<CKvAudio>();
    AudioOutput::Options options;
    options.capture_path = path_;
    ASSERT_TRUE(audio_->Initialize(options));
  }
  void TearDown() override {
    audio_.reset();
    platform::SetClock(nullptr);
    std::remove(path_.c_str());
  }
  // Game frames of 25 ms (40 per second), pumping messages after each.
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 25) {
      clock_.Advance(25);
      audio_->Update();
    }
  }
  uint32_t now() { return clock_.NowMs(); }
  test::WaveData Finish() {
    audio_->output().Close();
    return test::ReadWave(path_);
  }
  static std::vector<double> Window(const test::WaveData& w, double from_ms, double to_ms, int channel = 0) {
    return w.Channel(channel, static_cast<size_t>(from_ms * 44.1), static_cast<size_t>(to_ms * 44.1));
  }

  platform::VirtualClock clock_{0};
  std::string path_;
  std::unique_ptr<CKvAudio> audio_;
};

}  // namespace marl::audio
