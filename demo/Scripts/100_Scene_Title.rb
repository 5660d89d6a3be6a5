# The title screen: the title picture with the game's name drawn over it and
# a command window (New game, Continue, Quit). Continue is greyed out when
# there is no saved game; a save that cannot be read is reported in the
# game's own message window and the title stays.
class Scene_Title
  COMMANDS = ['New game', 'Continue', 'Quit'].freeze

  def main
    build
    Demo.trace(@has_save ? 'scene title (Continue enabled)' : 'scene title (Continue disabled)')
    Demo.play_bgm('Town')
    Graphics.transition(20)
    Demo.run_scene(self)
    dispose
  end

  def build
    @picture = Sprite.new
    @picture.bitmap = Bitmap.new('Graphics/Titles/Title')
    @name = Sprite.new
    @name.bitmap = name_bitmap
    @name.y = 72
    @name.z = 10
    @command = Window_Command.new(192, COMMANDS)
    @command.x = 224
    @command.y = 300
    @command.back_opacity = 200
    @has_save = DemoSave.exists?
    if @has_save
      @command.index = 1
    else
      @command.disable_item(1)
    end
    @message = Window_Message.new
  end

  # The game's name in large letters with a soft shadow, and its Chinese
  # name below.
  def name_bitmap
    bitmap = Bitmap.new(640, 120)
    bitmap.font.size = 64
    bitmap.font.bold = true
    bitmap.font.color = Color.new(20, 10, 40, 160)
    bitmap.draw_text(4, 4, 640, 72, 'Marl Town', 1)
    bitmap.font.color = Color.new(255, 236, 200)
    bitmap.draw_text(0, 0, 640, 72, 'Marl Town', 1)
    bitmap.font.size = 28
    bitmap.font.bold = false
    bitmap.font.color = Color.new(255, 255, 255, 220)
    bitmap.draw_text(0, 76, 640, 36, '马尔镇  ·  a Marl demo', 1)
    bitmap
  end

  def dispose
    @message.dispose
    @command.dispose
    @name.bitmap.dispose
    @name.dispose
    @picture.bitmap.dispose
    @picture.dispose
  end

  def update
    was_busy = @message.busy?
    @message.update
    # The key that closed the message must not also pick a command.
    return if was_busy
    @command.active = true
    @command.update
    return unless Input.trigger?(Input::C)
    case @command.index
    when 0 then new_game
    when 1 then continue_game
    else quit
    end
  end

  def new_game
    Demo.play_se('Decision')
    $demo_state = Demo.new_state
    $scene = Scene_Map.new
  end

  def continue_game
    unless @command.enabled?(1)
      Demo.play_se('Buzzer')
      return
    end
    status, state = DemoSave.load
    if status == :ok
      Demo.play_se('Load')
      $demo_state = state
      $scene = Scene_Map.new
    else
      Demo.play_se('Buzzer')
      @command.active = false
      @message.say(DemoSave.message(status))
    end
  end

  def quit
    Demo.trace('quit')
    Demo.play_se('Decision')
    Demo.fade_bgm(800)
    $scene = nil
  end
end
