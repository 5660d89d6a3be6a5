// The keyboard state the whole runtime reads.
//
// Keys are numbered with the virtual-key codes of the system whose games run
// here (VK_F12 = 0x7B and so on), because game scripts ask for keys by those
// numbers through Win32API. The event pump writes this state from SDL key
// events; a scripted input list writes it instead while it plays. While a
// session is recorded, the keyboard's events go to the recorder, which
// applies them when the next frame begins.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace marl::platform {

enum VirtualKey : int {
  kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkShift = 0x10, kVkControl = 0x11,
  kVkMenu = 0x12, kVkPause = 0x13, kVkCapital = 0x14, kVkEscape = 0x1B, kVkSpace = 0x20,
  kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25,
  kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28, kVkInsert = 0x2D, kVkDelete = 0x2E,
  kVk0 = 0x30, kVkA = 0x41, kVkNumpad0 = 0x60, kVkMultiply = 0x6A, kVkAdd = 0x6B,
  kVkSubtract = 0x6D, kVkDecimal = 0x6E, kVkDivide = 0x6F, kVkF1 = 0x70, kVkF2 = 0x71,
  kVkF5 = 0x74, kVkF9 = 0x78, kVkF10 = 0x79, kVkF12 = 0x7B, kVkLShift = 0xA0,
  kVkRShift = 0xA1, kVkLControl = 0xA2, kVkRControl = 0xA3, kVkLMenu = 0xA4, kVkRMenu = 0xA5,
};

class KeyState {
 public:
  bool IsDown(int vk) const { return vk >= 0 && vk < 256 && down_[vk].load(std::memory_order_relaxed); }
  void Set(int vk, bool down);
  void ReleaseAll();
  // Toggle bit as GetKeyState reports it (flips on every press).
  bool IsToggled(int vk) const { return vk >= 0 && vk < 256 && toggled_[vk].load(std::memory_order_relaxed); }
  // Whether the key was pressed since the last call for it, as the lowest
  // bit of GetAsyncKeyState reports it: every press sets a latch that this
  // reads and clears, so a press and release between two calls is not lost.
  bool TakePress(int vk) { return vk >= 0 && vk < 256 && pressed_[vk].exchange(false); }

  // While a scripted input list plays, real devices are ignored.
  void SetScripted(bool scripted) { scripted_ = scripted; }
  bool IsScripted() const { return scripted_; }

  // A key event of the real keyboard: set at once, or handed to the sink
  // while one is installed (the session recorder).
  using DeviceKeySink = void (*)(int vk, bool down);
  void SetDeviceKeySink(DeviceKeySink sink) { sink_ = sink; }
  bool HasDeviceKeySink() const { return sink_ != nullptr; }
  void FromDevice(int vk, bool down) {
    if (sink_) {
      sink_(vk, down);
    } else {
      Set(vk, down);
    }
  }

 private:
  std::array<std::atomic<bool>, 256> down_{};
  std::array<std::atomic<bool>, 256> toggled_{};
  std::array<std::atomic<bool>, 256> pressed_{};
  bool scripted_ = false;
  DeviceKeySink sink_ = nullptr;
};

// The process-wide key state (the asynchronous key state is process-wide).
KeyState& Keys();

}  // namespace marl::platform
