// CGameProperty: the five settings the player edits in the settings dialog
// (smooth mode, the wait for the vertical blank, music, sounds and the
// button assignment), and what the dialog's pages do with them.
//
// One object exists while the dialog is open. It starts as a copy of the
// running game's values; the pages edit the copy, and only confirming the
// dialog stores it back into the game, at once. The pages themselves (their
// controls, texts and numbers) are in dialog_template.h; the keyboard and
// mouse handling in property_sheet.h; drawing in settings_dialog.h.
#pragma once

#include <cstdint>

#include "input/kv_input.h"

namespace marl::host {

class CGameFrame;

// The entries of every drop-down list: entry 0 ("-") stands for the byte 0
// (no button), entry k (1 to 8) for the byte k + 10 (A = 11 to R = 18).
constexpr int kListEntryCount = 9;
extern const char* const kListEntryTexts[kListEntryCount];

class CGameProperty {
 public:
  CGameProperty() = default;
  virtual ~CGameProperty() = default;

  // Copies the running game's values in: the input object's assignment,
  // the frame's smooth mode, the screen's wait for the vertical blank and
  // the sound settings.
  void Fill(const CGameFrame& frame);
  // Stores the assignment and the four check boxes into the running game.
  void Apply(CGameFrame& frame) const;
  // Fills the object, runs the dialog modally and applies it when the player
  // confirms; then asks the window to repaint. True when confirmed.
  bool ShowSettings(CGameFrame& frame);

  // --- What the pages do (control numbers of dialog_template.h) ---
  // The entry list `list` (1001 to 1025) selects when its page starts: a
  // byte of 10 or less shows "-", any other byte shows entry byte - 10
  // (a byte past R, which the list cannot show, also shows "-").
  int ListSelection(int list) const;
  // A command from list `list`: its byte becomes 0 for entry 0, else the
  // entry + 10. Entries outside 0 to 8 are ignored.
  void OnListCommand(int list, int entry);
  // The Reset buttons: 1026 writes the joystick defaults into bytes 0 to 9,
  // 1027 the keyboard defaults into bytes 10 to 24.
  void OnReset(int button);
  // The check boxes 1028 to 1031: smooth mode, wait for vsync, play music,
  // play sound (nonzero is ticked).
  bool Checked(int check) const;
  void SetChecked(int check, bool ticked);

  input::ButtonAssign assign{};
  int32_t smooth_mode = 0;
  int32_t wait_for_vsync = 0;
  int32_t play_music = 0;
  int32_t play_sound = 0;

 private:
  int32_t* CheckField(int check);
};

}  // namespace marl::host
