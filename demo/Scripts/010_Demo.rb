# The demo's shared pieces: the frame rate, the font every text uses (shipped
# in the game's Fonts folder, so the demo looks the same on every machine),
# the sounds (played only when their files exist, so the game also runs
# without them), the window skin, and the state a saved game holds.
Graphics.frame_rate = 40
# WenQuanYi Zen Hei draws Latin and Chinese text alike; the second name is
# the family's own Chinese name, the third a last resort.
Font.default_name = ['WenQuanYi Zen Hei', '文泉驿正黑', 'Liberation Sans']
Font.default_size = 22

module Demo
  SOUND_FOLDERS = { se: 'Audio/SE', me: 'Audio/ME', bgm: 'Audio/BGM', bgs: 'Audio/BGS' }.freeze
  DISABLED_COLOR = Color.new(255, 255, 255, 128)
  NORMAL_COLOR = Color.new(255, 255, 255, 255)
  # The town map's size in tiles (its plan is in 200_Game_Map.rb) and the
  # tile where a new game begins, facing down (2).
  MAP_WIDTH = 40
  MAP_HEIGHT = 30
  START = { x: 14, y: 9, dir: 2 }.freeze

  @found_sounds = {}

  # With DEMO_TRACE set, scenes, messages, saves and loads are written to
  # standard error as they happen, so that tests (and players reporting a
  # fault) can follow a session.
  def self.trace(text)
    $stderr.puts("demo: #{text}") unless ENV['DEMO_TRACE'].to_s.empty?
  end

  # The name of the file that stands for path (folder names and the file
  # name in any letter case, any extension), or nil when there is none.
  def self.find_file(path)
    parts = path.split('/')
    last = parts.pop
    dir = '.'
    parts.each do |part|
      entry = children(dir).find { |e| e.casecmp?(part) && File.directory?(File.join(dir, e)) }
      return nil unless entry
      dir = File.join(dir, entry)
    end
    entry = children(dir).sort.find do |e|
      (e.casecmp?(last) || File.basename(e, '.*').casecmp?(last)) && File.file?(File.join(dir, e))
    end
    entry && File.join(dir, entry)
  end

  def self.children(dir)
    Dir.children(dir)
  rescue SystemCallError
    []
  end

  # True when a sound file for path exists. Files do not come and go while
  # the game runs, so each answer is kept.
  def self.sound_exists?(path)
    @found_sounds[path] = !find_file(path).nil? unless @found_sounds.key?(path)
    @found_sounds[path]
  end

  # Names may be given as "Cursor" or as "Audio/SE/Cursor".
  def self.sound_path(kind, name)
    name.include?('/') ? name : "#{SOUND_FOLDERS[kind]}/#{name}"
  end

  def self.play(kind, name, volume, pitch)
    path = sound_path(kind, name)
    return false unless sound_exists?(path)
    Audio.send("#{kind}_play", path, volume, pitch)
    true
  rescue StandardError
    # A damaged sound file must not end the game; it stays silent.
    false
  end

  # The frame loop of every scene: it runs until the scene names another one
  # in $scene, then freezes the screen for the next scene's transition.
  def self.run_scene(scene)
    loop do
      Graphics.update
      Input.update
      scene.update
      break if $scene != scene
    end
    Graphics.freeze
  end

  def self.play_se(name, volume = 80, pitch = 100)
    play(:se, name, volume, pitch)
  end

  def self.play_me(name, volume = 100, pitch = 100)
    play(:me, name, volume, pitch)
  end

  def self.play_bgm(name, volume = 100, pitch = 100)
    play(:bgm, name, volume, pitch)
  end

  def self.play_bgs(name, volume = 80, pitch = 100)
    play(:bgs, name, volume, pitch)
  end

  def self.stop_bgs
    Audio.bgs_stop
  end

  def self.fade_bgm(milliseconds)
    Audio.bgm_fade(milliseconds)
  end

  # One skin bitmap shared by every window. A reset (F12) disposes all
  # bitmaps, so a disposed one is loaded again.
  def self.windowskin
    @windowskin = Bitmap.new('Graphics/Windowskins/Skin') if @windowskin.nil? || @windowskin.disposed?
    @windowskin
  end

  # The state of a new game. Everything the game saves is in here; the
  # battle adds :wins when the hero wins.
  def self.new_state
    {
      version: 1,
      hero_x: START[:x], hero_y: START[:y], hero_dir: START[:dir],
      steps: 0,
      talks: 0,
      wins: 0,
      # How often the hero stepped on each tile (a built-in Table).
      footprints: Table.new(MAP_WIDTH, MAP_HEIGHT),
      # The colour of the light on the map; it warms a little with each talk.
      tint: Tone.new(0, 0, 0, 0),
      # The colour of the hero's name in messages.
      hero_color: Color.new(255, 240, 160, 255)
    }
  end
end

# The state of the game being played: a new game's until one is loaded.
$demo_state = Demo.new_state
