# -*- coding: utf-8 -*-
# Utilities every game may use without shipping them, built on the game
# library: Saga::Cache (bitmaps shared by folder, file name and hue),
# Saga::Sprite (a sprite with battle effects, damage numbers and cell
# animations) and Saga::Weather (rain, storm and snow).
#
# The text is evaluated at the start of every game, once the graphics
# classes exist. Evaluating it again empties the cache and the bookkeeping
# that Saga::Sprite objects share, so nothing of an earlier game survives.
# These are ordinary classes: games may reopen and change them.

module Saga
end

# Bitmaps loaded once and handed out again. Keys: the path (folder and file
# name), [path, hue] for a hue-changed copy, [file name, tile id, hue] for a
# single tile cut from a tileset. A bitmap that a script disposed is loaded
# again on its next request.
module Saga::Cache
  @cache = {}

  def self.animation(filename, hue)
    self.load_bitmap("Graphics/Animations/", filename, hue)
  end

  def self.autotile(filename)
    self.load_bitmap("Graphics/Autotiles/", filename)
  end

  def self.battleback(filename)
    self.load_bitmap("Graphics/Battlebacks/", filename)
  end

  def self.battler(filename, hue)
    self.load_bitmap("Graphics/Battlers/", filename, hue)
  end

  def self.character(filename, hue)
    self.load_bitmap("Graphics/Characters/", filename, hue)
  end

  def self.fog(filename, hue)
    self.load_bitmap("Graphics/Fogs/", filename, hue)
  end

  def self.gameover(filename)
    self.load_bitmap("Graphics/Gameovers/", filename)
  end

  def self.icon(filename)
    self.load_bitmap("Graphics/Icons/", filename)
  end

  def self.panorama(filename, hue)
    self.load_bitmap("Graphics/Panoramas/", filename, hue)
  end

  def self.picture(filename)
    self.load_bitmap("Graphics/Pictures/", filename)
  end

  def self.tileset(filename)
    self.load_bitmap("Graphics/Tilesets/", filename)
  end

  def self.title(filename)
    self.load_bitmap("Graphics/Titles/", filename)
  end

  def self.windowskin(filename)
    self.load_bitmap("Graphics/Windowskins/", filename)
  end

  # The empty file name stands for "no picture": an empty 32 × 32 bitmap,
  # cached like any other so that callers may compare the objects.
  def self.load_bitmap(folder_name, filename, hue = 0)
    path = folder_name + filename
    if not @cache.include?(path) or @cache[path].disposed?
      if filename != ""
        @cache[path] = Bitmap.new(path)
      else
        @cache[path] = Bitmap.new(32, 32)
      end
    end
    if hue == 0
      return @cache[path]
    end
    key = [path, hue]
    if not @cache.include?(key) or @cache[key].disposed?
      @cache[key] = @cache[path].clone
      @cache[key].hue_change(hue)
    end
    @cache[key]
  end

  # Tile ids from 384 on are the tileset's own tiles, eight to a 256-pixel
  # row; the ids below are autotiles, which this does not cut.
  def self.tile(filename, tile_id, hue)
    key = [filename, tile_id, hue]
    if not @cache.include?(key) or @cache[key].disposed?
      bitmap = Bitmap.new(32, 32)
      x = (tile_id - 384) % 8 * 32
      y = (tile_id - 384) / 8 * 32
      bitmap.blt(0, 0, self.tileset(filename), Rect.new(x, y, 32, 32))
      bitmap.hue_change(hue)
      @cache[key] = bitmap
    end
    @cache[key]
  end

  # Forgets every bitmap; those no longer referenced elsewhere are freed by
  # the collector run here.
  def self.clear
    @cache = {}
    GC.start
  end
end

# A sprite with the effects of a battle scene: whiten (a target is chosen),
# appear, escape, collapse, a damage number that pops up and fades, blinking,
# and cell animations played once or in a loop. update runs once per frame.
class Saga::Sprite < ::Sprite
  # Animations started during the current frame: a screen-wide animation
  # started on several sprites in one frame is shown only once.
  @@_animations = []
  # How many animations (of all sprites) show each animation bitmap, so
  # that the bitmap is disposed with the last of them.
  @@_reference_count = {}

  def initialize(viewport = nil)
    super(viewport)
    @_whiten_duration = 0
    @_appear_duration = 0
    @_escape_duration = 0
    @_collapse_duration = 0
    @_damage_duration = 0
    @_animation_duration = 0
    @_blink = false
    @_blink_count = 0
    @_damage_sprite = nil
    @_damage_bitmap = nil
    @_animation = nil
    @_animation_hit = false
    @_animation_bitmap = nil
    @_animation_sprites = nil
    @_loop_animation = nil
    @_loop_animation_index = 0
    @_loop_animation_bitmap = nil
    @_loop_animation_sprites = nil
  end

  def dispose
    dispose_damage
    dispose_animation
    dispose_loop_animation
    super
  end

  def whiten
    self.blend_type = 0
    self.color.set(255, 255, 255, 128)
    self.opacity = 255
    @_whiten_duration = 16
    @_appear_duration = 0
    @_escape_duration = 0
    @_collapse_duration = 0
  end

  def appear
    self.blend_type = 0
    self.color.set(0, 0, 0, 0)
    self.opacity = 0
    @_appear_duration = 16
    @_whiten_duration = 0
    @_escape_duration = 0
    @_collapse_duration = 0
  end

  def escape
    self.blend_type = 0
    self.color.set(0, 0, 0, 0)
    self.opacity = 255
    @_escape_duration = 32
    @_whiten_duration = 0
    @_appear_duration = 0
    @_collapse_duration = 0
  end

  def collapse
    self.blend_type = 1
    self.color.set(255, 64, 64, 255)
    self.opacity = 255
    @_collapse_duration = 48
    @_whiten_duration = 0
    @_appear_duration = 0
    @_escape_duration = 0
  end

  # A number (its absolute value; negative numbers are recovery and shown in
  # green) or any other object as its text, outlined in black, optionally
  # under "CRITICAL"; it pops up over the sprite and fades in 40 frames.
  def damage(value, critical)
    dispose_damage
    if value.is_a?(Numeric)
      damage_string = value.abs.to_s
    else
      damage_string = value.to_s
    end
    recovery = (value.is_a?(Numeric) and value.real? and value < 0)
    bitmap = Bitmap.new(160, 48)
    bitmap.font.name = "Arial Black"
    bitmap.font.size = 32
    bitmap.font.color.set(0, 0, 0)
    bitmap.draw_text(-1, 12 - 1, 160, 36, damage_string, 1)
    bitmap.draw_text(+1, 12 - 1, 160, 36, damage_string, 1)
    bitmap.draw_text(-1, 12 + 1, 160, 36, damage_string, 1)
    bitmap.draw_text(+1, 12 + 1, 160, 36, damage_string, 1)
    if recovery
      bitmap.font.color.set(176, 255, 144)
    else
      bitmap.font.color.set(255, 255, 255)
    end
    bitmap.draw_text(0, 12, 160, 36, damage_string, 1)
    if critical
      bitmap.font.size = 20
      bitmap.font.color.set(0, 0, 0)
      bitmap.draw_text(-1, -1, 160, 20, "CRITICAL", 1)
      bitmap.draw_text(+1, -1, 160, 20, "CRITICAL", 1)
      bitmap.draw_text(-1, +1, 160, 20, "CRITICAL", 1)
      bitmap.draw_text(+1, +1, 160, 20, "CRITICAL", 1)
      bitmap.font.color.set(255, 255, 255)
      bitmap.draw_text(0, 0, 160, 20, "CRITICAL", 1)
    end
    @_damage_bitmap = bitmap
    @_damage_sprite = ::Sprite.new(self.viewport)
    @_damage_sprite.bitmap = bitmap
    @_damage_sprite.ox = 80
    @_damage_sprite.oy = 20
    @_damage_sprite.x = self.x
    @_damage_sprite.y = self.y - self.oy / 2
    @_damage_sprite.z = 3000
    @_damage_duration = 40
  end

  # Plays an animation once (nil stops the current one); hit chooses the
  # timings with condition 1 (hit) or 2 (miss).
  def animation(animation, hit)
    dispose_animation
    return if animation == nil
    # The picture first: when it cannot be loaded, no animation starts.
    bitmap = Saga::Cache.animation(animation.animation_name, animation.animation_hue)
    @_animation = animation
    @_animation_hit = hit
    @_animation_duration = @_animation.frame_max
    @_animation_bitmap = bitmap
    take_animation_bitmap(@_animation_bitmap)
    @_animation_sprites = []
    if @_animation.position != 3 or not @@_animations.include?(@_animation)
      @_animation_sprites = new_cell_sprites(@_animation_bitmap)
      @@_animations.push(@_animation) unless @@_animations.include?(@_animation)
    end
    update_animation
  end

  # Plays an animation in a loop until another one (or nil) replaces it.
  def loop_animation(animation)
    return if animation == @_loop_animation
    dispose_loop_animation
    return if animation == nil
    bitmap = Saga::Cache.animation(animation.animation_name, animation.animation_hue)
    @_loop_animation = animation
    @_loop_animation_index = 0
    @_loop_animation_bitmap = bitmap
    take_animation_bitmap(@_loop_animation_bitmap)
    @_loop_animation_sprites = new_cell_sprites(@_loop_animation_bitmap)
    update_loop_animation
  end

  def dispose_damage
    if @_damage_sprite != nil
      @_damage_bitmap.dispose unless @_damage_bitmap.disposed?
      @_damage_sprite.dispose unless @_damage_sprite.disposed?
      @_damage_sprite = nil
      @_damage_bitmap = nil
    end
    @_damage_duration = 0
  end

  def dispose_animation
    if @_animation_bitmap != nil
      release_animation_bitmap(@_animation_bitmap)
      @_animation_bitmap = nil
    end
    if @_animation_sprites != nil
      @_animation_sprites.each { |sprite| sprite.dispose }
      @_animation_sprites = nil
    end
    @_animation = nil
    @_animation_duration = 0
  end

  def dispose_loop_animation
    if @_loop_animation_bitmap != nil
      release_animation_bitmap(@_loop_animation_bitmap)
      @_loop_animation_bitmap = nil
    end
    if @_loop_animation_sprites != nil
      @_loop_animation_sprites.each { |sprite| sprite.dispose }
      @_loop_animation_sprites = nil
    end
    @_loop_animation = nil
  end

  def blink_on
    unless @_blink
      @_blink = true
      @_blink_count = 0
    end
  end

  def blink_off
    @_blink = false
    self.color.set(0, 0, 0, 0)
  end

  def blink?
    @_blink
  end

  # Loop animations and blinking go on by themselves and do not count.
  def effect?
    @_whiten_duration > 0 or @_appear_duration > 0 or @_escape_duration > 0 or
      @_collapse_duration > 0 or @_damage_duration > 0 or @_animation_duration > 0
  end

  def update
    super
    if @_whiten_duration > 0
      @_whiten_duration -= 1
      self.color.alpha = 128 - (16 - @_whiten_duration) * 10
    end
    if @_appear_duration > 0
      @_appear_duration -= 1
      self.opacity = (16 - @_appear_duration) * 16
    end
    if @_escape_duration > 0
      @_escape_duration -= 1
      self.opacity = 256 - (32 - @_escape_duration) * 10
    end
    if @_collapse_duration > 0
      @_collapse_duration -= 1
      self.opacity = 256 - (48 - @_collapse_duration) * 6
    end
    if @_damage_duration > 0
      @_damage_duration -= 1
      # Up quickly, a small bounce, then down; it fades over the last 12.
      case @_damage_duration
      when 38..39
        @_damage_sprite.y -= 4
      when 36..37
        @_damage_sprite.y -= 2
      when 34..35
        @_damage_sprite.y += 2
      when 28..33
        @_damage_sprite.y += 4
      end
      @_damage_sprite.opacity = 256 - (12 - @_damage_duration) * 32
      dispose_damage if @_damage_duration == 0
    end
    # Animations advance every other frame.
    if @_animation != nil and Graphics.frame_count % 2 == 0
      @_animation_duration -= 1
      update_animation
    end
    if @_loop_animation != nil and Graphics.frame_count % 2 == 0
      update_loop_animation
      @_loop_animation_index += 1
      @_loop_animation_index %= @_loop_animation.frame_max
    end
    if @_blink
      @_blink_count = (@_blink_count + 1) % 32
      if @_blink_count < 16
        alpha = (16 - @_blink_count) * 6
      else
        alpha = (@_blink_count - 16) * 6
      end
      self.color.set(255, 255, 255, alpha)
    end
    @@_animations.clear
  end

  def update_animation
    if @_animation_duration > 0
      frame_index = @_animation.frame_max - @_animation_duration
      cell_data = @_animation.frames[frame_index].cell_data
      animation_set_sprites(@_animation_sprites, cell_data, @_animation.position)
      @_animation.timings.each do |timing|
        animation_process_timing(timing, @_animation_hit) if timing.frame == frame_index
      end
    else
      dispose_animation
    end
  end

  def update_loop_animation
    frame_index = @_loop_animation_index
    cell_data = @_loop_animation.frames[frame_index].cell_data
    animation_set_sprites(@_loop_animation_sprites, cell_data, @_loop_animation.position)
    @_loop_animation.timings.each do |timing|
      animation_process_timing(timing, true) if timing.frame == frame_index
    end
  end

  # Places the 16 cell sprites of one animation frame. Each row i of the
  # cell data is one cell: pattern (-1 for none), x, y, zoom in percent,
  # angle, mirror, opacity and blend type. The animation bitmap holds the
  # patterns as 192 × 192 cells, five to a row. Position 0 is above the
  # sprite, 1 its centre, 2 below it, 3 the screen (or viewport).
  def animation_set_sprites(sprites, cell_data, position)
    for i in 0..15
      sprite = sprites[i]
      pattern = cell_data[i, 0]
      if sprite == nil or pattern == nil or pattern == -1
        sprite.visible = false if sprite != nil
        next
      end
      sprite.visible = true
      sprite.src_rect.set(pattern % 5 * 192, pattern / 5 * 192, 192, 192)
      if position == 3
        if self.viewport != nil
          sprite.x = self.viewport.rect.width / 2
          sprite.y = self.viewport.rect.height - 160
        else
          sprite.x = 320
          sprite.y = 240
        end
      else
        sprite.x = self.x - self.ox + self.src_rect.width / 2
        sprite.y = self.y - self.oy + self.src_rect.height / 2
        sprite.y -= self.src_rect.height / 4 if position == 0
        sprite.y += self.src_rect.height / 4 if position == 2
      end
      sprite.x += cell_data[i, 1]
      sprite.y += cell_data[i, 2]
      sprite.z = 2000
      sprite.ox = 96
      sprite.oy = 96
      sprite.zoom_x = cell_data[i, 3] / 100.0
      sprite.zoom_y = cell_data[i, 3] / 100.0
      sprite.angle = cell_data[i, 4]
      sprite.mirror = (cell_data[i, 5] == 1)
      sprite.opacity = cell_data[i, 6] * self.opacity / 255.0
      sprite.blend_type = cell_data[i, 7]
    end
  end

  # A timing's sound and flash. Condition 0 applies always, 1 on a hit,
  # 2 on a miss. Flash scope 1 flashes the sprite, 2 its viewport, 3 hides
  # the sprite for the flash's time.
  def animation_process_timing(timing, hit)
    if (timing.condition == 0) or
       (timing.condition == 1 and hit == true) or
       (timing.condition == 2 and hit == false)
      if timing.se.name != ""
        se = timing.se
        Audio.se_play("Audio/SE/" + se.name, se.volume, se.pitch)
      end
      case timing.flash_scope
      when 1
        self.flash(timing.flash_color, timing.flash_duration * 2)
      when 2
        if self.viewport != nil
          self.viewport.flash(timing.flash_color, timing.flash_duration * 2)
        end
      when 3
        self.flash(nil, timing.flash_duration * 2)
      end
    end
  end

  # The cells of running animations move with the sprite.
  def x=(x)
    sx = x - self.x
    if sx != 0
      (@_animation_sprites || []).each { |sprite| sprite.x += sx }
      (@_loop_animation_sprites || []).each { |sprite| sprite.x += sx }
    end
    super
  end

  def y=(y)
    sy = y - self.y
    if sy != 0
      (@_animation_sprites || []).each { |sprite| sprite.y += sy }
      (@_loop_animation_sprites || []).each { |sprite| sprite.y += sy }
    end
    super
  end

  private

  def take_animation_bitmap(bitmap)
    if @@_reference_count.include?(bitmap)
      @@_reference_count[bitmap] += 1
    else
      @@_reference_count[bitmap] = 1
    end
  end

  # The count is kept per bitmap, not per cell sprite: an animation shown by
  # another sprite of the same frame has no cells of its own but holds the
  # bitmap all the same.
  def release_animation_bitmap(bitmap)
    return unless @@_reference_count.include?(bitmap)
    @@_reference_count[bitmap] -= 1
    if @@_reference_count[bitmap] <= 0
      @@_reference_count.delete(bitmap)
      bitmap.dispose unless bitmap.disposed?
    end
  end

  def new_cell_sprites(bitmap)
    sprites = []
    16.times do
      sprite = ::Sprite.new(self.viewport)
      sprite.bitmap = bitmap
      sprite.visible = false
      sprites.push(sprite)
    end
    sprites
  end
end

# Rain, storm or snow: 40 sprites falling across the screen, of which the
# first max are in use. ox and oy scroll the weather with the map.
class Saga::Weather
  attr_reader :type, :max, :ox, :oy

  def initialize(viewport = nil)
    @type = 0
    @max = 0
    @ox = 0
    @oy = 0
    color1 = Color.new(255, 255, 255, 255)
    color2 = Color.new(255, 255, 255, 128)
    # A thin diagonal streak.
    @rain_bitmap = Bitmap.new(7, 56)
    for i in 0..6
      @rain_bitmap.fill_rect(6 - i, i * 8, 1, 8, color1)
    end
    # A flatter, longer streak with half-transparent edges.
    @storm_bitmap = Bitmap.new(34, 64)
    for i in 0..31
      @storm_bitmap.fill_rect(33 - i, i * 2, 1, 2, color2)
      @storm_bitmap.fill_rect(32 - i, i * 2, 1, 2, color1)
      @storm_bitmap.fill_rect(31 - i, i * 2, 1, 2, color2)
    end
    # A round flake: a half-transparent rim around a solid middle.
    @snow_bitmap = Bitmap.new(6, 6)
    @snow_bitmap.fill_rect(0, 1, 6, 4, color2)
    @snow_bitmap.fill_rect(1, 0, 4, 6, color2)
    @snow_bitmap.fill_rect(1, 2, 4, 2, color1)
    @snow_bitmap.fill_rect(2, 1, 2, 4, color1)
    @sprites = []
    for i in 1..40
      sprite = ::Sprite.new(viewport)
      sprite.z = 1000
      sprite.visible = false
      sprite.opacity = 0
      @sprites.push(sprite)
    end
  end

  def dispose
    @sprites.each { |sprite| sprite.dispose }
    @rain_bitmap.dispose
    @storm_bitmap.dispose
    @snow_bitmap.dispose
  end

  # 0 none, 1 rain, 2 storm, 3 snow; any other value shows no drops.
  def type=(type)
    return if @type == type
    @type = type
    case @type
    when 1
      bitmap = @rain_bitmap
    when 2
      bitmap = @storm_bitmap
    when 3
      bitmap = @snow_bitmap
    else
      bitmap = nil
    end
    for i in 1..40
      sprite = @sprites[i - 1]
      sprite.visible = (i <= @max)
      sprite.bitmap = bitmap
    end
  end

  def ox=(ox)
    return if @ox == ox
    @ox = ox
    @sprites.each { |sprite| sprite.ox = @ox }
  end

  def oy=(oy)
    return if @oy == oy
    @oy = oy
    @sprites.each { |sprite| sprite.oy = @oy }
  end

  def max=(max)
    return if @max == max
    @max = [[max, 0].max, 40].min
    for i in 1..40
      @sprites[i - 1].visible = (i <= @max)
    end
  end

  # Moves the drops in use; a drop that has faded or left the area around
  # the screen starts again at a random place. New drops have opacity 0 and
  # so start at a random place on their first update.
  def update
    return if @type == 0
    for i in 1..@max
      sprite = @sprites[i - 1]
      if @type == 1
        sprite.x -= 2
        sprite.y += 16
        sprite.opacity -= 8
      elsif @type == 2
        sprite.x -= 8
        sprite.y += 16
        sprite.opacity -= 12
      elsif @type == 3
        sprite.x -= 2
        sprite.y += 8
        sprite.opacity -= 8
      end
      x = sprite.x - @ox
      y = sprite.y - @oy
      if sprite.opacity < 64 or x < -50 or x > 750 or y < -300 or y > 500
        sprite.x = rand(800) - 50 + @ox
        sprite.y = rand(800) - 200 + @oy
        sprite.opacity = 255
      end
    end
  end
end
