// CKvAudio: the audio system of a game. It owns the four kinds of channel
// (one BGM, one ME, one BGS and 32 sound effects), the output the mix goes
// to, the two user settings that mute music and sounds, and the 50 ms
// timer that advances fades, starts deferred music and hands playback back
// to the BGM when an ME has ended.
//
// Everything here runs on the script thread. The timer is driven by the
// game's message pumping (UpdateAll), like a window timer: while a script
// runs without pumping, fades and the ME-to-BGM handover wait.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "audio/audio_output.h"
#include "audio/kv_audio_segment.h"

namespace marl::audio {

inline constexpr int kSeChannels = 32;
inline constexpr uint32_t kTimerPeriodMs = 50;

// Mixer slots of the channels.
inline constexpr int kBgmSlot = 0;
inline constexpr int kMeSlot = 1;
inline constexpr int kBgsSlot = 2;
inline constexpr int kFirstSeSlot = 3;

class CKvAudio {
 public:
  CKvAudio();
  virtual ~CKvAudio();
  CKvAudio(const CKvAudio&) = delete;
  CKvAudio& operator=(const CKvAudio&) = delete;

  // Opens the output (a device, or the clock-driven null or capture output)
  // and starts the timer. False when no output could be opened.
  bool Initialize(const AudioOutput::Options& options);
  // The options of a game run: headless from the platform, the capture file
  // from MARL_AUDIO_CAPTURE.
  static AudioOutput::Options DefaultOptions();
  bool initialized() const { return output_.is_open(); }

  // How much of an Ogg Vorbis file a channel decodes before its play
  // returns (the rest decodes while it plays); a second by default.
  void SetDecodeAheadMs(uint32_t ms);

  void LoadSettings(const std::string& key_path);
  void SaveSettings(const std::string& key_path) const;
  AudioSettings& settings() { return settings_; }

  // The channel operations behind the Audio module. path identifies the
  // file (two plays of one path are the same sound); bytes are its contents.
  void BgmPlay(const std::string& path, std::span<const uint8_t> bytes, int volume, int pitch);
  void BgmStop();
  void BgmFade(int ms);
  void BgsPlay(const std::string& path, std::span<const uint8_t> bytes, int volume, int pitch);
  void BgsStop();
  void BgsFade(int ms);
  void MePlay(const std::string& path, std::span<const uint8_t> bytes, int volume, int pitch);
  void MeStop();
  void MeFade(int ms);
  void SePlay(const std::string& path, std::span<const uint8_t> bytes, int volume, int pitch);
  void SeStop();

  // One timer tick: every channel, then the ME-to-BGM handover.
  void Tick();
  // What the timer does when messages are pumped: renders the mix up to now
  // (clock-driven outputs) and runs the tick when 50 ms have come round.
  void Update();
  // Update for every live audio system.
  static void UpdateAll();

  CKvAudioSegment& bgm() { return bgm_; }
  CKvAudioSegment& me() { return me_; }
  CKvAudioSegment& bgs() { return bgs_; }
  CKvAudioSegment& se(int i) { return *se_[i]; }
  int next_se() const { return next_se_; }
  AudioOutput& output() { return output_; }

 private:
  // Brings clock-driven output up to now before a change takes effect.
  void CatchUp();
  // True when the channel holds this file at this pitch and still sounds:
  // then a play only changes its volume.
  static bool SameMusic(const CKvAudioSegment& c, const std::string& path, int pitch, bool compare_pitch);
  static void FadeOutChannel(CKvAudioSegment& c, int ms);

  AudioSettings settings_;
  AudioOutput output_;
  CKvAudioSegment bgm_;
  CKvAudioSegment me_;
  CKvAudioSegment bgs_;
  std::array<std::unique_ptr<CKvAudioSegment>, kSeChannels> se_;
  int next_se_ = 0;
  uint32_t next_tick_ms_ = 0;
};

// The process-wide audio system the Audio module talks to; null when none.
CKvAudio* CurrentAudio();
// Makes audio the current audio system, destroying the previous one.
void SetCurrentAudio(std::unique_ptr<CKvAudio> audio);

}  // namespace marl::audio
