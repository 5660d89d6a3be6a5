# Writes 16-bit PCM RIFF WAVE files and offers the few synthesis pieces the
# demo's sound effects are made of: tones with envelopes, filtered noise and
# mixing. Samples are Floats in -1..1; writing clips them.

module WaveWriter
  RATE = 44_100

  # samples: an Array of Floats (mono) or of [left, right] pairs (stereo).
  def self.write(path, samples, rate: RATE)
    channels = samples.first.is_a?(Array) ? 2 : 1
    ints = samples.flatten.map { |s| (s.clamp(-1.0, 1.0) * 32_767).round }
    data = ints.pack('s<*')
    header = 'RIFF'.b + [36 + data.bytesize].pack('V') + 'WAVE'.b
    header << 'fmt '.b << [16, 1, channels, rate, rate * channels * 2, channels * 2, 16].pack('VvvVVvv')
    header << 'data'.b << [data.bytesize].pack('V')
    File.binwrite(path, header + data)
  end
end

# Building blocks for effects, all on sample arrays at WaveWriter::RATE.
module Synth
  RATE = 22_050

  def self.frames(seconds)
    (seconds * RATE).round
  end

  # A tone whose frequency moves from f0 to f1 (exponentially) over its
  # length; shape :sine, :square or :triangle; volume falls by decay per second.
  def self.tone(seconds, f0, f1 = f0, shape: :sine, decay: 0.0, attack: 0.003)
    n = frames(seconds)
    phase = 0.0
    Array.new(n) do |i|
      t = i.to_f / RATE
      f = f0 * (f1.to_f / f0)**(i.to_f / n)
      phase += f / RATE
      p = phase % 1.0
      s = case shape
          when :square then p < 0.5 ? 1.0 : -1.0
          when :triangle then 4.0 * (p < 0.5 ? p : 1.0 - p) - 1.0
          else Math.sin(2 * Math::PI * p)
          end
      s * envelope(t, seconds, attack, decay)
    end
  end

  # White noise through a one-pole low-pass whose cut-off moves from c0 to c1
  # (0..1, fraction of the smoothing), with an envelope.
  def self.noise(seconds, rng, c0: 1.0, c1: c0, decay: 0.0, attack: 0.002)
    n = frames(seconds)
    y = 0.0
    Array.new(n) do |i|
      t = i.to_f / RATE
      c = c0 + (c1 - c0) * i / n
      y += c * ((rng.rand * 2 - 1) - y)
      y * envelope(t, seconds, attack, decay)
    end
  end

  # Rises over attack, falls exponentially by decay (per second), and fades
  # over the last 5 ms so no effect ends with a click.
  def self.envelope(t, length, attack, decay)
    a = attack > 0 ? [t / attack, 1.0].min : 1.0
    tail = [(length - t) / 0.005, 1.0].min
    a * Math.exp(-decay * t) * tail
  end

  # Sums parts, each [samples, offset seconds, gain].
  def self.mix(*parts)
    n = parts.map { |s, off, _| frames(off) + s.size }.max
    out = Array.new(n, 0.0)
    parts.each do |s, off, gain|
      start = frames(off)
      s.each_with_index { |v, i| out[start + i] += v * gain }
    end
    out
  end

  # Scales so the loudest sample is at peak.
  def self.normalize(samples, peak = 0.7)
    loudest = samples.map(&:abs).max
    return samples if loudest.zero?
    samples.map { |s| s * peak / loudest }
  end
end
