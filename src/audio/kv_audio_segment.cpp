// One audio channel.
#include "audio/kv_audio_segment.h"

#include <algorithm>

#include "audio/audio_output.h"
#include "audio/mixer.h"
#include "audio/sources.h"
#include "audio/volume.h"
#include "platform/clock.h"
#include "sound/decode_sound.h"
#include "sound/fluid_synth_sink.h"
#include "sound/midi_checker.h"
#include "sound/midi_sequencer.h"
#include "sound/ogg_vorbis_stream.h"

namespace marl::audio {

namespace {

uint32_t Now() { return platform::GetClock().NowMs(); }

// "Stopped" tick count: far beyond the deferred-start and is-playing windows.
constexpr int kStoppedTicks = 100;
// MIDI music counts as playing for this many ticks after a start request,
// so that a deferred start is not mistaken for an ended song.
constexpr int kMidiPlayingTicks = 10;

}  // namespace

CKvAudioSegment::CKvAudioSegment(bool music, bool loop, int slot, const AudioSettings* settings)
    : music_(music), loop_(loop), slot_(slot), settings_(settings) {}

CKvAudioSegment::~CKvAudioSegment() { DiscardVoice(); }

void CKvAudioSegment::Link(bool linked) {
  if (!output_ || !voice_) {
    linked_ = false;
    return;
  }
  OutputLock lock(output_);
  if (linked) voice_->JumpToGain();
  output_->mixer().Link(slot_, linked ? voice_.get() : nullptr);
  linked_ = linked;
}

void CKvAudioSegment::DiscardVoice() {
  Link(false);
  // Unlinked, the voice is the script thread's alone.
  voice_.reset();
  pcm_source_ = nullptr;
  midi_source_ = nullptr;
  // Stops a decoder still at work and waits for it.
  stream_.reset();
}

void CKvAudioSegment::Reset() {
  DiscardVoice();
  if (synth_) synth_->Reset();
  backend_ = Backend::kNone;
  base_frequency_ = 0;
  saved_frames_ = 0;
  saved_ticks_ = 0;
  start_pending_ = false;
  fade_in_active_ = false;
  fade_out_active_ = false;
  fade_start_ = 0;
  current_file_.clear();
  tick_counter_ = 0;
  volume_ = 100;
  pitch_ = 100;
  fade_in_level_ = 100;
  fade_out_level_ = 100;
}

bool CKvAudioSegment::Load(const std::string& path, std::span<const uint8_t> bytes, int volume, int pitch,
                           bool hold) {
  Reset();
  if (!output_ || !output_->is_open()) return false;
  sound::CMidiChecker check;
  check.Scan(bytes);
  if (check.end_tick != 0) {
    // MIDI plays only on music channels; elsewhere the file plays nothing.
    if (!music_) return false;
    return LoadMidi(path, bytes, volume, pitch, hold);
  }
  std::shared_ptr<const sound::PcmBuffer> pcm;
  if (auto stream = sound::OggVorbisStream::Start(bytes, decode_ahead_ms_)) {
    // A stream whose first part decoded to nothing has ended already: the
    // file holds no sound.
    const sound::PcmBuffer::Progress p = stream->buffer()->progress();
    if (p.complete && p.frames == 0) return false;
    pcm = stream->buffer();
    stream_ = std::move(stream);
  } else {
    sound::PcmSound whole;
    if (sound::DecodeSound(bytes, &whole) == sound::SoundFormat::kNone || whole.frames() == 0) return false;
    pcm = std::make_shared<const sound::PcmBuffer>(std::move(whole));
  }
  // Without a device the script thread renders the mix itself; it may wait
  // for the decoder, and must, for the mix to be the same on every run.
  auto source = std::make_unique<PcmSource>(pcm, loop_, !output_->has_device());
  pcm_source_ = source.get();
  voice_ = std::make_unique<Voice>(std::move(source));
  backend_ = Backend::kPcm;
  base_frequency_ = pcm->rate();
  current_file_ = path;
  SetVolume(volume);
  SetPitch(pitch);
  if (hold) return true;
  tick_counter_ = 0;
  StartPcm();
  return true;
}

bool CKvAudioSegment::LoadMidi(const std::string& path, std::span<const uint8_t> bytes, int volume,
                               int pitch, bool hold) {
  auto song = sound::ReadMidiFile(bytes);
  if (!song || song->events.empty()) return false;
  // The synthesizer is made on the channel's first MIDI song (or before,
  // by PrepareSynthesizer) and kept.
  if (!synth_ && synth_pending_.valid()) {
    auto prepared = synth_pending_.get();
    if (prepared && prepared->ok()) synth_ = std::move(prepared);
  }
  if (!synth_) {
    auto synth = std::make_unique<sound::FluidSynthSink>(sound::FindSoundFont());
    if (!synth->ok()) return false;
    synth_ = std::move(synth);
  }
  synth_->PrepareSong(*song);
  sound::CMidiChecker check;
  check.Scan(bytes);
  const sound::MidiPlan plan = sound::PlanMidi(check, *song, loop_);
  auto shared = std::make_shared<const sound::MidiSong>(std::move(*song));
  auto source = std::make_unique<MidiSource>(sound::MidiSequencer(shared, plan), synth_.get());
  midi_source_ = source.get();
  voice_ = std::make_unique<Voice>(std::move(source));
  backend_ = Backend::kMidi;
  base_frequency_ = kMixRate;
  current_file_ = path;
  SetVolume(volume);
  SetPitch(pitch);
  tick_counter_ = 0;
  if (!hold) start_pending_ = true;
  return true;
}

void CKvAudioSegment::PrepareSynthesizer() {
  if (synth_ || synth_pending_.valid()) return;
  // The path is found here: the settings and the environment are read on
  // the script thread only.
  synth_pending_ = std::async(std::launch::async, [path = sound::FindSoundFont()] {
    return std::make_unique<sound::FluidSynthSink>(path);
  });
}

void CKvAudioSegment::StartPcm() {
  if (!voice_ || !pcm_source_) return;
  {
    OutputLock lock(output_);
    // A sound that played to its end starts again from the beginning.
    if (voice_->ended()) pcm_source_->Seek(0);
    voice_->Restart();
  }
  Link(true);
}

void CKvAudioSegment::StartMidi() {
  if (!voice_ || !midi_source_) return;
  Link(false);
  // Unlinked, the sequencer and synthesizer may be driven from here.
  midi_source_->sequencer().Start(saved_ticks_, synth_.get());
  voice_->Restart();
  if (saved_ticks_ > 0) FadeIn(kResumeFadeMs);
  start_pending_ = false;
  ApplyVolume();
  Link(true);
}

void CKvAudioSegment::Stop(bool forget_file) {
  start_pending_ = false;
  saved_frames_ = 0;
  saved_ticks_ = 0;
  tick_counter_ = kStoppedTicks;
  Pause();
  Link(false);
  if (backend_ == Backend::kMidi && synth_) synth_->Reset();
  if (forget_file) {
    current_file_.clear();
    // Nothing can start a forgotten decoded sound again: its decoder stops
    // and its memory goes now, not at the channel's next load.
    if (backend_ == Backend::kPcm) DiscardVoice();
  }
}

void CKvAudioSegment::Pause() {
  switch (backend_) {
    case Backend::kPcm:
      if (pcm_source_) {
        // The play cursor: where a pause stopped, 0 when the sound never
        // started or played to its end.
        OutputLock lock(linked_ ? output_ : nullptr);
        saved_frames_ = voice_->ended() ? 0 : pcm_source_->position();
      }
      Link(false);
      break;
    case Backend::kMidi:
      start_pending_ = false;
      if (linked_) {
        {
          OutputLock lock(output_);
          saved_ticks_ = std::max(0.0, midi_source_->sequencer().position());
        }
        Link(false);
        synth_->Reset();
      }
      break;
    case Backend::kNone:
      break;
  }
}

void CKvAudioSegment::Resume() {
  if (current_file_.empty()) return;
  switch (backend_) {
    case Backend::kPcm:
      {
        OutputLock lock(output_);
        voice_->Restart();
        pcm_source_->Seek(saved_frames_);
      }
      Link(true);
      if (saved_frames_ > 0) FadeIn(kResumeFadeMs);
      break;
    case Backend::kMidi:
      tick_counter_ = 0;
      start_pending_ = true;
      break;
    case Backend::kNone:
      break;
  }
}

void CKvAudioSegment::SetVolume(int volume) {
  if (volume < 0 || volume > 100) return;
  volume_ = volume;
  ApplyVolume();
}

void CKvAudioSegment::SetPitch(int pitch) {
  if (pitch < 0 || pitch > 1000) return;
  pitch_ = pitch;
  if (voice_) {
    // A pitch of 0 asks the device for frequency 0, which it takes as "the
    // sound's own rate".
    OutputLock lock(output_);
    voice_->set_speed(pitch == 0 ? 1.0 : pitch / 100.0);
  }
  ApplyVolume();
}

void CKvAudioSegment::FadeIn(uint32_t ms) {
  if (fade_in_active_) return;
  fade_in_active_ = true;
  fade_in_level_ = 0;
  fade_duration_ = ms;
  fade_start_ = Now();
  ApplyVolume();
}

void CKvAudioSegment::FadeOut(uint32_t ms) {
  fade_in_active_ = false;
  fade_start_ = Now();
  fade_duration_ = ms;
  if (ms == 0) {
    fade_out_active_ = false;
    fade_out_level_ = 0;
  } else {
    fade_out_active_ = true;
    fade_out_level_ = 100;
  }
  ApplyVolume();
}

void CKvAudioSegment::ApplyVolume() {
  const uint32_t elapsed = Now() - fade_start_;
  if (fade_in_active_) {
    fade_in_level_ = FadePercent(elapsed, fade_duration_);
    if (fade_in_level_ >= 100) {
      fade_in_level_ = 100;
      fade_in_active_ = false;
    }
  }
  if (fade_out_active_) {
    fade_out_level_ = 100 - FadePercent(elapsed, fade_duration_);
    if (fade_out_level_ <= 0) {
      fade_out_level_ = 0;
      fade_out_active_ = false;
    }
  }
  int cb = EffectiveCentibels(volume_, fade_in_level_, fade_out_level_);
  // Muted channels go on playing, silently, so that switching the setting
  // back makes them audible where they are.
  if (music_ ? settings_->play_music == 0 : settings_->play_sound == 0) cb = kSilentCentibels;
  centibels_ = cb;
  if (voice_) {
    OutputLock lock(linked_ ? output_ : nullptr);
    voice_->set_gain(CentibelsToGain(cb));
  }
}

bool CKvAudioSegment::IsPlaying() {
  switch (backend_) {
    case Backend::kPcm: {
      if (!linked_) return false;
      OutputLock lock(output_);
      return !voice_->ended();
    }
    case Backend::kMidi: {
      if (tick_counter_ < kMidiPlayingTicks) return true;
      if (!linked_) return false;
      OutputLock lock(output_);
      return !midi_source_->sequencer().finished();
    }
    case Backend::kNone:
      break;
  }
  return false;
}

void CKvAudioSegment::Tick() {
  if (tick_counter_ < (1 << 30)) ++tick_counter_;
  if (backend_ == Backend::kMidi && start_pending_ && tick_counter_ >= kMidiStartTicks) StartMidi();
  ApplyVolume();
}

int64_t CKvAudioSegment::saved_position() const {
  if (backend_ == Backend::kMidi && midi_source_) {
    const double division = midi_source_->sequencer().song().division;
    return static_cast<int64_t>(saved_ticks_ * sound::kMusicTicksPerQuarter / division);
  }
  return static_cast<int64_t>(saved_frames_);
}

}  // namespace marl::audio
