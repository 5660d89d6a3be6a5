// CKvInput: sampling of the keyboard and the joystick into logical buttons,
// the frame step (edges, repeat, directions) and the persisted assignment.
//
// The keyboard is the process-wide key state of the platform layer (what the
// event pump or a scripted input list wrote). Every source only sets slots of
// the sampling array, so several keys on one button combine; slot 0 is where
// unassigned keys go, and it is cleared before the array is used.
#include "input/kv_input.h"

#include "platform/key_state.h"
#include "platform/settings_store.h"

namespace marl::input {

namespace {

namespace pf = marl::platform;

constexpr ButtonAssign kDefaultAssign = {
    // Joystick buttons 1 to 10.
    kButtonA, kButtonB, kButtonC, kButtonX, kButtonY, kButtonZ, kButtonL, kButtonR, 0, 0,
    // Space, Enter, Esc, keypad 0 / Insert, Shift.
    kButtonC, kButtonC, kButtonB, kButtonB, kButtonA,
    // Z, X, C, V, B, A, S, D, Q, W.
    kButtonA, kButtonB, kButtonC, 0, 0, kButtonX, kButtonY, kButtonZ, kButtonL, kButtonR};

// The letter keys of assignment bytes 15 to 24, in that order.
constexpr char kLetterKeys[] = {'Z', 'X', 'C', 'V', 'B', 'A', 'S', 'D', 'Q', 'W'};

constexpr int kVkNumpad2 = pf::kVkNumpad0 + 2;
constexpr int kVkNumpad4 = pf::kVkNumpad0 + 4;
constexpr int kVkNumpad6 = pf::kVkNumpad0 + 6;
constexpr int kVkNumpad8 = pf::kVkNumpad0 + 8;

bool KeyDown(int vk) { return pf::Keys().IsDown(vk); }

CKvInput* g_current = nullptr;

}  // namespace

const ButtonAssign& DefaultButtonAssign() { return kDefaultAssign; }

void ResetJoystickAssign(ButtonAssign* assign) {
  for (int i = kAssignJoystickFirst; i < kAssignJoystickFirst + kAssignJoystickCount; ++i)
    (*assign)[i] = kDefaultAssign[i];
}

void ResetKeyboardAssign(ButtonAssign* assign) {
  for (int i = kAssignKeyboardFirst; i < kAssignKeyboardFirst + kAssignKeyboardCount; ++i)
    (*assign)[i] = kDefaultAssign[i];
}

CKvInput::CKvInput() : CKvInput(OpenFirstJoystick()) {}

CKvInput::CKvInput(std::unique_ptr<JoystickDevice> joystick) : assign_(kDefaultAssign) {
  // The joystick counts only when its ranges can be read and one reading
  // succeeds; it is never looked at again otherwise.
  JoystickCaps caps;
  JoystickPosition position;
  if (joystick && joystick->GetCaps(&caps) && joystick->GetPosition(&position)) {
    joystick_ = std::move(joystick);
    joystick_present_ = true;
    // The middle third of each axis is the dead zone. The sums are unsigned
    // 32-bit and wrap like the original arithmetic.
    x_low_ = (caps.x_max + 2u * caps.x_min) / 3u;
    x_high_ = (caps.x_min + 2u * caps.x_max) / 3u;
    y_low_ = (caps.y_max + 2u * caps.y_min) / 3u;
    y_high_ = (caps.y_min + 2u * caps.y_max) / 3u;
  }
  Clear();
}

CKvInput::~CKvInput() {
  if (g_current == this) g_current = nullptr;
}

void CKvInput::Clear() {
  sampling_.fill(0);
  current_.fill(0);
  previous_.fill(0);
  repeat_button_ = 0;
  repeat_count_ = 0;
  dir4_ = 0;
  dir8_ = 0;
  last_single_axis_ = 0;
}

void CKvInput::SampleJoystick() {
  // A scripted input list stands for every device; a recorded session
  // (keys only: that is what a record holds) leaves the joystick out.
  if (!joystick_present_ || pf::Keys().IsScripted() || pf::Keys().HasDeviceKeySink()) return;
  JoystickPosition p;
  if (!joystick_->GetPosition(&p)) return;  // this frame only
  if (p.x < x_low_) sampling_[kButtonLeft] = 1;
  if (p.y < y_low_) sampling_[kButtonUp] = 1;
  if (p.x > x_high_) sampling_[kButtonRight] = 1;
  if (p.y > y_high_) sampling_[kButtonDown] = 1;
  for (int i = 0; i < kAssignJoystickCount; ++i) {
    if (p.buttons & (1u << i)) sampling_[assign_[kAssignJoystickFirst + i]] = 1;
  }
}

PadState CKvInput::ReadPad() {
  PadState pad;
  JoystickPosition p;
  if (!joystick_present_ || pf::Keys().IsScripted() || !joystick_->GetPosition(&p)) return pad;
  pad.left = p.x < x_low_;
  pad.up = p.y < y_low_;
  pad.right = p.x > x_high_;
  pad.down = p.y > y_high_;
  for (int i = 0; i < kAssignJoystickCount; ++i) {
    if (p.buttons & (1u << i)) pad.buttons[assign_[kAssignJoystickFirst + i]] = 1;
  }
  pad.buttons[kButtonNone] = 0;
  return pad;
}

void CKvInput::SampleKeyboard() {
  auto set = [this](int button) { sampling_[button] = 1; };
  auto set_assigned = [this](int byte) { sampling_[assign_[byte]] = 1; };

  if (KeyDown(kVkNumpad4) || KeyDown(pf::kVkLeft)) set(kButtonLeft);
  if (KeyDown(kVkNumpad8) || KeyDown(pf::kVkUp)) set(kButtonUp);
  if (KeyDown(kVkNumpad6) || KeyDown(pf::kVkRight)) set(kButtonRight);
  if (KeyDown(kVkNumpad2) || KeyDown(pf::kVkDown)) set(kButtonDown);

  // Alt+Enter belongs to the window (full screen), so Space and Enter count
  // only while no Alt key is held.
  bool alt = KeyDown(pf::kVkMenu) || KeyDown(pf::kVkLMenu) || KeyDown(pf::kVkRMenu);
  if (!alt && KeyDown(pf::kVkSpace)) set_assigned(10);
  if (!alt && KeyDown(pf::kVkReturn)) set_assigned(11);
  if (KeyDown(pf::kVkEscape)) set_assigned(12);
  if (KeyDown(pf::kVkNumpad0)) set_assigned(13);
  if (KeyDown(pf::kVkInsert)) set_assigned(13);
  bool shift = KeyDown(pf::kVkShift);
  if (shift) set_assigned(14);

  if (KeyDown(pf::kVkPrior)) set(kButtonL);
  if (KeyDown(pf::kVkNext)) set(kButtonR);

  for (int i = 0; i < 10; ++i) {
    if (KeyDown(kLetterKeys[i])) set_assigned(15 + i);
  }

  if (shift) set(kButtonShift);
  if (KeyDown(pf::kVkControl)) set(kButtonCtrl);
  if (alt) set(kButtonAlt);
  for (int i = 0; i < 5; ++i) {
    if (KeyDown(pf::kVkF5 + i)) set(kButtonF5 + i);
  }
}

void CKvInput::Sample() {
  SampleJoystick();
  SampleKeyboard();
  sampling_[kButtonNone] = 0;
}

void CKvInput::Update() {
  Sample();
  previous_ = current_;
  current_ = sampling_;
  sampling_.fill(0);

  // One button repeats at a time: the latest press (the highest-numbered of
  // several in one frame) takes the repeat over.
  for (int b = 0; b < kButtonCount; ++b) {
    if (current_[b] && !previous_[b]) {
      repeat_button_ = b;
      repeat_count_ = 0;
    }
  }
  if (current_[repeat_button_]) {
    ++repeat_count_;
  } else {
    repeat_button_ = 0;
    repeat_count_ = 0;
  }

  int h = current_[kButtonLeft] ? -1 : 0;
  if (current_[kButtonRight]) h += 1;
  int v = current_[kButtonUp] ? -1 : 0;
  if (current_[kButtonDown]) v += 1;

  static constexpr int kDir8[3][3] = {{7, 8, 9}, {4, 0, 6}, {1, 2, 3}};  // [v + 1][h + 1]
  dir8_ = kDir8[v + 1][h + 1];

  if (h != 0 && v == 0) last_single_axis_ = 1;
  if (h == 0 && v != 0) last_single_axis_ = 0;
  // With both axes held, the one added last wins: drop the axis that was
  // held alone before.
  if (h != 0 && v != 0) {
    if (last_single_axis_ == 0)
      v = 0;
    else
      h = 0;
  }
  dir4_ = h < 0 ? 4 : h > 0 ? 6 : v < 0 ? 8 : v > 0 ? 2 : 0;
}

bool CKvInput::Pressed(int button) const {
  return button >= 0 && button < kButtonCount && current_[button];
}

bool CKvInput::Triggered(int button) const {
  return button >= 0 && button < kButtonCount && current_[button] && !previous_[button];
}

bool CKvInput::Repeated(int button) const {
  if (button < 0 || button >= kButtonCount || button != repeat_button_) return false;
  // First frame of the hold, then after a pause every fourth frame.
  return repeat_count_ == 1 || (repeat_count_ >= 16 && repeat_count_ % 4 == 0);
}

bool CKvInput::ApplyStoredAssign(const uint8_t* bytes, size_t size) {
  if (size > kAssignSize) return false;
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] >= kButtonCount) return false;
  }
  for (size_t i = 0; i < size; ++i) assign_[i] = bytes[i];
  return true;
}

void CKvInput::ReadSettings(const std::string& key_path) {
  // Only a stored table counts; a value of another type (a number, say)
  // leaves the table as it is, like any other value the file cannot mean.
  if (auto bytes = pf::SettingsStore::User().GetBinary(key_path, kButtonAssignValueName)) {
    ApplyStoredAssign(bytes->data(), bytes->size());
  }
}

void CKvInput::WriteSettings(const std::string& key_path) {
  // A store that cannot be written is not an error the game hears of.
  pf::SettingsStore::User().SetBinary(key_path, kButtonAssignValueName,
                                      std::vector<uint8_t>(assign_.begin(), assign_.end()));
}

void SetCurrentInput(CKvInput* input) { g_current = input; }
CKvInput* CurrentInput() { return g_current; }

}  // namespace marl::input
