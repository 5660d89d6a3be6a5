# The battle: the hero against a slime and a wisp on a meadow. The hero
# picks Attack, Skill or Escape each round; the enemies answer; the sky
# turns from rain to storm to snow as the rounds go by. Everything that
# happens is a queue of small steps (call something, wait some frames, wait
# for the battlers' effects), so a round reads top to bottom below.
#
# Scene_Battle.new(return_scene): when the battle ends (victory, escape or
# defeat) $scene becomes return_scene; nil ends the game.
#
# The outcome never depends on rand: damage follows fixed tables, so the
# action key pressed again and again always wins in three attacks.

module BattleKit
  # A fighter: its numbers and its Saga::Sprite.
  class Battler
    attr_reader :name, :maxhp, :maxmp, :sprite
    attr_accessor :hp, :mp

    def initialize(name, hp, mp, sprite)
      @name = name
      @hp = @maxhp = hp
      @mp = @maxmp = mp
      @sprite = sprite
    end

    def alive?
      @hp > 0
    end
  end

  WEATHERS = [[1, 'Rain'], [2, 'Storm'], [3, 'Snow']].freeze
  HERO_DAMAGE = [22, 21, 23, 20].freeze     # the hero's attacks in turn
  CRITICAL_EVERY = 3                        # every third attack is critical
  THUNDER_DAMAGE = 15
  THUNDER_COST = 8
  ENEMY_DAMAGE = [7, 'Miss', 6, 9, 5, 8].freeze # the enemies' attacks in turn
end

class Scene_Battle
  include BattleKit

  def initialize(return_scene)
    @return_scene = return_scene
  end

  def main
    start
    trace('scene battle')
    Graphics.transition(20)
    loop do
      Graphics.update
      Input.update
      update
      break if $scene != self
    end
    Graphics.freeze
    terminate
  end

  # --- Set-up and tear-down

  def start
    @field = Viewport.new(0, 0, 640, 320)
    @hud = Viewport.new(0, 320, 640, 160)
    @hud.z = 60
    @back = Sprite.new(@field)
    @back.bitmap = Saga::Cache.battleback('Meadow')
    @enemies = [enemy('Slime', 20, 200, 292), enemy('Wisp', 40, 440, 282)]
    hero_sprite = Saga::Sprite.new(@hud)
    hero_sprite.bitmap = Saga::Cache.battler('Hero', 0)
    hero_sprite.ox = hero_sprite.bitmap.width / 2
    hero_sprite.oy = hero_sprite.bitmap.height
    hero_sprite.x = 560
    hero_sprite.y = 168
    @hero = Battler.new('Hero', 60, 20, hero_sprite)
    @weather = Saga::Weather.new(@field)
    @weather.max = 40
    @message = MessageWindow.new
    @commands = CommandWindow.new
    @commands.active = false
    @status = StatusWindow.new
    @round = 0
    @weather_index = -1
    @hero_attacks = 0
    @enemy_attacks = 0
    @phase = :steps
    @steps = []
    @insert = nil
    @victory_frames = 0
    refresh_status
    Audio.bgm_play('Audio/BGM/Battle', 90)

    @enemies.each { |e| e.sprite.appear }
    say('A Slime and a Wisp appear!')
    wait(50)
    call { start_round }
  end

  def enemy(name, hp, x, y)
    sprite = Saga::Sprite.new(@field)
    sprite.bitmap = Saga::Cache.battler(name, 0)
    sprite.ox = sprite.bitmap.width / 2
    sprite.oy = sprite.bitmap.height
    sprite.x = x
    sprite.y = y
    sprite.z = y
    Battler.new(name, hp, 0, sprite)
  end

  def terminate
    @enemies.each { |e| e.sprite.dispose }
    @hero.sprite.dispose
    @back.dispose
    @weather.dispose
    [@message, @commands, @status].each(&:dispose)
    @field.dispose
    @hud.dispose
  end

  # --- The step queue. Steps queued while a step runs go before the rest,
  # so a step can expand into more steps in place.

  def queue(step)
    (@insert || @steps) << step
  end

  def call(&block)
    queue([:call, block])
  end

  def wait(frames)
    queue([:wait, frames])
  end

  def wait_effects
    queue([:effects])
  end

  def say(text)
    call do
      @message.text = text
      trace("battle says #{text}")
    end
  end

  # The demo's trace (DEMO_TRACE), when the town's scripts are there.
  def trace(text)
    Demo.trace(text) if defined?(Demo) && Demo.respond_to?(:trace)
  end

  def busy?
    (@enemies + [@hero]).any? { |b| b.sprite.effect? }
  end

  # Runs steps until one has to wait; false when the queue is empty.
  def run_steps
    until @steps.empty?
      kind, arg = @steps.first
      case kind
      when :wait
        return true if (@steps.first[1] -= 1) >= 0
        @steps.shift
      when :effects
        return true if busy?
        @steps.shift
      when :call
        @steps.shift
        @insert = []
        arg.call
        @steps.unshift(*@insert)
        @insert = nil
      end
    end
    false
  end

  # --- Every frame

  def update
    # The viewports' updates run their flashes.
    @field.update
    @hud.update
    (@enemies + [@hero]).each { |b| b.sprite.update }
    @weather.update
    @commands.update if @phase == :command
    update_storm
    cycle_weather if Input.trigger?(Input::R) && @round > 0 && @phase != :ended
    case @phase
    when :steps then run_steps
    when :command then update_command
    when :target then update_target
    when :victory then update_victory
    end
  end

  # A storm throws a distant flash and rumble now and then.
  def update_storm
    return unless @weather.type == 2 && Graphics.frame_count % 150 == 40
    @field.flash(Color.new(255, 255, 255, 140), 6)
    Audio.se_play('Audio/SE/Thunder', 50, 80)
  end

  # --- Rounds and the sky

  def start_round
    @round += 1
    cycle_weather
    say("Round #{@round}: what will the hero do?")
    call { begin_command }
  end

  def cycle_weather
    @weather_index = (@weather_index + 1) % WEATHERS.size
    type, = WEATHERS[@weather_index]
    @weather.type = type
    case type
    when 1 then Audio.bgs_play('Audio/BGS/Rain', 70, 100)
    when 2 then Audio.bgs_play('Audio/BGS/Rain', 100, 80)
    else Audio.bgs_fade(1500)
    end
    refresh_status
    trace("weather #{weather_name}")
  end

  def weather_name
    @weather_index < 0 ? '' : WEATHERS[@weather_index][1]
  end

  def refresh_status
    @status.refresh(@hero, weather_name, @round)
  end

  # --- The hero's choice

  def begin_command
    @phase = :command
    @commands.disable(1, @hero.mp < THUNDER_COST)
    @commands.active = true
    @commands.index = @commands.index
    @hero.sprite.blink_on
  end

  def end_command
    @commands.active = false
    @hero.sprite.blink_off
    @phase = :steps
  end

  def update_command
    if Input.trigger?(Input::B)
      Audio.se_play('Audio/SE/Buzzer', 80)
      return
    end
    return unless Input.trigger?(Input::C)
    case @commands.index
    when 0
      Audio.se_play('Audio/SE/Decision', 80)
      @target = @enemies.index(&:alive?)
      @phase = :target
      @target_frames = 0
      @message.text = "Attack which one?  #{@enemies[@target].name}"
    when 1
      if @commands.disabled?(1)
        Audio.se_play('Audio/SE/Buzzer', 80)
      else
        Audio.se_play('Audio/SE/Decision', 80)
        end_command
        hero_thunder
        enemies_turn
      end
    when 2
      Audio.se_play('Audio/SE/Decision', 80)
      end_command
      hero_escape
    end
  end

  # Left and right choose among living enemies; the chosen one flashes white.
  def update_target
    alive = @enemies.each_index.select { |i| @enemies[i].alive? }
    step = if Input.repeat?(Input::RIGHT) || Input.repeat?(Input::DOWN) then 1
           elsif Input.repeat?(Input::LEFT) || Input.repeat?(Input::UP) then -1
           else 0
           end
    if step != 0
      @target = alive[(alive.index(@target) + step) % alive.size]
      Audio.se_play('Audio/SE/Cursor', 80)
      @target_frames = 0
      @message.text = "Attack which one?  #{@enemies[@target].name}"
    end
    @enemies[@target].sprite.whiten if @target_frames % 24 == 0
    @target_frames += 1
    if Input.trigger?(Input::B)
      Audio.se_play('Audio/SE/Cancel', 80)
      @phase = :command
    elsif Input.trigger?(Input::C)
      Audio.se_play('Audio/SE/Decision', 80)
      end_command
      hero_attack(@enemies[@target])
      enemies_turn
    end
  end

  # --- Actions

  def hero_attack(target)
    critical = (@hero_attacks + 1) % CRITICAL_EVERY == 0
    damage = HERO_DAMAGE[@hero_attacks % HERO_DAMAGE.size]
    damage *= 2 if critical
    @hero_attacks += 1
    say("The hero attacks the #{target.name}!")
    wait_effects
    call { target.sprite.animation(Animations.slash, true) }
    wait_effects
    call do
      Audio.se_play('Audio/SE/Critical', 85) if critical
      @field.flash(Color.new(255, 255, 255, 120), 6) if critical
      target.sprite.damage(damage, critical)
      say(critical ? "A critical hit! #{damage} damage." : "#{damage} damage.")
      take_damage(target, damage)
    end
    wait_effects
  end

  def hero_thunder
    @hero.mp -= THUNDER_COST
    refresh_status
    say('The hero calls down Thunder!')
    wait(10)
    call do
      @enemies.select(&:alive?).each { |e| e.sprite.animation(Animations.thunder, true) }
    end
    wait_effects
    call do
      @enemies.select(&:alive?).each do |e|
        e.sprite.damage(THUNDER_DAMAGE, false)
        take_damage(e, THUNDER_DAMAGE)
      end
      say("#{THUNDER_DAMAGE} damage to each enemy.")
    end
    wait_effects
  end

  # Lowers hit points; a beaten enemy collapses.
  def take_damage(battler, damage)
    battler.hp = [battler.hp - damage, 0].max
    return if battler.alive? || battler == @hero
    wait_effects
    call do
      battler.sprite.collapse
      Audio.se_play('Audio/SE/Collapse', 90)
      say("The #{battler.name} is beaten!")
    end
    wait_effects
  end

  def enemies_turn
    call do
      if @enemies.none?(&:alive?)
        victory
      else
        @enemies.select(&:alive?).each { |e| enemy_attack(e) }
        call { @hero.alive? ? start_round : defeat }
      end
    end
  end

  def enemy_attack(enemy)
    damage = ENEMY_DAMAGE[@enemy_attacks % ENEMY_DAMAGE.size]
    @enemy_attacks += 1
    hit = damage.is_a?(Numeric)
    call do
      enemy.sprite.whiten
      say("The #{enemy.name} strikes!")
    end
    wait_effects
    call { @hero.sprite.animation(Animations.claw, hit) }
    wait_effects
    call do
      @hero.sprite.damage(damage, false)
      if hit
        @hero.hp = [@hero.hp - damage, 0].max
        refresh_status
        say("The hero takes #{damage} damage.")
      else
        say("The #{enemy.name} misses!")
      end
    end
    wait_effects
  end

  # --- Endings

  def victory
    $demo_state[:wins] = ($demo_state[:wins] || 0) + 1 if $demo_state.is_a?(Hash)
    Audio.bgs_fade(2000)
    Audio.me_play('Audio/ME/Victory')
    @weather.type = 0
    @hero.sprite.loop_animation(Animations.sparkle)
    say('Victory! The meadow is safe again.')
    wait(80)
    say('Victory! 30 EXP and 12 gold. Press the action key.')
    call do
      @phase = :victory
      @victory_frames = 0
    end
  end

  def update_victory
    @victory_frames += 1
    finish if Input.trigger?(Input::C)
  end

  def hero_escape
    say('The hero runs away!')
    call do
      Audio.se_play('Audio/SE/Escape', 90)
      @hero.sprite.escape
    end
    wait_effects
    call { finish }
  end

  def defeat
    say('The hero falls...')
    call { @hero.sprite.collapse }
    wait_effects
    wait(40)
    call { finish }
  end

  def finish
    trace('battle ends')
    @phase = :ended
    Audio.bgm_fade(800)
    Audio.bgs_fade(800)
    $scene = @return_scene
  end
end
