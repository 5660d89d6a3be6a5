# The battle's windows: a one-line message window, the command window
# (Attack / Skill / Escape) and the hero's status window, on a window skin
# painted here so the battle needs no skin file of its own.

module BattleKit
  # A 192 × 128 window skin: a dark blue background, a light double border,
  # a soft white cursor and a small pause arrow.
  def self.windowskin
    return @skin if @skin && !@skin.disposed?
    skin = Bitmap.new(192, 128)
    128.times do |y|
      skin.fill_rect(0, y, 128, 1, Color.new(24, 32 + y / 8, 72 + y / 3, 255))
    end
    skin.fill_rect(128, 0, 64, 64, Color.new(0, 0, 0, 0))
    [[0, Color.new(10, 10, 30, 255)], [1, Color.new(230, 230, 255, 255)],
     [2, Color.new(150, 160, 210, 255)], [3, Color.new(230, 230, 255, 255)]].each do |inset, color|
      skin.fill_rect(128 + inset, inset, 64 - 2 * inset, 1, color)
      skin.fill_rect(128 + inset, 63 - inset, 64 - 2 * inset, 1, color)
      skin.fill_rect(128 + inset, inset, 1, 64 - 2 * inset, color)
      skin.fill_rect(191 - inset, inset, 1, 64 - 2 * inset, color)
    end
    skin.fill_rect(144, 16, 32, 32, Color.new(0, 0, 0, 0))
    skin.fill_rect(128, 64, 32, 32, Color.new(255, 255, 255, 200))
    skin.fill_rect(130, 66, 28, 28, Color.new(255, 255, 255, 70))
    4.times do |frame|
      x = 160 + frame % 2 * 16
      y = 64 + frame / 2 * 16
      8.times do |row|
        half = 7 - row
        skin.fill_rect(x + 8 - half, y + 4 + row + frame % 2, half * 2, 1, Color.new(255, 255, 255, 255))
      end
    end
    @skin = skin
  end

  # A window with a contents bitmap the size of its inside.
  class BaseWindow < ::Window
    def initialize(x, y, width, height)
      super()
      self.windowskin = BattleKit.windowskin
      self.x = x
      self.y = y
      self.width = width
      self.height = height
      self.z = 50
      self.back_opacity = 210
      self.contents = Bitmap.new(width - 32, height - 32)
    end

    def dispose
      contents.dispose if contents && !contents.disposed?
      super
    end

    def normal_color
      Color.new(255, 255, 255, 255)
    end

    def disabled_color
      Color.new(255, 255, 255, 110)
    end
  end

  # The line at the top that says what happens.
  class MessageWindow < BaseWindow
    attr_reader :text

    def initialize
      super(0, 0, 640, 64)
      self.z = 200
      @text = nil
    end

    def text=(text)
      return if text == @text
      @text = text
      contents.clear
      contents.font.color = normal_color
      contents.draw_text(4, 0, contents.width - 8, 32, text.to_s, 1)
    end
  end

  # Attack / Skill / Escape with a cursor; a disabled item is drawn pale.
  class CommandWindow < BaseWindow
    ITEMS = %w[Attack Skill Escape].freeze
    attr_reader :index

    def initialize
      super(0, 320, 160, 160)
      @index = 0
      @disabled = []
      refresh
    end

    def disable(index, disabled)
      @disabled[index] = disabled
      refresh
    end

    def disabled?(index)
      @disabled[index] == true
    end

    def index=(index)
      @index = index % ITEMS.size
      cursor_rect.set(0, @index * 32, contents.width, 32)
    end

    def refresh
      contents.clear
      ITEMS.each_with_index do |item, i|
        contents.font.color = disabled?(i) ? disabled_color : normal_color
        contents.draw_text(8, i * 32, contents.width - 16, 32, item)
      end
      self.index = @index
    end

    # Up and down move the cursor, with the cursor sound; true when it moved.
    def update
      super
      return false unless active
      step = if Input.repeat?(Input::DOWN) then 1
             elsif Input.repeat?(Input::UP) then -1
             else 0
             end
      return false if step == 0
      self.index = @index + step
      Audio.se_play('Audio/SE/Cursor', 80)
      true
    end
  end

  # The hero's name, hit points and magic points, and the sky's state.
  class StatusWindow < BaseWindow
    def initialize
      super(160, 320, 480, 160)
    end

    def refresh(hero, weather_name, round)
      contents.clear
      contents.font.color = normal_color
      contents.draw_text(8, 0, 200, 32, hero.name)
      contents.draw_text(8, 32, 80, 32, 'HP')
      contents.draw_text(8, 64, 80, 32, 'MP')
      contents.font.color = hero.hp * 4 <= hero.maxhp ? Color.new(255, 140, 100, 255) : normal_color
      contents.draw_text(60, 32, 150, 32, "#{hero.hp} / #{hero.maxhp}", 2)
      contents.font.color = normal_color
      contents.draw_text(60, 64, 150, 32, "#{hero.mp} / #{hero.maxmp}", 2)
      contents.font.color = Color.new(200, 220, 255, 255)
      contents.draw_text(8, 96, 300, 32, "Round #{round}  #{weather_name}") if round > 0
    end
  end
end
