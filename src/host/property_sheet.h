// PropertySheet: the settings dialog's state and its keyboard and gamepad
// handling, worked like the system's property sheets.
//
// Focus runs through the controls of the shown page in their order, then
// the OK and Cancel buttons, then the page tabs, and round again. Tab and
// Shift+Tab move focus; Ctrl+Tab and Ctrl+Shift+Tab (or Ctrl+PageDown and
// Ctrl+PageUp) change pages; Space ticks a check box or presses a button;
// the arrow keys, Home, End and a letter change a list's choice (on the
// tabs they change pages, elsewhere they move focus within the page); Enter
// presses the focused push button or else OK; Escape is Cancel; Alt+R
// presses the page's Reset button. The view (settings_dialog.cpp) reports
// mouse actions through the same object, so both kinds of input edit the one
// CGameProperty.
//
// No drawing and no platform here: tests drive it directly.
#pragma once

#include <optional>

#include "host/dialog_template.h"
#include "host/game_property.h"
#include "input/kv_input.h"

namespace marl::host {

enum class SheetKey {
  kTab, kShiftTab, kNextPage, kPreviousPage, kSpace, kEnter, kEscape,
  kUp, kDown, kLeft, kRight, kHome, kEnd, kLetter, kMnemonicReset,
};

struct SheetInput {
  SheetKey key;
  char letter = 0;  // kLetter: 'A' to 'Z'
};

// A key message (virtual key, with the modifiers held) as the sheet sees it;
// nothing for keys the sheet does not use.
std::optional<SheetInput> SheetInputFromKey(int vk, bool ctrl, bool shift, bool alt);

// The gamepad works the sheet through the game's own meaning of its
// buttons: up and down move focus (Shift+Tab, Tab), left and right act as
// the arrow keys, the button assigned C presses Space, B is Escape, and L
// and R change pages. A held direction repeats like a held key.
class PadReader {
 public:
  // Takes one reading (made once per dialog frame) and returns what it
  // means, at most one input per frame.
  std::optional<SheetInput> Next(const input::PadState& pad);

 private:
  input::PadState last_{};
  int held_frames_ = 0;
};

class PropertySheet {
 public:
  // The focus target that is neither a page control nor a push button.
  static constexpr int kFocusTabs = -1;

  enum class Result { kOpen, kOk, kCancel };

  // Starts on the first page with focus on its first control.
  explicit PropertySheet(CGameProperty* property);

  // --- Keyboard and gamepad ---
  void Press(const SheetInput& input);

  // --- Mouse (reported by the view) ---
  // A tab was clicked: that page shows, the tabs take focus.
  void ClickTab(int page);
  void ClickCheckBox(int id, bool ticked);
  void ChooseEntry(int list, int entry);
  void ClickButton(int id);
  void FocusControl(int id);
  void CloseSheet(Result result) { result_ = result; }

  // A list's drop-down is open (the view opens it on a click): while it is,
  // the keys work the list and Enter, Escape, Space or Tab close it.
  void SetOpenList(int list) { open_list_ = list; }
  int open_list() const { return open_list_; }
  // True once after the keys asked the open drop-down to close.
  bool TakeCloseListRequest();

  int page() const { return page_; }
  int focus() const { return focus_; }
  Result result() const { return result_; }
  const CGameProperty& property() const { return *property_; }

 private:
  void SetPage(int page, bool focus_first);
  void MoveFocus(int step);
  void MoveWithinPage(int step);
  void Activate(int id);
  void StepList(int list, int to);
  int FirstControl(int page) const;
  // The focus order of the shown page: its controls, OK, Cancel, the tabs.
  int FocusOrder(int* ids, int capacity) const;

  CGameProperty* property_;
  int page_ = 0;
  int focus_ = 0;
  int open_list_ = 0;
  bool close_list_request_ = false;
  Result result_ = Result::kOpen;
};

}  // namespace marl::host
