// The demo's battle and sounds: a generated game made of the demo's battle
// scripts, pictures and sounds starts the battle directly and is driven by
// scripted keys (win with the action key alone; escape). The demo's MIDI
// files are read here with a small parser of our own to check where their
// loop markers sit, and the Ogg and WAVE files are decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../sound/sound_test_util.h"
#include "game_runner.h"
#include "sound/decode_sound.h"
#include "sound/midi_checker.h"

namespace marl::test {
namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(MARL_SOURCE_DIR) / "demo";

// --- A scratch game around the battle.

GameSpec BattleGame(const std::string& keys) {
  GameSpec spec;
  int id = 0;
  std::vector<fs::path> scripts;
  for (const auto& entry : fs::directory_iterator(kDemo / "Scripts")) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 3 && name[0] == '3' && entry.path().extension() == ".rb") scripts.push_back(entry.path());
  }
  std::sort(scripts.begin(), scripts.end());
  for (const fs::path& p : scripts) spec.sections.push_back({id++, p.stem().string(), ReadFile(p.string())});
  spec.sections.push_back({id++, "Main",
                           "srand(1)\n"
                           "$demo_state = {}\n"
                           "$scene = Scene_Battle.new(nil)\n"
                           "$scene.main while $scene\n"
                           "print \"wins=#{$demo_state[:wins].inspect} frames=#{Graphics.frame_count}\"\n"});
  for (const char* folder : {"Graphics/Battlers", "Graphics/Battlebacks", "Graphics/Animations", "Audio"}) {
    for (const auto& entry : fs::recursive_directory_iterator(kDemo / folder)) {
      if (!entry.is_regular_file()) continue;
      spec.files[fs::relative(entry.path(), kDemo).string()] = ReadFile(entry.path().string());
    }
  }
  spec.files["keys.txt"] = keys;
  spec.env["MARL_INPUT_SCRIPT"] = "keys.txt";
  spec.time_limit_s = 120;
  return spec;
}

// A key pressed for two frames at each of the given frames.
std::string Presses(const std::string& key, int from, int to, int every) {
  std::ostringstream out;
  for (int f = from; f <= to; f += every) out << f << " down " << key << "\n" << f + 2 << " up " << key << "\n";
  return out.str();
}

int FramesOf(const std::string& box) {
  const size_t at = box.find("frames=");
  return at == std::string::npos ? -1 : std::stoi(box.substr(at + 7));
}

TEST(DemoBattle, TheActionKeyAloneWinsWithinFortySecondsAndTheMusicPlays) {
  // "end" closes the game at that frame, so a battle that does not finish
  // fails here quickly instead of running into the time limit.
  GameSpec spec = BattleGame(Presses("C", 10, 1700, 8) + "end 1700\n");
  const std::string capture = MakeTempDir() + "/battle.wav";
  spec.env["MARL_AUDIO_CAPTURE"] = capture;
  GameRun run = RunGame(spec);
  ASSERT_EQ(run.result, 0) << run.stderr_text;
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0].rfind("wins=1 ", 0), 0u) << run.boxes[0];
  const int frames = FramesOf(run.boxes[0]);
  EXPECT_GT(frames, 200) << run.boxes[0];
  EXPECT_LT(frames, 40 * 40) << run.boxes[0];

  // The battle music is heard from its first seconds on.
  WaveData wave = ReadWave(capture);
  ASSERT_EQ(wave.rate, 44100);
  ASSERT_GT(wave.frames(), size_t{44100 * 5});
  EXPECT_GT(Rms(wave.Channel(0, 44100 * 2, 44100 * 4)), 0.01);
}

TEST(DemoBattle, EscapeLeavesWithoutAWin) {
  // The command window opens at input frame 52 (the enemies appear, the
  // first message stays 50 frames); Up wraps from Attack to Escape.
  std::string keys = "90 down up\n92 up up\n100 down C\n102 up C\nend 400\n";
  GameRun run = RunGame(BattleGame(keys));
  ASSERT_EQ(run.result, 0) << run.stderr_text;
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0].rfind("wins=nil ", 0), 0u) << run.boxes[0];
  EXPECT_LT(FramesOf(run.boxes[0]), 200) << run.boxes[0];
}

// --- The music files, read by a parser written here.

struct MidiFacts {
  bool ok = false;
  int division = 0;
  int tracks = 0;
  uint32_t end_tick = 0;
  std::vector<uint32_t> loop_ticks;  // every controller-111 event
  uint32_t first_note = UINT32_MAX;
};

MidiFacts ParseMidi(const std::vector<uint8_t>& b) {
  MidiFacts m;
  auto be = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | b.at(at + i);
    return v;
  };
  if (b.size() < 14 || std::string(b.begin(), b.begin() + 4) != "MThd" || be(4, 4) != 6) return m;
  m.division = static_cast<int>(be(12, 2));
  const int count = static_cast<int>(be(10, 2));
  size_t at = 14;
  for (int t = 0; t < count; ++t) {
    if (at + 8 > b.size() || std::string(b.begin() + at, b.begin() + at + 4) != "MTrk") return m;
    const size_t end = at + 8 + be(at + 4, 4);
    if (end > b.size()) return m;
    at += 8;
    uint32_t tick = 0;
    uint8_t status = 0;
    bool ended = false;
    auto varlen = [&]() {
      uint32_t v = 0;
      uint8_t c;
      do {
        c = b.at(at++);
        v = v << 7 | (c & 0x7F);
      } while (c & 0x80);
      return v;
    };
    while (at < end && !ended) {
      tick += varlen();
      if (b[at] & 0x80) status = b[at++];
      switch (status >> 4) {
        case 0x8: at += 2; break;
        case 0x9:
          if (b[at + 1] > 0) m.first_note = std::min(m.first_note, tick);
          at += 2;
          break;
        case 0xB:
          if (b[at] == 111) m.loop_ticks.push_back(tick);
          at += 2;
          break;
        case 0xC: case 0xD: at += 1; break;
        case 0xF:
          if (status == 0xFF) {
            const uint8_t type = b.at(at++);
            const uint32_t n = varlen();
            at += n;
            ended = type == 0x2F;
          } else {
            at += varlen();
          }
          break;
        default: at += 2;
      }
    }
    if (!ended || at != end) return m;  // every track ends with End of Track, exactly at its end
    m.end_tick = std::max(m.end_tick, tick);
    ++m.tracks;
  }
  m.ok = true;
  return m;
}

TEST(DemoBattle, MusicLoopsFromTheMarkerAtTheEndOfItsIntro) {
  struct Case {
    const char* file;
    int bars;              // whole song, 4/4
    int intro_bars;        // the loop starts after these; -1: no marker
  };
  const Case cases[] = {
      {"Audio/BGM/Town.mid", 18, 2},
      {"Audio/BGM/Battle.mid", 17, 1},
      {"Audio/ME/Victory.mid", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = ReadFileBytes((kDemo / c.file).string());
    const MidiFacts m = ParseMidi(bytes);
    ASSERT_TRUE(m.ok);
    ASSERT_EQ(m.division, 480);
    EXPECT_GE(m.tracks, 4);
    EXPECT_EQ(m.first_note, 0u);  // no silent lead-in
    const uint32_t bar = 4 * 480;
    if (c.intro_bars < 0) {
      EXPECT_TRUE(m.loop_ticks.empty());
      EXPECT_EQ(m.end_tick, 12u * 480u);  // three bars: a short fanfare
    } else {
      ASSERT_EQ(m.loop_ticks.size(), 1u);
      EXPECT_EQ(m.loop_ticks[0], c.intro_bars * bar);
      EXPECT_EQ(m.end_tick, c.bars * bar);
      // On a sixteenth note, so the player does not move the loop start.
      EXPECT_EQ(m.loop_ticks[0] * 768 / 480 % 192, 0u);
      // The song's own check agrees.
      sound::CMidiChecker check;
      ASSERT_TRUE(check.Scan(bytes));
      EXPECT_EQ(check.loop_tick, m.loop_ticks[0]);
      EXPECT_EQ(check.end_tick, m.end_tick);
      EXPECT_EQ(check.division, 480u);
    }
  }
}

TEST(DemoBattle, RainIsAStereoOggThatLoopsWithoutASeam) {
  const std::vector<uint8_t> bytes = ReadFileBytes((kDemo / "Audio/BGS/Rain.ogg").string());
  sound::PcmSound pcm;
  ASSERT_EQ(sound::DecodeSound(bytes, &pcm), sound::SoundFormat::kOggVorbis);
  EXPECT_EQ(pcm.channels, 2);
  EXPECT_EQ(pcm.rate, 44100);
  ASSERT_EQ(pcm.frames(), 6u * 44100u);
  for (int c = 0; c < 2; ++c) {
    // The step from the last sample back to the first is no bigger than the
    // steps inside the sound: no click where it loops.
    int largest = 0;
    for (size_t f = 1; f < pcm.frames(); ++f) {
      largest = std::max(largest, std::abs(pcm.samples[f * 2 + c] - pcm.samples[(f - 1) * 2 + c]));
    }
    const int wrap = std::abs(pcm.samples[c] - pcm.samples[(pcm.frames() - 1) * 2 + c]);
    EXPECT_LT(wrap, largest / 2) << "channel " << c;
    double sum = 0;
    for (size_t f = 0; f < pcm.frames(); ++f) sum += double(pcm.samples[f * 2 + c]) * pcm.samples[f * 2 + c];
    EXPECT_GT(std::sqrt(sum / pcm.frames()) / 32768.0, 0.05) << "channel " << c;
  }
}

TEST(DemoBattle, SoundEffectsAreShortMonoWaves) {
  struct Case {
    const char* name;
    double min_s, max_s;
  };
  const Case cases[] = {{"Cursor", 0.03, 0.2},   {"Decision", 0.1, 0.4}, {"Cancel", 0.1, 0.4},
                        {"Buzzer", 0.1, 0.5},    {"Save", 0.2, 1.0},     {"Load", 0.2, 1.0},
                        {"Hit", 0.1, 0.5},       {"Slash", 0.1, 0.5},    {"Critical", 0.2, 1.0},
                        {"Thunder", 1.0, 3.0},   {"Collapse", 0.3, 1.5}, {"Escape", 0.2, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes =
        ReadFileBytes((kDemo / "Audio/SE" / (std::string(c.name) + ".wav")).string());
    sound::PcmSound pcm;
    ASSERT_EQ(sound::DecodeSound(bytes, &pcm), sound::SoundFormat::kWavePcm);
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_EQ(pcm.rate, 22050);
    const double seconds = double(pcm.frames()) / pcm.rate;
    EXPECT_GE(seconds, c.min_s);
    EXPECT_LE(seconds, c.max_s);
    int peak = 0;
    for (int16_t s : pcm.samples) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 16000);  // audible, and
    EXPECT_LT(peak, 32000);  // not clipped
    // Ends in silence: no click when it stops.
    EXPECT_LT(std::abs(int(pcm.samples.back())), 300);
  }
}

}  // namespace
}  // namespace marl::test
