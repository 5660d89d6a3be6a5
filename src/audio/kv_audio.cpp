// The audio system and its channel operations.
#include "audio/kv_audio.h"

#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "platform/settings_store.h"
#include "platform/window.h"

namespace marl::audio {

namespace {

// Every live audio system, walked by the timer.
std::vector<CKvAudio*>& LiveAudio() {
  static std::vector<CKvAudio*> list;
  return list;
}

std::unique_ptr<CKvAudio>& CurrentAudioSlot() {
  static std::unique_ptr<CKvAudio> current;
  return current;
}

uint32_t Now() { return platform::GetClock().NowMs(); }

}  // namespace

CKvAudio* CurrentAudio() { return CurrentAudioSlot().get(); }

void SetCurrentAudio(std::unique_ptr<CKvAudio> audio) {
  CurrentAudioSlot().reset();
  CurrentAudioSlot() = std::move(audio);
}

CKvAudio::CKvAudio()
    : bgm_(true, true, kBgmSlot, &settings_),
      me_(true, false, kMeSlot, &settings_),
      bgs_(false, true, kBgsSlot, &settings_) {
  for (int i = 0; i < kSeChannels; ++i) {
    se_[i] = std::make_unique<CKvAudioSegment>(false, false, kFirstSeSlot + i, &settings_);
  }
  LiveAudio().push_back(this);
}

CKvAudio::~CKvAudio() {
  auto& list = LiveAudio();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // Channels unlink their voices before the output (and its device) go.
  bgm_.Reset();
  me_.Reset();
  bgs_.Reset();
  for (auto& se : se_) se->Reset();
  CatchUp();
}

AudioOutput::Options CKvAudio::DefaultOptions() {
  AudioOutput::Options options;
  options.headless = platform::IsHeadless();
  options.capture_path = platform::AudioCapturePath();
  return options;
}

bool CKvAudio::Initialize(const AudioOutput::Options& options) {
  const uint32_t now = Now();
  if (!output_.Open(options, now)) return false;
  bgm_.set_output(&output_);
  me_.set_output(&output_);
  bgs_.set_output(&output_);
  for (auto& se : se_) se->set_output(&output_);
  next_tick_ms_ = now + kTimerPeriodMs;
  return true;
}

void CKvAudio::SetDecodeAheadMs(uint32_t ms) {
  bgm_.set_decode_ahead_ms(ms);
  me_.set_decode_ahead_ms(ms);
  bgs_.set_decode_ahead_ms(ms);
  for (auto& se : se_) se->set_decode_ahead_ms(ms);
}

void CKvAudio::LoadSettings(const std::string& key_path) {
  const auto& store = platform::SettingsStore::User();
  if (auto v = store.GetDword(key_path, "PlayMusic")) settings_.play_music = static_cast<int32_t>(*v);
  if (auto v = store.GetDword(key_path, "PlaySound")) settings_.play_sound = static_cast<int32_t>(*v);
}

void CKvAudio::SaveSettings(const std::string& key_path) const {
  auto& store = platform::SettingsStore::User();
  store.SetDword(key_path, "PlayMusic", static_cast<uint32_t>(settings_.play_music));
  store.SetDword(key_path, "PlaySound", static_cast<uint32_t>(settings_.play_sound));
}

void CKvAudio::CatchUp() { output_.RenderUntil(Now()); }

bool CKvAudio::SameMusic(const CKvAudioSegment& c, const std::string& path, int pitch, bool compare_pitch) {
  return c.has_file() && c.current_file() == path && (!compare_pitch || c.pitch() == pitch) &&
         !c.fade_out_active() && c.fade_out_level() != 0;
}

void CKvAudio::BgmPlay(const std::string& path, std::span<const uint8_t> bytes, int volume, int pitch) {
  CatchUp();
  if (SameMusic(bgm_, path, pitch, true)) {
    bgm_.SetVolume(volume);
    bgm_.SetPitch(pitch);
    return;
  }
  // While an ME plays, the new BGM waits, loaded, until it has ended.
  if (!bgm_.Load(path, bytes, volume, pitch, me_.IsPlaying())) return;
  // A game with MIDI music is likely to play an ME too: its synthesizer is
  // made meanwhile, so that the ME starts without a pause.
  if (bgm_.backend() == CKvAudioSegment::Backend::kMidi) me_.PrepareSynthesizer();
  bgm_.SetVolume(volume);
  bgm_.SetPitch(pitch);
}

void CKvAudio::BgmStop() {
  CatchUp();
  bgm_.Stop(true);
}

void CKvAudio::FadeOutChannel(CKvAudioSegment& c, int ms) {
  if (!c.has_file() || c.fade_out_active() || c.fade_out_level() == 0) return;
  // A negative time fades as a time of 0 does: silent at once.
  c.FadeOut(static_cast<uint32_t>(std::max(ms, 0)));
}

void CKvAudio::BgmFade(int ms) {
  CatchUp();
  FadeOutChannel(bgm_, ms);
}

void CKvAudio::BgsPlay(const std::string& path, std::span<const uint8_t> bytes, int volume, int pitch) {
  CatchUp();
  if (SameMusic(bgs_, path, pitch, false)) {
    bgs_.SetVolume(volume);
    bgs_.SetPitch(pitch);
    return;
  }
  if (!bgs_.Load(path, bytes, volume, pitch, false)) return;
  bgs_.SetVolume(volume);
  bgs_.SetPitch(pitch);
}

void CKvAudio::BgsStop() {
  CatchUp();
  bgs_.Stop(true);
}

void CKvAudio::BgsFade(int ms) {
  CatchUp();
  FadeOutChannel(bgs_, ms);
}

void CKvAudio::MePlay(const std::string& path, std::span<const uint8_t> bytes, int volume, int pitch) {
  CatchUp();
  if (SameMusic(me_, path, pitch, true)) {
    bgm_.Pause();
    me_.SetVolume(volume);
    me_.SetPitch(pitch);
    return;
  }
  // A failed load leaves the BGM playing.
  if (!me_.Load(path, bytes, volume, pitch, false)) return;
  if (me_.backend() == CKvAudioSegment::Backend::kMidi) bgm_.PrepareSynthesizer();
  bgm_.Pause();
  me_.SetVolume(volume);
  me_.SetPitch(pitch);
}

void CKvAudio::MeStop() {
  CatchUp();
  if (!me_.has_file()) return;
  me_.Stop(true);
  bgm_.Resume();
}

void CKvAudio::MeFade(int ms) {
  CatchUp();
  FadeOutChannel(me_, ms);
}

void CKvAudio::SePlay(const std::string& path, std::span<const uint8_t> bytes, int volume, int pitch) {
  CatchUp();
  // One and the same effect starts at most once per timer tick.
  for (const auto& se : se_) {
    if (se->current_file() == path && se->volume() == volume && se->pitch() == pitch &&
        se->tick_counter() == 0) {
      return;
    }
  }
  // The slot's old sound stops; a failed load keeps the slot for the next.
  if (se_[next_se_]->Load(path, bytes, volume, pitch, false)) next_se_ = (next_se_ + 1) % kSeChannels;
}

void CKvAudio::SeStop() {
  CatchUp();
  for (auto& se : se_) se->Stop(false);
}

void CKvAudio::Tick() {
  bgm_.Tick();
  me_.Tick();
  bgs_.Tick();
  for (auto& se : se_) se->Tick();
  if (me_.has_file() && !me_.IsPlaying()) {
    me_.Stop(true);
    bgm_.Resume();
  }
}

void CKvAudio::Update() {
  if (!output_.is_open()) return;
  const uint32_t now = Now();
  if (static_cast<int32_t>(now - next_tick_ms_) >= 0) {
    // Render up to the tick's time first, so a change the tick makes lands
    // where it belongs in the mix, then the rest.
    output_.RenderUntil(next_tick_ms_);
    Tick();
    // Like a window timer, periods missed while nobody pumped messages give
    // one tick, not a burst.
    while (static_cast<int32_t>(now - next_tick_ms_) >= 0) next_tick_ms_ += kTimerPeriodMs;
  }
  output_.RenderUntil(now);
}

void CKvAudio::UpdateAll() {
  for (CKvAudio* audio : LiveAudio()) audio->Update();
}

}  // namespace marl::audio
