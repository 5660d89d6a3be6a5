// The game's input object: keyboard and the first joystick read through
// fixed-numbered logical buttons (0 to 29), with edges, key repeat, the four-
// and eight-way direction, and the user's assignment of physical keys and
// joystick buttons to logical buttons ("ButtonAssign", 25 bytes).
//
// This is engine code: it knows nothing of Ruby. The module Input
// (bind_input.cpp) works on the object made current with SetCurrentInput.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace marl::input {

// Logical button numbers; the directions follow the numeric keypad.
enum Button : int {
  kButtonNone = 0,
  kButtonDown = 2,
  kButtonLeft = 4,
  kButtonRight = 6,
  kButtonUp = 8,
  kButtonA = 11,
  kButtonB = 12,
  kButtonC = 13,
  kButtonX = 14,
  kButtonY = 15,
  kButtonZ = 16,
  kButtonL = 17,
  kButtonR = 18,
  kButtonShift = 21,
  kButtonCtrl = 22,
  kButtonAlt = 23,
  kButtonF5 = 25,
  kButtonF6 = 26,
  kButtonF7 = 27,
  kButtonF8 = 28,
  kButtonF9 = 29,
};
constexpr int kButtonCount = 30;

// The assignment table: bytes 0-9 are joystick buttons 1-10, bytes 10-24 the
// keys Space, Enter, Esc, keypad 0 / Insert, Shift, Z, X, C, V, B, A, S, D, Q, W.
constexpr int kAssignSize = 25;
constexpr int kAssignJoystickFirst = 0;
constexpr int kAssignJoystickCount = 10;
constexpr int kAssignKeyboardFirst = 10;
constexpr int kAssignKeyboardCount = 15;
using ButtonAssign = std::array<uint8_t, kAssignSize>;

// The factory assignment.
const ButtonAssign& DefaultButtonAssign();
// Writes the defaults into one group of a table (the settings dialog's two
// reset buttons).
void ResetJoystickAssign(ButtonAssign* assign);
void ResetKeyboardAssign(ButtonAssign* assign);

// The name under which the assignment is stored in the settings store.
inline constexpr const char* kButtonAssignValueName = "ButtonAssign";

// Ranges of the joystick's axes and one reading of it. Axis values are
// unsigned, as the thresholds are computed and compared unsigned.
struct JoystickCaps {
  uint32_t x_min = 0, x_max = 0, y_min = 0, y_max = 0;
};
struct JoystickPosition {
  uint32_t x = 0, y = 0;
  uint32_t buttons = 0;  // bit i: joystick button i + 1
};

// A joystick as the input object reads it. SdlJoystick (sdl_joystick.cpp) is
// the real one; tests give their own.
class JoystickDevice {
 public:
  virtual ~JoystickDevice() = default;
  virtual bool GetCaps(JoystickCaps* caps) = 0;
  virtual bool GetPosition(JoystickPosition* position) = 0;
};

// The joystick as the settings dialog reads it: its four directions and the
// logical buttons its buttons are assigned to.
struct PadState {
  bool left = false, right = false, up = false, down = false;
  std::array<uint8_t, kButtonCount> buttons{};
};

// The first joystick of the system through SDL, or null when there is none
// (and always null headless).
std::unique_ptr<JoystickDevice> OpenFirstJoystick();

class CKvInput {
 public:
  // Opens the first joystick (none headless).
  CKvInput();
  // Uses the given joystick (null: none).
  explicit CKvInput(std::unique_ptr<JoystickDevice> joystick);
  virtual ~CKvInput();
  CKvInput(const CKvInput&) = delete;
  CKvInput& operator=(const CKvInput&) = delete;

  // The frame step of Input.update: samples the keyboard and the joystick
  // once and advances the state by one frame.
  void Update();
  // The same frame step, run by the host after a message box, the settings
  // dialog or a transition so that a key held then is not a new press.
  void FrameStep() { Update(); }
  // Forgets every pressed state, the repeat and the directions (the
  // assignment stays); run when the application is activated or deactivated.
  void Clear();

  bool Pressed(int button) const;
  bool Triggered(int button) const;
  bool Repeated(int button) const;
  int Dir4() const { return dir4_; }
  int Dir8() const { return dir8_; }

  // The assignment as the settings dialog copies it out and back in. Every
  // byte names a slot, so a table with a byte of 30 or more is refused
  // (false) and the old one kept.
  ButtonAssign GetAssign() const { return assign_; }
  bool SetAssign(const ButtonAssign& assign) { return ApplyStoredAssign(assign.data(), assign.size()); }

  // "ButtonAssign" under key_path of the user's settings store. A missing
  // value leaves the table as it is; see ApplyStoredAssign for the bytes.
  void ReadSettings(const std::string& key_path);
  void WriteSettings(const std::string& key_path);
  // Takes a stored value: a value that lies outside the layout (longer than
  // the table, or with a byte of 30 or more) is ignored as a whole; a shorter
  // value replaces only that many leading bytes. Returns false when ignored.
  bool ApplyStoredAssign(const uint8_t* bytes, size_t size);

  bool joystick_present() const { return joystick_present_; }
  // One reading of the joystick for the settings dialog, through the same
  // thresholds and assignment as the game's; the game's state is not
  // touched. All released when there is no joystick or a scripted input
  // list plays.
  PadState ReadPad();

 private:
  void Sample();
  void SampleJoystick();
  void SampleKeyboard();

  std::unique_ptr<JoystickDevice> joystick_;
  bool joystick_present_ = false;
  uint32_t x_low_ = 0, x_high_ = 0, y_low_ = 0, y_high_ = 0;
  ButtonAssign assign_{};
  std::array<uint8_t, kButtonCount> sampling_{};
  std::array<uint8_t, kButtonCount> current_{};
  std::array<uint8_t, kButtonCount> previous_{};
  int repeat_button_ = 0;
  int repeat_count_ = 0;
  int dir4_ = 0;
  int dir8_ = 0;
  int last_single_axis_ = 0;  // 0: vertical, 1: horizontal
};

// The object the module Input works on; null while no game runs (the module
// then reports nothing pressed and update does nothing).
void SetCurrentInput(CKvInput* input);
CKvInput* CurrentInput();

// Defines the module Input (set-up stage 2). A second call does nothing.
void RegisterInputModule();

}  // namespace marl::input
