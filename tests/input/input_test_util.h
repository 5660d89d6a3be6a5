// Helpers shared by the input tests: a joystick the test moves by hand, a
// fixture that leaves the process-wide key state as it found it, and
// timelines written as strings of '0' and '1', one character per frame.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "input/kv_input.h"
#include "platform/key_state.h"

namespace marl::input::testing {

class FakeJoystick : public JoystickDevice {
 public:
  struct Shared {
    JoystickCaps caps{0, 65535, 0, 65535};
    JoystickPosition position{32767, 32767, 0};
    bool caps_ok = true;
    bool position_ok = true;
    int position_queries = 0;
  };
  explicit FakeJoystick(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
  bool GetCaps(JoystickCaps* caps) override {
    if (!s_->caps_ok) return false;
    *caps = s_->caps;
    return true;
  }
  bool GetPosition(JoystickPosition* p) override {
    ++s_->position_queries;
    if (!s_->position_ok) return false;
    *p = s_->position;
    return true;
  }

 private:
  std::shared_ptr<Shared> s_;
};

// Every test starts and ends with all keys up and real devices in charge.
class KeyStateTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    platform::Keys().SetScripted(false);
    platform::Keys().ReleaseAll();
  }
  static void Hold(int vk, bool down = true) { platform::Keys().Set(vk, down); }
};

// A timeline with '1' at the given 1-based frames.
inline std::string Marks(int frames, std::initializer_list<int> at) {
  std::string s(frames, '0');
  for (int f : at) s[f - 1] = '1';
  return s;
}

inline std::string Repeat(char c, int n) { return std::string(n, c); }

}  // namespace marl::input::testing
