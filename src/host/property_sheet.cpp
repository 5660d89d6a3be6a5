// The settings dialog's focus, pages and keys.
#include "host/property_sheet.h"

#include "platform/key_state.h"

namespace marl::host {

namespace pf = marl::platform;

// Ctrl+Tab, Ctrl+PageDown and Ctrl+PageUp turn pages; Shift reverses the Tab directions. PageUp
// and PageDown without Ctrl are dropped.
std::optional<SheetInput> SheetInputFromKey(int vk, bool ctrl, bool shift, bool alt) {
  switch (vk) {
    case pf::kVkTab:
      if (ctrl) return SheetInput{shift ? SheetKey::kPreviousPage : SheetKey::kNextPage};
      return SheetInput{shift ? SheetKey::kShiftTab : SheetKey::kTab};
    case pf::kVkNext:
      if (ctrl) return SheetInput{SheetKey::kNextPage};
      return std::nullopt;
    case pf::kVkPrior:
      if (ctrl) return SheetInput{SheetKey::kPreviousPage};
      return std::nullopt;
    case pf::kVkSpace: return SheetInput{SheetKey::kSpace};
    case pf::kVkReturn: return SheetInput{SheetKey::kEnter};
    case pf::kVkEscape: return SheetInput{SheetKey::kEscape};
    case pf::kVkUp: return SheetInput{SheetKey::kUp};
    case pf::kVkDown: return SheetInput{SheetKey::kDown};
    case pf::kVkLeft: return SheetInput{SheetKey::kLeft};
    case pf::kVkRight: return SheetInput{SheetKey::kRight};
    case pf::kVkHome: return SheetInput{SheetKey::kHome};
    case pf::kVkEnd: return SheetInput{SheetKey::kEnd};
    default: break;
  }
  // This relies on the key codes of A to Z being consecutive from kVkA. Ctrl with a letter is
  // dropped.
  if (vk >= pf::kVkA && vk <= pf::kVkA + 25 && !ctrl) {
    const char letter = static_cast<char>('A' + (vk - pf::kVkA));
    if (alt) {
      // "重置(&R)": R is the Reset buttons' mnemonic.
      if (letter == 'R') return SheetInput{SheetKey::kMnemonicReset};
      return std::nullopt;
    }
    return SheetInput{SheetKey::kLetter, letter};
  }
  return std::nullopt;
}

// Buttons act on the press edge only, and they are tested in the order C, B, L, R. Only one input
// is returned per frame, and a button press skips the direction handling for that frame. Because
// last_ is updated at once, a second button pressed in the same frame is not reported later.
std::optional<SheetInput> PadReader::Next(const input::PadState& pad) {
  const input::PadState was = last_;
  last_ = pad;
  auto pressed = [&](int button) { return pad.buttons[button] && !was.buttons[button]; };
  if (pressed(input::kButtonC)) return SheetInput{SheetKey::kSpace};
  if (pressed(input::kButtonB)) return SheetInput{SheetKey::kEscape};
  if (pressed(input::kButtonL)) return SheetInput{SheetKey::kPreviousPage};
  if (pressed(input::kButtonR)) return SheetInput{SheetKey::kNextPage};

  // One direction at a time; a held one repeats after 15 frames, then every
  // fourth frame, as the game's own key repeat does.
  std::optional<SheetInput> direction;
  // The directions are tested in the order up, down, left, right, so with several held, the first
  // in that order wins. Up and down move the focus like Shift+Tab and Tab.
  if (pad.up) direction = SheetInput{SheetKey::kShiftTab};
  else if (pad.down) direction = SheetInput{SheetKey::kTab};
  else if (pad.left) direction = SheetInput{SheetKey::kLeft};
  else if (pad.right) direction = SheetInput{SheetKey::kRight};
  const bool same = pad.up == was.up && pad.down == was.down && pad.left == was.left && pad.right == was.right;
  if (!direction) {
    held_frames_ = 0;
    return std::nullopt;
  }
  // Any change in the four direction flags restarts the count at 1. Traced: frame 1 fires, frames
  // 2 to 15 stay silent, and then frames 16, 20, 24 and so on fire.
  held_frames_ = same ? held_frames_ + 1 : 1;
  if (held_frames_ == 1 || (held_frames_ >= 16 && held_frames_ % 4 == 0)) return direction;
  return std::nullopt;
}

// The sheet opens on page 0 with the focus on that page's first control.
PropertySheet::PropertySheet(CGameProperty* property) : property_(property) { SetPage(0, true); }

int PropertySheet::FirstControl(int page) const {
  for (const DialogControl& c : DialogPages()[page].controls) {
    if (c.kind != ControlKind::kLabel) return c.id;
  }
  // A page with only labels falls back to the OK button.
  return kButtonOk;
}

// The order is the page's controls in their listed order, then OK, Cancel and the tab row, which
// MoveFocus cycles through. Capacity permitting, the three shared entries keep the count at 3 or
// more.
int PropertySheet::FocusOrder(int* ids, int capacity) const {
  int n = 0;
  for (const DialogControl& c : DialogPages()[page_].controls) {
    if (c.kind != ControlKind::kLabel && n < capacity) ids[n++] = c.id;
  }
  for (int id : {kButtonOk, kButtonCancel, kFocusTabs}) {
    if (n < capacity) ids[n++] = id;
  }
  return n;
}

// A page number out of range is ignored. Any page change closes the open drop-down. With
// focus_first false, the focus stays where it was, for example on the tab row.
void PropertySheet::SetPage(int page, bool focus_first) {
  if (page < 0 || page >= kPageCount) return;
  page_ = page;
  open_list_ = 0;
  if (focus_first) focus_ = FirstControl(page);
}

void PropertySheet::MoveFocus(int step) {
  int ids[32];
  const int n = FocusOrder(ids, 32);
  // A focus that is not in the order counts as position 0, so Tab then goes to the second entry.
  int at = 0;
  for (int i = 0; i < n; ++i) {
    if (ids[i] == focus_) at = i;
  }
  // The double modulo wraps negative steps. With n = 5, at = 0 and step = -1, it gives ((-1 % 5) +
  // 5) % 5 = 4, the last entry.
  focus_ = ids[((at + step) % n + n) % n];
}

void PropertySheet::MoveWithinPage(int step) {
  // Arrow keys on a check box or a push button move among the page's own
  // controls, as within a group of a dialog.
  int ids[32];
  int n = 0;
  for (const DialogControl& c : DialogPages()[page_].controls) {
    if (c.kind != ControlKind::kLabel && n < 32) ids[n++] = c.id;
  }
  // When the focus is not one of the page's controls (OK, Cancel, the tabs), nothing moves.
  for (int i = 0; i < n; ++i) {
    if (ids[i] == focus_) {
      focus_ = ids[((i + step) % n + n) % n];
      return;
    }
  }
}

void PropertySheet::StepList(int list, int to) {
  // Clamping keeps steps at the ends in place: Up on entry 0 asks for -1 and stays at 0; Down on
  // entry 8 asks for 9 and stays at 8.
  if (to < 0) to = 0;
  if (to >= kListEntryCount) to = kListEntryCount - 1;
  property_->OnListCommand(list, to);
}

void PropertySheet::Activate(int id) {
  if (id == kButtonOk) {
    result_ = Result::kOk;
  } else if (id == kButtonCancel) {
    result_ = Result::kCancel;
  } else if (id == kResetGamepad || id == kResetKeyboard) {
    property_->OnReset(id);
  } else if (id >= kCheckSmooth && id <= kCheckSound) {
    property_->SetChecked(id, !property_->Checked(id));
  }
}

// Reads and clears the request in one call, so the drawing side closes its drop-down exactly once
// per key that ended a choice.
bool PropertySheet::TakeCloseListRequest() {
  const bool request = close_list_request_;
  close_list_request_ = false;
  return request;
}

void PropertySheet::Press(const SheetInput& in) {
  // Once OK or Cancel has set the result, every further key is ignored.
  if (result_ != Result::kOpen) return;
  const bool on_list = focus_ >= kListFirst && focus_ <= kListLast;
  const int selected = on_list ? property_->ListSelection(focus_) : 0;

  // While a drop-down is open, only the keys listed here act on it. Arrows change the open list's
  // byte directly; other keys, such as Left or a letter, do nothing until it closes.
  if (open_list_ != 0) {
    // The open drop-down takes the keys; the keys that end a choice close it.
    const int open_selected = property_->ListSelection(open_list_);
    switch (in.key) {
      case SheetKey::kUp: StepList(open_list_, open_selected - 1); return;
      case SheetKey::kDown: StepList(open_list_, open_selected + 1); return;
      case SheetKey::kHome: StepList(open_list_, 0); return;
      case SheetKey::kEnd: StepList(open_list_, kListEntryCount - 1); return;
      case SheetKey::kEnter:
      case SheetKey::kEscape:
      case SheetKey::kSpace:
      case SheetKey::kTab:
      case SheetKey::kShiftTab:
        open_list_ = 0;
        close_list_request_ = true;
        return;
      default: return;
    }
  }

  switch (in.key) {
    case SheetKey::kTab: MoveFocus(1); return;
    case SheetKey::kShiftTab: MoveFocus(-1); return;
    // On the tab row, the focus stays on the tabs; otherwise it moves to the new page's first
    // control.
    case SheetKey::kNextPage: SetPage((page_ + 1) % kPageCount, focus_ != kFocusTabs); return;
    case SheetKey::kPreviousPage: SetPage((page_ + kPageCount - 1) % kPageCount, focus_ != kFocusTabs); return;
    case SheetKey::kEscape: result_ = Result::kCancel; return;
    case SheetKey::kEnter:
      // A focused push button is the default one; otherwise OK.
      if (focus_ == kButtonCancel || focus_ == kResetGamepad || focus_ == kResetKeyboard) {
        Activate(focus_);
      } else {
        result_ = Result::kOk;
      }
      return;
    case SheetKey::kSpace: Activate(focus_); return;
    case SheetKey::kMnemonicReset:
      // Alt+R resets only on the pages with Reset buttons: page 1 uses the gamepad defaults, page
      // 2 the keyboard defaults. Other pages ignore it.
      if (page_ == 1) property_->OnReset(kResetGamepad);
      if (page_ == 2) property_->OnReset(kResetKeyboard);
      return;
    case SheetKey::kUp:
    case SheetKey::kLeft:
    case SheetKey::kDown:
    case SheetKey::kRight: {
      // Up and Left step back, Down and Right step forward. On a list this changes the byte, on
      // the tab row it turns the page, and elsewhere it moves among the page's controls.
      const int step = in.key == SheetKey::kUp || in.key == SheetKey::kLeft ? -1 : 1;
      if (on_list) {
        StepList(focus_, selected + step);
      } else if (focus_ == kFocusTabs) {
        // Up and Down do nothing on the tab row.
        if (in.key == SheetKey::kLeft || in.key == SheetKey::kRight) {
          SetPage((page_ + kPageCount + step) % kPageCount, false);
        }
      } else {
        MoveWithinPage(step);
      }
      return;
    }
    case SheetKey::kHome:
      if (on_list) StepList(focus_, 0);
      return;
    case SheetKey::kEnd:
      if (on_list) StepList(focus_, kListEntryCount - 1);
      return;
    case SheetKey::kLetter:
      // A letter picks the list entry it names.
      if (on_list) {
        // A letter with no entry, such as D, changes nothing.
        for (int e = 1; e < kListEntryCount; ++e) {
          if (kListEntryTexts[e][0] == in.letter) StepList(focus_, e);
        }
      }
      return;
  }
}

void PropertySheet::ClickTab(int page) {
  // Clicking the current page's tab is ignored, so the focus does not jump to the tabs.
  if (result_ != Result::kOpen || page == page_) return;
  SetPage(page, false);
  focus_ = kFocusTabs;
}

void PropertySheet::ClickCheckBox(int id, bool ticked) {
  if (result_ != Result::kOpen) return;
  focus_ = id;
  property_->SetChecked(id, ticked);
}

void PropertySheet::ChooseEntry(int list, int entry) {
  if (result_ != Result::kOpen) return;
  focus_ = list;
  property_->OnListCommand(list, entry);
}

void PropertySheet::ClickButton(int id) {
  if (result_ != Result::kOpen) return;
  // OK and Cancel do not take the focus; they end the dialog instead.
  if (id != kButtonOk && id != kButtonCancel) focus_ = id;
  Activate(id);
}

void PropertySheet::FocusControl(int id) {
  // Only a control on the current page, or one of the shared OK, Cancel and tab-row targets, can
  // take the focus. Other requests are ignored.
  if (id == kButtonOk || id == kButtonCancel || id == kFocusTabs || PageOfControl(id) == page_) focus_ = id;
}

}  // namespace marl::host
