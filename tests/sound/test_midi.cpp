// The MIDI pre-scan, the file reader and the sequencer: loop points, the
// fast lead-in and event timing, checked frame by frame against a sink that
// records what it is sent; and FluidSynth making sound from a song.
#include <gtest/gtest.h>

#include <cmath>

#include "sound/fluid_synth_sink.h"
#include "sound/midi_checker.h"
#include "sound/midi_file.h"
#include "sound/midi_sequencer.h"
#include "sound_test_util.h"

namespace marl::sound {
namespace {

using test::MidiBuilder;

// Remembers at which output frame each note-on arrived.
class RecordingSink final : public MidiSink {
 public:
  struct NoteOn {
    int64_t frame;
    uint8_t key;
  };
  void Reset() override { ++resets; }
  void AllNotesOff() override { ++all_notes_off; }
  void Channel(uint8_t status, uint8_t data1, uint8_t data2) override {
    if ((status & 0xF0) == 0x90 && data2 > 0) notes.push_back({frame, data1});
    channel_messages.push_back({status, data1, data2});
  }
  void SysEx(const uint8_t*, size_t) override { ++sysex; }
  void Render(float* stereo, int frames) override {
    std::fill(stereo, stereo + 2 * frames, 0.0f);
    frame += frames;
  }
  int64_t frame = 0;
  int resets = 0, all_notes_off = 0, sysex = 0;
  std::vector<NoteOn> notes;
  std::vector<std::array<uint8_t, 3>> channel_messages;
};

std::vector<RecordingSink::NoteOn> Play(const std::vector<uint8_t>& bytes, bool loop, double seconds,
                                        double start = 0, MidiPlan* plan_out = nullptr) {
  CMidiChecker check;
  check.Scan(bytes);
  auto song = ReadMidiFile(bytes);
  EXPECT_TRUE(song);
  if (!song) return {};
  const MidiPlan plan = PlanMidi(check, *song, loop);
  if (plan_out) *plan_out = plan;
  MidiSequencer seq(std::make_shared<const MidiSong>(*song), plan);
  RecordingSink sink;
  seq.Start(start, &sink);
  std::vector<float> buf(2 * 1000);
  for (int64_t done = 0; done < seconds * kMixRate; done += 1000) seq.Render(buf.data(), 1000, &sink);
  return sink.notes;
}

TEST(MidiChecker, FindsDivisionEndLoopAndFirstNote) {
  const auto bytes = MidiBuilder(480)
                         .Track().Tempo(0, 500000).Controller(500, 111, 0).End(1900)
                         .Track().Note(960, 100, 60).Note(2000, 100, 62).End(2400)
                         .Track().Note(700, 10, 64).End(800)
                         .Build();
  CMidiChecker c;
  EXPECT_TRUE(c.Scan(bytes));
  EXPECT_EQ(c.division, 480u);
  EXPECT_EQ(c.end_tick, 2400u);
  EXPECT_EQ(c.loop_tick, 500u);
  EXPECT_EQ(c.first_note_tick, 700u);
}

TEST(MidiChecker, DamagedFilesKeepWhatWasFound) {
  CMidiChecker c;
  EXPECT_FALSE(c.Scan(test::SineWave(8000, 100, 0.01)));
  EXPECT_EQ(c.division + c.end_tick + c.loop_tick + c.first_note_tick, 0u);

  auto bytes = MidiBuilder(96).Track().Note(10, 10, 60).End(50).Track().Note(5, 10, 60).End(90).Build();
  // Negative header length.
  auto neg = bytes;
  neg[4] = 0x80;
  EXPECT_FALSE(c.Scan(neg));
  EXPECT_EQ(c.division, 96u);
  EXPECT_EQ(c.end_tick, 0u);
  // The second track's length runs past the end: the first track's values stay.
  auto cut = bytes;
  cut.resize(cut.size() - 3);
  EXPECT_FALSE(c.Scan(cut));
  EXPECT_EQ(c.end_tick, 50u);
  EXPECT_EQ(c.first_note_tick, 10u);
  // No notes at all.
  EXPECT_TRUE(c.Scan(MidiBuilder(96).Track().End(100).Build()));
  EXPECT_EQ(c.first_note_tick, 0x7FFFFFFFu);
}

TEST(MidiFile, ForgivesWhatPlayersForgive) {
  // Data bytes before any status, a tempo of 0, running status, a track
  // announced longer than the file.
  std::vector<uint8_t> track = {0x00, 0x40,                          // data with no status
                                0x00, 0xFF, 0x51, 0x03, 0, 0, 0,     // tempo 0
                                0x00, 0x90, 60, 100, 0x10, 62, 100,  // running status
                                0x10, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  std::vector<uint8_t> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0x10, 0};
  b.insert(b.end(), track.begin(), track.end());
  auto song = ReadMidiFile(b);
  ASSERT_TRUE(song);
  ASSERT_EQ(song->events.size(), 3u);  // two notes and the GM reset
  EXPECT_EQ(song->events[1].tick, 16u);
  EXPECT_EQ(song->events[1].data1, 62);
  EXPECT_EQ(song->events[2].kind, MidiEvent::kSysEx);
  EXPECT_EQ(song->TempoAt(100), 500000u);
  EXPECT_EQ(song->end_tick, 32u);

  b[12] = 0x80;  // time-code division
  EXPECT_FALSE(ReadMidiFile(b));
  b[12] = 0;
  b[13] = 0;  // division 0
  EXPECT_FALSE(ReadMidiFile(b));
}

TEST(MidiPlan, LoopPointsInMusicTime) {
  struct Case {
    uint32_t division, loop_tick, end_tick;
    uint32_t expect_l, expect_e;
    bool loops;
  };
  const Case cases[] = {
      {480, 480, 1920, 768, 3072, true},    // a quarter note in
      {480, 500, 1920, 768, 3072, true},    // 800 snaps down to the sixteenth at 768
      {480, 560, 1920, 896, 3072, true},    // 896 = 768 + 128: past half a sixteenth, kept
      {480, 0, 1920, 0, 3072, true},        // no marker: the whole song
      {96, 95, 96, 760, 768, false},        // 760 is 184 into its sixteenth: kept; 5 ms loops play once
      // Marker and end fall on the same music tick: the loop start moves one
      // tick back, and a loop that short plays once.
      {3000, 3001, 3002, 767, 768, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loop_tick);
    CMidiChecker check;
    check.division = c.division;
    check.loop_tick = c.loop_tick;
    check.end_tick = c.end_tick;
    check.first_note_tick = 0;
    MidiSong song;
    song.division = c.division;
    const MidiPlan plan = PlanMidi(check, song, true);
    EXPECT_EQ(plan.loop_start_music, c.expect_l);
    EXPECT_EQ(plan.loop_end_music, c.expect_e);
    EXPECT_EQ(plan.loop, c.loops);
    EXPECT_FALSE(PlanMidi(check, song, false).loop);
  }
}

TEST(MidiSequencer, LoopsFromTheMarkerAtTheEnd) {
  // 120 bpm, 480 per quarter: a quarter note is 22050 frames. Notes at
  // 0, 0.5 s and 1.25 s; marker at 1 s; end at 2 s. After the first pass the
  // song repeats the second from the marker: 2.25 s, 3.25 s, ...
  const auto bytes = MidiBuilder(480)
                         .Track().Tempo(0, 500000).Controller(960, 111, 0)
                         .Note(0, 60, 60).Note(480, 60, 62).Note(1200, 60, 64).End(1920)
                         .Build();
  const auto notes = Play(bytes, true, 4.5);
  std::vector<int64_t> frames;
  for (auto n : notes) frames.push_back(n.frame);
  ASSERT_GE(frames.size(), 5u);
  EXPECT_EQ(frames[0], 0);
  EXPECT_EQ(frames[1], 22050);
  EXPECT_EQ(frames[2], 55125);
  EXPECT_EQ(frames[3], 55125 + 44100);
  EXPECT_EQ(frames[4], 55125 + 88200);
  EXPECT_EQ(notes[3].key, 64);
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames[5], 55125 + 3 * 44100);

  // The same song on a channel that does not loop plays once.
  EXPECT_EQ(Play(bytes, false, 4.5).size(), 3u);
}

TEST(MidiSequencer, SilentLeadInPassesFourTimesFaster) {
  // First note at tick 1920 (four beats, 2 s at the song's tempo): it sounds
  // after 0.5 s; the following beat keeps the song's own tempo.
  const auto bytes = MidiBuilder(480).Track().Tempo(0, 500000).Note(1920, 60, 60).Note(2400, 60, 62).End(2880).Build();
  MidiPlan plan;
  const auto notes = Play(bytes, false, 2, 0, &plan);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].frame, 22050);
  EXPECT_EQ(notes[1].frame, 22050 + 22050);
  // A first note within a sixteenth of the start has no fast lead-in.
  const auto early = MidiBuilder(480).Track().Note(100, 60, 60).End(960).Build();
  const auto n2 = Play(early, false, 1);
  ASSERT_EQ(n2.size(), 1u);
  EXPECT_EQ(n2[0].frame, (100 * 22050 + 479) / 480);
}

TEST(MidiSequencer, StartInTheMiddleRestoresInstrumentsAndSetsBendRange) {
  const auto bytes = MidiBuilder(480).Track().Program(0, 40).Controller(0, 7, 90).Note(0, 60, 60).Note(960, 60, 62).End(1920).Build();
  CMidiChecker check;
  check.Scan(bytes);
  auto song = ReadMidiFile(bytes);
  MidiSequencer seq(std::make_shared<const MidiSong>(*song), PlanMidi(check, *song, false));
  RecordingSink sink;
  seq.Start(480, &sink);
  EXPECT_EQ(sink.resets, 1);
  // Five bend-range messages per channel, then the chased program and volume,
  // and no note from before the start.
  ASSERT_EQ(sink.channel_messages.size(), 16u * 5 + 2);
  EXPECT_EQ(sink.channel_messages[2], (std::array<uint8_t, 3>{0xB0, 6, 2}));
  EXPECT_EQ(sink.channel_messages[80], (std::array<uint8_t, 3>{0xC0, 40, 0}));
  std::vector<float> buf(2 * 44100);
  seq.Render(buf.data(), 44100, &sink);
  ASSERT_EQ(sink.notes.size(), 1u);
  EXPECT_EQ(sink.notes[0].key, 62);
  EXPECT_EQ(sink.notes[0].frame, 22050);
}

TEST(MidiSequencer, HostileTimingNeverHangs) {
  // Tempo of 1 microsecond per quarter at the finest division, and a loop
  // region of one tick: each render must still finish promptly.
  const auto bytes = MidiBuilder(0x7FFF).Track().Tempo(0, 1).Controller(1, 111, 0).Note(0, 1, 60).End(2).Build();
  const auto notes = Play(bytes, true, 1);
  EXPECT_LE(notes.size(), 2u);
  const auto slow = MidiBuilder(1).Track().Tempo(0, 0xFFFFFF).Note(0, 1, 60).End(1000000).Build();
  EXPECT_EQ(Play(slow, true, 1).size(), 1u);
}

TEST(FluidSynth, RendersASongWithTheGeneralMidiSoundFont) {
  const std::string font = FindSoundFont();
  if (font.empty()) GTEST_SKIP() << "no SoundFont installed (fluid-soundfont-gm)";
  FluidSynthSink sink(font);
  ASSERT_TRUE(sink.ok());
  const auto bytes = MidiBuilder(480).Track().Tempo(0, 500000).Program(0, 79).Note(0, 400, 69, 0, 127).End(960).Build();
  auto song = ReadMidiFile(bytes);
  sink.PrepareSong(*song);
  CMidiChecker check;
  check.Scan(bytes);
  MidiSequencer seq(std::make_shared<const MidiSong>(*song), PlanMidi(check, *song, false));
  seq.Start(0, &sink);
  std::vector<float> buf(2 * 22050);
  seq.Render(buf.data(), 22050, &sink);
  std::vector<double> left;
  for (size_t i = 0; i < buf.size(); i += 2) left.push_back(buf[i]);
  EXPECT_GT(test::Rms(left), 0.01);
  EXPECT_LT(test::Peak(left), 1.0);
  // A 440 Hz ocarina (nearly a sine).
  EXPECT_NEAR(test::Frequency(std::vector<double>(left.begin() + 2000, left.begin() + 15000), kMixRate), 440, 10);
}

// Songs' instruments stay loaded for the songs after, up to a limit, the
// least recently used going first; the playing song's are always kept.
TEST(FluidSynth, KeepsTheInstrumentsOfEarlierSongsUpToALimit) {
  const std::string font = FindSoundFont();
  if (font.empty()) GTEST_SKIP() << "no SoundFont installed (fluid-soundfont-gm)";
  FluidSynthSink sink(font);
  ASSERT_TRUE(sink.ok());
  auto song_of = [](std::vector<int> programs) {
    MidiBuilder b(480);
    b.Track();
    for (size_t i = 0; i < programs.size(); ++i) b.Program(static_cast<int>(i), programs[i]);
    return *ReadMidiFile(b.Note(0, 100, 60).End(480).Build());
  };
  using P = std::pair<int, int>;
  sink.PrepareSong(song_of({1, 2}));
  sink.PrepareSong(song_of({3}));
  EXPECT_EQ(sink.pinned(), (std::vector<P>{{0, 1}, {0, 2}, {0, 3}}));
  sink.PrepareSong(song_of({2}));  // used again: now the most recent
  EXPECT_EQ(sink.pinned(), (std::vector<P>{{0, 1}, {0, 3}, {0, 2}}));
  // A song of 15 new instruments pushes out the two least recently used.
  std::vector<int> many;
  for (int p = 10; p < 25; ++p) many.push_back(p);
  sink.PrepareSong(song_of(many));
  ASSERT_EQ(sink.pinned().size(), FluidSynthSink::kKeptPresets);
  EXPECT_EQ(sink.pinned()[0], (P{0, 2}));
  EXPECT_EQ(sink.pinned().back(), (P{0, 24}));
  // A song with more instruments than the limit keeps all of its own.
  for (int p = 30; p < 50; ++p) many.push_back(p);
  sink.PrepareSong(song_of(many));
  EXPECT_EQ(sink.pinned().size(), many.size());
}

}  // namespace
}  // namespace marl::sound
