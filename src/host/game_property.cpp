// CGameProperty: the dialog's copy of the settings and what the pages do
// with it.
#include "host/game_property.h"

#include "graphics/kv_screen.h"
#include "host/dialog_template.h"
#include "host/game_frame.h"
#include "host/settings_dialog.h"

namespace marl::host {

// Entry k of a drop-down list shows this text; letter keys match an entry by its first character,
// and each entry from 1 to 8 starts with a different letter.
const char* const kListEntryTexts[kListEntryCount] = {"-", "A", "B", "C", "X", "Y", "Z", "L", "R"};

void CGameProperty::Fill(const CGameFrame& frame) {
  // Without an input object the assignment keeps what it held before, which is all zero for a new
  // object.
  if (frame.input()) assign = frame.input()->GetAssign();
  smooth_mode = frame.smooth_mode();
  // Without a screen the box starts unticked.
  wait_for_vsync = frame.screen() && frame.screen()->wait_for_vsync() ? 1 : 0;
  play_music = frame.sound_settings().play_music;
  play_sound = frame.sound_settings().play_sound;
}

void CGameProperty::Apply(CGameFrame& frame) const {
  // Every byte the lists can produce is a button number, so the input
  // object takes the copy whole.
  if (frame.input()) frame.input()->SetAssign(assign);
  // Every value is reduced to 0 or 1 here, so any nonzero value in a field counts as ticked.
  frame.set_smooth_mode(smooth_mode != 0 ? 1 : 0);
  if (frame.screen()) frame.screen()->set_wait_for_vsync(wait_for_vsync != 0);
  frame.StoreSoundSettings({play_music != 0 ? 1 : 0, play_sound != 0 ? 1 : 0});
}

bool CGameProperty::ShowSettings(CGameFrame& frame) {
  Fill(frame);
  const bool confirmed = RunSettingsDialog(frame, this);
  if (confirmed) Apply(frame);
  // The repaint is asked for whether the player confirmed or cancelled.
  frame.InvalidateWindow();
  return confirmed;
}

int CGameProperty::ListSelection(int list) const {
  if (list < kListFirst || list > kListLast) return 0;
  const int byte = assign[list - kListFirst];
  // Worked numbers: byte 11 gives entry 1 ("A"), byte 18 gives 8 ("R"), and byte 19 gives 19 - 10
  // = 9, which is not below kListEntryCount, so it shows "-" like byte 10 or 0.
  if (byte <= 10 || byte - 10 >= kListEntryCount) return 0;
  return byte - 10;
}

void CGameProperty::OnListCommand(int list, int entry) {
  if (list < kListFirst || list > kListLast || entry < 0 || entry >= kListEntryCount) return;
  // For example, entry 3 ("C") stores byte 13, and entry 0 stores 0.
  assign[list - kListFirst] = static_cast<uint8_t>(entry == 0 ? 0 : entry + 10);
}

void CGameProperty::OnReset(int button) {
  if (button == kResetGamepad) input::ResetJoystickAssign(&assign);
  if (button == kResetKeyboard) input::ResetKeyboardAssign(&assign);
}

// Maps a check-box control number to the field it edits. Checked and SetChecked share this
// mapping, and an unknown number gives null, so both treat it as unticked or ignore it.
int32_t* CGameProperty::CheckField(int check) {
  switch (check) {
    case kCheckSmooth: return &smooth_mode;
    case kCheckVsync: return &wait_for_vsync;
    case kCheckMusic: return &play_music;
    case kCheckSound: return &play_sound;
    default: return nullptr;
  }
}

bool CGameProperty::Checked(int check) const {
  // The const_cast only lets the shared lookup run; this method reads the field and never writes
  // it.
  const int32_t* field = const_cast<CGameProperty*>(this)->CheckField(check);
  return field != nullptr && *field != 0;
}

void CGameProperty::SetChecked(int check, bool ticked) {
  if (int32_t* field = CheckField(check)) *field = ticked ? 1 : 0;
}

}  // namespace marl::host
