#!/usr/bin/env ruby
# Draws every picture of the demo's world (title, map, windows) into
# demo/Graphics/: the window skin, the title picture, the transition rule,
# the town tileset, the animated water autotile and the two character sheets.
# All of it is drawn here from code; run `ruby demo/make/pictures.rb` after a
# change and commit the PNG files it writes.
#
# Random details (grass speckles, stars) come from fixed seeds, so the same
# script always writes the same files.
require_relative 'lib/canvas'
require 'fileutils'

GRAPHICS = File.expand_path('../Graphics', __dir__)

def save(canvas, folder, name)
  dir = File.join(GRAPHICS, folder)
  FileUtils.mkdir_p(dir)
  path = File.join(dir, name + '.png')
  canvas.save_png(path)
  puts "wrote #{path.sub(File.expand_path('..', __dir__) + '/', '')}"
end

def mix(a, b, t)
  a.zip(b).map { |x, y| (x + (y - x) * t).round.clamp(0, 255) }
end

def shade(color, amount)
  color[0, 3].map { |v| (v + amount).clamp(0, 255) } + [color[3] || 255]
end

# Gives every transparent pixel next to a drawn one the outline colour, the
# usual dark rim of pixel-art figures.
def outline(canvas, color, x0 = 0, y0 = 0, w = canvas.width, h = canvas.height)
  rim = []
  h.times do |j|
    w.times do |i|
      x = x0 + i
      y = y0 + j
      next unless canvas[x, y][3] == 0
      near = [[-1, 0], [1, 0], [0, -1], [0, 1]].any? do |dx, dy|
        nx = x + dx
        ny = y + dy
        nx >= x0 && ny >= y0 && nx < x0 + w && ny < y0 + h && canvas[nx, ny][3] > 128
      end
      rim << [x, y] if near
    end
  end
  rim.each { |x, y| canvas[x, y] = color }
end

# ---------------------------------------------------------------- window skin
# 192 x 128, pieces where the Window class reads them: background (0..127),
# frame (128..191, 0..63) with the scroll arrows in its middle, cursor
# (128..159, 64..95) and four pause-sign frames (160..191, 64..95).
def window_skin
  c = Canvas.new(192, 128)
  top = [40, 64, 140]
  bottom = [10, 18, 60]
  128.times do |y|
    base = mix(top, bottom, y / 127.0)
    128.times do |x|
      # A faint diagonal weave keeps large windows from looking flat.
      weave = ((x + y) / 4).even? ? 0 : 4
      c[x, y] = shade(base, weave)
    end
  end
  # Frame: dark rim, light band, blue inner line; corners rounded by one pixel.
  rings = [[0, [12, 12, 28]], [1, [236, 236, 248]], [2, [200, 208, 236]], [3, [70, 90, 160]]]
  rings.each do |inset, color|
    a = inset
    b = 63 - inset
    (a..b).each do |i|
      next if inset.zero? && (i == a || i == b)
      c[128 + i, a] = color
      c[128 + i, b] = color
      c[128 + a, i] = color
      c[128 + b, i] = color
    end
  end
  # Arrows, white with a dark edge, in the frame's unused middle.
  white = [255, 255, 255]
  dark = [20, 20, 40]
  4.times do |k| # up (152..167, 16..23), tip at the top
    c.fill_rect(160 - k - 1, 17 + k * 2, 2 * k + 2, 2, white)
  end
  4.times do |k| # down (152..167, 40..47)
    c.fill_rect(160 - k - 1, 46 - k * 2, 2 * k + 2, 2, white)
  end
  4.times do |k| # left (144..151, 24..39)
    c.fill_rect(145 + k * 2, 32 - k - 1, 2, 2 * k + 2, white)
  end
  4.times do |k| # right (168..175, 24..39)
    c.fill_rect(174 - k * 2, 32 - k - 1, 2, 2 * k + 2, white)
  end
  outline(c, dark, 144, 16, 32, 32)
  # Cursor: a bright two-pixel rim round a soft white glow.
  c.fill_rect(128, 64, 32, 32, [255, 255, 255, 200])
  c.fill_rect(129, 65, 30, 30, [255, 255, 255, 150])
  c.fill_rect(130, 66, 28, 28, [200, 220, 255, 64])
  # Pause sign: a small gold arrow that bobs down and back over four frames.
  [0, 1, 2, 1].each_with_index do |drop, f|
    ox = 160 + (f % 2) * 16
    oy = 64 + (f / 2) * 16
    5.times do |k|
      c.fill_rect(ox + 3 + k, oy + 4 + drop + k, 10 - 2 * k, 1, [255, 220, 90])
    end
    c.fill_rect(ox + 7, oy + 3 + drop, 2, 1, [255, 250, 200])
    outline(c, [60, 40, 10], ox, oy, 16, 16)
  end
  c
end

# -------------------------------------------------------------- title picture
def title_picture
  w = 640
  h = 480
  c = Canvas.new(w, h)
  sky_top = [12, 14, 48]
  sky_mid = [70, 54, 120]
  sky_low = [232, 140, 96]
  h.times do |y|
    t = y / 300.0
    col = t < 0.6 ? mix(sky_top, sky_mid, t / 0.6) : mix(sky_mid, sky_low, ((t - 0.6) / 0.4).clamp(0, 1))
    c.fill_rect(0, y, w, 1, col)
  end
  rng = Random.new(1988)
  140.times do
    x = rng.rand(w)
    y = rng.rand(220)
    c.blend(x, y, [255, 255, 240, 120 + rng.rand(136)])
  end
  c.fill_ellipse(470, 50, 60, 60, [255, 244, 210, 60])
  c.fill_ellipse(478, 58, 44, 44, [255, 248, 220])
  c.fill_ellipse(488, 72, 8, 6, [232, 220, 190])
  c.fill_ellipse(500, 60, 6, 5, [232, 220, 190])
  # Three ranges of hills, each darker and nearer.
  [[250, [84, 70, 120], 0.012, 30], [300, [44, 60, 80], 0.02, 24], [350, [22, 40, 40], 0.008, 40]].each do |base, color, freq, amp|
    w.times do |x|
      top = base + (Math.sin(x * freq + base) * amp + Math.sin(x * freq * 2.7) * amp / 3).round
      c.fill_rect(x, top, 1, h - top, color)
    end
  end
  # The town: roofs and lit windows on the nearest hill.
  rng = Random.new(7)
  x = 60
  while x < 600
    bw = 30 + rng.rand(30)
    bh = 30 + rng.rand(40)
    ground = 372
    c.fill_rect(x, ground - bh, bw, bh + 20, [16, 22, 30])
    # A pitched roof, narrowing row by row.
    rh = bw / 3
    rh.times do |r|
      rw = (bw + 6) * (rh - r) / rh
      c.fill_rect(x + (bw - rw) / 2, ground - bh - 1 - r, rw, 1, [40, 24, 34])
    end
    (bh / 12).times do |row|
      (bw / 12).times do |col|
        next if rng.rand(3).zero?
        c.fill_rect(x + 5 + col * 12, ground - bh + 8 + row * 12, 5, 6, [255, 210, 120])
      end
    end
    x += bw + 8 + rng.rand(30)
  end
  # A lake in front that mirrors the sky.
  (400...h).each do |y|
    t = (y - 400) / 80.0
    c.fill_rect(0, y, w, 1, mix([60, 50, 100], [14, 20, 44], t))
    next unless y.even?
    rng.rand(4).times do
      lx = rng.rand(w)
      c.blend_rect(lx, y, 10 + rng.rand(30), 1, [255, 200, 150, 70])
    end
  end
  c
end

# ------------------------------------------------------------ transition rule
# Grey levels decide when each pixel changes: diamonds that open along a
# diagonal sweep from the top-left corner.
def transition_rule
  w = 640
  h = 480
  c = Canvas.new(w, h)
  h.times do |y|
    w.times do |x|
      sweep = (x + y) / (w + h).to_f
      dx = (x % 40) - 19.5
      dy = (y % 40) - 19.5
      diamond = (dx.abs + dy.abs) / 39.0
      v = ((sweep * 0.55 + diamond * 0.45) * 255).round.clamp(0, 255)
      c[x, y] = [v, v, v]
    end
  end
  c
end

# -------------------------------------------------------------------- tileset
# 256 x 64: eight tiles of 32 x 32 per row. The tile numbers are those of
# TownTiles in the game's scripts (200_Game_Map.rb).
GRASS = [92, 164, 76]

def grass_tile(c, x0, y0, seed, flowers: false)
  rng = Random.new(seed)
  c.fill_rect(x0, y0, 32, 32, GRASS)
  40.times do
    x = rng.rand(32)
    y = rng.rand(31)
    c[x0 + x, y0 + y] = shade(GRASS, rng.rand(2).zero? ? -24 : 18)
    c[x0 + x, y0 + y + 1] = shade(GRASS, -30) if rng.rand(3).zero?
  end
  return unless flowers

  [[6, 8, [255, 240, 120]], [22, 6, [255, 160, 200]], [14, 20, [255, 255, 255]], [26, 24, [255, 200, 90]]].each do |x, y, col|
    c.fill_rect(x0 + x - 1, y0 + y, 3, 1, col)
    c.fill_rect(x0 + x, y0 + y - 1, 1, 3, col)
    c[x0 + x, y0 + y] = [250, 170, 40]
  end
end

def path_tile(c, x0, y0)
  rng = Random.new(31)
  base = [196, 164, 112]
  c.fill_rect(x0, y0, 32, 32, base)
  30.times { c[x0 + rng.rand(32), y0 + rng.rand(32)] = shade(base, -28) }
  6.times do
    x = rng.rand(29)
    y = rng.rand(30)
    c.fill_rect(x0 + x, y0 + y, 3, 2, [170, 160, 150])
    c.fill_rect(x0 + x, y0 + y + 2, 3, 1, [120, 104, 80])
  end
end

def ground_tile(c, x0, y0)
  rng = Random.new(47)
  base = [208, 188, 140]
  c.fill_rect(x0, y0, 32, 32, base)
  50.times { c[x0 + rng.rand(32), y0 + rng.rand(32)] = shade(base, rng.rand(2).zero? ? -16 : 10) }
end

def wall_tile(c, x0, y0)
  c.fill_rect(x0, y0, 32, 32, [90, 88, 100])
  4.times do |row|
    offset = row.odd? ? 8 : 0
    y = y0 + row * 8
    (-1..2).each do |k|
      bx = x0 + offset + k * 16
      left = [bx + 1, x0].max
      right = [bx + 15, x0 + 32].min
      next if right <= left
      c.fill_rect(left, y + 1, right - left, 6, [150, 146, 160])
      c.fill_rect(left, y + 1, right - left, 1, [186, 182, 196])
    end
  end
end

def roof_tile(c, x0, y0)
  c.fill_rect(x0, y0, 32, 32, [150, 50, 40])
  4.times do |row|
    y = y0 + row * 8
    c.fill_rect(x0, y + 6, 32, 2, [100, 30, 30])
    4.times do |k|
      x = x0 + k * 8 + (row.odd? ? 4 : 0)
      c.fill_rect(x % 256, y, 1, 6, [120, 36, 32]) if x < x0 + 32
      c.fill_rect(x + 1, y, 3, 1, [196, 84, 64]) if x + 1 < x0 + 32
    end
  end
end

def plank_wall_tile(c, x0, y0, window: false, door: false)
  c.fill_rect(x0, y0, 32, 32, [176, 128, 76])
  4.times { |k| c.fill_rect(x0, y0 + k * 8 + 7, 32, 1, [120, 80, 44]) }
  if window
    c.fill_rect(x0 + 8, y0 + 6, 16, 14, [70, 50, 30])
    c.fill_rect(x0 + 10, y0 + 8, 12, 10, [255, 220, 130])
    c.fill_rect(x0 + 15, y0 + 8, 2, 10, [70, 50, 30])
  end
  return unless door

  c.fill_rect(x0 + 6, y0 + 2, 20, 30, [90, 56, 30])
  c.fill_rect(x0 + 8, y0 + 4, 16, 28, [130, 84, 44])
  c.fill_rect(x0 + 20, y0 + 18, 2, 2, [240, 210, 80])
end

def trunk_tile(c, x0, y0)
  c.fill_ellipse(x0 + 4, y0 + 22, 24, 9, [20, 40, 20, 110])
  c.fill_rect(x0 + 12, y0, 8, 27, [112, 74, 40])
  c.fill_rect(x0 + 12, y0, 2, 27, [150, 104, 60])
  c.fill_rect(x0 + 18, y0, 2, 27, [80, 50, 28])
  c.fill_rect(x0 + 10, y0 + 24, 12, 3, [96, 62, 34])
  # The lower rim of the crown hangs over the trunk's top.
  c.fill_ellipse(x0 + 1, y0 - 10, 30, 18, [36, 110, 50])
end

def crown_tile(c, x0, y0)
  tile = Canvas.new(32, 32)
  tile.fill_ellipse(1, 2, 30, 36, [36, 110, 50])
  tile.fill_ellipse(4, 3, 22, 22, [56, 140, 64])
  tile.fill_ellipse(8, 5, 10, 9, [96, 180, 92])
  rng = Random.new(5)
  20.times do
    x = rng.rand(28) + 2
    y = rng.rand(26) + 3
    tile[x, y] = [30, 90, 40] if tile[x, y][3] > 0
  end
  c.draw(tile, x0, y0)
end

def bush_tile(c, x0, y0)
  grass_tile(c, x0, y0, 77)
  c.fill_ellipse(x0 + 3, y0 + 22, 26, 8, [30, 60, 30, 120])
  c.fill_ellipse(x0 + 2, y0 + 6, 28, 22, [40, 120, 56])
  c.fill_ellipse(x0 + 6, y0 + 8, 14, 10, [80, 164, 84])
  [[10, 14], [20, 12], [15, 20]].each { |x, y| c.fill_rect(x0 + x, y0 + y, 2, 2, [220, 60, 70]) }
end

def fence_tile(c, x0, y0)
  grass_tile(c, x0, y0, 91)
  c.fill_rect(x0, y0 + 12, 32, 3, [150, 110, 70])
  c.fill_rect(x0, y0 + 20, 32, 3, [150, 110, 70])
  [4, 26].each do |x|
    c.fill_rect(x0 + x - 2, y0 + 6, 5, 22, [120, 84, 50])
    c.fill_rect(x0 + x - 2, y0 + 6, 5, 1, [180, 140, 90])
  end
end

def sign_tile(c, x0, y0)
  grass_tile(c, x0, y0, 63)
  c.fill_rect(x0 + 14, y0 + 14, 4, 16, [110, 74, 40])
  c.fill_rect(x0 + 5, y0 + 4, 22, 13, [186, 140, 84])
  c.fill_rect(x0 + 6, y0 + 5, 20, 11, [214, 172, 110])
  3.times { |k| c.fill_rect(x0 + 9, y0 + 7 + k * 3, 14 - k * 3, 1, [90, 60, 30]) }
end

def flower_bed_tile(c, x0, y0)
  ground_tile(c, x0, y0)
  rng = Random.new(12)
  12.times do
    x = 3 + rng.rand(26)
    y = 4 + rng.rand(24)
    col = [[255, 90, 90], [255, 220, 80], [200, 120, 255]][rng.rand(3)]
    c.fill_rect(x0 + x, y0 + y + 2, 1, 3, [60, 130, 50])
    c.fill_rect(x0 + x - 1, y0 + y, 3, 2, col)
  end
end

def tileset
  c = Canvas.new(256, 64)
  # Row 0: 0 blank, 1 grass, 2 flowers, 3 path, 4 stone wall, 5 roof, 6 trunk, 7 crown
  grass_tile(c, 32, 0, 11)
  grass_tile(c, 64, 0, 12, flowers: true)
  path_tile(c, 96, 0)
  wall_tile(c, 128, 0)
  roof_tile(c, 160, 0)
  trunk_tile(c, 192, 0)
  crown_tile(c, 224, 0)
  # Row 1: 8 ground, 9 plank wall, 10 door, 11 window, 12 fence, 13 sign, 14 bush, 15 flower bed
  ground_tile(c, 0, 32)
  plank_wall_tile(c, 32, 32)
  plank_wall_tile(c, 64, 32, door: true)
  plank_wall_tile(c, 96, 32, window: true)
  fence_tile(c, 128, 32)
  sign_tile(c, 160, 32)
  bush_tile(c, 192, 32)
  flower_bed_tile(c, 224, 32)
  c
end

# ------------------------------------------------------------------- autotile
# What one 16 x 16 quarter of an autotile frame shows (col 0..5, row 0..7):
# the shore sides it has, or the inner corner of shore it holds. Rows 2..7
# are a 3 x 3 block of whole tiles (shore all round the block); (0..1, 0..1)
# is a lone pond, (4..5, 0..1) are the four inner corners.
module AutotileLayout
  def self.sheet_kind(col, row)
    sx = col % 2
    sy = row % 2
    if row < 2
      return { edges: [], inner: [[:top_left, :top_right], [:bottom_left, :bottom_right]][sy][sx] } if col >= 4
      return { edges: [], inner: nil } if col >= 2

      return { edges: [sx.zero? ? :left : :right, sy.zero? ? :top : :bottom], inner: nil }
    end
    bx = col / 2
    by = (row - 2) / 2
    edges = []
    edges << :left if bx.zero? && sx.zero?
    edges << :right if bx == 2 && sx == 1
    edges << :top if by.zero? && sy.zero?
    edges << :bottom if by == 2 && sy == 1
    { edges: edges, inner: nil }
  end
end

# Water: four frames of 96 x 128 side by side, each laid out in 16 x 16
# quarters as the Tilemap reads them. Shores are grass-coloured so that the
# water sits in the grass.
def water_autotile
  frames = 4
  c = Canvas.new(96 * frames, 128)
  deep = [40, 96, 196]
  light = [110, 170, 240]
  foam = [220, 236, 255]
  frames.times do |f|
    8.times do |row|
      6.times do |col|
        kind = AutotileLayout.sheet_kind(col, row)
        sx = (col % 2) * 16
        sy = (row % 2) * 16
        16.times do |j|
          16.times do |i|
            tx = sx + i # position inside a 32 x 32 tile, so that waves join
            ty = sy + j
            wave = Math.sin(2 * Math::PI * (ty / 16.0 - f / 4.0) + Math.sin(2 * Math::PI * tx / 32.0) * 1.2)
            color = wave > 0.82 ? light : deep
            color = mix(color, [30, 70, 160], ty / 64.0)
            # Distance from the shore lines this quarter has.
            d = 99
            d = [d, i].min if kind[:edges].include?(:left)
            d = [d, 15 - i].min if kind[:edges].include?(:right)
            d = [d, j].min if kind[:edges].include?(:top)
            d = [d, 15 - j].min if kind[:edges].include?(:bottom)
            case kind[:inner]
            when :top_left then d = [d, Math.hypot(i, j) - 2].min
            when :top_right then d = [d, Math.hypot(15 - i, j) - 2].min
            when :bottom_left then d = [d, Math.hypot(i, 15 - j) - 2].min
            when :bottom_right then d = [d, Math.hypot(15 - i, 15 - j) - 2].min
            end
            color = if d < 3 then GRASS
                    elsif d < 4 then [150, 130, 90]
                    elsif d < 6 then (f + i + j).even? ? foam : light
                    else color
                    end
            c[96 * f + col * 16 + i, row * 16 + j] = color
          end
        end
      end
    end
  end
  c
end

# ---------------------------------------------------------- character sheets
# 128 x 192: four walking frames (columns) of 32 x 48 for the directions down,
# left, right and up (rows). Frames 1 and 3 are the two steps.
def character_sheet(look)
  c = Canvas.new(128, 192)
  4.times do |dir|
    4.times do |frame|
      cell = Canvas.new(32, 48)
      draw_figure(cell, dir, frame, look)
      outline(cell, [24, 18, 28])
      c.draw(cell, frame * 32, dir * 48)
    end
  end
  c
end

def draw_figure(c, dir, frame, look)
  step = [0, 1, 0, -1][frame]
  bob = frame.odd? ? 1 : 0
  skin = [250, 208, 170]
  y = bob
  # Legs: in side views one leg swings forward; from the front they lift.
  if dir == 0 || dir == 3
    c.fill_rect(11, 34 + y - (step == 1 ? 2 : 0), 4, 9 + (step == 1 ? 0 : 0), look[:legs])
    c.fill_rect(17, 34 + y - (step == -1 ? 2 : 0), 4, 9, look[:legs])
  else
    c.fill_rect(13 + step * 3, 34 + y, 4, 9, look[:legs])
    c.fill_rect(15 - step * 3, 34 + y, 4, 9, shade(look[:legs], -30))
  end
  # Body and belt.
  if look[:dress]
    c.fill_rect(9, 22 + y, 14, 8, look[:body])
    c.fill_rect(7, 30 + y, 18, 9, look[:body])
    c.fill_rect(7, 37 + y, 18, 2, shade(look[:body], -40))
  else
    c.fill_rect(9, 22 + y, 14, 14, look[:body])
    c.fill_rect(9, 31 + y, 14, 2, look[:belt])
  end
  c.fill_rect(9, 22 + y, 14, 2, shade(look[:body], 30))
  # Arms swing against the legs.
  if dir == 0 || dir == 3
    c.fill_rect(6, 23 + y + step, 3, 10, look[:body])
    c.fill_rect(23, 23 + y - step, 3, 10, look[:body])
    c.fill_rect(6, 33 + y + step, 3, 2, skin)
    c.fill_rect(23, 33 + y - step, 3, 2, skin)
  else
    c.fill_rect(14 - step * 3, 23 + y, 4, 10, shade(look[:body], -20))
    c.fill_rect(14 - step * 3, 33 + y, 4, 2, skin)
  end
  # Head, hair and face.
  c.fill_ellipse(8, 5 + y, 16, 18, skin)
  hair = look[:hair]
  case dir
  when 0
    c.fill_ellipse(7, 3 + y, 18, 10, hair)
    c.fill_rect(8, 8 + y, 2, 6, hair)
    c.fill_rect(22, 8 + y, 2, 6, hair)
    c.fill_rect(12, 14 + y, 2, 3, [40, 30, 40])
    c.fill_rect(18, 14 + y, 2, 3, [40, 30, 40])
    c.fill_rect(15, 19 + y, 2, 1, [200, 120, 110])
  when 3
    c.fill_ellipse(7, 3 + y, 18, 18, hair)
  when 1
    c.fill_ellipse(9, 3 + y, 16, 11, hair)
    c.fill_rect(17, 8 + y, 7, 9, hair)
    c.fill_rect(11, 14 + y, 2, 3, [40, 30, 40])
  when 2
    c.fill_ellipse(7, 3 + y, 16, 11, hair)
    c.fill_rect(8, 8 + y, 7, 9, hair)
    c.fill_rect(19, 14 + y, 2, 3, [40, 30, 40])
  end
  return unless look[:hat]

  c.fill_rect(5, 5 + y, 22, 3, look[:hat])
  c.fill_rect(9, 0 + y, 14, 6, look[:hat])
  c.fill_rect(9, 4 + y, 14, 1, shade(look[:hat], 50))
end

HERO = { body: [50, 90, 200], belt: [120, 80, 40], legs: [60, 50, 70], hair: [110, 60, 30] }.freeze
TOWNSPERSON = { body: [70, 150, 90], legs: [80, 60, 50], hair: [220, 190, 110], dress: true,
                hat: [180, 120, 200] }.freeze

if $PROGRAM_NAME == __FILE__
  save(window_skin, 'Windowskins', 'Skin')
  save(title_picture, 'Titles', 'Title')
  save(transition_rule, 'Transitions', 'Diamonds')
  save(tileset, 'Tilesets', 'Town')
  save(water_autotile, 'Autotiles', 'Water')
  save(character_sheet(HERO), 'Characters', 'Hero')
  save(character_sheet(TOWNSPERSON), 'Characters', 'Townsperson')
end
