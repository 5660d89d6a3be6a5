# Saving and loading $demo_state with save_data and load_data. Saves go to
# the player's data folder, $XDG_DATA_HOME/marl/<game>/ (~/.local/share when
# XDG_DATA_HOME is not set), never into the game folder, which may be
# read-only. save_data replaces the file in one step, so a failed save leaves
# the older one as it was. A save that is missing, damaged or not a state of
# this game is reported, never fatal.
module DemoSave
  FILE_NAME = 'Save1.dat'
  MESSAGES = {
    missing: 'There is no saved game.',
    corrupt: 'The save file could not be read.',
    no_folder: 'There is no folder to save in.'
  }.freeze

  # The folder of this game's saves, or nil when neither XDG_DATA_HOME nor
  # HOME says where the user's data goes.
  def self.folder
    base = ENV['XDG_DATA_HOME'].to_s
    # Relative paths in XDG_DATA_HOME are invalid and are ignored.
    unless base.start_with?('/')
      home = ENV['HOME'].to_s
      return nil unless home.start_with?('/')
      base = File.join(home, '.local', 'share')
    end
    File.join(base, 'marl', folder_name(game_title))
  end

  def self.path
    dir = folder
    dir && File.join(dir, FILE_NAME)
  end

  # The Title of Game.ini's [Game] section, or '' when there is none.
  def self.game_title
    text = File.binread('Game.ini').force_encoding('UTF-8').scrub('?')
    section = nil
    text.each_line do |line|
      line = line.strip
      if line =~ /\A\[(.*)\]\z/
        section = Regexp.last_match(1).strip.downcase
      elsif section == 'game' && line =~ /\Atitle\s*=(.*)\z/i
        return Regexp.last_match(1).strip
      end
    end
    ''
  rescue SystemCallError
    ''
  end

  # A title made safe as one folder name: letters, digits, spaces, dots,
  # hyphens and underscores stay, anything else (slashes included) becomes
  # an underscore; no leading dot, at most 64 characters.
  def self.folder_name(title)
    name = title.gsub(/[^\p{L}\p{N} ._-]/, '_').strip.sub(/\A\.+/, '')[0, 64].strip
    name.empty? ? 'Game' : name
  end

  def self.exists?
    file = path
    !file.nil? && File.file?(file)
  end

  def self.message(status)
    MESSAGES.fetch(status, MESSAGES[:corrupt])
  end

  # Creates the folder and its parents as needed.
  def self.make_folder(dir)
    parent = File.dirname(dir)
    make_folder(parent) unless parent == dir || File.directory?(parent)
    Dir.mkdir(dir, 0o700) unless File.directory?(dir)
  end

  # True when the state was written.
  def self.save(state)
    file = path
    return false unless file
    make_folder(File.dirname(file))
    save_data(state, file)
    Demo.trace("saved #{file}")
    true
  rescue SystemCallError, IOError, TypeError => e
    Demo.trace("save failed (#{e.class})")
    false
  end

  # [:ok, state], or [:missing] / [:corrupt] / [:no_folder].
  def self.load
    file = path
    return [:no_folder] unless file
    return [:missing] unless File.file?(file)
    state = repaired(load_data(file))
    Demo.trace(state ? "loaded #{file}" : "unusable save #{file}")
    state ? [:ok, state] : [:corrupt]
  rescue StandardError, SystemStackError, NoMemoryError => e
    # Marshal raises many kinds of errors on damaged data (ArgumentError,
    # TypeError, EOFError, a too deep nesting, an absurd length); all of
    # them mean the same to the player.
    Demo.trace("unreadable save (#{e.class})")
    [:corrupt]
  end

  # The loaded object as a state of this game: nil unless it is a Hash of
  # ours; values of the wrong kind or out of range are replaced by those of
  # a new game, so that nothing later trips over them.
  def self.repaired(object)
    return nil unless object.is_a?(Hash) && object[:version] == 1
    fresh = Demo.new_state
    state = fresh.merge(object.select { |key, _| fresh.key?(key) })
    %i[steps talks wins].each do |key|
      state[key] = fresh[key] unless state[key].is_a?(Integer) && state[key] >= 0
    end
    [[:footprints, Table], [:tint, Tone], [:hero_color, Color]].each do |key, kind|
      state[key] = fresh[key] unless state[key].is_a?(kind)
    end
    prints = state[:footprints]
    state[:footprints] = fresh[:footprints] unless prints.xsize == Game_Map::WIDTH && prints.ysize == Game_Map::HEIGHT
    state[:hero_dir] = fresh[:hero_dir] unless [2, 4, 6, 8].include?(state[:hero_dir])
    x = state[:hero_x]
    y = state[:hero_y]
    unless x.is_a?(Integer) && y.is_a?(Integer) && Game_Map.town.passable?(x, y) &&
           [x, y] != [Scene_Map::TOWNSPERSON[:x], Scene_Map::TOWNSPERSON[:y]]
      state[:hero_x] = fresh[:hero_x]
      state[:hero_y] = fresh[:hero_y]
    end
    state
  end
end
