# The battle's cell animations, built here as Saga::Animation data: frames
# of cells on the pictures of Graphics/Animations (192 × 192 cells, five to
# a row: Slash 0-4 slash, 5-9 impact; Thunder 0-4 impact, 5-9 lightning;
# Claw 0-4; Sparkle 0-4) and timings that play sounds and flash the target or
# the whole field.

module BattleKit
  module Animations
    # One frame from cells [pattern, x, y, zoom %, angle, mirror, opacity, blend].
    def self.frame(*cells)
      f = Saga::Animation::Frame.new
      f.cell_max = cells.size
      f.cell_data = Table.new(cells.size, 8)
      cells.each_with_index do |cell, i|
        cell.each_with_index { |value, k| f.cell_data[i, k] = value }
      end
      f
    end

    # A timing at frame: sound [name, volume, pitch] (or nil), flash scope
    # (0 none, 1 target, 2 field, 3 hide target), flash colour and length,
    # condition (0 always, 1 on a hit, 2 on a miss).
    def self.timing(frame, se, scope = 0, color = nil, duration = 0, condition = 0)
      t = Saga::Animation::Timing.new
      t.frame = frame
      t.se = se ? Saga::AudioFile.new(*se) : Saga::AudioFile.new('', 80)
      t.flash_scope = scope
      t.flash_color = color || Color.new(255, 255, 255, 255)
      t.flash_duration = duration
      t.condition = condition
      t
    end

    # The animation called name, whose cells are on the picture of that name.
    def self.build(id, name, position, frames, timings)
      a = Saga::Animation.new
      a.id = id
      a.name = name
      a.animation_name = name
      a.animation_hue = 0
      a.position = position
      a.frames = frames
      a.frame_max = frames.size
      a.timings = timings
      a
    end

    # The hero's sword: a crescent sweeps over the target, then it bursts.
    def self.slash
      @slash ||= build(1, 'Slash', 1, [
        frame([0, 0, 0, 100, 0, 0, 255, 1]),
        frame([1, 0, 0, 100, 0, 0, 255, 1]),
        frame([2, 0, 0, 100, 0, 0, 255, 1]),
        frame([3, 0, 0, 100, 0, 0, 255, 1], [5, 0, 0, 100, 0, 0, 255, 1]),
        frame([4, 0, 0, 100, 0, 0, 180, 1], [6, 0, 0, 100, 0, 0, 255, 1]),
        frame([7, 0, 0, 100, 0, 0, 255, 1]),
        frame([8, 0, 0, 100, 0, 0, 200, 1]),
        frame([9, 0, 0, 100, 0, 0, 120, 1])
      ], [
        timing(0, ['Slash', 90, 100]),
        timing(3, ['Hit', 80, 100], 1, Color.new(255, 255, 255, 230), 4, 1),
        timing(3, nil, 3, nil, 2, 2)
      ])
    end

    # The hero's spell: two bolts strike the field (a screen animation, so
    # it shows once however many enemies it is started on), then bursts.
    def self.thunder
      @thunder ||= begin
        bolt = ->(pattern, x, opacity = 255, mirror = 0) { [pattern, x, -30, 170, 0, mirror, opacity, 1] }
        burst = ->(pattern, x, opacity = 255) { [pattern, x, 50, 120, 0, 0, opacity, 1] }
        build(2, 'Thunder', 3, [
          frame(bolt.(5, -120)),
          frame(bolt.(6, -120), bolt.(7, 120, 255, 1)),
          frame(bolt.(7, -120), bolt.(8, 120, 255, 1)),
          frame(bolt.(8, -120, 220), bolt.(5, 120, 255, 1)),
          frame(bolt.(9, -120, 160), bolt.(6, 120, 220, 1)),
          frame(burst.(0, -120), burst.(0, 120), bolt.(9, 120, 140, 1)),
          frame(burst.(1, -120), burst.(1, 120)),
          frame(burst.(2, -120), burst.(2, 120)),
          frame(burst.(3, -120, 200), burst.(3, 120, 200)),
          frame(burst.(4, -120, 120), burst.(4, 120, 120))
        ], [
          timing(0, ['Thunder', 90, 100], 2, Color.new(255, 255, 255, 220), 3),
          timing(3, nil, 2, Color.new(200, 200, 255, 160), 2),
          timing(5, ['Hit', 90, 80], 1, Color.new(255, 255, 160, 255), 4, 1)
        ])
      end
    end

    # An enemy's claws across the hero.
    def self.claw
      @claw ||= build(3, 'Claw', 1, [
        frame([0, 0, 0, 80, 0, 0, 255, 0]),
        frame([1, 0, 0, 80, 0, 0, 255, 0]),
        frame([2, 0, 0, 80, 0, 0, 255, 0]),
        frame([3, 0, 0, 80, 0, 0, 255, 0]),
        frame([4, 0, 0, 80, 0, 0, 255, 0])
      ], [
        timing(0, ['Slash', 80, 130]),
        timing(1, ['Hit', 90, 90], 1, Color.new(255, 60, 60, 220), 3, 1)
      ])
    end

    # Sparkles that circle the hero after a victory (a loop animation).
    def self.sparkle
      @sparkle ||= build(4, 'Sparkle', 1, [
        frame([0, -10, 0, 70, 0, 0, 255, 1]),
        frame([1, 0, -8, 70, 0, 0, 230, 1]),
        frame([2, 10, 0, 70, 0, 0, 200, 1]),
        frame([3, 0, 8, 70, 0, 0, 230, 1]),
        frame([4, 0, 0, 70, 0, 0, 255, 1])
      ], [])
    end
  end
end
