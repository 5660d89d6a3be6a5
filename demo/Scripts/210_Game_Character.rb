# People on the map: a tile position, a position in pixels that follows it
# while walking, the direction they face (2 down, 4 left, 6 right, 8 up, as
# on the number pad) and the walking frame of their sheet.
class Game_Character
  SPEED = 4 # pixels per frame: a step of one tile takes 8 frames
  STEP_FRAMES = 6 # frames per walking picture

  attr_reader :x, :y, :real_x, :real_y, :pattern, :sheet
  attr_accessor :direction

  def initialize(sheet, x, y, direction)
    @sheet = sheet
    @direction = direction
    @pattern = 0
    @anime = 0
    moveto(x, y)
  end

  def moveto(x, y)
    @x = x
    @y = y
    @real_x = x * 32
    @real_y = y * 32
  end

  def moving?
    @real_x != @x * 32 || @real_y != @y * 32
  end

  # The tile in front of the character.
  def front
    dx = { 4 => -1, 6 => 1 }.fetch(@direction, 0)
    dy = { 8 => -1, 2 => 1 }.fetch(@direction, 0)
    [@x + dx, @y + dy]
  end

  # Starts a step in direction; the caller has checked the way is free.
  def step(direction)
    @direction = direction
    @x, @y = front
  end

  def turn_toward(other)
    dx = other.x - @x
    dy = other.y - @y
    @direction = if dx.abs > dy.abs
                   dx > 0 ? 6 : 4
                 else
                   dy > 0 ? 2 : 8
                 end
  end

  def update
    if moving?
      @real_x += (@x * 32 <=> @real_x) * [SPEED, (@x * 32 - @real_x).abs].min
      @real_y += (@y * 32 <=> @real_y) * [SPEED, (@y * 32 - @real_y).abs].min
      @anime += 1
      @pattern = (@anime / STEP_FRAMES + 1) % 4
    else
      @anime = 0
      @pattern = 0
    end
  end
end
