// Audio benchmarks, each with its peer in the same binary:
//  - mixing 1 BGM + 1 BGS + 8 SE (decoded Ogg and WAVE) for 10 s of
//    44.1 kHz stereo: our mixer against SDL_mixer mixing the same sounds at
//    the same volumes (SDL_mixer's own mixing callback, called directly);
//  - decoding a 3-minute Ogg Vorbis file: our decoder against a plain
//    libvorbisfile ov_read loop;
//  - starting a 3-minute Ogg Vorbis BGM: the time Audio.bgm_play's channel
//    operation keeps the script thread (no peer: a game frame is 25 ms);
//  - rendering 10 s of a busy 16-channel MIDI song through our sequencer
//    and FluidSynth (no peer: its share of a core is what matters).
// Run from the build folder: ./bench/bench_audio_mix
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "audio/kv_audio.h"
#include "audio/mixer.h"
#include "audio/sources.h"
#include "audio/volume.h"
#include "platform/clock.h"
#include "sound/decode_sound.h"
#include "sound/fluid_synth_sink.h"
#include "sound/midi_checker.h"
#include "sound/midi_file.h"
#include "sound/midi_sequencer.h"
#include "sound/ogg_vorbis.h"

// SDL_mixer opens its device through this function; the benchmark takes
// its place to keep the mixing callback and call it itself, so SDL_mixer's
// mixing is measured without a sound card or a device thread.
static SDL_AudioCallback g_mixer_callback = nullptr;
static void* g_mixer_userdata = nullptr;
extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char*, int, const SDL_AudioSpec* desired,
                                                 SDL_AudioSpec* obtained, int) {
  g_mixer_callback = desired->callback;
  g_mixer_userdata = desired->userdata;
  if (obtained) {
    *obtained = *desired;
    obtained->size = desired->samples * 4;
  }
  return 1;
}

namespace {

using namespace marl;

constexpr int kRate = 44100;
constexpr int kSeconds = 10;
constexpr int kCallbackFrames = 1024;

// ---- test sounds -----------------------------------------------------------

std::vector<int16_t> Music(int channels, double seconds, uint32_t seed) {
  std::vector<int16_t> s(static_cast<size_t>(kRate * seconds) * channels);
  uint32_t x = seed;
  for (size_t f = 0; f < s.size() / channels; ++f) {
    const double t = static_cast<double>(f) / kRate;
    for (int c = 0; c < channels; ++c) {
      x = x * 1664525u + 1013904223u;
      const double noise = ((x >> 9) / 8388608.0 - 1.0) * 0.05;
      const double v = 0.2 * std::sin(2 * M_PI * (220 + 110 * c) * t) + 0.1 * std::sin(2 * M_PI * 3.3 * t) *
                       std::sin(2 * M_PI * 660 * t) + noise;
      s[f * channels + c] = static_cast<int16_t>(v * 32767);
    }
  }
  return s;
}

std::vector<uint8_t> WaveBytes(const std::vector<int16_t>& s, int channels) {
  std::vector<uint8_t> b(44 + s.size() * 2);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
  std::memcpy(&b[0], "RIFF", 4);
  put32(4, static_cast<uint32_t>(b.size() - 8));
  std::memcpy(&b[8], "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, channels);
  put32(24, kRate);
  put32(28, kRate * channels * 2);
  put16(32, channels * 2);
  put16(34, 16);
  std::memcpy(&b[36], "data", 4);
  put32(40, static_cast<uint32_t>(s.size() * 2));
  std::memcpy(&b[44], s.data(), s.size() * 2);
  return b;
}

// Ogg Vorbis written by libsndfile into memory (the bench needs no tool).
std::vector<uint8_t> OggBytes(const std::vector<int16_t>& s, int channels) {
  struct Sink {
    std::vector<uint8_t> bytes;
    sf_count_t pos = 0;
  } sink;
  SF_VIRTUAL_IO io{
      [](void* u) -> sf_count_t { return static_cast<Sink*>(u)->bytes.size(); },
      [](sf_count_t off, int whence, void* u) -> sf_count_t {
        auto* k = static_cast<Sink*>(u);
        k->pos = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? k->pos : k->bytes.size()) + off;
        return k->pos;
      },
      [](void*, sf_count_t, void*) -> sf_count_t { return 0; },
      [](const void* p, sf_count_t n, void* u) -> sf_count_t {
        auto* k = static_cast<Sink*>(u);
        if (k->bytes.size() < static_cast<size_t>(k->pos + n)) k->bytes.resize(k->pos + n);
        std::memcpy(k->bytes.data() + k->pos, p, n);
        k->pos += n;
        return n;
      },
      [](void* u) -> sf_count_t { return static_cast<Sink*>(u)->pos; }};
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = channels;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
  if (!f) return {};
  // The Vorbis encoder wants its input in modest blocks.
  const size_t frames = s.size() / channels;
  for (size_t at = 0; at < frames; at += 4096) {
    sf_writef_short(f, s.data() + at * channels, std::min<size_t>(4096, frames - at));
  }
  sf_close(f);
  return sink.bytes;
}

// The 3-minute Ogg file is made once and kept in the temporary folder.
const std::vector<uint8_t>& LongOgg() {
  static const std::vector<uint8_t> bytes = [] {
    const std::string path = std::filesystem::temp_directory_path() / "marl_bench_3min.ogg";
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    if (b.empty()) {
      b = OggBytes(Music(2, 180, 7), 2);
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return b;
  }();
  return bytes;
}

struct SoundSet {
  std::vector<std::vector<uint8_t>> files;  // BGM (Ogg), BGS (WAVE), 8 SE (WAVE)
  std::vector<int> volumes;                 // the games' percent volumes
};

const SoundSet& Sounds() {
  static const SoundSet set = [] {
    SoundSet s;
    s.files.push_back(OggBytes(Music(2, kSeconds + 1, 1), 2));
    s.files.push_back(WaveBytes(Music(2, kSeconds + 1, 2), 2));
    for (int i = 0; i < 8; ++i) s.files.push_back(WaveBytes(Music(i % 2 + 1, kSeconds + 1, 3 + i), i % 2 + 1));
    s.volumes = {100, 80, 90, 85, 80, 75, 70, 100, 95, 60};
    return s;
  }();
  return set;
}

// ---- mixing ------------------------------------------------------------------

void BM_MixMarl(benchmark::State& state) {
  const SoundSet& set = Sounds();
  std::vector<std::shared_ptr<const sound::PcmBuffer>> pcm;
  for (const auto& f : set.files) {
    sound::PcmSound p;
    sound::DecodeSound(f, &p);
    pcm.push_back(std::make_shared<const sound::PcmBuffer>(std::move(p)));
  }
  std::vector<int16_t> out(2 * kCallbackFrames);
  for (auto _ : state) {
    state.PauseTiming();
    audio::Mixer mixer;
    std::vector<std::unique_ptr<audio::Voice>> voices;
    for (size_t i = 0; i < pcm.size(); ++i) {
      voices.push_back(std::make_unique<audio::Voice>(std::make_unique<audio::PcmSource>(pcm[i], i < 2)));
      voices.back()->set_gain(audio::CentibelsToGain(audio::EffectiveCentibels(set.volumes[i], 100, 100)));
      voices.back()->JumpToGain();
      mixer.Link(static_cast<int>(i), voices.back().get());
    }
    state.ResumeTiming();
    for (int done = 0; done < kRate * kSeconds; done += kCallbackFrames) mixer.Render(out.data(), kCallbackFrames);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["core_share_%"] = benchmark::Counter(kSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_MixSdlMixer(benchmark::State& state) {
  const SoundSet& set = Sounds();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, kCallbackFrames) != 0 || !g_mixer_callback) {
    state.SkipWithError("SDL_mixer did not open");
    return;
  }
  Mix_AllocateChannels(16);
  std::vector<Mix_Chunk*> chunks;
  for (size_t i = 0; i < set.files.size(); ++i) {
    // SDL_mixer reads WAVE itself; the Ogg BGM is decoded by our decoder and
    // handed over as a WAVE so both mixers get the same PCM.
    std::vector<uint8_t> wave = set.files[i];
    if (i == 0) {
      sound::PcmSound p;
      sound::DecodeSound(set.files[0], &p);
      wave = WaveBytes(p.samples, p.channels);
    }
    chunks.push_back(Mix_LoadWAV_RW(SDL_RWFromConstMem(wave.data(), static_cast<int>(wave.size())), 1));
  }
  std::vector<uint8_t> out(4 * kCallbackFrames);
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < chunks.size(); ++i) {
      // The same volumes: our level in decibels as SDL_mixer's 0..128 scale.
      const float gain = audio::CentibelsToGain(audio::EffectiveCentibels(set.volumes[i], 100, 100));
      Mix_Volume(static_cast<int>(i), static_cast<int>(std::lround(gain * MIX_MAX_VOLUME)));
      Mix_PlayChannel(static_cast<int>(i), chunks[i], i < 2 ? -1 : 0);
    }
    state.ResumeTiming();
    for (int done = 0; done < kRate * kSeconds; done += kCallbackFrames) {
      g_mixer_callback(g_mixer_userdata, out.data(), static_cast<int>(out.size()));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["core_share_%"] = benchmark::Counter(kSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  Mix_HaltChannel(-1);
  for (Mix_Chunk* c : chunks) Mix_FreeChunk(c);
  Mix_CloseAudio();
}

// ---- Ogg decoding ------------------------------------------------------------

void BM_OggDecodeMarl(benchmark::State& state) {
  const auto& ogg = LongOgg();
  for (auto _ : state) {
    sound::PcmSound p;
    sound::DecodeOggVorbis(ogg, &p);
    benchmark::DoNotOptimize(p.samples.data());
  }
}

struct Mem {
  const uint8_t* d;
  size_t n, p;
};

void BM_OggDecodeVorbisfileLoop(benchmark::State& state) {
  const auto& ogg = LongOgg();
  ov_callbacks cb{
      [](void* ptr, size_t size, size_t count, void* src) -> size_t {
        auto* m = static_cast<Mem*>(src);
        const size_t items = std::min(count, (m->n - m->p) / size);
        std::memcpy(ptr, m->d + m->p, items * size);
        m->p += items * size;
        return items;
      },
      [](void* src, ogg_int64_t off, int whence) -> int {
        auto* m = static_cast<Mem*>(src);
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->p : m->n;
        m->p = base + off;
        return 0;
      },
      nullptr, [](void* src) -> long { return static_cast<long>(static_cast<Mem*>(src)->p); }};
  for (auto _ : state) {
    Mem m{ogg.data(), ogg.size(), 0};
    OggVorbis_File vf;
    ov_open_callbacks(&m, &vf, nullptr, 0, cb);
    const size_t bytes = ov_pcm_total(&vf, -1) * ov_info(&vf, -1)->channels * 2;
    std::vector<char> out(bytes);
    size_t at = 0;
    int section;
    long got;
    while (at < bytes && (got = ov_read(&vf, out.data() + at, static_cast<int>(std::min<size_t>(bytes - at, 16384)), 0, 2, 1, &section)) > 0) at += got;
    ov_clear(&vf);
    benchmark::DoNotOptimize(out.data());
  }
}

// ---- starting music ----------------------------------------------------------

// What a game's Audio.bgm_play of a 3-minute Ogg costs the script thread,
// from the call to its return (the file already read into memory). The
// clock stands still, so no mixing is counted; two names alternate so that
// every play is a new start, which also stops and discards the previous one.
void BM_BgmPlayScriptThread(benchmark::State& state) {
  const auto& ogg = LongOgg();
  platform::VirtualClock clock(0);
  platform::SetClock(&clock);
  {
    audio::CKvAudio audio;
    audio::AudioOutput::Options options;
    options.headless = true;
    audio.Initialize(options);
    int i = 0;
    for (auto _ : state) {
      audio.BgmPlay(++i % 2 ? "Audio/BGM/a" : "Audio/BGM/b", ogg, 100, 100);
    }
  }
  platform::SetClock(nullptr);
}

// ---- MIDI --------------------------------------------------------------------

// 16 channels, each playing eighth notes in three-note chords with
// controller movement, at 140 bpm: far busier than game music.
std::vector<uint8_t> BusyMidi() {
  struct Ev {
    uint32_t tick;
    std::vector<uint8_t> b;
  };
  std::vector<Ev> ev;
  ev.push_back({0, {0xFF, 0x51, 3, 0x06, 0x8A, 0x1B}});
  for (int ch = 0; ch < 16; ++ch) {
    ev.push_back({0, {uint8_t(0xC0 | ch), uint8_t(ch * 7 % 128)}});
    for (uint32_t t = 0; t < 480 * 4 * 12; t += 240) {
      for (int k = 0; k < 3; ++k) {
        const uint8_t key = static_cast<uint8_t>(36 + (ch * 5 + k * 4 + t / 240) % 48);
        ev.push_back({t, {uint8_t(0x90 | ch), key, 90}});
        ev.push_back({t + 200, {uint8_t(0x80 | ch), key, 0}});
      }
      ev.push_back({t, {uint8_t(0xB0 | ch), 7, uint8_t(80 + t / 240 % 40)}});
    }
  }
  std::stable_sort(ev.begin(), ev.end(), [](const Ev& a, const Ev& b) { return a.tick < b.tick; });
  std::vector<uint8_t> trk;
  uint32_t last = 0;
  for (const Ev& e : ev) {
    uint32_t d = e.tick - last;
    last = e.tick;
    uint8_t tmp[5];
    int n = 0;
    tmp[n++] = d & 0x7F;
    while (d >>= 7) tmp[n++] = 0x80 | (d & 0x7F);
    while (n) trk.push_back(tmp[--n]);
    trk.insert(trk.end(), e.b.begin(), e.b.end());
  }
  trk.insert(trk.end(), {0, 0xFF, 0x2F, 0});
  std::vector<uint8_t> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  const uint32_t n = static_cast<uint32_t>(trk.size());
  b.insert(b.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  b.insert(b.end(), trk.begin(), trk.end());
  return b;
}

void BM_MidiRenderFluidSynth(benchmark::State& state) {
  const std::string font = sound::FindSoundFont();
  if (font.empty()) {
    state.SkipWithError("no SoundFont");
    return;
  }
  const auto bytes = BusyMidi();
  sound::CMidiChecker check;
  check.Scan(bytes);
  auto song = std::make_shared<const sound::MidiSong>(*sound::ReadMidiFile(bytes));
  sound::FluidSynthSink sink(font);
  sink.PrepareSong(*song);
  std::vector<float> out(2 * kCallbackFrames);
  for (auto _ : state) {
    sound::MidiSequencer seq(song, sound::PlanMidi(check, *song, true));
    seq.Start(0, &sink);
    for (int done = 0; done < kRate * kSeconds; done += kCallbackFrames) seq.Render(out.data(), kCallbackFrames, &sink);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["core_share_%"] = benchmark::Counter(kSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_MixMarl)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_MixSdlMixer)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_OggDecodeMarl)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_OggDecodeVorbisfileLoop)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_BgmPlayScriptThread)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_MidiRenderFluidSynth)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_MAIN();
