// String table 1-15 and accelerator table 102.
#include "host/message_texts.h"

#include "platform/key_state.h"

namespace marl::host {

namespace {

struct MessageText {
  int number;
  const char* text;
};

// The search returns the first entry with the number. Number 5 has no entry, so it yields an empty
// string.
constexpr MessageText kMessages[] = {
    {1, "没有发现 Marl-Depot %s。"},
    {2, "无法运行在现在版本的 Windows 上。"},
    {3, "没有安装 DirectX 8.0 以上的版本。"},
    {4, "这个 CPU 无法运行。"},
    {6, "无法运行在 256 色以下模式。"},
    {7, "DirectX Audio 初始化失败。"},
    {8, "读取档案失败。"},
    {9, "脚本 '%s' 的 %d 行 发生了 %s。"},
    {10, "执行脚本时发生 %s 。"},
    {11, "读取脚本失败。"},
    {12, "脚本已经被备分。"},
    {13, "属性(&P)\tF1"},
    {14, "游戏"},
    {15, "黑体"},
};

// Each entry is key, whether Alt must be held, whether it arrives as a window-menu command, and
// the command. F1 is the only one that arrives through the window menu.
constexpr Accelerator kAccelerators[] = {
    {platform::kVkF1, false, true, kCmdSettings},
    {platform::kVkF2, false, false, kCmdShowRate},
    {platform::kVkReturn, true, false, kCmdFullScreen},
};

}  // namespace

std::string LoadMessageText(int number) {
  for (const auto& m : kMessages) {
    // The buffer holds at most 1023 bytes; every text here is far shorter.
    if (m.number == number) return m.text;
  }
  return "";
}

const Accelerator* FindAccelerator(int virtual_key, bool alt) {
  for (const auto& a : kAccelerators) {
    // Alt must match exactly, so Alt+F1 or a plain Enter finds nothing.
    if (a.virtual_key == virtual_key && a.alt == alt) return &a;
  }
  return nullptr;
}

}  // namespace marl::host
