# The town: the tilemap with the hero and the townsperson in a viewport
# (its tone is the light of the saved state), the message window and the
# small menu (Save, Load, Title) on the cancel key. The battle is started
# from here with Scene_Battle.new(self); when it ends the same scene's main
# runs again and rebuilds everything from $demo_state.
class Scene_Map
  TOWNSPERSON = { x: 14, y: 11, dir: 8 }.freeze
  SIGN = [11, 11].freeze
  TALK_CHOICES = ['Fight the slime', 'Save the game', 'Goodbye'].freeze

  def initialize
    @townsperson = Game_Character.new('Townsperson', TOWNSPERSON[:x], TOWNSPERSON[:y], TOWNSPERSON[:dir])
    @wins_seen = $demo_state[:wins].to_i
  end

  def main
    build
    Demo.trace("scene map (hero at #{@hero.x}, #{@hero.y})")
    Demo.play_bgm('Town')
    Graphics.transition(40, 'Graphics/Transitions/Diamonds', 48)
    greet_after_battle
    Demo.run_scene(self)
    dispose
  end

  def build
    state = $demo_state
    @map = Game_Map.town
    @viewport = Viewport.new(0, 0, 640, 480)
    @viewport.tone = state[:tint]
    @tilemap = Tilemap.new(@viewport)
    @tilemap.tileset = Bitmap.new('Graphics/Tilesets/Town')
    @tilemap.autotiles[Game_Map::WATER_SLOT] = Bitmap.new('Graphics/Autotiles/Water')
    @tilemap.map_data = @map.data
    @tilemap.priorities = Game_Map.priorities
    @hero = Game_Character.new('Hero', state[:hero_x], state[:hero_y], state[:hero_dir])
    @characters = [@hero, @townsperson]
    @sprites = @characters.map { |c| Sprite_Character.new(c, @viewport) }
    @message = Window_Message.new
    @menu = nil
    @after_message = nil
    update_view
  end

  def dispose
    @menu.dispose if @menu
    @message.dispose
    @sprites.each(&:dispose)
    @tilemap.tileset.dispose
    @tilemap.autotiles[Game_Map::WATER_SLOT].dispose
    @tilemap.dispose
    @viewport.dispose
  end

  def update
    @tilemap.update
    @characters.each(&:update)
    was_busy = @message.busy?
    @message.update
    # The key that closed a message must not also act on the map.
    if @message.busy? || (was_busy && !@after_message)
      update_view
      return
    end
    if @after_message
      action = @after_message
      @after_message = nil
      send(action, @message.result)
    elsif @menu
      update_menu
    else
      update_hero
    end
    update_view
  end

  # The camera keeps the hero in the middle of the screen, but never shows
  # what lies past the map's edges.
  def update_view
    ox = (@hero.real_x + 16 - 320).clamp(0, Game_Map::WIDTH * 32 - 640)
    oy = (@hero.real_y + 16 - 240).clamp(0, Game_Map::HEIGHT * 32 - 480)
    @tilemap.ox = ox
    @tilemap.oy = oy
    @sprites.each { |s| s.update(ox, oy) }
  end

  def update_hero
    record_step if @stepping && !@hero.moving?
    return if @hero.moving?
    if Input.trigger?(Input::B)
      open_menu
    elsif Input.trigger?(Input::C)
      act
    elsif Input.dir4 != 0
      walk(Input.dir4)
    end
  end

  def walk(direction)
    @hero.direction = direction
    x, y = @hero.front
    return unless @map.passable?(x, y) && @characters.none? { |c| c.x == x && c.y == y }
    @hero.step(direction)
    @stepping = true
    remember_hero
  end

  # Called once a step has ended.
  def record_step
    @stepping = false
    state = $demo_state
    state[:steps] += 1
    footprints = state[:footprints]
    footprints[@hero.x, @hero.y] = [footprints[@hero.x, @hero.y] + 1, 32_767].min
    Demo.trace("hero at #{@hero.x}, #{@hero.y}")
  end

  def remember_hero
    $demo_state[:hero_x] = @hero.x
    $demo_state[:hero_y] = @hero.y
    $demo_state[:hero_dir] = @hero.direction
  end

  def act
    remember_hero
    target = @hero.front
    if target == [@townsperson.x, @townsperson.y]
      talk
    elsif target == SIGN
      @message.start([['Marl town    马尔镇',
                       'Arrow keys: walk.  C, Enter, Space: talk, choose.',
                       'X, Escape: menu (Save, Load, Title).']])
    end
  end

  def talk
    @townsperson.turn_toward(@hero)
    state = $demo_state
    state[:talks] += 1
    # The evening light grows a little warmer with every talk.
    state[:tint].red = [state[:tint].red + 6, 36].min
    @viewport.tone = state[:tint]
    name = [['Mira:', state[:hero_color]]]
    @message.start([name + ['Welcome to Marl town!', '欢迎来到马尔镇！'],
                    ['What would you like to do?']], TALK_CHOICES, 2)
    @after_message = :talk_chosen
  end

  def talk_chosen(choice)
    case choice
    when 0 then start_battle
    when 1 then save_game
    else @message.say('Come back any time!', '欢迎再来！')
    end
  end

  def start_battle
    if defined?(Scene_Battle)
      @wins_seen = $demo_state[:wins].to_i
      $scene = Scene_Battle.new(self)
    else
      @message.say('The slime is fast asleep.')
    end
  end

  def greet_after_battle
    wins = $demo_state[:wins].to_i
    return if wins <= @wins_seen
    @wins_seen = wins
    @message.say('The slime hopped away!', "Battles won: #{wins}")
  end

  def open_menu
    Demo.trace('menu')
    Demo.play_se('Decision')
    @menu = Window_Command.new(160, %w[Save Load Title])
    @menu.x = 464
    @menu.y = 16
  end

  def close_menu
    @menu.dispose
    @menu = nil
  end

  def update_menu
    @menu.update
    if Input.trigger?(Input::B)
      Demo.play_se('Cancel')
      close_menu
    elsif Input.trigger?(Input::C)
      choice = @menu.index
      close_menu
      case choice
      when 0 then save_game
      when 1 then load_game
      else
        Demo.play_se('Decision')
        $scene = Scene_Title.new
      end
    end
  end

  def save_game
    remember_hero
    if DemoSave.save($demo_state)
      Demo.play_se('Save')
      @message.say('The game was saved.')
    else
      Demo.play_se('Buzzer')
      @message.say('The game could not be saved.')
    end
  end

  def load_game
    status, state = DemoSave.load
    if status == :ok
      Demo.play_se('Load')
      $demo_state = state
      @hero.moveto(state[:hero_x], state[:hero_y])
      @hero.direction = state[:hero_dir]
      @viewport.tone = state[:tint]
      @wins_seen = state[:wins].to_i
      @message.say('The game was loaded.')
    else
      Demo.play_se('Buzzer')
      @message.say(DemoSave.message(status))
    end
  end
end
