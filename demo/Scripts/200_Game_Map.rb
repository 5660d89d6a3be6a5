# The town map: drawn below as rows of letters, turned into the three layers
# of a Table for the Tilemap (ground, things on the ground, tree tops), with
# the water's autotile shapes worked out from its neighbours, and the rules
# for where the hero may walk.

# Tile numbers of Graphics/Tilesets/Town (id = 384 + number).
module TownTiles
  BLANK = 0
  GRASS = 1
  FLOWERS = 2
  PATH = 3
  STONE_WALL = 4
  ROOF = 5
  TRUNK = 6
  CROWN = 7
  SAND = 8
  PLANKS = 9
  DOOR = 10
  WINDOW = 11
  FENCE = 12
  SIGN = 13
  BUSH = 14
  FLOWER_BED = 15
  COUNT = 16
  BLOCKING = [STONE_WALL, ROOF, TRUNK, PLANKS, DOOR, WINDOW, FENCE, SIGN, BUSH].freeze

  def self.id(number)
    384 + number
  end
end

class Game_Map
  # Letters of the plan: the ground tile (layer 0) and what stands on it
  # (layer 1). '~' is water, an autotile; 'T' a tree, whose crown goes on
  # layer 2 of the cell above, drawn over the hero.
  LEGEND = {
    '.' => [:grass, nil], ',' => [:flowers, nil], '=' => [:path, nil], 'g' => [:sand, nil],
    '~' => [:water, nil], '#' => [:grass, :stone_wall], 'R' => [:grass, :roof],
    'W' => [:grass, :planks], 'D' => [:grass, :door], 'O' => [:grass, :window],
    'F' => [:grass, :fence], 'S' => [:grass, :sign], 'B' => [:grass, :bush],
    '*' => [:flower_bed, nil], 'T' => [:grass, :trunk]
  }.freeze

  PLAN = [
    '########################################',
    '#...T....T.....,.....~~~~~~~.....T....T#',
    '#.T....T....RRRRR...~~~~~~~~~...T..,...#',
    '#..,...T....WOWDW..~~~~~~~~~~~.........#',
    '#...........==.=....~~~~~~~~~~..RRRRR..#',
    '#..T..,.....=====....~~~~~~~....WODOW..#',
    '#...........=...............,.....=....#',
    '#.T..***....=..T..T..T..T..T......=..T.#',
    '#=======================================',
    '#......=......................=....,...#',
    '#..FFF.=.....,.....gggg.......=........#',
    '#..F*F.=...S.......g~~g...T...=...T....#',
    '#..FFF.=...........gggg.......=........#',
    '#......=.....T.............BB.=..T...T.#',
    '#.,....=...........,..........=........#',
    '#......=====================..=....~~~.#',
    '#..T.......=....T........=....=...~~~~~#',
    '#.....,....=.............=...===..~~~~~#',
    '#..........=...RRRRR.....=...=.....~~~.#',
    '#...T......=...WOWOW.....=...=.........#',
    '#..........=...WWDWW.....=...=....T....#',
    '#...~~~....=......=......=...=.........#',
    '#..~~~~~...===========================.#',
    '#..~~~~~.......T.........,.........=...#',
    '#...~~~...B..........T.........,...=...#',
    '#.........B......,.................=.T.#',
    '#..T...........T.......T...........=...#',
    '#.......,..............................#',
    '#....T........T.........T.......T......#',
    '########################################'
  ].freeze

  WIDTH = Demo::MAP_WIDTH
  HEIGHT = Demo::MAP_HEIGHT
  unless PLAN.size == HEIGHT && PLAN.all? { |row| row.size == WIDTH }
    raise "the town plan must be #{WIDTH} x #{HEIGHT} letters"
  end
  WATER_SLOT = 0 # autotile slot of the water

  # The autotile pattern (0..47) of a water cell from which of its eight
  # neighbours are water too. Names: l, r, u, d for the sides, ul, ur, dl, dr
  # for the corners, which only count where both sides next to them are water.
  def self.autotile_pattern(l, r, u, d, ul, ur, dl, dr)
    corner = ->(bits) { bits.each_with_index.sum { |missing, i| missing ? 1 << i : 0 } }
    case [l, r, u, d]
    when [true, true, true, true] then corner.([!ul, !ur, !dr, !dl])
    when [false, true, true, true] then 16 + corner.([!ur, !dr])
    when [true, true, false, true] then 20 + corner.([!dr, !dl])
    when [true, false, true, true] then 24 + corner.([!dl, !ul])
    when [true, true, true, false] then 28 + corner.([!ul, !ur])
    when [false, false, true, true] then 32
    when [true, true, false, false] then 33
    when [false, true, false, true] then 34 + corner.([!dr])
    when [true, false, false, true] then 36 + corner.([!dl])
    when [true, false, true, false] then 38 + corner.([!ul])
    when [false, true, true, false] then 40 + corner.([!ur])
    when [false, true, false, false] then 42 + 1 # only the right side: pattern 43
    when [false, false, false, true] then 42
    when [false, false, true, false] then 44
    when [true, false, false, false] then 45
    else 46
    end
  end

  attr_reader :data

  # The one town map; it never changes, so it is built once.
  def self.town
    @town ||= new
  end

  def initialize
    @data = Table.new(WIDTH, HEIGHT, 3)
    HEIGHT.times do |y|
      WIDTH.times do |x|
        ground, thing = LEGEND.fetch(PLAN[y][x]) { [:grass, nil] }
        @data[x, y, 0] = ground == :water ? water_id(x, y) : tile_id(ground)
        @data[x, y, 1] = tile_id(thing) if thing
        @data[x, y - 1, 2] = TownTiles.id(TownTiles::CROWN) if thing == :trunk && y > 0
      end
    end
  end

  def self.priorities
    table = Table.new(TownTiles.id(TownTiles::COUNT))
    table[TownTiles.id(TownTiles::CROWN)] = 1
    table
  end

  def valid?(x, y)
    x >= 0 && y >= 0 && x < WIDTH && y < HEIGHT
  end

  # True when nothing on any layer of the cell blocks the way.
  def passable?(x, y)
    return false unless valid?(x, y)
    3.times.all? do |z|
      id = @data[x, y, z]
      if id >= 384
        !TownTiles::BLOCKING.include?(id - 384)
      else
        id < 48 # water and the other autotiles block
      end
    end
  end

  private

  def tile_id(name)
    TownTiles.id(TownTiles.const_get(name.to_s.upcase))
  end

  def water?(x, y)
    return true unless valid?(x, y) # the water runs on past the map's edge
    PLAN[y][x] == '~'
  end

  def water_id(x, y)
    w = ->(dx, dy) { water?(x + dx, y + dy) }
    l = w.(-1, 0)
    r = w.(1, 0)
    u = w.(0, -1)
    d = w.(0, 1)
    pattern = Game_Map.autotile_pattern(l, r, u, d, l && u && w.(-1, -1), r && u && w.(1, -1),
                                        l && d && w.(-1, 1), r && d && w.(1, 1))
    48 * (WATER_SLOT + 1) + pattern
  end
end
