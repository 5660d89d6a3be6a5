# Shows a Game_Character: one 32 x 48 frame of its sheet (columns are the
# walking frames, rows the directions down, left, right, up), standing on its
# tile. Its z follows its feet, so that tree tops of its own row cover it and
# those of the rows above it do not.
class Sprite_Character < Sprite
  def initialize(character, viewport = nil)
    super(viewport)
    @character = character
    self.bitmap = Bitmap.new("Graphics/Characters/#{character.sheet}")
    self.ox = 16
    self.oy = 48
    update
  end

  def dispose
    bitmap.dispose if bitmap && !bitmap.disposed?
    super
  end

  # ox, oy: the map's scroll position.
  def update(map_ox = 0, map_oy = 0)
    super()
    row = { 2 => 0, 4 => 1, 6 => 2, 8 => 3 }.fetch(@character.direction, 0)
    src_rect.set(@character.pattern * 32, row * 48, 32, 48)
    self.x = @character.real_x - map_ox + 16
    self.y = @character.real_y - map_oy + 32
    # A tree top of the same row lies at its top y + 64; the feet are at
    # top y + 32, so 31 more puts the character just below it.
    self.z = y + 31
  end
end
