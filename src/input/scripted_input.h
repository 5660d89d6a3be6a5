// Scripted input: a list of key events replayed frame by frame, so that any
// game can be driven without a keyboard (tests, automation, headless runs).
//
// The file has one event per line, "FRAME down KEY" or "FRAME up KEY"; FRAME
// counts the game's frames from 1; blank lines and lines starting with '#'
// are ignored. "FRAME shot FILE" writes the screen, as the game showed it
// when that frame began, to the PNG file FILE (taken from the list's own
// folder when relative), so that a test can look at any moment of a run. Two optional lines come from recorded sessions (--record):
// "seed N" seeds Ruby's rand when the game starts, and "end N" ends the game
// after N Graphics.update calls, as the closing of the recorded window did. While a list plays, the process-wide key state is written only
// by it: Input, the reset key, the accelerators and the Win32API key
// functions all see the scripted keys, and the real keyboard and joystick
// are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marl::input {

struct ScriptedKeyEvent {
  int frame = 0;   // 1-based
  int vk = 0;      // virtual-key number
  bool down = false;
};

// A "FRAME shot FILE" line.
struct ScriptedShot {
  int frame = 0;  // 1-based
  std::string file;
};

// The lines of a list besides its key events: "seed", "end" and "shot".
struct InputScriptSettings {
  bool has_seed = false;
  uint64_t seed = 0;
  int end_after_updates = 0;  // 0: no end line
  std::vector<ScriptedShot> shots;  // in the order of their frames
};

// Parses a list; false with "NAME:LINE: reason" in *error on the first bad
// line (NAME is the file name given).
bool ParseInputScript(const std::string& text, const std::string& name,
                      std::vector<ScriptedKeyEvent>* events, std::string* error,
                      InputScriptSettings* settings = nullptr);

// The virtual-key number of a key name (case ignored), 0 when unknown.
int VirtualKeyFromName(const std::string& name);
// The name a list uses for a virtual-key number ("Z", "F12", "Num5",
// "enter", ...), empty when the key has none.
std::string KeyNameFromVirtualKey(int vk);

// Loads and activates a key-event script; false with "FILE:LINE: reason" in
// *error on a bad line (or "FILE: reason" when it cannot be read).
bool StartInputScript(const std::string& path, std::string* error);
// Activates an already parsed list (tests).
void StartInputEvents(std::vector<ScriptedKeyEvent> events, InputScriptSettings settings = {});
// MARL_INPUT_SCRIPT, when set; true (and nothing happens) when unset.
bool StartInputScriptFromEnvironment(std::string* error);
// Called by the host whenever a new frame of the game begins: once just
// before the scripts start (frame 1), then at the end of every
// Graphics.update and of every frame of the runner's keep-alive loop while
// F12 is held. Applies the events of the frame that begins, before anything
// of that frame reads keys; while a session is recorded, applies and writes
// the keyboard's events that came in since. Does nothing otherwise.
void AdvanceFrame();
// Ends the list, releases every key and gives the key state back to the
// real keyboard.
void StopInputScript();
bool InputScriptActive();
// The frame that began last (0 before the first AdvanceFrame).
int InputScriptFrame();
// The "seed", "end" and "shot" lines of the list that plays (or played last).
InputScriptSettings InputScriptSettingsOfList();

// Called with the file of each "shot" line as its frame begins; the host
// writes its screen there.
using ScriptedShotListener = void (*)(const std::string& file);
void SetScriptedShotListener(ScriptedShotListener listener);

// Called for every scripted key event as it is applied, so that the host can
// queue the key message its window would get from a real key (the
// accelerators Alt+Enter, F1, F2 read key messages, not the key state).
using ScriptedKeyListener = void (*)(int vk, bool down);
void SetScriptedKeyListener(ScriptedKeyListener listener);
// The session recorder tells the same listener of the keys it applies.
ScriptedKeyListener CurrentScriptedKeyListener();

}  // namespace marl::input
