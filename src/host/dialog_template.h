// The settings dialog's pages: their captions, controls, texts, numbers and
// places, in dialog units of the dialog's font (see settings_dialog.cpp for
// the unit's size in pixels). The order of the controls on a page is their
// tab order.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace marl::host {

enum class ControlKind { kLabel, kCheckBox, kList, kButton };

// Control numbers.
constexpr int kPageGeneral = 111;
constexpr int kPageGamepad = 112;
constexpr int kPageKeyboard = 113;
constexpr int kListFirst = 1001;  // 1001 + i edits assignment byte i
constexpr int kListLast = 1025;
constexpr int kResetGamepad = 1026;
constexpr int kResetKeyboard = 1027;
constexpr int kCheckSmooth = 1028;
constexpr int kCheckVsync = 1029;
constexpr int kCheckMusic = 1030;
constexpr int kCheckSound = 1031;
// The sheet's own buttons (the numbers the system gives them).
constexpr int kButtonOk = 1;
constexpr int kButtonCancel = 2;

struct DialogControl {
  ControlKind kind;
  int id;  // 0 for labels
  const char* text;
  int x, y, width, height;  // dialog units
};

struct DialogPage {
  int id;
  const char* caption;
  std::span<const DialogControl> controls;
};

// The three pages in their order: 111 "常规", 112 "游戏手柄", 113 "键盘".
std::span<const DialogPage> DialogPages();
constexpr int kPageCount = 3;
// Size of a page in dialog units.
constexpr int kPageWidth = 211;
constexpr int kPageHeight = 127;

// The sheet's title ("游戏" shown as a properties title) and the texts of its
// OK and Cancel buttons.
std::string SheetTitle();
extern const char kOkText[];
extern const char kCancelText[];

// Every text the dialog shows, for building its font with just these glyphs.
std::vector<std::string> AllDialogTexts();

// The page index (0 to 2) that holds a control, or -1.
int PageOfControl(int id);

}  // namespace marl::host
