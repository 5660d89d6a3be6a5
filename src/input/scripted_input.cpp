// Scripted input: parsing of key-event lists and their replay, frame by
// frame, into the process-wide key state.
//
// Frames are counted by the host's calls of AdvanceFrame, one per frame that
// begins; the events of a frame are applied in the order of their lines. The
// frame count runs on across game resets, because a list drives one whole
// session of the player (pressing F12 in it is how a list resets the game).
#include "input/scripted_input.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

#include "input/input_recorder.h"
#include "platform/key_state.h"

namespace marl::input {

namespace {

namespace pf = marl::platform;

// One accepted spelling of a key. The table is searched in order both ways, so the reverse lookup
// writes the first spelling listed for a key: "enter" for Return, "ctrl" for the left Control key.
struct KeyName {
  const char* name;
  int vk;
};

// Names beyond the single letters, digits and F1-F12 (handled in code).
// The modifier names press the left key; the key state then reports the
// generic key as well.
constexpr KeyName kKeyNames[] = {
    {"enter", pf::kVkReturn},    {"return", pf::kVkReturn},  {"escape", pf::kVkEscape},
    {"esc", pf::kVkEscape},      {"space", pf::kVkSpace},    {"shift", pf::kVkLShift},
    {"ctrl", pf::kVkLControl},   {"control", pf::kVkLControl}, {"alt", pf::kVkLMenu},
    {"left", pf::kVkLeft},       {"up", pf::kVkUp},          {"right", pf::kVkRight},
    {"down", pf::kVkDown},       {"pageup", pf::kVkPrior},   {"pagedown", pf::kVkNext},
    {"insert", pf::kVkInsert},   {"delete", pf::kVkDelete},  {"home", pf::kVkHome},
    {"end", pf::kVkEnd},         {"tab", pf::kVkTab},        {"backspace", pf::kVkBack},
    {"rshift", pf::kVkRShift},   {"rctrl", pf::kVkRControl}, {"rcontrol", pf::kVkRControl},
    {"ralt", pf::kVkRMenu},      {"pause", pf::kVkPause},    {"capslock", pf::kVkCapital},
    {"multiply", pf::kVkMultiply}, {"add", pf::kVkAdd},      {"subtract", pf::kVkSubtract},
    {"decimal", pf::kVkDecimal}, {"divide", pf::kVkDivide},
};

// Lower-cases byte by byte through unsigned char, so bytes above 127 are passed to tolower without
// becoming negative values.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Succeeds only when the whole text is the number: "12x" fails because ptr stops before end, and
// an empty string fails. from_chars accepts a leading '-' for int but not '+' or spaces.
bool ParseNumber(std::string_view s, int* value) {
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, *value);
  return ec == std::errc() && ptr == end;
}

// The one replay state. next indexes events and next_shot indexes settings.shots; frame counts
// AdvanceFrame calls made while active.
struct Player {
  std::vector<ScriptedKeyEvent> events;
  InputScriptSettings settings;
  size_t next = 0;
  size_t next_shot = 0;
  int frame = 0;
  bool active = false;
  ScriptedKeyListener listener = nullptr;
  ScriptedShotListener shot_listener = nullptr;
};

Player& State() {
  static Player player;
  return player;
}

}  // namespace

// Case-insensitive. The checks run as single letter or digit, F-keys, keypad digits, then the
// table. 0 means unknown, which ParseInputScript reports as an error.
int VirtualKeyFromName(const std::string& name) {
  std::string n = Lower(name);
  if (n.size() == 1) {
    char c = n[0];
    if (c >= 'a' && c <= 'z') return pf::kVkA + (c - 'a');
    if (c >= '0' && c <= '9') return pf::kVk0 + (c - '0');
    return 0;
  }
  // "F12" parses to 12 and gives kVkF1 + 11. "f05" would parse to 5, so a leading '0' is refused
  // explicitly to keep one spelling per key.
  int number = 0;
  if (n[0] == 'f' && ParseNumber(std::string_view(n).substr(1), &number) && number >= 1 &&
      number <= 12 && n[1] != '0' && n[1] != '+' && n[1] != '-')
    return pf::kVkF1 + number - 1;
  // Both "num5" and "numpad5" give kVkNumpad0 + 5; only a single trailing digit is accepted.
  for (std::string_view prefix : {"numpad", "num"}) {
    if (n.size() == prefix.size() + 1 && n.compare(0, prefix.size(), prefix) == 0 &&
        n.back() >= '0' && n.back() <= '9')
      return pf::kVkNumpad0 + (n.back() - '0');
  }
  for (const auto& k : kKeyNames) {
    if (n == k.name) return k.vk;
  }
  return 0;
}

// Produces names that VirtualKeyFromName reads back ("A", "7", "F3", "Num7", "enter"). An empty
// result means no name, and the recorder leaves such a key out.
std::string KeyNameFromVirtualKey(int vk) {
  if (vk >= pf::kVkA && vk < pf::kVkA + 26) return std::string(1, static_cast<char>('A' + vk - pf::kVkA));
  if (vk >= pf::kVk0 && vk < pf::kVk0 + 10) return std::string(1, static_cast<char>('0' + vk - pf::kVk0));
  // Built with append: GCC 12 warns wrongly (-Wrestrict) about "F" + text
  // when optimising.
  if (vk >= pf::kVkF1 && vk < pf::kVkF1 + 12) return std::string("F").append(std::to_string(vk - pf::kVkF1 + 1));
  if (vk >= pf::kVkNumpad0 && vk < pf::kVkNumpad0 + 10)
    return std::string("Num").append(std::to_string(vk - pf::kVkNumpad0));
  for (const auto& k : kKeyNames) {
    if (k.vk == vk) return k.name;
  }
  return "";
}

// Blank lines and lines whose first word starts with '#' are skipped. Any failure clears events,
// leaves *settings untouched and reports "NAME:LINE: reason"; settings are written only on
// success.
bool ParseInputScript(const std::string& text, const std::string& name,
                      std::vector<ScriptedKeyEvent>* events, std::string* error,
                      InputScriptSettings* settings) {
  events->clear();
  InputScriptSettings found;
  bool seen_end = false;
  std::istringstream in(text);
  std::string line;
  int line_number = 0;
  auto fail = [&](const std::string& reason) {
    if (error) *error = name + ":" + std::to_string(line_number) + ": " + reason;
    events->clear();
    return false;
  };
  while (std::getline(in, line)) {
    ++line_number;
    // Strips the carriage return of CRLF line ends, which the binary file read keeps.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string w; fields >> w;) words.push_back(w);
    if (words.empty() || words[0][0] == '#') continue;
    const std::string head = Lower(words[0]);
    if (head == "seed") {
      if (found.has_seed) return fail("a second seed line");
      if (words.size() != 2) return fail("expected \"seed NUMBER\", got \"" + line + "\"");
      const std::string& n = words[1];
      // The seed is read as an unsigned 64-bit number, so a negative or signed value is refused.
      auto [ptr, ec] = std::from_chars(n.data(), n.data() + n.size(), found.seed);
      if (ec != std::errc() || ptr != n.data() + n.size())
        return fail("the seed must be a whole number from 0 to 18446744073709551615, got \"" + words[1] + "\"");
      found.has_seed = true;
      continue;
    }
    if (head == "end") {
      if (seen_end) return fail("a second end line");
      // The number must be at least 1, because the count it is matched against is of
      // Graphics.update calls.
      if (words.size() != 2 || !ParseNumber(words[1], &found.end_after_updates) || found.end_after_updates < 1)
        return fail("expected \"end UPDATES\" with a whole number from 1 on, got \"" + line + "\"");
      seen_end = true;
      continue;
    }
    if (words.size() != 3)
      return fail("expected \"FRAME down KEY\" or \"FRAME up KEY\", got \"" + line + "\"");
    ScriptedKeyEvent e;
    // Frame 1 is the first one: the first AdvanceFrame call makes the frame count 1.
    if (!ParseNumber(words[0], &e.frame) || e.frame < 1)
      return fail("frame must be a whole number from 1 on, got \"" + words[0] + "\"");
    std::string action = Lower(words[1]);
    // Shots keep their own order check, separate from the key events, so shot lines may sit
    // between key lines of any frame.
    if (action == "shot") {
      if (!found.shots.empty() && e.frame < found.shots.back().frame)
        return fail("frame " + words[0] + " comes after frame " +
                    std::to_string(found.shots.back().frame) + "; frames must not go back");
      found.shots.push_back({e.frame, words[2]});
      continue;
    }
    if (action != "down" && action != "up")
      return fail("expected down or up, got \"" + words[1] + "\"");
    e.down = action == "down";
    e.vk = VirtualKeyFromName(words[2]);
    if (e.vk == 0) return fail("unknown key \"" + words[2] + "\"");
    // Frames may repeat but not go back; events of one frame keep their line order.
    if (!events->empty() && e.frame < events->back().frame)
      return fail("frame " + words[0] + " comes after frame " +
                  std::to_string(events->back().frame) + "; frames must not go back");
    events->push_back(e);
  }
  if (settings) *settings = found;
  return true;
}

// The listeners are left as they are; only the list, its settings and the counters start over.
void StartInputEvents(std::vector<ScriptedKeyEvent> events, InputScriptSettings settings) {
  Player& p = State();
  p.events = std::move(events);
  p.settings = settings;
  p.next = 0;
  p.next_shot = 0;
  p.frame = 0;
  p.active = true;
  // Keys held on the real keyboard until now are let go; from here on only
  // the list writes the key state.
  pf::Keys().SetScripted(true);
  pf::Keys().ReleaseAll();
}

bool StartInputScript(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (error) *error = path + ": cannot read the input script";
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::vector<ScriptedKeyEvent> events;
  InputScriptSettings settings;
  if (!ParseInputScript(text.str(), path, &events, error, &settings)) return false;
  // Shots named without a folder land beside the list.
  const size_t slash = path.rfind('/');
  for (ScriptedShot& shot : settings.shots) {
    if (!shot.file.empty() && shot.file[0] != '/' && slash != std::string::npos)
      shot.file = path.substr(0, slash + 1) + shot.file;
  }
  StartInputEvents(std::move(events), settings);
  return true;
}

bool StartInputScriptFromEnvironment(std::string* error) {
  const char* path = std::getenv("MARL_INPUT_SCRIPT");
  // An unset or empty variable is not an error: true, and no list is started.
  if (!path || !*path) return true;
  return StartInputScript(path, error);
}

// The recorder runs first, so a recorded session's held-back keys are applied at the start of the
// frame. With events at frame 3, the third call applies them; "<=" also applies any whose frame
// has already passed.
void AdvanceFrame() {
  if (SessionRecording()) RecordFrameStart();
  Player& p = State();
  if (!p.active) return;
  ++p.frame;
  while (p.next < p.events.size() && p.events[p.next].frame <= p.frame) {
    const ScriptedKeyEvent& e = p.events[p.next++];
    pf::Keys().Set(e.vk, e.down);
    if (p.listener) p.listener(e.vk, e.down);
  }
  const std::vector<ScriptedShot>& shots = p.settings.shots;
  while (p.next_shot < shots.size() && shots[p.next_shot].frame <= p.frame) {
    const ScriptedShot& shot = shots[p.next_shot++];
    // Shots due this frame are still consumed when no shot listener is set, so they are not taken
    // later.
    if (p.shot_listener) p.shot_listener(shot.file);
  }
}

void StopInputScript() {
  Player& p = State();
  if (!p.active) return;
  p.active = false;
  p.events.clear();
  p.next = 0;
  p.frame = 0;
  pf::Keys().ReleaseAll();
  pf::Keys().SetScripted(false);
}

bool InputScriptActive() { return State().active; }
int InputScriptFrame() { return State().frame; }
// Returns a copy; the list's settings stay as they were after StopInputScript.
InputScriptSettings InputScriptSettingsOfList() { return State().settings; }

void SetScriptedKeyListener(ScriptedKeyListener listener) { State().listener = listener; }
ScriptedKeyListener CurrentScriptedKeyListener() { return State().listener; }
void SetScriptedShotListener(ScriptedShotListener listener) { State().shot_listener = listener; }

}  // namespace marl::input
