#!/usr/bin/env ruby
# Makes every sound of the demo: the music (MIDI files written byte by byte),
# the rain (noise synthesised here, encoded with Debian's oggenc) and the
# sound effects (WAVE files synthesised here). All melodies are our own.
# Random numbers come from fixed seeds, so a run gives the same files.
#
#   ruby demo/make/audio.rb        (from the repository root, or anywhere)
require 'fileutils'
require 'tmpdir'
require_relative 'audio/midi_writer'
require_relative 'audio/wave_writer'

AUDIO = File.expand_path('../Audio', __dir__)
DIVISION = 480
BAR = DIVISION * 4

# Chords by name: the notes of the triad (or seventh) in the octave from C3.
CHORDS = {
  'F' => %w[F3 A3 C4], 'Dm' => %w[D3 F3 A3], 'Bb' => %w[Bb2 D3 F3], 'C' => %w[C3 E3 G3],
  'Am' => %w[A2 C3 E3], 'C7' => %w[C3 E3 G3 Bb3], 'G' => %w[G2 B2 D3], 'Em' => %w[E3 G3 B3],
  'E' => %w[E3 G#3 B3]
}.transform_values { |names| names.map { |n| NoteText.key(n) } }.freeze

def chord(name)
  CHORDS.fetch(name)
end

# --- Town: a gentle tune in F major. Two bars of intro (guitar and bass),
# then sixteen bars that loop; the loop marker sits at the end of the intro.
def town
  song = MidiSong.new(DIVISION)
  intro_bars = 2
  loop_tick = intro_bars * BAR
  progression = %w[F C] + %w[F Dm Bb C F Am Bb C Dm Bb F C Bb C F C7]
  melody = [
    'A4:2 C5:1 A4:1', 'D5:3 F5:1', 'D5:2 C5:1 Bb4:1', 'C5:2 G4:2',
    'A4:1 Bb4:1 C5:2', 'E5:2 C5:2', 'D5:1.5 C5:0.5 Bb4:1 D5:1', 'C5:4',
    'F5:2 E5:1 D5:1', 'D5:2 F5:2', 'C5:2 A4:1 C5:1', 'G4:3 E4:1',
    'F4:1 G4:1 Bb4:1 D5:1', 'C5:2 E5:2', 'F5:4', 'E5:2 G4:1 Bb4:1'
  ]
  end_tick = progression.size * BAR

  conductor = song.track
  conductor.name(0, 'Town')
  conductor.tempo(0, 92)
  conductor.time_signature(0, 4, 2)
  conductor.controller(loop_tick, 0, 111, 0) # the loop starts here

  lead = song.track
  guitar = song.track
  bass = song.track
  pad = song.track
  [[lead, 0, 73, 100], [guitar, 1, 24, 92], [bass, 2, 32, 100], [pad, 3, 48, 52]].each do |t, ch, prog, vol|
    t.program(0, ch, prog)
    t.controller(0, ch, 7, vol)
    t.controller(0, ch, 91, 50)
    t.controller(0, ch, 10, [64, 44, 64, 84][ch])
  end
  melody.each_with_index do |text, i|
    NoteText.play(lead, 0, loop_tick + i * BAR, text, DIVISION, velocity: 88, legato: 0.95)
  end
  progression.each_with_index do |name, bar|
    tick = bar * BAR
    root, third, fifth = chord(name)
    # Guitar: an eighth-note arpeggio over the chord.
    [root, fifth, root + 12, third + 12, fifth + 12, third + 12, root + 12, fifth].each_with_index do |key, i|
      guitar.note(tick + i * DIVISION / 2, 1, key, i.zero? ? 84 : 70, DIVISION / 2)
    end
    bass.note(tick, 2, root - 12, 96, DIVISION * 2 - 40)
    bass.note(tick + DIVISION * 2, 2, fifth - 12 - (fifth - root >= 7 ? 12 : 0), 88, DIVISION * 2 - 40)
    chord(name).each { |key| pad.note(tick, 3, key + 12, 60, BAR - 20) } if bar >= intro_bars
  end
  [song, end_tick, loop_tick]
end

# --- Battle: driving, in A minor. One bar of drum fill, then sixteen bars
# that loop from the marker at the end of the fill.
def battle
  song = MidiSong.new(DIVISION)
  loop_tick = BAR
  progression = %w[Am F G Em Am F G E Dm Am Dm E F G Am E]
  melody = [
    'A4:0.5 A4:0.5 C5:0.5 E5:1 D5:0.5 C5:1', 'C5:1.5 A4:0.5 F4:1 A4:1',
    'B4:1 D5:1 G5:1.5 F5:0.5', 'E5:3 B4:1',
    'A5:1 G5:0.5 E5:0.5 C5:1 E5:1', 'F5:1.5 E5:0.5 D5:1 C5:1',
    'D5:1 B4:1 G4:1 B4:1', 'G#4:2 B4:1 E5:1',
    'D5:1 F5:1 A5:1.5 G5:0.5', 'E5:2 C5:1 A4:1',
    'F5:1 E5:0.5 D5:0.5 C5:1 D5:1', 'B4:2 G#4:2',
    'A4:1 C5:1 F5:1 E5:1', 'D5:1 G5:1 F5:1 D5:1',
    'E5:1.5 D5:0.5 C5:1 B4:1', 'G#4:1 B4:1 E5:2'
  ]
  end_tick = loop_tick + progression.size * BAR

  conductor = song.track
  conductor.name(0, 'Battle')
  conductor.tempo(0, 150)
  conductor.time_signature(0, 4, 2)
  conductor.controller(loop_tick, 0, 111, 0)

  lead = song.track
  strings = song.track
  bass = song.track
  drums = song.track
  [[lead, 0, 61, 110], [strings, 1, 48, 80], [bass, 2, 33, 110]].each do |t, ch, prog, vol|
    t.program(0, ch, prog)
    t.controller(0, ch, 7, vol)
    t.controller(0, ch, 91, 30)
  end
  drums.controller(0, 9, 7, 110)

  # The fill: the bass pulses on A while the toms roll down.
  8.times { |i| bass.note(i * DIVISION / 2, 2, NoteText.key('A1'), 100, DIVISION / 2 - 30) }
  [50, 50, 48, 48, 47, 47, 45, 45].each_with_index do |tom, i|
    drums.note(DIVISION * 2 + i * DIVISION / 4, 9, tom, 90 + i * 4, DIVISION / 4)
  end

  melody.each_with_index do |text, i|
    NoteText.play(lead, 0, loop_tick + i * BAR, text, DIVISION, velocity: 100, legato: 0.85)
  end
  progression.each_with_index do |name, i|
    tick = loop_tick + i * BAR
    root, = chord(name)
    8.times { |k| bass.note(tick + k * DIVISION / 2, 2, root - 12, k.even? ? 104 : 84, DIVISION / 2 - 30) }
    # Strings: the chord on beat one, a stab on the off-beat of beat three.
    chord(name).each do |key|
      strings.note(tick, 1, key + 12, 80, DIVISION * 2)
      strings.note(tick + DIVISION * 5 / 2, 1, key + 12, 90, DIVISION)
    end
    drums.note(tick, 9, 49, 100, DIVISION) if i % 4 == 0 # crash
    [0, 2, 2.5].each { |b| drums.note(tick + (b * DIVISION).round, 9, 36, 110, DIVISION / 2) }
    [1, 3].each { |b| drums.note(tick + b * DIVISION, 9, 38, 100, DIVISION / 2) }
    8.times { |k| drums.note(tick + k * DIVISION / 2, 9, 42, k.even? ? 80 : 60, DIVISION / 4) }
  end
  [song, end_tick, loop_tick]
end

# --- Victory: a short fanfare in C major, no loop.
def victory
  song = MidiSong.new(DIVISION)
  conductor = song.track
  conductor.name(0, 'Victory')
  conductor.tempo(0, 126)
  conductor.time_signature(0, 4, 2)

  trumpet = song.track
  brass = song.track
  timpani = song.track
  [[trumpet, 0, 56, 120], [brass, 1, 61, 96], [timpani, 2, 47, 110]].each do |t, ch, prog, vol|
    t.program(0, ch, prog)
    t.controller(0, ch, 7, vol)
    t.controller(0, ch, 91, 60)
  end
  NoteText.play(trumpet, 0, 0,
                'G4:0.3333 G4:0.3333 G4:0.3334 C5:1 G4:0.5 C5:0.5 E5:1 ' \
                'D5:0.5 E5:0.5 F5:0.5 D5:0.5 G5:2 E5:0.5 G5:0.5 C6:3',
                DIVISION, velocity: 112, legato: 0.9)
  [['C', 0, 4], ['G', 4, 4], ['C', 8, 3]].each do |name, beat, beats|
    chord(name).each { |key| brass.note(beat * DIVISION, 1, key + 12, 92, beats * DIVISION - 40) }
  end
  %w[C2 C2 G1 C2 G1 G1 D2 G1 C2].each_with_index do |name, i|
    timpani.note(i * DIVISION * 4 / 3, 2, NoteText.key(name), 100, DIVISION)
  end
  [song, 12 * DIVISION, nil]
end

# --- The rain: a six-second stereo loop of filtered noise with drops. The
# noise is circular and every filter runs twice round the loop, the second
# pass kept, so the end flows into the start without a seam.
def rain_samples(seconds: 6, rate: 44_100)
  rng = Random.new(19)
  n = seconds * rate
  [0, 1].map do |side|
    white = Array.new(n) { rng.rand * 2 - 1 }
    drops = Array.new(n, 0.0)
    (seconds * 60).times do
      at = rng.rand(n)
      len = rate / 80
      amp = 0.2 + rng.rand * 0.5
      pitch = 2 + rng.rand(4)
      len.times { |i| drops[(at + i) % n] += amp * Math.exp(-i * 8.0 / len) * (i % pitch < pitch / 2 ? 1 : -1) }
    end
    low = 0.0
    high = 0.0
    drop_low = 0.0
    out = Array.new(n)
    (2 * n).times do |k|
      i = k % n
      low += 0.25 * (white[i] - low)       # the hiss, softened
      high += 0.004 * (low - high)         # what the high-pass takes away
      drop_low += 0.5 * (drops[i] - drop_low)
      swell = 1.0 + 0.2 * Math.sin(2 * Math::PI * (2 * i.to_f / n + side * 0.25))
      out[i] = (low - high) * swell * 0.45 + drop_low * 0.18 if k >= n
    end
    out
  end.then { |l, r| l.zip(r) }
end

def write_midi(path, made)
  song, end_tick, = made
  File.binwrite(path, song.encode(end_tick))
end

def effects
  rng = Random.new(7)
  n = ->(*a, **k) { Synth.noise(*a, rng, **k) }
  {
    'Cursor' => Synth.tone(0.06, 1320, 1320, shape: :triangle, decay: 40),
    'Decision' => Synth.mix([Synth.tone(0.07, 880, shape: :triangle, decay: 20), 0, 0.8],
                            [Synth.tone(0.14, 1320, shape: :triangle, decay: 18), 0.06, 0.8]),
    'Cancel' => Synth.mix([Synth.tone(0.07, 784, shape: :triangle, decay: 20), 0, 0.8],
                          [Synth.tone(0.12, 523, shape: :triangle, decay: 18), 0.06, 0.8]),
    'Buzzer' => Synth.mix([Synth.tone(0.25, 140, shape: :square, decay: 4), 0, 0.35],
                          [Synth.tone(0.25, 149, shape: :square, decay: 4), 0, 0.35]),
    'Save' => Synth.mix(*%w[C6 E6 G6 C7].each_with_index.map do |name, i|
      f = 440.0 * 2**((NoteText.key(name) - 69) / 12.0)
      [Synth.tone(0.5 - i * 0.08, f, decay: 6), i * 0.08, 0.45]
    end),
    'Load' => Synth.mix(*%w[C7 G6 E6 C6].each_with_index.map do |name, i|
      f = 440.0 * 2**((NoteText.key(name) - 69) / 12.0)
      [Synth.tone(0.5 - i * 0.08, f, decay: 6), i * 0.08, 0.45]
    end),
    'Hit' => Synth.mix([n.(0.18, c0: 0.9, c1: 0.1, decay: 22), 0, 1.0],
                       [Synth.tone(0.22, 160, 45, decay: 14), 0, 0.9]),
    'Slash' => Synth.mix([n.(0.22, c0: 0.05, c1: 0.9, attack: 0.12, decay: 3), 0, 1.0]),
    'Critical' => Synth.mix([n.(0.2, c0: 0.9, c1: 0.1, decay: 18), 0, 1.0],
                            [Synth.tone(0.25, 200, 50, decay: 10), 0, 0.9],
                            [Synth.tone(0.5, 1760, 1700, decay: 7), 0.02, 0.25],
                            [Synth.tone(0.5, 2637, 2600, decay: 9), 0.02, 0.15]),
    'Thunder' => Synth.mix([n.(0.25, c0: 0.95, c1: 0.3, decay: 12), 0, 0.8],
                           [n.(2.2, c0: 0.04, c1: 0.01, decay: 1.6, attack: 0.05), 0.05, 6.0],
                           [n.(0.6, c0: 0.5, c1: 0.05, decay: 6), 0.4, 0.5]),
    'Collapse' => Synth.mix([Synth.tone(0.8, 600, 80, shape: :triangle, decay: 3), 0, 0.6],
                            [n.(0.8, c0: 0.2, c1: 0.02, decay: 4), 0, 0.7]),
    'Escape' => Synth.mix(*4.times.map { |i| [n.(0.12, c0: 0.1 + i * 0.2, c1: 0.9, attack: 0.05, decay: 8), i * 0.07, 0.8] })
  }
end

def main
  %w[BGM ME BGS SE].each { |d| FileUtils.mkdir_p(File.join(AUDIO, d)) }
  write_midi(File.join(AUDIO, 'BGM/Town.mid'), town)
  write_midi(File.join(AUDIO, 'BGM/Battle.mid'), battle)
  write_midi(File.join(AUDIO, 'ME/Victory.mid'), victory)

  effects.each do |name, samples|
    WaveWriter.write(File.join(AUDIO, "SE/#{name}.wav"), Synth.normalize(samples), rate: Synth::RATE)
  end

  Dir.mktmpdir do |dir|
    wav = File.join(dir, 'rain.wav')
    WaveWriter.write(wav, rain_samples, rate: 44_100)
    ogg = File.join(AUDIO, 'BGS/Rain.ogg')
    ok = system('oggenc', '--quiet', '--quality', '2', '--serial', '19',
                '--title', 'Rain', '--output', ogg, wav)
    abort 'oggenc failed (apt-get install vorbis-tools)' unless ok
  end
  puts "sounds written to #{AUDIO}"
end

main if $PROGRAM_NAME == __FILE__
