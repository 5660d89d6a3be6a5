// Games with sound: generated games run headless on virtual time with
// MARL_AUDIO_CAPTURE, and the recording is checked for what they played.
// Also the Audio module's checks, files from the archive, and the clean-up
// line of the runner running whole.
#include <gtest/gtest.h>

#include <cmath>

#include "../sound/sound_test_util.h"
#include "game_runner.h"
#include "resource/archive.h"
#include "resource/scripts_file.h"

namespace marl::test {
namespace {

std::string Str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

std::string ArchiveOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string bytes;
  resource::ArchiveWriter writer;
  writer.CreateInMemory(&bytes);
  for (const auto& [name, data] : entries) writer.Add(name, data.data(), data.size());
  writer.Finish();
  return bytes;
}

struct Recorded {
  GameRun run;
  WaveData wave;
};

Recorded RunWithCapture(const std::string& script, std::map<std::string, std::string> files,
                        const std::string& archive = "") {
  const std::string capture = MakeTempDir() + "/capture.wav";
  GameSpec spec;
  spec.sections = {{0, "Main", script}};
  spec.files = std::move(files);
  spec.env["MARL_AUDIO_CAPTURE"] = capture;
  spec.archive = archive;
  Recorded r;
  r.run = RunGame(spec);
  r.wave = ReadWave(capture);
  return r;
}

std::vector<double> Window(const WaveData& w, double from_ms, double to_ms) {
  return w.Channel(0, static_cast<size_t>(from_ms * 44.1), static_cast<size_t>(to_ms * 44.1));
}

TEST(AudioGame, MusicAndEffectsAreRecordedInStepWithTheGame) {
  // 40 frames a second: a frame is 25 ms of virtual time.
  const std::string script =
      "Audio.bgm_play('Audio/BGM/Theme', 50)\n"
      "20.times { Graphics.update }\n"                       // 0.5 s of music at -17.5 dB
      "Audio.se_play('Audio/SE/Ding')\n"                     // a 0.2 s effect over it
      "20.times { Graphics.update }\n"
      "Audio.me_play('Audio/ME/Fanfare')\n"                  // the music pauses
      "40.times { Graphics.update }\n"
      "Audio.bgm_fade(500)\n"
      "40.times { Graphics.update }\n";
  const auto r = RunWithCapture(script, {
      {"Audio/BGM/Theme.wav", Str(SineWave(44100, 440, 3.0))},
      {"Audio/SE/Ding.wav", Str(SineWave(22050, 1000, 0.2))},
      {"Audio/ME/Fanfare.ogg", ReadFile(std::string(MARL_SOURCE_DIR) + "/tests/data/audio/tone_mono.ogg")},
  });
  ASSERT_EQ(r.run.result, 0) << r.run.stderr_text;
  const WaveData& w = r.wave;
  ASSERT_EQ(w.rate, 44100);
  ASSERT_EQ(w.channels, 2);
  // The game ran 120 frames: 3 s of its clock, and the recording is as long.
  EXPECT_NEAR(w.frames() / 44100.0, 3.0, 0.03);
  const double full = 0.5 / std::sqrt(2.0);
  EXPECT_NEAR(20 * std::log10(Rms(Window(w, 50, 450)) / full), -17.5, 0.1);
  EXPECT_NEAR(Frequency(Window(w, 50, 450), 44100), 440, 1);
  // The effect at full volume over the quiet music.
  EXPECT_GT(Rms(Window(w, 520, 680)), 0.9 * full);
  // The ME: a quarter second of 440 Hz at full volume.
  EXPECT_NEAR(Rms(Window(w, 1020, 1230)), full, 0.03);
  // The music comes back after it, fading in, and fades out at the end.
  EXPECT_GT(Rms(Window(w, 1900, 2000)), Rms(Window(w, 1320, 1400)));
  EXPECT_LT(Rms(Window(w, 2560, 2990)), 1e-4);
}

TEST(AudioGame, TheModuleChecksItsArguments) {
  const std::string script =
      "def try; yield; 'ok'; rescue Exception => e; e.class.name + ': ' + e.message; end\n"
      "print [try { Audio.se_play('Audio/SE/Missing') },\n"
      "       try { Audio.bgm_play },\n"
      "       try { Audio.bgm_play('a', 1, 2, 3) },\n"
      "       try { Audio.bgm_play(:Theme) },\n"
      "       try { Audio.bgm_play('Audio/BGM/theme', 'loud') },\n"
      "       try { Audio.bgm_play('AUDIO/bgm/THEME', 2**40) },\n"
      "       try { Audio.bgm_play('Audio/BGM/Theme', 1000, -5) },\n"
      "       try { Audio.se_play('Audio/BGM') },\n"
      "       try { Audio.me_play('Audio/BGM/Broken') },\n"
      "       try { Audio.bgm_fade(-1); Audio.me_fade(10**6); Audio.bgs_fade(0) },\n"
      "       try { Audio.me_stop; Audio.me_stop; Audio.se_stop; Audio.bgs_stop } ].join(\"\\n\")\n";
  const auto r = RunWithCapture(script, {{"Audio/BGM/Theme.wav", Str(SineWave(22050, 440, 0.5))},
                                         {"Audio/BGM/Broken.ogg", "OggS but not really"}});
  ASSERT_EQ(r.run.boxes.size(), 1u) << r.run.stderr_text;
  EXPECT_EQ(r.run.boxes[0],
            "Errno::ENOENT: No such file or directory - Audio/SE/Missing\n"
            "ArgumentError: wrong # of arguments (1 for 0)\n"
            "ArgumentError: wrong # of arguments (3 for 4)\n"
            "TypeError: can't convert Symbol into String\n"
            "TypeError: no implicit conversion of String into Integer\n"
            "RangeError: integer 1099511627776 too big to convert to `int'\n"
            "ok\nErrno::ENOENT: No such file or directory - Audio/BGM\nok\nok\nok");
}

TEST(AudioGame, SoundsComeFromTheArchiveFirst) {
  // A game with an archive has its scripts there too.
  std::string scripts;
  resource::EncodeScriptsFile({{0, "Main", "Audio.se_play('Audio/SE/Ding')\n8.times { Graphics.update }\n"}}, scripts);
  const std::string capture = MakeTempDir() + "/capture.wav";
  GameSpec spec;
  spec.write_scripts = false;
  spec.archive = "Game.arc";
  spec.files["Game.arc"] = ArchiveOf({{"Data\\Scripts.rxdata", scripts},
                                      {"Audio\\SE\\Ding.wav", Str(SineWave(44100, 1000, 0.1))}});
  spec.files["Audio/SE/Ding.wav"] = Str(SineWave(44100, 250, 0.1));
  spec.env["MARL_AUDIO_CAPTURE"] = capture;
  const GameRun run = RunGame(spec);
  ASSERT_EQ(run.result, 0) << run.stderr_text;
  EXPECT_NEAR(Frequency(Window(ReadWave(capture), 10, 90), 44100), 1000, 2);
}

TEST(AudioGame, TheCleanUpLineRunsWholeAndStopsTheSound) {
  // The runner's clean-up stops every channel and then collects garbage;
  // a GC.start that leaves a file shows the line ran to its end.
  const std::string script =
      "module GC; def self.start; File.open('gc_ran', 'w') { |f| f.write('yes') }; end; end\n"
      "Audio.bgm_play('Audio/BGM/Theme')\n"
      "Audio.bgs_play('Audio/BGM/Theme')\n"
      "4.times { Graphics.update }\n";
  const auto r = RunWithCapture(script, {{"Audio/BGM/Theme.wav", Str(SineWave(22050, 440, 1.0))}});
  ASSERT_EQ(r.run.result, 0) << r.run.stderr_text;
  EXPECT_EQ(ReadFile(r.run.folder + "/gc_ran"), "yes");
}

}  // namespace
}  // namespace marl::test
