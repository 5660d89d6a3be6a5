# Writes Standard MIDI Files (format 1) byte by byte. A song is a set of
# tracks; each track collects timed events (notes, program and controller
# changes, tempo) and is written with delta times in the file's division.
# The loop start of the demo's music is a controller-111 event: the player
# repeats the song from that tick to its end.

class MidiSong
  attr_reader :division, :tracks

  # Tracks hold [tick, order, bytes] so that at one tick note-offs go before
  # note-ons and set-up events (programs, controllers) go first.
  class Track
    attr_reader :events

    def initialize
      @events = []
    end

    def add(tick, order, bytes)
      raise ArgumentError, "negative tick #{tick}" if tick < 0
      @events << [tick.round, order, bytes]
    end

    def tempo(tick, bpm)
      usec = (60_000_000 / bpm).round
      add(tick, 0, [0xFF, 0x51, 3, (usec >> 16) & 0xFF, (usec >> 8) & 0xFF, usec & 0xFF])
    end

    def time_signature(tick, num, den_power)
      add(tick, 0, [0xFF, 0x58, 4, num, den_power, 24, 8])
    end

    def name(tick, text)
      add(tick, 0, [0xFF, 0x03, text.bytesize] + text.bytes)
    end

    def program(tick, channel, program)
      add(tick, 1, [0xC0 | channel, program])
    end

    def controller(tick, channel, number, value)
      add(tick, 1, [0xB0 | channel, number, value])
    end

    def note(tick, channel, key, velocity, length)
      add(tick, 3, [0x90 | channel, key, velocity])
      add(tick + length, 2, [0x80 | channel, key, 0])
    end

    # The track's bytes, ending with End of Track at end_tick.
    def encode(end_tick)
      out = []
      now = 0
      @events.each_with_index.sort_by { |(tick, order, _), i| [tick, order, i] }.each do |(tick, _, bytes), _|
        raise ArgumentError, "event at #{tick} after the end #{end_tick}" if tick > end_tick
        out.concat(MidiSong.variable_length(tick - now))
        out.concat(bytes)
        now = tick
      end
      out.concat(MidiSong.variable_length(end_tick - now))
      out.concat([0xFF, 0x2F, 0])
      out
    end
  end

  def initialize(division)
    @division = division
    @tracks = []
  end

  def track
    t = Track.new
    @tracks << t
    t
  end

  def self.variable_length(value)
    bytes = [value & 0x7F]
    value >>= 7
    while value > 0
      bytes.unshift((value & 0x7F) | 0x80)
      value >>= 7
    end
    bytes
  end

  # The whole file; every track ends at end_tick so the song's end (and the
  # loop's end) is exactly the end of its last bar.
  def encode(end_tick)
    out = 'MThd'.b + [6, 1, @tracks.size, @division].pack('Nnnn')
    @tracks.each do |t|
      body = t.encode(end_tick).pack('C*')
      out << 'MTrk'.b << [body.bytesize].pack('N') << body
    end
    out
  end
end

# Turns a compact note text into notes: "A4:2 C5:1 r:1 D#5:0.5" — names with
# octave (C4 = 60) and length in beats; "r" is a rest. Returns the beats used.
module NoteText
  NAMES = { 'C' => 0, 'D' => 2, 'E' => 4, 'F' => 5, 'G' => 7, 'A' => 9, 'B' => 11 }.freeze

  def self.key(name)
    m = /\A([A-G])([#b]?)(-?\d)\z/.match(name) or raise ArgumentError, "bad note #{name}"
    base = NAMES[m[1]] + (m[2] == '#' ? 1 : m[2] == 'b' ? -1 : 0)
    (m[3].to_i + 1) * 12 + base
  end

  # Adds the notes of text to track from tick on; each note sounds for
  # legato × its length. Returns the tick after the last note.
  def self.play(track, channel, tick, text, division, velocity: 96, legato: 0.9)
    text.split.each do |word|
      name, beats = word.split(':')
      length = (beats.to_f * division).round
      track.note(tick, channel, key(name), velocity, (length * legato).round) unless name == 'r'
      tick += length
    end
    tick
  end
end
