# A small RGBA drawing surface for the demo's picture generators, written out
# as an 8-bit RGBA PNG with nothing but Ruby's zlib. Colours are [r, g, b, a]
# arrays (a defaults to 255). Drawing outside the surface is clipped;
# fractional coordinates are rounded to the nearest pixel.
require 'zlib'

class Canvas
  attr_reader :width, :height

  def initialize(width, height, color = [0, 0, 0, 0])
    @width = width
    @height = height
    @pixels = Array.new(width * height) { Canvas.rgba(color) }
  end

  def self.rgba(color)
    r, g, b, a = color
    [r, g, b, a || 255]
  end

  def [](x, y)
    x = x.round
    y = y.round
    return [0, 0, 0, 0] if x < 0 || y < 0 || x >= @width || y >= @height
    @pixels[y * @width + x]
  end

  # Replaces one pixel.
  def []=(x, y, color)
    x = x.round
    y = y.round
    return if x < 0 || y < 0 || x >= @width || y >= @height
    @pixels[y * @width + x] = Canvas.rgba(color)
  end

  # Draws one pixel over what is there ("source over" with the colour's alpha).
  def blend(x, y, color)
    x = x.round
    y = y.round
    return if x < 0 || y < 0 || x >= @width || y >= @height
    sr, sg, sb, sa = Canvas.rgba(color)
    dr, dg, db, da = self[x, y]
    out_a = sa + da * (255 - sa) / 255
    if out_a == 0
      self[x, y] = [0, 0, 0, 0]
      return
    end
    mix = ->(s, d) { ((s * sa + d * da * (255 - sa) / 255) / out_a).clamp(0, 255) }
    self[x, y] = [mix.(sr, dr), mix.(sg, dg), mix.(sb, db), out_a]
  end

  def fill_rect(x, y, w, h, color)
    h.times { |j| w.times { |i| self[x + i, y + j] = color } }
  end

  def blend_rect(x, y, w, h, color)
    h.times { |j| w.times { |i| blend(x + i, y + j, color) } }
  end

  # A filled ellipse inside the box (x, y, w, h), blended.
  def fill_ellipse(x, y, w, h, color)
    cx = x + w / 2.0
    cy = y + h / 2.0
    h.times do |j|
      w.times do |i|
        dx = (x + i + 0.5 - cx) / (w / 2.0)
        dy = (y + j + 0.5 - cy) / (h / 2.0)
        blend(x + i, y + j, color) if dx * dx + dy * dy <= 1.0
      end
    end
  end

  # A line one pixel wide (Bresenham), blended.
  def line(x0, y0, x1, y1, color)
    dx = (x1 - x0).abs
    dy = -(y1 - y0).abs
    sx = x0 < x1 ? 1 : -1
    sy = y0 < y1 ? 1 : -1
    err = dx + dy
    loop do
      blend(x0, y0, color)
      break if x0 == x1 && y0 == y1
      e2 = 2 * err
      if e2 >= dy
        err += dy
        x0 += sx
      end
      if e2 <= dx
        err += dx
        y0 += sy
      end
    end
  end

  # Copies another canvas in at (x, y), blended.
  def draw(other, x, y)
    other.height.times { |j| other.width.times { |i| blend(x + i, y + j, other[i, j]) } }
  end

  def save_png(path)
    raw = String.new(capacity: (@width * 4 + 1) * @height, encoding: Encoding::BINARY)
    @height.times do |y|
      raw << "\0"
      raw << @pixels[y * @width, @width].flatten.pack('C*')
    end
    png = String.new("\x89PNG\r\n\x1a\n", encoding: Encoding::BINARY)
    png << chunk('IHDR', [@width, @height, 8, 6, 0, 0, 0].pack('NNCCCCC'))
    png << chunk('IDAT', Zlib::Deflate.deflate(raw, Zlib::BEST_COMPRESSION))
    png << chunk('IEND', '')
    File.binwrite(path, png)
  end

  private

  def chunk(type, data)
    body = type.b + data.b
    [data.bytesize].pack('N') + body + [Zlib.crc32(body)].pack('N')
  end
end
