// The settings dialog's model and keys, without a window: what the pages do
// to the copy of the settings, and how keys and the gamepad move through the
// sheet.
#include <gtest/gtest.h>

#include "host/dialog_template.h"
#include "host/game_property.h"
#include "host/property_sheet.h"
#include "input/kv_input.h"
#include "platform/key_state.h"

namespace marl::host {
namespace {

namespace pf = marl::platform;

TEST(GameProperty, ListsShowTheirBytes) {
  struct Case {
    uint8_t byte;
    int entry;
  } cases[] = {{0, 0}, {5, 0}, {10, 0}, {11, 1}, {13, 3}, {18, 8}, {19, 0}, {29, 0}};
  // Each case puts one byte in assign[7] and reads list kListFirst + 7 back. Bytes 11 to 18 show
  // as entries 1 to 8, since entry = byte − 10 (13 shows entry 3). The value 0, the bytes below 11
  // and the bytes above 18 all show entry 0.
  for (const Case& c : cases) {
    CGameProperty p;
    p.assign[7] = c.byte;
    EXPECT_EQ(p.ListSelection(kListFirst + 7), c.entry) << int(c.byte);
  }
}

TEST(GameProperty, ListCommandsStoreButtonNumbers) {
  CGameProperty p;
  p.assign = input::DefaultButtonAssign();
  // List 1011 writes assign[10], because the list id minus 1001 is the slot. Entry e stores 10 +
  // e, so entry 8 stores 18.
  p.OnListCommand(1011, 8);  // "R" in the Space list
  EXPECT_EQ(p.assign[10], 18);
  // Entry 0 stores 0, not 10.
  p.OnListCommand(1001, 0);  // "-"
  EXPECT_EQ(p.assign[0], 0);
  // 1025 is the last list, so it writes assign[24]; entry 1 stores 11.
  p.OnListCommand(1025, 1);
  EXPECT_EQ(p.assign[24], 11);
  const input::ButtonAssign before = p.assign;
  // Entries are taken only from 0 to 8, so −1, 9 and 1000 leave the array as it was.
  for (int bad : {-1, 9, 1000}) p.OnListCommand(1002, bad);
  // 1000 and 1026 lie just outside the list range 1001 to 1025, so they are ignored as well.
  p.OnListCommand(1000, 3);
  p.OnListCommand(1026, 3);
  EXPECT_EQ(p.assign, before) << "entries and lists out of range change nothing";
}

TEST(GameProperty, EachResetWritesOnlyItsGroup) {
  CGameProperty p;
  // Zeroing first makes every slot a reset did not write read 0. The checks then show both what a
  // reset writes and what it leaves: the gamepad reset writes defaults into slots 0 to 9, the
  // keyboard reset into slots 10 to 24.
  p.assign.fill(0);
  p.OnReset(kResetGamepad);
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(p.assign[i], i < 10 ? input::DefaultButtonAssign()[i] : 0) << i;
  }
  p.assign.fill(0);
  p.OnReset(kResetKeyboard);
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(p.assign[i], i >= 10 ? input::DefaultButtonAssign()[i] : 0) << i;
  }
}

TEST(DialogTemplate, PagesControlsAndTexts) {
  auto pages = DialogPages();
  // PageOfControl reports page indices in this order: 0 for the first page, 1 for the gamepad
  // page, 2 for the keyboard page.
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].id, 111);
  EXPECT_STREQ(pages[0].caption, "常规");
  EXPECT_STREQ(pages[1].caption, "游戏手柄");
  EXPECT_STREQ(pages[2].caption, "键盘");
  // Every list 1001 to 1025 exactly once, on the page of its group.
  for (int id = 1001; id <= 1025; ++id) EXPECT_EQ(PageOfControl(id), id <= 1010 ? 1 : 2) << id;
  // The four controls 1028 to 1031 are on the first page. 1026 and 1027 sit on the gamepad and
  // keyboard pages, and an id outside the template gives −1.
  for (int id = 1028; id <= 1031; ++id) EXPECT_EQ(PageOfControl(id), 0) << id;
  EXPECT_EQ(PageOfControl(1026), 1);
  EXPECT_EQ(PageOfControl(1027), 2);
  EXPECT_EQ(PageOfControl(1032), -1);
  EXPECT_STREQ(pages[0].controls[0].text, "平滑模式 (推荐 Pentuum4 1.5GHz 以上)");
  EXPECT_EQ(SheetTitle(), "游戏 属性");
}

// Presses a key as the dialog's message loop does.
void Key(PropertySheet& sheet, int vk, bool ctrl = false, bool shift = false, bool alt = false) {
  // SheetInputFromKey returns an empty optional for keys the sheet does not use, such as F1 or a
  // plain Page Up. Those keys never reach Press.
  if (auto in = SheetInputFromKey(vk, ctrl, shift, alt)) sheet.Press(*in);
}

CGameProperty Defaults() {
  CGameProperty p;
  p.assign = input::DefaultButtonAssign();
  // Smooth mode, music and sound start on, so the first Space on the first control visibly turns
  // smooth mode off.
  p.smooth_mode = 1;
  p.play_music = 1;
  p.play_sound = 1;
  return p;
}

TEST(PropertySheet, OpensOnTheFirstControlOfTheFirstPage) {
  CGameProperty p = Defaults();
  PropertySheet sheet(&p);
  EXPECT_EQ(sheet.page(), 0);
  EXPECT_EQ(sheet.focus(), kCheckSmooth);
  EXPECT_EQ(sheet.result(), PropertySheet::Result::kOpen);
}

TEST(PropertySheet, TabRunsThroughThePageThenOkCancelAndTheTabs) {
  CGameProperty p = Defaults();
  PropertySheet sheet(&p);
  // Tab runs from kCheckSmooth through the page's other three controls, then OK, Cancel and the
  // tab strip, then back to the first control. Seven Tabs therefore come round to the start.
  const int order[] = {kCheckVsync, kCheckMusic, kCheckSound, kButtonOk, kButtonCancel,
                       PropertySheet::kFocusTabs, kCheckSmooth};
  for (int expected : order) {
    Key(sheet, pf::kVkTab);
    EXPECT_EQ(sheet.focus(), expected);
  }
  // From the first control, Shift+Tab steps backwards onto the strip.
  Key(sheet, pf::kVkTab, false, true);
  EXPECT_EQ(sheet.focus(), PropertySheet::kFocusTabs) << "Shift+Tab goes back";
}

TEST(PropertySheet, CtrlTabChangesPagesBothWays) {
  CGameProperty p = Defaults();
  PropertySheet sheet(&p);
  // Ctrl+Tab moves to the next page and focuses its first control: list 1001 on the gamepad page,
  // list 1011 on the keyboard page. From the last page it wraps to page 0, and Ctrl+Shift+Tab
  // wraps from page 0 to page 2.
  Key(sheet, pf::kVkTab, true);
  EXPECT_EQ(sheet.page(), 1);
  EXPECT_EQ(sheet.focus(), 1001);
  Key(sheet, pf::kVkTab, true);
  EXPECT_EQ(sheet.page(), 2);
  EXPECT_EQ(sheet.focus(), 1011);
  Key(sheet, pf::kVkTab, true);
  EXPECT_EQ(sheet.page(), 0);
  Key(sheet, pf::kVkTab, true, true);
  EXPECT_EQ(sheet.page(), 2);
  // Ctrl+PageDown acts like Ctrl+Tab, so from page 2 it wraps to page 0.
  Key(sheet, pf::kVkNext, true);
  EXPECT_EQ(sheet.page(), 0) << "Ctrl+PageDown";
  // On the tabs, the arrows change pages and focus stays on the tabs.
  Key(sheet, pf::kVkTab, false, true);
  // Returning to page 0 focused kCheckSmooth, so one Shift+Tab reaches the strip.
  ASSERT_EQ(sheet.focus(), PropertySheet::kFocusTabs);
  Key(sheet, pf::kVkRight);
  EXPECT_EQ(sheet.page(), 1);
  EXPECT_EQ(sheet.focus(), PropertySheet::kFocusTabs);
  Key(sheet, pf::kVkTab);
  EXPECT_EQ(sheet.focus(), 1001) << "from the tabs into the page";
}

TEST(PropertySheet, SpaceTogglesAndArrowsLettersHomeEndChooseEntries) {
  CGameProperty p = Defaults();
  PropertySheet sheet(&p);
  // Space flips a check box between 1 and 0.
  Key(sheet, pf::kVkSpace);
  EXPECT_EQ(p.smooth_mode, 0);
  Key(sheet, pf::kVkSpace);
  EXPECT_EQ(p.smooth_mode, 1);
  Key(sheet, pf::kVkTab, true);  // gamepad page, list 1001 ("A")
  // List 1001 starts on the default 11, which is entry 1, "A". Down moves to the next entry and
  // stores 12.
  Key(sheet, pf::kVkDown);
  EXPECT_EQ(p.assign[0], 12);
  Key(sheet, pf::kVkUp);
  // Two Ups go from 12 to 11 to 0. Entry 0 stores 0, and Up does not wrap past it.
  Key(sheet, pf::kVkUp);
  EXPECT_EQ(p.assign[0], 0) << "up from A is -";
  Key(sheet, pf::kVkUp);
  EXPECT_EQ(p.assign[0], 0) << "and stays there";
  // End picks entry 8 (byte 18) and Home picks entry 0 (byte 0).
  Key(sheet, pf::kVkEnd);
  EXPECT_EQ(p.assign[0], 18);
  Key(sheet, pf::kVkHome);
  EXPECT_EQ(p.assign[0], 0);
  // A letter picks the entry it names: 'Z' gives 16, which is entry 6.
  Key(sheet, 'Z');
  EXPECT_EQ(p.assign[0], 16);
  Key(sheet, 'Q');
  EXPECT_EQ(p.assign[0], 16) << "a letter that names no entry";
  Key(sheet, pf::kVkSpace);
  EXPECT_EQ(p.assign[0], 16) << "Space does nothing on a list";
}

TEST(PropertySheet, EnterIsOkUnlessAPushButtonHasFocus) {
  {
    CGameProperty p = Defaults();
    PropertySheet sheet(&p);
    // With a check box focused, Enter means OK. The closed sheet then ignores keys, so smooth mode
    // stays 1.
    Key(sheet, pf::kVkReturn);
    EXPECT_EQ(sheet.result(), PropertySheet::Result::kOk);
    Key(sheet, pf::kVkSpace);
    EXPECT_EQ(p.smooth_mode, 1) << "a closed sheet takes no keys";
  }
  {
    CGameProperty p = Defaults();
    PropertySheet sheet(&p);
    // Five Tabs from kCheckSmooth pass vsync, music, sound and OK to reach Cancel. Enter then
    // presses the focused button.
    for (int i = 0; i < 5; ++i) Key(sheet, pf::kVkTab);
    ASSERT_EQ(sheet.focus(), kButtonCancel);
    Key(sheet, pf::kVkReturn);
    EXPECT_EQ(sheet.result(), PropertySheet::Result::kCancel);
  }
  {
    CGameProperty p = Defaults();
    PropertySheet sheet(&p);
    // Escape on the first control cancels the sheet.
    Key(sheet, pf::kVkEscape);
    EXPECT_EQ(sheet.result(), PropertySheet::Result::kCancel);
  }
}

TEST(PropertySheet, ResetButtonsByKeyAndMnemonic) {
  CGameProperty p = Defaults();
  p.assign.fill(0);
  PropertySheet sheet(&p);
  // Alt+R is the Reset mnemonic. Page 0 has no Reset, so the zeroed array stays zero.
  Key(sheet, 'R', false, false, true);
  EXPECT_EQ(p.assign, input::ButtonAssign{}) << "the first page has no Reset";
  Key(sheet, pf::kVkTab, true);
  // On the gamepad page, Alt+R resets only the gamepad slots. assign[0] gets its default 11, while
  // keyboard slot assign[10] stays 0.
  Key(sheet, 'R', false, false, true);  // Alt+R on the gamepad page
  EXPECT_EQ(p.assign[0], 11);
  EXPECT_EQ(p.assign[10], 0);
  Key(sheet, pf::kVkTab, true);
  // Page 2 opens on list 1011. Fourteen Tabs pass lists 1012 to 1025, and the fifteenth lands on
  // the keyboard Reset.
  for (int i = 0; i < 15; ++i) Key(sheet, pf::kVkTab);
  ASSERT_EQ(sheet.focus(), kResetKeyboard);
  Key(sheet, pf::kVkReturn);  // Enter presses the focused Reset, not OK
  EXPECT_EQ(sheet.result(), PropertySheet::Result::kOpen);
  // This reset fills slots 10 to 24, and Alt+R already filled the gamepad slots, so the whole
  // array now equals the defaults.
  EXPECT_EQ(p.assign, input::DefaultButtonAssign());
}

TEST(PropertySheet, AnOpenListTakesTheKeys) {
  CGameProperty p = Defaults();
  PropertySheet sheet(&p);
  Key(sheet, pf::kVkTab, true);
  // Focus is on list 1001 while list 1003 is open. Keys go to the open list, so Down moves
  // assign[2] one entry and assign[0] keeps its default.
  sheet.SetOpenList(1003);  // opened by a click
  Key(sheet, pf::kVkDown);
  EXPECT_EQ(p.assign[2], 14);
  EXPECT_EQ(p.assign[0], 11) << "the focused list is not the open one";
  Key(sheet, pf::kVkEscape);
  EXPECT_EQ(sheet.result(), PropertySheet::Result::kOpen) << "Escape closes the list, not the sheet";
  EXPECT_EQ(sheet.open_list(), 0);
  // Escape on an open list closes it and leaves a one-time request for the window. The first Take
  // returns true and clears the request; the second returns false.
  EXPECT_TRUE(sheet.TakeCloseListRequest());
  EXPECT_FALSE(sheet.TakeCloseListRequest());
  // With no list open, Escape cancels the whole sheet.
  Key(sheet, pf::kVkEscape);
  EXPECT_EQ(sheet.result(), PropertySheet::Result::kCancel);
}

TEST(PropertySheet, MouseActions) {
  CGameProperty p = Defaults();
  PropertySheet sheet(&p);
  // A tab click changes the page and leaves focus on the strip. Choosing an entry by mouse stores
  // its byte (entry 8 becomes 18) and also focuses that list.
  sheet.ClickTab(2);
  EXPECT_EQ(sheet.page(), 2);
  EXPECT_EQ(sheet.focus(), PropertySheet::kFocusTabs);
  sheet.ChooseEntry(1011, 8);
  EXPECT_EQ(p.assign[10], 18);
  EXPECT_EQ(sheet.focus(), 1011);
  // 1028 is on page 0 while page 2 is showing, so focus stays on 1011.
  sheet.FocusControl(1028);
  EXPECT_EQ(sheet.focus(), 1011) << "a control of another page cannot take focus";
  sheet.ClickButton(kButtonOk);
  EXPECT_EQ(sheet.result(), PropertySheet::Result::kOk);
}

TEST(SheetKeys, Translation) {
  struct Case {
    int vk;
    bool ctrl, shift, alt;
    bool some;
    SheetKey key;
  } cases[] = {
      {pf::kVkTab, false, false, false, true, SheetKey::kTab},
      {pf::kVkTab, false, true, false, true, SheetKey::kShiftTab},
      {pf::kVkTab, true, false, false, true, SheetKey::kNextPage},
      {pf::kVkTab, true, true, false, true, SheetKey::kPreviousPage},
      {pf::kVkPrior, true, false, false, true, SheetKey::kPreviousPage},
      {pf::kVkPrior, false, false, false, false, SheetKey::kTab},
      {pf::kVkReturn, false, false, false, true, SheetKey::kEnter},
      {pf::kVkEscape, false, false, false, true, SheetKey::kEscape},
      {'R', false, false, true, true, SheetKey::kMnemonicReset},
      {'X', false, false, true, false, SheetKey::kTab},
      {'X', true, false, false, false, SheetKey::kTab},
      {'X', false, false, false, true, SheetKey::kLetter},
      {pf::kVkF1, false, false, false, false, SheetKey::kTab},
  };
  // Each row gives a key, its Ctrl, Shift and Alt state, whether an input results, and which
  // SheetKey. Ctrl+PageUp means previous page, a plain PageUp gives nothing, and Alt or Ctrl with
  // any letter other than R gives nothing. A plain letter is kLetter.
  for (const Case& c : cases) {
    auto in = SheetInputFromKey(c.vk, c.ctrl, c.shift, c.alt);
    EXPECT_EQ(in.has_value(), c.some) << c.vk;
    // The key is compared only on rows that expect an input.
    if (in && c.some) {
      EXPECT_EQ(in->key, c.key) << c.vk;
    }
  }
}

TEST(PadReader, ButtonsByTheirGameMeaningAndRepeatingDirections) {
  PadReader pad;
  input::PadState s;
  s.buttons[input::kButtonC] = 1;
  auto in = pad.Next(s);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->key, SheetKey::kSpace);
  // Buttons act on the press, so C held through a second read yields nothing.
  EXPECT_FALSE(pad.Next(s)) << "a held button acts once";
  // Clearing the state releases C, which makes B a fresh press.
  s = {};
  s.buttons[input::kButtonB] = 1;
  ASSERT_TRUE((in = pad.Next(s)));
  EXPECT_EQ(in->key, SheetKey::kEscape);
  s = {};
  s.buttons[input::kButtonR] = 1;
  ASSERT_TRUE((in = pad.Next(s)));
  EXPECT_EQ(in->key, SheetKey::kNextPage);

  s = {};
  s.down = true;
  std::string fired;
  // A held direction fires on its first read, then 15 reads later on read 16, then on every fourth
  // read: 1, 16, 20, 24. Down comes out as Tab.
  for (int frame = 1; frame <= 24; ++frame) {
    auto d = pad.Next(s);
    if (d) {
      EXPECT_EQ(d->key, SheetKey::kTab);
      fired += std::to_string(frame) + " ";
    }
  }
  EXPECT_EQ(fired, "1 16 20 24 ");
  s = {};
  // Releasing yields nothing, and a new direction fires on its first read again.
  EXPECT_FALSE(pad.Next(s));
  s.left = true;
  ASSERT_TRUE((in = pad.Next(s)));
  EXPECT_EQ(in->key, SheetKey::kLeft);
}

}  // namespace
}  // namespace marl::host
