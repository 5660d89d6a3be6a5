// The settings dialog's pages as data.
#include "host/dialog_template.h"

#include "host/game_property.h"
#include "host/message_texts.h"

namespace marl::host {

namespace {

using K = ControlKind;

// The check boxes stand 18 units apart from y 12, each 10 units high.
constexpr DialogControl kGeneral[] = {
    {K::kCheckBox, kCheckSmooth, "平滑模式 (推荐 Pentuum4 1.5GHz 以上)", 8, 12, 166, 10},
    {K::kCheckBox, kCheckVsync, "抑制画面抖动", 8, 30, 99, 10},
    {K::kCheckBox, kCheckMusic, "播放 BGM 和 ME", 8, 48, 99, 10},
    {K::kCheckBox, kCheckSound, "播放 BGS 和 SE", 8, 66, 97, 10},
};

// Two columns of five buttons: labels 2 units below their lists' rows.
constexpr DialogControl kGamepad[] = {
    {K::kLabel, 0, "按钮 1:", 8, 12, 40, 8},     {K::kList, 1001, "", 50, 10, 32, 96},
    {K::kLabel, 0, "按钮 2:", 8, 30, 40, 8},     {K::kList, 1002, "", 50, 28, 32, 96},
    {K::kLabel, 0, "按钮 3:", 8, 48, 40, 8},     {K::kList, 1003, "", 50, 46, 32, 96},
    {K::kLabel, 0, "按钮 4:", 8, 66, 40, 8},     {K::kList, 1004, "", 50, 64, 32, 96},
    {K::kLabel, 0, "按钮 5:", 8, 84, 40, 8},     {K::kList, 1005, "", 50, 82, 32, 96},
    {K::kLabel, 0, "按钮 6:", 106, 12, 40, 8},   {K::kList, 1006, "", 148, 10, 32, 96},
    {K::kLabel, 0, "按钮 7:", 106, 30, 40, 8},   {K::kList, 1007, "", 148, 28, 32, 96},
    {K::kLabel, 0, "按钮 8:", 106, 48, 40, 8},   {K::kList, 1008, "", 148, 46, 32, 96},
    {K::kLabel, 0, "按钮 9:", 106, 66, 40, 8},   {K::kList, 1009, "", 148, 64, 32, 96},
    {K::kLabel, 0, "按钮 10:", 106, 84, 40, 8},  {K::kList, 1010, "", 148, 82, 32, 96},
    {K::kButton, kResetGamepad, "重置(&R)", 152, 106, 52, 14},
};

// Three columns of five keys. The labels stand between the lists: from 6
// units in the first column (the widest label, "Num 0:", needs the room),
// 2 units after the previous list in the others.
constexpr DialogControl kKeyboard[] = {
    {K::kLabel, 0, "Space:", 6, 12, 28, 8},    {K::kList, 1011, "", 36, 10, 32, 96},
    {K::kLabel, 0, "Enter:", 6, 30, 28, 8},    {K::kList, 1012, "", 36, 28, 32, 96},
    {K::kLabel, 0, "Esc:", 6, 48, 28, 8},      {K::kList, 1013, "", 36, 46, 32, 96},
    {K::kLabel, 0, "Num 0:", 6, 66, 28, 8},    {K::kList, 1014, "", 36, 64, 32, 96},
    {K::kLabel, 0, "Shift:", 6, 84, 28, 8},    {K::kList, 1015, "", 36, 82, 32, 96},
    {K::kLabel, 0, "Z:", 70, 12, 24, 8},       {K::kList, 1016, "", 96, 10, 32, 96},
    {K::kLabel, 0, "X:", 70, 30, 24, 8},       {K::kList, 1017, "", 96, 28, 32, 96},
    {K::kLabel, 0, "C:", 70, 48, 24, 8},       {K::kList, 1018, "", 96, 46, 32, 96},
    {K::kLabel, 0, "V:", 70, 66, 24, 8},       {K::kList, 1019, "", 96, 64, 32, 96},
    {K::kLabel, 0, "B:", 70, 84, 24, 8},       {K::kList, 1020, "", 96, 82, 32, 96},
    {K::kLabel, 0, "A:", 130, 12, 24, 8},      {K::kList, 1021, "", 156, 10, 32, 96},
    {K::kLabel, 0, "S:", 130, 30, 24, 8},      {K::kList, 1022, "", 156, 28, 32, 96},
    {K::kLabel, 0, "D:", 130, 48, 24, 8},      {K::kList, 1023, "", 156, 46, 32, 96},
    {K::kLabel, 0, "Q:", 130, 66, 24, 8},      {K::kList, 1024, "", 156, 64, 32, 96},
    {K::kLabel, 0, "W:", 130, 84, 24, 8},      {K::kList, 1025, "", 156, 82, 32, 96},
    {K::kButton, kResetKeyboard, "重置(&R)", 152, 106, 52, 14},
};

// The index in this array is the page index PageOfControl returns, and the order is the order the
// pages are shown in.
constexpr DialogPage kPages[kPageCount] = {
    {kPageGeneral, "常规", kGeneral},
    {kPageGamepad, "游戏手柄", kGamepad},
    {kPageKeyboard, "键盘", kKeyboard},
};

}  // namespace

// These texts are also fed to AllDialogTexts, so their glyphs are rendered.
const char kOkText[] = "确定";
const char kCancelText[] = "取消";

// This is a view of a static array, valid for the whole run.
std::span<const DialogPage> DialogPages() { return kPages; }

// A properties title: the title followed by the word for properties, as
// the system's property sheets show it.
std::string SheetTitle() { return LoadMessageText(14) + " 属性"; }

// The texts include the empty texts of the lists, which add no characters; duplicates are left for
// the code-point set to merge.
std::vector<std::string> AllDialogTexts() {
  // SheetTitle loads its message text anew on each call.
  std::vector<std::string> texts = {SheetTitle(), kOkText, kCancelText};
  for (const DialogPage& page : kPages) {
    texts.push_back(page.caption);
    for (const DialogControl& c : page.controls) texts.push_back(c.text);
  }
  // The entries the key lists offer are shown too, so their characters need glyphs.
  for (const char* entry : kListEntryTexts) texts.push_back(entry);
  return texts;
}

// The pages and their controls are scanned in order, and the first match wins; for example, 1016
// is found in kKeyboard and gives 2, and 1026 gives 1.
int PageOfControl(int id) {
  for (int p = 0; p < kPageCount; ++p) {
    for (const DialogControl& c : kPages[p].controls) {
      // Labels all have id 0, so they are skipped; otherwise a query for 0 would return the first
      // label's page, which is 1.
      if (c.id == id && c.kind != ControlKind::kLabel) return p;
    }
  }
  // Unknown numbers get -1, as do the page numbers 111 to 113, which belong to no control.
  return -1;
}

}  // namespace marl::host
