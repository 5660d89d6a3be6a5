# The demo's windows: a base that gives every window the skin and a contents
# bitmap, the command list with its cursor, and the message window that
# shows a page of text, waits with the pause sign, and offers choices.

class Window_Base < Window
  LINE_HEIGHT = 28

  def initialize(x, y, width, height)
    super()
    self.windowskin = Demo.windowskin
    self.x = x
    self.y = y
    self.z = 100
    self.width = width
    self.height = height
    self.contents = Bitmap.new(width - 32, height - 32)
  end

  def dispose
    contents.dispose if contents && !contents.disposed?
    super
  end
end

# A vertical list of commands. Disabled ones are drawn in the disabled colour
# and refuse the decision key with the buzzer.
class Window_Command < Window_Base
  ITEM_HEIGHT = 32

  attr_reader :index

  def initialize(width, commands)
    super(0, 0, width, commands.size * ITEM_HEIGHT + 32)
    @commands = commands
    @disabled = []
    @index = 0
    refresh
  end

  def index=(value)
    @index = value.clamp(0, @commands.size - 1)
    update_cursor
  end

  def disable_item(i)
    @disabled << i unless @disabled.include?(i)
    refresh
  end

  def enabled?(i = @index)
    !@disabled.include?(i)
  end

  def refresh
    contents.clear
    @commands.each_with_index do |text, i|
      contents.font.color = enabled?(i) ? Demo::NORMAL_COLOR : Demo::DISABLED_COLOR
      contents.draw_text(8, i * ITEM_HEIGHT, contents.width - 16, ITEM_HEIGHT, text)
    end
    update_cursor
  end

  def update_cursor
    cursor_rect.set(0, @index * ITEM_HEIGHT, contents.width, ITEM_HEIGHT)
  end

  # Moves the cursor with the direction keys (wrapping round when a key is
  # pressed, not while it repeats) and plays the cursor sound.
  def update
    super
    return unless active
    old = @index
    if Input.repeat?(Input::DOWN) && (Input.trigger?(Input::DOWN) || @index < @commands.size - 1)
      @index = (@index + 1) % @commands.size
    elsif Input.repeat?(Input::UP) && (Input.trigger?(Input::UP) || @index > 0)
      @index = (@index - 1) % @commands.size
    end
    return if @index == old
    Demo.play_se('Cursor')
    update_cursor
  end
end

# The message box at the foot of the screen. start(lines, choices) shows a
# page; the player turns it with the decision key. With choices, a second
# page asks them; the chosen index (or cancel_index on the cancel key) is in
# #result once the window has closed (#busy? false).
class Window_Message < Window_Base
  attr_reader :result

  def initialize
    super(16, 320, 608, 144)
    self.z = 200 # above the command windows
    self.visible = false
    self.active = false
    @pages = []
    @busy = false
  end

  def busy?
    @busy
  end

  # pages: an Array of pages, each an Array of lines. The last page may end
  # with choices.
  def start(pages, choices = nil, cancel_index = nil)
    @pages = pages.map(&:dup)
    Demo.trace("message #{pages.map { |page| page.map { |l| l.is_a?(Array) ? l[0] : l }.join(' | ') }.join(' || ')}")
    Demo.trace("choices #{choices.join(' | ')}") if choices
    @choices = choices
    @cancel_index = cancel_index
    @result = nil
    @busy = true
    self.visible = true
    show_next_page
  end

  # A single page of text, closed with the decision key.
  def say(*lines)
    start([lines])
  end

  def update
    super
    return unless @busy
    if @choosing
      update_choice
    elsif Input.trigger?(Input::C)
      Demo.play_se('Decision')
      show_next_page
    end
  end

  private

  def show_next_page
    page = @pages.shift
    if page.nil?
      close
      return
    end
    contents.clear
    draw_lines(page)
    if @pages.empty? && @choices
      start_choice(page.size)
    else
      @choosing = false
      self.pause = true
      cursor_rect.empty
    end
  end

  def draw_lines(lines)
    lines.each_with_index do |line, i|
      text, color = line.is_a?(Array) ? line : [line, Demo::NORMAL_COLOR]
      contents.font.color = color
      contents.draw_text(4, i * LINE_HEIGHT, contents.width - 8, LINE_HEIGHT, text)
    end
  end

  def start_choice(first_line)
    @choosing = true
    @choice_top = first_line
    @choice_index = 0
    self.pause = false
    self.active = true
    contents.font.color = Demo::NORMAL_COLOR
    @choices.each_with_index do |text, i|
      contents.draw_text(32, (first_line + i) * LINE_HEIGHT, contents.width - 40, LINE_HEIGHT, text)
    end
    update_choice_cursor
  end

  def update_choice_cursor
    cursor_rect.set(24, (@choice_top + @choice_index) * LINE_HEIGHT, contents.width - 32, LINE_HEIGHT)
  end

  def update_choice
    if Input.trigger?(Input::C)
      Demo.play_se('Decision')
      @result = @choice_index
      Demo.trace("chose #{@choices[@choice_index]}")
      close
    elsif Input.trigger?(Input::B) && @cancel_index
      Demo.play_se('Cancel')
      @result = @cancel_index
      Demo.trace("cancelled to #{@choices[@cancel_index]}")
      close
    elsif Input.repeat?(Input::DOWN) || Input.repeat?(Input::UP)
      step = Input.repeat?(Input::DOWN) ? 1 : -1
      @choice_index = (@choice_index + step) % @choices.size
      Demo.play_se('Cursor')
      update_choice_cursor
    end
  end

  def close
    @busy = false
    @choosing = false
    self.pause = false
    self.active = false
    self.visible = false
    cursor_rect.empty
    contents.clear
  end
end
