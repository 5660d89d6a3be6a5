// The Saga data classes: every attribute, in order, with its default; the
// two constructors that fill tables; a round trip of every class through
// save_data and load_data; and a data file as the original era's tools
// wrote it (Marshal 4.8, strings without encoding), built here byte by byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ruby_env.h"

namespace marl::test {
namespace {

// A value described for comparison: tables by their header, value types by
// their text, strings with their encoding, data objects by their class and
// instance variables in order (recursively).
const char kSummary[] = R"rb(
  def marl_summary(v)
    case v
    when Table then "Table#{v._dump(0).unpack('l<5').inspect}"
    when Color, Tone, Rect then "#{v.class}#{v}"
    when Array then '[' + v.map { |e| marl_summary(e) }.join(', ') + ']'
    when Hash then '{' + v.map { |k, e| "#{marl_summary(k)}=>#{marl_summary(e)}" }.join(', ') + '}'
    when String then "#{v.inspect}(#{v.encoding})"
    when Numeric, true, false, nil then v.inspect
    else
      "#{v.class.name}(" + v.instance_variables.map { |iv|
        "#{iv}=#{marl_summary(v.instance_variable_get(iv))}" }.join(' ') + ')'
    end
  end)rb";

// One case per data class: args go to new, and bindings define the same values as locals so that
// default expressions such as "width|width" or "data|Table.new(width, height, 3)" can be evaluated
// on their own.
struct SagaClass {
  const char* name;
  const char* args;      // constructor arguments of the case
  const char* bindings;  // the same arguments as local variables for the defaults
  std::vector<const char*> attributes;  // "name|default expression", in order
};

// Lets gtest print a parameter as its class name instead of the struct's raw bytes.
void PrintTo(const SagaClass& c, std::ostream* os) { *os << c.name; }

// Built once on first use; ValuesIn copies the cases out of it when the suite is instantiated.
const std::vector<SagaClass>& SagaClasses() {
  static const std::vector<SagaClass> classes = {
    {"Saga::Map", "20, 15", "width = 20; height = 15",
     {"tileset_id|1", "width|width", "height|height", "autoplay_bgm|false", "bgm|Saga::AudioFile.new", "autoplay_bgs|false", "bgs|Saga::AudioFile.new('', 80)", "encounter_list|[]", "encounter_step|30", "data|Table.new(width, height, 3)", "events|{}"}},
    {"Saga::MapInfo", "", "",
     {"name|''", "parent_id|0", "order|0", "expanded|false", "scroll_x|0", "scroll_y|0"}},
    {"Saga::Event", "3, 4", "x = 3; y = 4",
     {"id|0", "name|''", "x|x", "y|y", "pages|[Saga::Event::Page.new]"}},
    {"Saga::Event::Page", "", "",
     {"condition|Saga::Event::Page::Condition.new", "graphic|Saga::Event::Page::Graphic.new", "move_type|0", "move_speed|3", "move_frequency|3", "move_route|Saga::MoveRoute.new", "walk_anime|true", "step_anime|false", "direction_fix|false", "through|false", "always_on_top|false", "trigger|0", "list|[Saga::EventCommand.new]"}},
    {"Saga::Event::Page::Condition", "", "",
     {"switch1_valid|false", "switch2_valid|false", "variable_valid|false", "self_switch_valid|false", "switch1_id|1", "switch2_id|1", "variable_id|1", "variable_value|0", "self_switch_ch|'A'"}},
    {"Saga::Event::Page::Graphic", "", "",
     {"tile_id|0", "character_name|''", "character_hue|0", "direction|2", "pattern|0", "opacity|255", "blend_type|0"}},
    {"Saga::EventCommand", "", "code = 0; indent = 0; parameters = []",
     {"code|code", "indent|indent", "parameters|parameters"}},
    {"Saga::MoveRoute", "", "",
     {"repeat|true", "skippable|false", "list|[Saga::MoveCommand.new]"}},
    {"Saga::MoveCommand", "", "code = 0; parameters = []",
     {"code|code", "parameters|parameters"}},
    {"Saga::Actor", "", "",
     {"id|0", "name|''", "class_id|1", "initial_level|1", "final_level|99", "exp_basis|30", "exp_inflation|30", "character_name|''", "character_hue|0", "battler_name|''", "battler_hue|0", "parameters|Table.new(6,100)", "weapon_id|0", "armor1_id|0", "armor2_id|0", "armor3_id|0", "armor4_id|0", "weapon_fix|false", "armor1_fix|false", "armor2_fix|false", "armor3_fix|false", "armor4_fix|false"}},
    {"Saga::Class", "", "",
     {"id|0", "name|''", "position|0", "weapon_set|[]", "armor_set|[]", "element_ranks|Table.new(1)", "state_ranks|Table.new(1)", "learnings|[]"}},
    {"Saga::Class::Learning", "", "",
     {"level|1", "skill_id|1"}},
    {"Saga::Skill", "", "",
     {"id|0", "name|''", "icon_name|''", "description|''", "scope|0", "occasion|1", "animation1_id|0", "animation2_id|0", "menu_se|Saga::AudioFile.new('', 80)", "common_event_id|0", "sp_cost|0", "power|0", "atk_f|0", "eva_f|0", "str_f|0", "dex_f|0", "agi_f|0", "int_f|100", "hit|100", "pdef_f|0", "mdef_f|100", "variance|15", "element_set|[]", "plus_state_set|[]", "minus_state_set|[]"}},
    {"Saga::Item", "", "",
     {"id|0", "name|''", "icon_name|''", "description|''", "scope|0", "occasion|0", "animation1_id|0", "animation2_id|0", "menu_se|Saga::AudioFile.new('', 80)", "common_event_id|0", "price|0", "consumable|true", "parameter_type|0", "parameter_points|0", "recover_hp_rate|0", "recover_hp|0", "recover_sp_rate|0", "recover_sp|0", "hit|100", "pdef_f|0", "mdef_f|0", "variance|0", "element_set|[]", "plus_state_set|[]", "minus_state_set|[]"}},
    {"Saga::Weapon", "", "",
     {"id|0", "name|''", "icon_name|''", "description|''", "animation1_id|0", "animation2_id|0", "price|0", "atk|0", "pdef|0", "mdef|0", "str_plus|0", "dex_plus|0", "agi_plus|0", "int_plus|0", "element_set|[]", "plus_state_set|[]", "minus_state_set|[]"}},
    {"Saga::Armor", "", "",
     {"id|0", "name|''", "icon_name|''", "description|''", "kind|0", "auto_state_id|0", "price|0", "pdef|0", "mdef|0", "eva|0", "str_plus|0", "dex_plus|0", "agi_plus|0", "int_plus|0", "guard_element_set|[]", "guard_state_set|[]"}},
    {"Saga::Enemy", "", "",
     {"id|0", "name|''", "battler_name|''", "battler_hue|0", "maxhp|500", "maxsp|500", "str|50", "dex|50", "agi|50", "int|50", "atk|100", "pdef|100", "mdef|100", "eva|0", "animation1_id|0", "animation2_id|0", "element_ranks|Table.new(1)", "state_ranks|Table.new(1)", "actions|[Saga::Enemy::Action.new]", "exp|0", "gold|0", "item_id|0", "weapon_id|0", "armor_id|0", "treasure_prob|100"}},
    {"Saga::Enemy::Action", "", "",
     {"kind|0", "basic|0", "skill_id|1", "condition_turn_a|0", "condition_turn_b|1", "condition_hp|100", "condition_level|1", "condition_switch_id|0", "rating|5"}},
    {"Saga::Troop", "", "",
     {"id|0", "name|''", "members|[]", "pages|[Saga::Troop::Page.new]"}},
    {"Saga::Troop::Member", "", "",
     {"enemy_id|1", "x|0", "y|0", "hidden|false", "immortal|false"}},
    {"Saga::Troop::Page", "", "",
     {"condition|Saga::Troop::Page::Condition.new", "span|0", "list|[Saga::EventCommand.new]"}},
    {"Saga::Troop::Page::Condition", "", "",
     {"turn_valid|false", "enemy_valid|false", "actor_valid|false", "switch_valid|false", "turn_a|0", "turn_b|0", "enemy_index|0", "enemy_hp|50", "actor_id|1", "actor_hp|50", "switch_id|1"}},
    {"Saga::State", "", "",
     {"id|0", "name|''", "animation_id|0", "restriction|0", "nonresistance|false", "zero_hp|false", "cant_get_exp|false", "cant_evade|false", "slip_damage|false", "rating|5", "hit_rate|100", "maxhp_rate|100", "maxsp_rate|100", "str_rate|100", "dex_rate|100", "agi_rate|100", "int_rate|100", "atk_rate|100", "pdef_rate|100", "mdef_rate|100", "eva|0", "battle_only|true", "hold_turn|0", "auto_release_prob|0", "shock_release_prob|0", "guard_element_set|[]", "plus_state_set|[]", "minus_state_set|[]"}},
    {"Saga::Animation", "", "",
     {"id|0", "name|''", "animation_name|''", "animation_hue|0", "position|1", "frame_max|1", "frames|[Saga::Animation::Frame.new]", "timings|[]"}},
    {"Saga::Animation::Frame", "", "",
     {"cell_max|0", "cell_data|Table.new(0, 0)"}},
    {"Saga::Animation::Timing", "", "",
     {"frame|0", "se|Saga::AudioFile.new('', 80)", "flash_scope|0", "flash_color|Color.new(255,255,255,255)", "flash_duration|5", "condition|0"}},
    {"Saga::Tileset", "", "",
     {"id|0", "name|''", "tileset_name|''", "autotile_names|['']*7", "panorama_name|''", "panorama_hue|0", "fog_name|''", "fog_hue|0", "fog_opacity|64", "fog_blend_type|0", "fog_zoom|200", "fog_sx|0", "fog_sy|0", "battleback_name|''", "passages|Table.new(384)", "priorities|Table.new(384)", "terrain_tags|Table.new(384)"}},
    {"Saga::CommonEvent", "", "",
     {"id|0", "name|''", "trigger|0", "switch_id|1", "list|[Saga::EventCommand.new]"}},
    {"Saga::System", "", "",
     {"magic_number|0", "party_members|[1]", "elements|[nil, '']", "switches|[nil, '']", "variables|[nil, '']", "windowskin_name|''", "title_name|''", "gameover_name|''", "battle_transition|''", "title_bgm|Saga::AudioFile.new", "battle_bgm|Saga::AudioFile.new", "battle_end_me|Saga::AudioFile.new", "gameover_me|Saga::AudioFile.new", "cursor_se|Saga::AudioFile.new('', 80)", "decision_se|Saga::AudioFile.new('', 80)", "cancel_se|Saga::AudioFile.new('', 80)", "buzzer_se|Saga::AudioFile.new('', 80)", "equip_se|Saga::AudioFile.new('', 80)", "shop_se|Saga::AudioFile.new('', 80)", "save_se|Saga::AudioFile.new('', 80)", "load_se|Saga::AudioFile.new('', 80)", "battle_start_se|Saga::AudioFile.new('', 80)", "escape_se|Saga::AudioFile.new('', 80)", "actor_collapse_se|Saga::AudioFile.new('', 80)", "enemy_collapse_se|Saga::AudioFile.new('', 80)", "words|Saga::System::Words.new", "test_battlers|[]", "test_troop_id|1", "start_map_id|1", "start_x|0", "start_y|0", "battleback_name|''", "battler_name|''", "battler_hue|0", "edit_map_id|1"}},
    {"Saga::System::Words", "", "",
     {"gold|''", "hp|''", "sp|''", "str|''", "dex|''", "agi|''", "int|''", "atk|''", "pdef|''", "mdef|''", "weapon|''", "armor1|''", "armor2|''", "armor3|''", "armor4|''", "attack|''", "skill|''", "guard|''", "item|''", "equip|''"}},
    {"Saga::System::TestBattler", "", "",
     {"actor_id|1", "level|1", "weapon_id|0", "armor1_id|0", "armor2_id|0", "armor3_id|0", "armor4_id|0"}},
    {"Saga::AudioFile", "", "name = ''; volume = 100; pitch = 100",
     {"name|name", "volume|volume", "pitch|pitch"}},
  };
  return classes;
}

// Cuts "name|default" at the first bar: for "bgs|Saga::AudioFile.new('', 80)", true gives "bgs"
// and false gives "Saga::AudioFile.new('', 80)". Every entry in the table holds a bar.
std::string Split(const char* attribute, bool name) {
  const std::string s(attribute);
  const size_t bar = s.find('|');
  return name ? s.substr(0, bar) : s.substr(bar + 1);
}

// marl_summary is defined again before each test; the interpreter is shared, so the definition
// just replaces itself with the same text.
class SagaClassTest : public ::testing::TestWithParam<SagaClass> {
 protected:
  void SetUp() override { Eval(kSummary); }
};

// Each instance variable, in order, holds a value like the default
// expression's, evaluated here independently of the built-in text.
TEST_P(SagaClassTest, AttributesInOrderWithTheirDefaults) {
  // Both sides are compared as inspect text. For Saga::Map, the expected side is "width = 20;
  // height = 15; [[:@tileset_id, marl_summary((1))], [:@width, marl_summary((width))], ...]", so
  // width summarises to 20. instance_variables lists ivars in the order they were first set, so
  // the order of attributes is checked as well as their values.
  const SagaClass& c = GetParam();
  std::string expected = "[";
  for (const char* a : c.attributes) {
    // expected starts as "[" (size 1), so the separator is added only before the second and later
    // entries.
    if (expected.size() > 1) expected += ", ";
    // The inner parentheses make each default expression a single argument even when it contains
    // operators, as in "['']*7".
    expected += "[:@" + Split(a, true) + ", marl_summary((" + Split(a, false) + "))]";
  }
  expected += "]";
  // An empty args gives "Saga::MapInfo.new()", which is the same as calling new with no arguments.
  const std::string object = std::string(c.name) + ".new(" + c.args + ")";
  // If either side raises, Inspect returns "error: ..." for it, and the comparison fails with that
  // text shown.
  EXPECT_EQ(Inspect("o = " + object + "; o.instance_variables.map { |iv| [iv, marl_summary(o.instance_variable_get(iv))] }"),
            Inspect(std::string(c.bindings) + "; " + expected))
      << c.name;
}

// A reader and a writer for every attribute, and nothing else.
TEST_P(SagaClassTest, AccessorsAndNothingElse) {
  const SagaClass& c = GetParam();
  std::string names = "[";
  // The array literal ends in ", ]", which Ruby accepts. For Saga::MoveCommand it reads "[:code,
  // :code=, :parameters, :parameters=, ]".
  for (const char* a : c.attributes) names += ":" + Split(a, true) + ", :" + Split(a, true) + "=, ";
  names += "]";
  const std::string k = c.name;
  // The false argument limits the list to methods defined in the class itself; sorting both sides
  // makes the order of definition irrelevant.
  EXPECT_EQ(Inspect(k + ".public_instance_methods(false).sort == " + names + ".sort"), "true") << k;
  // The only private method of its own is the constructor.
  EXPECT_EQ(Inspect(k + ".private_instance_methods(false)"), "[:initialize]") << k;
  // Each data class derives directly from Object, with no shared base class.
  EXPECT_EQ(Inspect(k + ".superclass"), "Object") << k;
  // :marked differs from every default, so a reader or writer bound to a different instance
  // variable shows up as a mismatch.
  for (const char* a : c.attributes) {
    const std::string attr = Split(a, true);
    EXPECT_EQ(Inspect("o = " + k + ".new(" + c.args + "); o." + attr + " = :marked; [o." + attr +
                      ", o.instance_variable_get(:@" + attr + ")]"),
              "[:marked, :marked]")
        << k << "#" << attr;
  }
}

// save_data and load_data give back an object of the same class whose
// marshalled form is the same; names hold non-ASCII text.
TEST_P(SagaClassTest, RoundTripThroughDataFiles) {
  const SagaClass& c = GetParam();
  // One file per process: CTest runs the classes' cases in parallel.
  const std::string path =
      ::testing::TempDir() + "marl_saga_round_trip_" + std::to_string(::getpid()) + ".dat";
  const std::string k = c.name;
  // Globals carry the object across separate evaluations, where locals would not survive. Only
  // classes with a name writer get the non-ASCII name, which makes the round trip carry a UTF-8
  // string.
  Eval("$o = " + k + ".new(" + c.args + "); $o.name = '勇者アレックス' if $o.respond_to?(:name=)");
  // Writing and reading happen in one evaluation, so a raise in save_data skips the load as well.
  Eval("save_data($o, '" + path + "'); $back = load_data('" + path + "')");
  EXPECT_EQ(Inspect("$back.class"), k);
  // On failure, the loaded object's summary is printed for comparison.
  EXPECT_EQ(Inspect("marl_summary($back) == marl_summary($o)"), "true") << Inspect("marl_summary($back)");
  // Equal dumps mean the same ivar order, the same values and the same string encodings, which the
  // summary comparison alone checks less strictly.
  EXPECT_EQ(Inspect("Marshal.dump($back) == Marshal.dump($o)"), "true") << k;
  std::remove(path.c_str());
}

// Test names must be alphanumeric. Skipping the six characters of "Saga::" and dropping the
// remaining colons turns "Saga::Event::Page::Condition" into "EventPageCondition". Every class in
// the table starts with that prefix.
INSTANTIATE_TEST_SUITE_P(AllClasses, SagaClassTest, ::testing::ValuesIn(SagaClasses()),
                         [](const ::testing::TestParamInfo<SagaClass>& info) {
                           std::string n;
                           for (const char* p = info.param.name + 6; *p; ++p) {
                             if (*p != ':') n += *p;
                           }
                           return n;
                         });

// A Ruby expression and the inspect text it should give.
struct Case {
  const char* expr;
  const char* expected;
};


// The Actor cases trace the parameter curves: row 0 and row 1 hold 500 + level * 50 (550 at level
// 1, 5450 at 99), and rows 2 to 5 hold 50 + level * 5 (55 at 1, 545 at 99). Level 0 is 0 in every
// row. `_dump(0).unpack('l<5s<*')[5..-1]` skips the five 32-bit header words and leaves the 16-bit
// cells.
TEST(SagaConstructorTest, TablesAndFreshDefaults) {
  const Case cases[] = {
      {"t = Saga::Map.new(20, 15).data; [t.xsize, t.ysize, t.zsize]", "[20, 15, 3]"},
      {"Saga::Map.new(20, 15).data._dump(0).unpack('l<5s<*')[5..-1].uniq", "[0]"},
      {"l = Saga::Event.new(0, 0).pages; [l.size, l[0].list.size, l[0].list[0].class, l[0].list[0].code]",
       "[1, 1, Saga::EventCommand, 0]"},
      {"p = Saga::Actor.new.parameters; [p.xsize, p.ysize, p.zsize]", "[6, 100, 1]"},
      {"Saga::Actor.new.parameters[0, 1]", "550"},
      {"Saga::Actor.new.parameters[1, 1]", "550"},
      {"Saga::Actor.new.parameters[2, 99]", "545"},
      {"Saga::Actor.new.parameters[1, 99]", "5450"},
      {"Saga::Actor.new.parameters[5, 1]", "55"},
      {"p = Saga::Actor.new.parameters; (0..5).map { |k| p[k, 0] }", "[0, 0, 0, 0, 0, 0]"},
      {"p = Saga::Actor.new.parameters; (1..99).all? { |i| p[0, i] == 500 + i * 50 && p[1, i] == 500 + i * 50 && "
       "(2..5).all? { |k| p[k, i] == 50 + i * 5 } }",
       "true"},
      {"Saga::Tileset.new.priorities[0]", "5"},
      {"p = Saga::Tileset.new.priorities; [p.xsize, (1...384).all? { |i| p[i] == 0 }]", "[384, true]"},
      {"t = Saga::Tileset.new; [t.passages[0], t.terrain_tags[0], t.autotile_names]",
       "[0, 0, [\"\", \"\", \"\", \"\", \"\", \"\", \"\"]]"},
      {"a = Saga::AudioFile.new('town', 50); [a.name, a.volume, a.pitch]", "[\"town\", 50, 100]"},
      {"c = Saga::EventCommand.new(101, 2, ['hi']); [c.code, c.indent, c.parameters]", "[101, 2, [\"hi\"]]"},
      {"c = Saga::MoveCommand.new(14, [1, 2]); [c.code, c.parameters]", "[14, [1, 2]]"},
      // Every object gets fresh tables, arrays and audio files.
      {"a, b = Saga::Actor.new, Saga::Actor.new; a.parameters[0, 1] = 1; b.parameters[0, 1]", "550"},
      {"a, b = Saga::Map.new(1, 1), Saga::Map.new(1, 1); [a.bgm.equal?(b.bgm), a.events.equal?(b.events)]",
       "[false, false]"},
      {"s = Saga::System.new; [s.cursor_se.equal?(s.decision_se), s.elements.equal?(s.switches)]", "[false, false]"},
      // Saga::Class is the data class, not Ruby's Class.
      {"[Saga::Class.name, Saga::Class.superclass, Class.name]", "[\"Saga::Class\", Object, \"Class\"]"},
      {"Saga::Animation::Timing.new.flash_color.to_s", "\"(255.000000, 255.000000, 255.000000, 255.000000)\""},
  };
  // Each case is checked separately, and a failure prints the expression that produced it.
  for (const Case& c : cases) EXPECT_EQ(Inspect(c.expr), c.expected) << c.expr;
}

// Marshal format 4.8 as written by the original era's interpreter: strings
// are raw bytes with no encoding, symbols are defined once and linked
// afterwards, user data carries the _dump bytes of Table, Color and Tone.
class MarshalWriter {
 public:
  // Every stream starts with the format version bytes 4 and 8.
  MarshalWriter() { out_ = "\x04\x08"; }
  const std::string& bytes() const { return out_; }

  // A Fixnum: the type byte 'i' followed by the packed integer.
  void Int(long n) {
    out_ += 'i';
    Long(n);
  }
  void Nil() { out_ += '0'; }
  void True() { out_ += 'T'; }
  void False() { out_ += 'F'; }
  // No instance-variable wrapper follows, so the string carries no encoding of its own. The load
  // test expects load_data to give such strings UTF-8.
  void Str(const std::string& s) {
    out_ += '"';
    Bytes(s);
  }
  // Only the header; the caller writes the n elements next.
  void Array(long n) {
    out_ += '[';
    Long(n);
  }
  // Only the header; the caller writes n key and value pairs next.
  void Hash(long n) {
    out_ += '{';
    Long(n);
  }
  // An object header; the caller then writes count pairs of Ivar and value.
  void Object(const std::string& klass, long count) {
    // If count does not match the number of pairs that follow, the reader takes the next value as
    // the wrong field.
    out_ += 'o';
    Sym(klass);
    Long(count);
  }
  // Ivar names share the symbol table with class names, so a repeated "@name" is written as a
  // link.
  void Ivar(const std::string& name) { Sym(name); }
  // 'u' marks user data: the class symbol, then the length-prefixed bytes that the class's _load
  // receives.
  void UserData(const std::string& klass, const std::string& data) {
    out_ += 'u';
    Sym(klass);
    Bytes(data);
  }

 private:
  // A first use writes ':' and the name and takes the next index; later uses write ';' and that
  // index. In OldDataFile, "Saga::AudioFile" becomes symbol 6, so the second audio file writes ';'
  // and the byte 11 (6 packed as 6 + 5). The reader numbers symbols the same way, so only this
  // method may add to symbols_.
  void Sym(const std::string& name) {
    for (size_t i = 0; i < symbols_.size(); ++i) {
      if (symbols_[i] == name) {
        out_ += ';';
        Long(static_cast<long>(i));
        return;
      }
    }
    symbols_.push_back(name);
    out_ += ':';
    Bytes(name);
  }
  // A packed length, then the raw bytes.
  void Bytes(const std::string& s) {
    Long(static_cast<long>(s.size()));
    out_ += s;
  }
  // The packed integer of the format: 0; 1..122 as n + 5; -123..-1 as
  // n - 5; otherwise a byte count (negated for negative numbers) and the
  // little-endian bytes.
  void Long(long n) {
    if (n == 0) {
      out_ += '\0';
    } else if (n > 0 && n < 123) {
      out_ += static_cast<char>(n + 5);
    } else if (n < 0 && n > -124) {
      out_ += static_cast<char>((n - 5) & 0xFF);
    } else {
      // 300 gives the bytes 0x2C 0x01 and stops once v is 0, so it is written as 0x02 0x2C 0x01.
      // -70000 gives 0x90, 0xEE and 0xFE; v is then -1, so it is written with the count byte -3
      // (0xFD) first. At most four bytes are written.
      std::string b;
      long v = n;
      for (int i = 0; i < 4; ++i) {
        b += static_cast<char>(v & 0xFF);
        v >>= 8;
        if ((n > 0 && v == 0) || (n < 0 && v == -1)) break;
      }
      // The count byte's sign tells the reader whether to sign-extend the bytes that follow.
      out_ += static_cast<char>(n > 0 ? static_cast<int>(b.size()) : -static_cast<int>(b.size()));
      out_ += b;
    }
  }

  // The stream so far, starting with the version bytes.
  std::string out_;
  // Symbol names in order of first use; the position of each is its link index.
  std::vector<std::string> symbols_;
};

// The cast to unsigned makes shifting a negative value well defined; -384 gives 80 FE FF FF.
std::string Le32(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  return s;
}

// memcpy reads the double's bit pattern without breaking aliasing rules, and the shifts write its
// low byte first.
std::string Le64Double(double d) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return s;
}

// The 32-byte user data of Color and Tone: four doubles in argument order, which the to_s checks
// of the load test read back in the same order.
std::string FourDoubles(double a, double b, double c, double d) {
  return Le64Double(a) + Le64Double(b) + Le64Double(c) + Le64Double(d);
}

// Three pairs, matching the count in the header.
void WriteAudioFile(MarshalWriter& w, const std::string& name, long volume, long pitch) {
  w.Object("Saga::AudioFile", 3);
  w.Ivar("@name");
  w.Str(name);
  w.Ivar("@volume");
  w.Int(volume);
  w.Ivar("@pitch");
  w.Int(pitch);
}

// [map, timing, command]: a 2 × 2 map with a table of three layers and one
// event, an animation timing with a flash colour, and an event command
// whose parameters hold a tone.
std::string OldDataFile() {
  // The outer count of 3, and each object's count, must match what follows, since the reader has
  // no other way to find where a value ends.
  MarshalWriter w;
  w.Array(3);

  w.Object("Saga::Map", 11);
  w.Ivar("@tileset_id");
  w.Int(1);
  w.Ivar("@width");
  w.Int(2);
  w.Ivar("@height");
  w.Int(2);
  w.Ivar("@autoplay_bgm");
  w.True();
  w.Ivar("@bgm");
  WriteAudioFile(w, "村のテーマ", 100, 100);
  w.Ivar("@autoplay_bgs");
  w.False();
  w.Ivar("@bgs");
  WriteAudioFile(w, "", 80, 100);
  w.Ivar("@encounter_list");
  w.Array(3);
  w.Int(1);
  // 300 exercises the two-byte positive form of the packed integer, and -70000 the three-byte
  // negative form.
  w.Int(300);
  w.Int(-70000);
  w.Ivar("@encounter_step");
  w.Int(30);
  w.Ivar("@data");
  // The header holds 3 dimensions, sizes 2 × 2 × 3, and a count of 12 = 2 * 2 * 3. Cell i sits at
  // x + 2 * (y + 2 * z), so (1, 0, 2) is cell 9 and holds 393, and (1, 1, 2) is cell 11.
  std::string table = Le32(3) + Le32(2) + Le32(2) + Le32(3) + Le32(12);
  for (int i = 0; i < 12; ++i) {
    // -384 as uint16_t is 65152; it is written low byte first and read back sign-extended as -384.
    const uint16_t cell = static_cast<uint16_t>(i == 11 ? -384 : 384 + i);
    table += static_cast<char>(cell & 0xFF);
    table += static_cast<char>(cell >> 8);
  }
  w.UserData("Table", table);
  w.Ivar("@events");
  // One pair: key 1, with the event as its value.
  w.Hash(1);
  w.Int(1);
  // An empty pages array exercises a value that differs from the default of one page.
  w.Object("Saga::Event", 5);
  w.Ivar("@id");
  w.Int(1);
  w.Ivar("@name");
  w.Str("宝箱");
  w.Ivar("@x");
  w.Int(1);
  w.Ivar("@y");
  w.Int(0);
  w.Ivar("@pages");
  w.Array(0);

  // Second element of the outer array.
  w.Object("Saga::Animation::Timing", 6);
  w.Ivar("@frame");
  w.Int(4);
  w.Ivar("@se");
  WriteAudioFile(w, "剣", 80, 150);
  w.Ivar("@flash_scope");
  w.Int(1);
  w.Ivar("@flash_color");
  // Red 255, green 64, blue 0 and alpha 128, as the to_s case expects.
  w.UserData("Color", FourDoubles(255, 64, 0, 128));
  w.Ivar("@flash_duration");
  w.Int(5);
  w.Ivar("@condition");
  w.Int(0);

  w.Object("Saga::EventCommand", 3);
  w.Ivar("@code");
  w.Int(223);
  w.Ivar("@indent");
  w.Int(0);
  w.Ivar("@parameters");
  w.Array(3);
  // Negative components check that the doubles keep their sign.
  w.UserData("Tone", FourDoubles(-68, -68, 0, 68));
  w.Int(20);
  w.Nil();
  return w.bytes();
}

TEST(OldDataFileTest, LoadsIntoTheSagaClassesWithUtf8Strings) {
  const std::string path = ::testing::TempDir() + "marl_old_data.dat";
  {
    // The inner scope closes the stream, so every byte is flushed before load_data opens the file.
    std::ofstream out(path, std::ios::binary);
    const std::string bytes = OldDataFile();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // A raise here fails the test, but the cases below still run and report "error: ..." for $old.
  Eval("$old = load_data('" + path + "')");
  const Case cases[] = {
      {"$old.map(&:class)", "[Saga::Map, Saga::Animation::Timing, Saga::EventCommand]"},
      {"m = $old[0]; [m.tileset_id, m.width, m.height, m.autoplay_bgm, m.autoplay_bgs, m.encounter_step]",
       "[1, 2, 2, true, false, 30]"},
      {"$old[0].encounter_list", "[1, 300, -70000]"},
      {"$old[0].bgm.name.encoding", "#<Encoding:UTF-8>"},
      {"$old[0].bgm.name == '村のテーマ'", "true"},
      {"$old[0].bgm.name.valid_encoding?", "true"},
      {"$old[0].bgs.name.encoding", "#<Encoding:UTF-8>"},
      {"b = $old[0].bgs; [b.class, b.volume, b.pitch]", "[Saga::AudioFile, 80, 100]"},
      {"d = $old[0].data; [d.class, d.xsize, d.ysize, d.zsize]", "[Table, 2, 2, 3]"},
      {"d = $old[0].data; [d[0, 0, 0], d[1, 0, 0], d[0, 1, 0], d[1, 0, 2], d[1, 1, 2]]", "[384, 385, 386, 393, -384]"},
      {"$old[0].data[0, 0]", "error: ArgumentError: wrong # of arguments (3 for 2)"},
      {"e = $old[0].events[1]; [e.class, e.id, e.name == '宝箱', e.x, e.y, e.pages]", "[Saga::Event, 1, true, 1, 0, []]"},
      {"$old[0].events[1].name.encoding", "#<Encoding:UTF-8>"},
      {"t = $old[1]; [t.frame, t.se.name == '剣', t.se.pitch, t.flash_scope, t.flash_duration]",
       "[4, true, 150, 1, 5]"},
      {"$old[1].flash_color.class", "Color"},
      {"$old[1].flash_color.to_s", "\"(255.000000, 64.000000, 0.000000, 128.000000)\""},
      {"c = $old[2]; [c.code, c.indent, c.parameters[1], c.parameters[2]]", "[223, 0, 20, nil]"},
      {"$old[2].parameters[0].class", "Tone"},
      {"$old[2].parameters[0].to_s", "\"(-68.000000, -68.000000, 0.000000, 68.000000)\""},
  };
  // Each expectation runs separately, so one wrong field does not hide the others.
  for (const Case& c : cases) EXPECT_EQ(Inspect(c.expr), c.expected) << c.expr;
  // What was loaded saves and loads again unchanged.
  EXPECT_EQ(Inspect("save_data($old, '" + path + "'); Marshal.dump(load_data('" + path + "')) == Marshal.dump($old)"),
            "true");
  // The file is removed only after the save and load check, which writes the same path again.
  std::remove(path.c_str());
}

}  // namespace
}  // namespace marl::test
