// CKvAudioSegment: one audio channel. It plays one file at a time, either
// decoded whole into memory (Ogg Vorbis, WAVE, and what libsndfile reads)
// or, on music channels, a MIDI song through the sequencer and FluidSynth;
// it keeps the channel's volume, pitch, fades, the deferred start of MIDI
// music and the positions that pause and resume use.
//
// All of it runs on the script thread; the sound itself is rendered by the
// mixer, which this class feeds through one voice slot. A long Ogg Vorbis
// file is the exception: only its first second is decoded on the script
// thread, and a worker thread owned by the channel decodes the rest while
// it already plays (sound/ogg_vorbis_stream.h).
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <span>
#include <string>

#include "sound/midi_file.h"
#include "sound/pcm_sound.h"

namespace marl::sound {
class FluidSynthSink;
class OggVorbisStream;
}

namespace marl::audio {

class AudioOutput;
class Voice;
class PcmSource;
class MidiSource;

// The two user settings shared by all channels of an audio system.
struct AudioSettings {
  int32_t play_music = 1;  // BGM and ME audible
  int32_t play_sound = 1;  // BGS and SE audible
};

// Ticks of the channel timer after which a deferred MIDI start begins.
inline constexpr int kMidiStartTicks = 4;
// What a load decodes of an Ogg Vorbis file before it returns; the rest is
// decoded while the sound plays.
inline constexpr uint32_t kDecodeBeforeStartMs = 1000;
// Fade-in of a resumed channel.
inline constexpr uint32_t kResumeFadeMs = 1000;

class CKvAudioSegment {
 public:
  enum class Backend { kNone, kPcm, kMidi };

  CKvAudioSegment(bool music, bool loop, int slot, const AudioSettings* settings);
  virtual ~CKvAudioSegment();
  CKvAudioSegment(const CKvAudioSegment&) = delete;
  CKvAudioSegment& operator=(const CKvAudioSegment&) = delete;

  // The output this channel plays through (none: loads fail).
  void set_output(AudioOutput* output) { output_ = output; }
  // How much of an Ogg Vorbis file a load decodes before it returns.
  void set_decode_ahead_ms(uint32_t ms) { decode_ahead_ms_ = ms; }

  void Reset();
  // Loads a file (path: its identity, bytes: its contents); starts it unless
  // hold. False when nothing can play it; the channel is then left reset.
  bool Load(const std::string& path, std::span<const uint8_t> bytes, int volume, int pitch, bool hold);
  // Starts making this channel's MIDI synthesizer on another thread, so that
  // its first song does not wait while the SoundFont loads (a third of a
  // second for Debian's General MIDI font). Nothing when the synthesizer
  // exists or is being made.
  void PrepareSynthesizer();
  // Cancels a pending start, forgets the positions, pauses and stops; the
  // current file is forgotten too when forget_file.
  void Stop(bool forget_file);
  void Pause();
  void Resume();
  void SetVolume(int volume);
  void SetPitch(int pitch);
  void FadeIn(uint32_t ms);
  // Fades out over ms (0: silent at once).
  void FadeOut(uint32_t ms);
  bool IsPlaying();
  void Tick();
  // Recomputes the level from volume, fades and the settings, and hands it
  // to the voice.
  void ApplyVolume();

  const std::string& current_file() const { return current_file_; }
  bool has_file() const { return !current_file_.empty(); }
  int volume() const { return volume_; }
  int pitch() const { return pitch_; }
  int base_frequency() const { return base_frequency_; }
  bool fade_out_active() const { return fade_out_active_; }
  int fade_out_level() const { return fade_out_level_; }
  bool fade_in_active() const { return fade_in_active_; }
  int fade_in_level() const { return fade_in_level_; }
  int tick_counter() const { return tick_counter_; }
  bool start_pending() const { return start_pending_; }
  Backend backend() const { return backend_; }
  // The last level handed to the mixer, in hundredths of a decibel.
  int centibels() const { return centibels_; }
  // The playback position a pause saved: frames of a decoded sound, or MIDI
  // music time (768 per quarter note).
  int64_t saved_position() const;

 private:
  bool LoadMidi(const std::string& path, std::span<const uint8_t> bytes, int volume, int pitch,
                bool hold);
  void StartPcm();
  void StartMidi();
  void Link(bool linked);
  void DiscardVoice();

  const bool music_;
  const bool loop_;
  const int slot_;
  const AudioSettings* settings_;
  AudioOutput* output_ = nullptr;
  uint32_t decode_ahead_ms_ = kDecodeBeforeStartMs;

  Backend backend_ = Backend::kNone;
  std::string current_file_;
  int volume_ = 100;
  int pitch_ = 100;
  int base_frequency_ = 0;
  bool fade_in_active_ = false;
  int fade_in_level_ = 100;
  bool fade_out_active_ = false;
  int fade_out_level_ = 100;
  uint32_t fade_duration_ = 0;
  uint32_t fade_start_ = 0;
  bool start_pending_ = false;
  int tick_counter_ = 0;
  int centibels_ = 0;

  // Decoded sound.
  std::unique_ptr<Voice> voice_;
  PcmSource* pcm_source_ = nullptr;   // owned by voice_
  // Still decoding the sound voice_ plays (an Ogg Vorbis stream), or null.
  std::unique_ptr<sound::OggVorbisStream> stream_;
  size_t saved_frames_ = 0;
  // MIDI: the synthesizer lives as long as the channel once made.
  std::unique_ptr<sound::FluidSynthSink> synth_;
  // The synthesizer PrepareSynthesizer is making (its destructor waits).
  std::future<std::unique_ptr<sound::FluidSynthSink>> synth_pending_;
  MidiSource* midi_source_ = nullptr;  // owned by voice_
  double saved_ticks_ = 0;
  bool linked_ = false;
};

}  // namespace marl::audio
