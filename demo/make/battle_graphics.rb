#!/usr/bin/env ruby
# Draws the battle's pictures: the battlers (two enemies and the hero seen
# from behind), the battle back, and the cells of the battle animations
# (192 × 192 cells, five to a row: slash, impact, lightning, claw, sparkle),
# drawn on one sheet and written as one picture per animation: Slash (slash
# and impact rows), Thunder (impact and lightning), Claw, Sparkle.
# Random numbers come from fixed seeds, so a run gives the same files.
#
#   ruby demo/make/battle_graphics.rb
require 'fileutils'
require_relative 'lib/canvas'

GRAPHICS = File.expand_path('../Graphics', __dir__)

def mix(a, b, t)
  t = t.clamp(0.0, 1.0)
  a.zip(b).map { |x, y| (x + (y - x) * t).round }
end

# Fills every pixel for which the block gives a colour (or nil to skip);
# the block gets x and y.
def paint(canvas, x0, y0, w, h)
  h.times do |j|
    w.times do |i|
      c = yield(x0 + i, y0 + j)
      canvas.blend(x0 + i, y0 + j, c) if c
    end
  end
end

# A dark outline around every opaque pixel, for a drawn look.
def outline(canvas, color)
  solid = ->(x, y) { canvas[x, y][3] > 100 }
  edge = []
  canvas.height.times do |y|
    canvas.width.times do |x|
      next if solid.(x, y)
      edge << [x, y] if solid.(x - 1, y) || solid.(x + 1, y) || solid.(x, y - 1) || solid.(x, y + 1)
    end
  end
  edge.each { |x, y| canvas[x, y] = color }
end

# An eye: white, a dark pupil looking a little to the side, a glint. The
# canvas takes whole pixel coordinates only.
def eye(canvas, cx, cy, r)
  canvas.fill_ellipse(cx - r, cy - (r * 1.3).round, r * 2, (r * 2.6).round, [255, 255, 255])
  canvas.fill_ellipse(cx - r / 2 + 1, cy - r / 2, r + 1, (r * 1.4).round, [30, 20, 40])
  canvas.fill_ellipse(cx - r / 2 + 2, cy - r / 2 + 1, 3, 3, [255, 255, 255])
end

# A round blue slime with a shine and a face.
def slime
  c = Canvas.new(128, 104)
  cx = 64.0
  paint(c, 0, 0, 128, 104) do |x, y|
    # Body: a squashed dome, flat at the bottom.
    dx = (x + 0.5 - cx) / 60.0
    dy = (y + 0.5 - 70.0) / (y < 70 ? 64.0 : 32.0)
    d = dx * dx + dy * dy
    next nil if d > 1.0 || y > 100
    light = 1.0 - Math.sqrt((dx + 0.35)**2 + (dy + 0.5)**2) * 0.6
    mix([30, 60, 160], [120, 190, 255], light) + [235]
  end
  c.fill_ellipse(30, 22, 26, 16, [255, 255, 255, 170])
  c.fill_ellipse(34, 25, 10, 6, [255, 255, 255, 230])
  eye(c, 48, 58, 7)
  eye(c, 80, 58, 7)
  c.line(56, 78, 64, 82, [30, 20, 60])
  c.line(64, 82, 72, 78, [30, 20, 60])
  outline(c, [20, 30, 80, 255])
  c
end

# A flame spirit: a teardrop of fire with a pale core.
def wisp
  c = Canvas.new(120, 152)
  paint(c, 0, 0, 120, 152) do |x, y|
    cx = 60 + 8 * Math.sin(y / 14.0)
    # Round at the bottom (centre 60, 104, radius 44), drawn up into a tip.
    next nil if y < 6
    r = if y >= 104 then Math.sqrt([44.0**2 - (y - 104.0)**2, 0].max)
        else 44.0 * ((y - 6.0) / 98.0)**1.4
        end
    next nil if r <= 0
    d = (x + 0.5 - cx).abs / r
    next nil if d > 1.0
    core = 1.0 - d - (150 - y) / 300.0
    mix([170, 40, 140], [255, 210, 120], core * 1.6) + [(230 - d * 60).round]
  end
  eye(c, 46, 104, 6)
  eye(c, 74, 104, 6)
  c.fill_ellipse(54, 120, 12, 8, [90, 20, 60])
  outline(c, [70, 10, 60, 255])
  c
end

# The hero from behind: cape, helmet, a sword held up.
def hero
  c = Canvas.new(112, 160)
  # Sword.
  c.fill_rect(82, 8, 6, 70, [210, 220, 235])
  c.fill_rect(84, 8, 2, 70, [255, 255, 255])
  c.fill_rect(74, 76, 22, 6, [150, 110, 40])
  c.fill_rect(82, 82, 6, 16, [100, 60, 30])
  # Cape: a widening red shape.
  paint(c, 0, 0, 112, 160) do |x, y|
    next nil if y < 56 || y > 156
    half = 22 + (y - 56) * 0.3
    d = (x + 0.5 - 52).abs / half
    next nil if d > 1.0
    fold = 0.5 + 0.5 * Math.sin(x / 5.0)
    mix([120, 20, 30], [210, 50, 50], fold * (1 - d * 0.5)) + [255]
  end
  # Arm to the sword, shoulders, helmet.
  c.fill_ellipse(70, 78, 22, 26, [90, 100, 130])
  c.fill_ellipse(22, 52, 60, 28, [110, 120, 150])
  paint(c, 26, 10, 52, 52) do |x, y|
    dx = (x + 0.5 - 52) / 24.0
    dy = (y + 0.5 - 36) / 25.0
    d = dx * dx + dy * dy
    next nil if d > 1.0
    mix([90, 100, 120], [220, 225, 240], 1.0 - Math.sqrt((dx + 0.4)**2 + (dy + 0.5)**2) * 0.7) + [255]
  end
  c.fill_rect(49, 6, 6, 10, [230, 190, 60])
  outline(c, [20, 20, 30, 255])
  c
end

# A meadow under a grey sky at dusk, with hills, a path and grass.
def battleback
  rng = Random.new(3)
  c = Canvas.new(640, 320)
  320.times do |y|
    row = if y < 150 then mix([60, 70, 100], [150, 150, 170], y / 150.0)
          else mix([80, 120, 60], [50, 90, 40], (y - 150) / 170.0)
          end
    c.fill_rect(0, y, 640, 1, row)
  end
  [[0.011, 120, 40, [70, 90, 100]], [0.017, 140, 30, [60, 100, 70]]].each do |freq, base, amp, colour|
    640.times do |x|
      top = (base + amp * Math.sin(x * freq + base) * Math.cos(x * freq * 0.37)).round
      (top...152).each { |y| c[x, y] = mix(colour, [80, 120, 60], (y - top) / 60.0) }
    end
  end
  # A path that narrows into the distance.
  (150...320).each do |y|
    t = (y - 150) / 170.0
    half = 10 + t * 90
    centre = 320 + Math.sin(t * 3) * 30
    ((centre - half).round..(centre + half).round).each do |x|
      c[x, y] = mix([150, 130, 90], [120, 100, 70], rng.rand * 0.5)
    end
  end
  400.times do
    x = rng.rand(640)
    y = 155 + rng.rand(165)
    len = 2 + (y - 150) / 25
    c.line(x, y, x + rng.rand(3) - 1, y - len, [40 + rng.rand(30), 110 + rng.rand(40), 40])
  end
  c
end

# --- Animation cells, each drawn around the centre (96, 96) of its cell.

def glow_point(c, x, y, radius, color)
  r = radius.ceil
  (-r..r).each do |j|
    (-r..r).each do |i|
      d = Math.sqrt(i * i + j * j) / radius
      next if d > 1.0
      c.blend(x + i, y + j, color[0, 3] + [((1 - d)**2 * color[3]).round])
    end
  end
end

def slash_cell(c, ox, oy, stage)
  # A bright crescent swept from upper right to lower left; stage 0..4.
  sweep = [0.25, 0.5, 0.8, 1.0, 1.0][stage]
  fade = [1.0, 1.0, 1.0, 0.6, 0.25][stage]
  steps = 60
  (0..(steps * sweep)).each do |k|
    a = -0.9 + k * 2.6 / steps
    tail = k / (steps * sweep)
    x = ox + 96 + Math.cos(a) * 70
    y = oy + 96 + Math.sin(a) * 70 - 10
    glow_point(c, x.round, y.round, 4 + tail * 8, [200, 230, 255, (255 * fade * tail).round])
    glow_point(c, x.round, y.round, 2 + tail * 3, [255, 255, 255, (255 * fade * tail).round])
  end
end

def impact_cell(c, ox, oy, stage, rng)
  radius = 20 + stage * 16
  alpha = 255 - stage * 45
  12.times do |k|
    a = k * Math::PI / 6 + rng.rand * 0.2
    inner = radius * 0.4
    20.times do |s|
      r = inner + (radius - inner) * s / 19.0
      glow_point(c, (ox + 96 + Math.cos(a) * r).round, (oy + 96 + Math.sin(a) * r).round,
                 3.5 - s * 0.12, [255, 230, 150, alpha])
    end
  end
  glow_point(c, ox + 96, oy + 96, radius * 0.6, [255, 255, 220, alpha])
end

def lightning_cell(c, ox, oy, stage, rng)
  # A jagged bolt from the top of the cell to the centre, with branches.
  alpha = [255, 255, 220, 150, 80][stage]
  x = ox + 96.0
  points = [[x, oy]]
  y = oy.to_f
  while y < oy + 150
    y += 8 + rng.rand(10)
    x += rng.rand(28) - 14
    points << [x, y]
  end
  points.each_cons(2) do |(x0, y0), (x1, y1)|
    10.times do |s|
      px = x0 + (x1 - x0) * s / 10.0
      py = y0 + (y1 - y0) * s / 10.0
      glow_point(c, px.round, py.round, 7, [140, 160, 255, alpha / 2])
      glow_point(c, px.round, py.round, 2.5, [255, 255, 255, alpha])
    end
  end
  glow_point(c, points.last[0].round, points.last[1].round, 24, [200, 210, 255, alpha])
end

def claw_cell(c, ox, oy, stage)
  # Three parallel scratches drawn down across the cell.
  length = [0.4, 0.8, 1.0, 1.0, 1.0][stage]
  alpha = [255, 255, 255, 160, 70][stage]
  3.times do |k|
    x0 = ox + 50 + k * 34
    y0 = oy + 30
    n = (50 * length).round
    n.times do |s|
      t = s / 50.0
      glow_point(c, (x0 + t * 50).round, (y0 + t * 130).round, 2 + 4 * Math.sin(t * Math::PI),
                 [255, 80, 60, alpha])
    end
  end
end

def sparkle_cell(c, ox, oy, stage, rng)
  alpha = 255 - stage * 40
  10.times do
    x = ox + 30 + rng.rand(132)
    y = oy + 30 + rng.rand(132)
    r = 3 + rng.rand(5)
    glow_point(c, x, y, r * 2, [255, 250, 180, alpha / 2])
    (-r * 2..r * 2).each do |d|
      c.blend(x + d, y, [255, 255, 255, alpha])
      c.blend(x, y + d, [255, 255, 255, alpha])
    end
  end
end

def animation_sheet
  rng = Random.new(11)
  c = Canvas.new(960, 960)
  5.times do |stage|
    slash_cell(c, stage * 192, 0, stage)
    impact_cell(c, stage * 192, 192, stage, rng)
    lightning_cell(c, stage * 192, 384, stage, Random.new(20 + stage % 3))
    claw_cell(c, stage * 192, 576, stage)
    sparkle_cell(c, stage * 192, 768, stage, rng)
  end
  c
end

# Rows of the sheet as a sheet of their own. Each animation has its own
# picture, so that starting one decodes only the cells it shows (a battle
# loads an animation's picture again each time it starts).
def rows(sheet, first, count)
  c = Canvas.new(sheet.width, count * 192)
  c.height.times { |y| c.width.times { |x| c[x, y] = sheet[x, first * 192 + y] } }
  c
end

def main
  %w[Battlers Battlebacks Animations].each { |d| FileUtils.mkdir_p(File.join(GRAPHICS, d)) }
  sheet = animation_sheet
  { 'Battlers/Slime' => slime, 'Battlers/Wisp' => wisp, 'Battlers/Hero' => hero,
    'Battlebacks/Meadow' => battleback,
    'Animations/Slash' => rows(sheet, 0, 2), 'Animations/Thunder' => rows(sheet, 1, 2),
    'Animations/Claw' => rows(sheet, 3, 1), 'Animations/Sparkle' => rows(sheet, 4, 1) }.each do |name, canvas|
    canvas.save_png(File.join(GRAPHICS, "#{name}.png"))
  end
  puts "battle pictures written to #{GRAPHICS}"
end

main if $PROGRAM_NAME == __FILE__
