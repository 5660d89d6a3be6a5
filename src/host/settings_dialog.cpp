// The settings dialog's loop and its drawing with Dear ImGui.
//
// Sizes: the pages are laid out in dialog units of a 9-point face, as the
// system lays out dialog templates. At 96 dots per inch 9 points are 12
// pixels, whose average character is 6 pixels wide; a horizontal unit is a
// quarter of that width and a vertical unit an eighth of the height, so both
// are 1.5 pixels. A page of 211 × 127 units is then 316 × 190 pixels, and the
// whole sheet fits the 640 × 480 screen with room around it.
#include "host/settings_dialog.h"

#include <SDL.h>
#include <imgui.h>

#include <backends/imgui_impl_sdl.h>
#include <backends/imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/kv_screen.h"
#include "host/dialog_font.h"
#include "host/dialog_template.h"
#include "host/game_frame.h"
#include "host/game_property.h"
#include "host/property_sheet.h"
#include "host/watchdog.h"
#include "input/kv_input.h"
#include "input/scripted_input.h"
#include "platform/clock.h"
#include "platform/key_state.h"
#include "platform/window.h"

namespace marl::host {

namespace {

using platform::Message;
using platform::MessageKind;

constexpr int kFontPixels = 12;
constexpr float kUnit = 1.5f;  // pixels per dialog unit, both ways
constexpr float kMargin = 7 * kUnit;
constexpr float kButtonWidth = 50 * kUnit;
constexpr float kButtonHeight = 14 * kUnit;

float Units(int dialog_units) { return static_cast<float>(dialog_units) * kUnit; }

ImVec2 Add(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }
ImVec2 Sub(ImVec2 a, ImVec2 b) { return ImVec2(a.x - b.x, a.y - b.y); }

// A label with its "&" mnemonic: the text shown and the byte offset of the
// underlined character (-1 for none).
struct Mnemonic {
  std::string text;
  int underline = -1;
};

Mnemonic ParseMnemonic(const char* label) {
  Mnemonic m;
  for (const char* p = label; *p; ++p) {
    if (*p == '&' && p[1] != '\0') {
      m.underline = static_cast<int>(m.text.size());
      continue;
    }
    m.text += *p;
  }
  return m;
}

class SettingsDialog final : public platform::FrameOverlay {
 public:
  SettingsDialog(CGameFrame& frame, CGameProperty* property)
      : frame_(frame), window_(frame.window()), sheet_(property) {}
  ~SettingsDialog() override { Close(); }

  // Runs until the sheet closes; the result says how.
  PropertySheet::Result Run();
  // What the game window must hear of once the dialog has closed.
  bool closed_window() const { return repost_close_; }
  bool quit_posted() const { return repost_quit_; }
  int quit_code() const { return quit_code_; }

  void DrawOver(SDL_Renderer*) override {
    if (renderer_ready_) ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  }

 private:
  void Open();
  void Close();
  void LoadFont();
  bool Done() const { return sheet_.result() != PropertySheet::Result::kOpen; }
  void DrainMessages();
  void RunFrame();
  void BuildSheet();
  void BuildPage(int page, ImVec2 origin);
  void Focusable(int id);

  CGameFrame& frame_;
  platform::Window* window_;
  PropertySheet sheet_;
  PadReader pad_;
  ImGuiContext* context_ = nullptr;
  bool platform_ready_ = false;
  bool renderer_ready_ = false;
  // The page ImGui's tab bar showed last, and the page it was told to show
  // (after the keys changed pages) and has not shown yet, or -1.
  int shown_page_ = 0;
  int requested_page_ = -1;
  bool repost_close_ = false;
  bool repost_quit_ = false;
  int quit_code_ = 0;
};

void SettingsDialog::LoadFont() {
  ImGuiIO& io = ImGui::GetIO();
  std::optional<DialogGlyphs> glyphs;
  const auto face = FindDialogFont();
  if (face) glyphs = RenderDialogGlyphs(*face, kFontPixels, AllDialogTexts());
  if (!glyphs || glyphs->glyphs.empty()) {
    std::fprintf(stderr, "marl: no CJK font for the settings dialog (install fonts-wqy-zenhei)\n");
    // The built-in face shows the Latin texts; the rest shows as "?".
    io.Fonts->AddFontDefault();
    io.Fonts->Build();
    return;
  }
  // The face's glyphs go into the atlas as glyphs of a font of their own
  // line height; the built-in face under them only lends its structure (a
  // single glyph of it is built).
  static const ImWchar kNoRange[] = {0x20, 0x20, 0};
  ImFontConfig config;
  config.SizePixels = static_cast<float>(glyphs->ascent + glyphs->descent);
  config.GlyphRanges = kNoRange;
  ImFont* font = io.Fonts->AddFontDefault(&config);
  // Each glyph's rectangle in the atlas; ImGui keys glyphs by 16-bit
  // characters, which every text of the dialog is.
  std::vector<std::pair<int, const DialogGlyph*>> rects;
  rects.reserve(glyphs->glyphs.size());
  for (const DialogGlyph& g : glyphs->glyphs) {
    if (g.codepoint > 0xFFFF) continue;
    // A glyph without pixels (the space) still needs a rectangle.
    const int rect = io.Fonts->AddCustomRectFontGlyph(
        font, static_cast<ImWchar>(g.codepoint), std::max(g.width, 1), std::max(g.height, 1), g.advance,
        ImVec2(static_cast<float>(g.left), static_cast<float>(glyphs->ascent - g.top)));
    rects.emplace_back(rect, &g);
  }
  io.Fonts->Build();
  unsigned char* pixels = nullptr;
  int atlas_width = 0, atlas_height = 0;
  io.Fonts->GetTexDataAsAlpha8(&pixels, &atlas_width, &atlas_height);
  if (pixels == nullptr) return;
  for (const auto& [rect, glyph] : rects) {
    const ImFontAtlasCustomRect* r = io.Fonts->GetCustomRectByIndex(rect);
    for (int y = 0; y < glyph->height; ++y) {
      std::copy_n(&glyph->coverage[static_cast<size_t>(y) * static_cast<size_t>(glyph->width)], glyph->width,
                  pixels + static_cast<ptrdiff_t>(r->Y + y) * atlas_width + r->X);
    }
  }
}

void SettingsDialog::Open() {
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // Nothing of the dialog is written to disk, and ImGui's own keyboard
  // navigation stays off: the sheet handles every key itself.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;

  ImGui::StyleColorsLight();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 0.0f;
  style.FrameRounding = 0.0f;
  style.TabRounding = 0.0f;
  style.WindowBorderSize = 1.0f;
  style.FrameBorderSize = 1.0f;
  style.WindowPadding = ImVec2(kMargin, kMargin);
  style.FramePadding = ImVec2(4.0f, 3.0f);
  style.ItemSpacing = ImVec2(6.0f, 4.0f);
  style.TabBorderSize = 0.0f;
  // The colours of the system's dialogs: grey faces, the shown tab one with
  // its page, blue only for focus and choices.
  const ImVec4 face(0.94f, 0.94f, 0.94f, 1.0f);
  const ImVec4 button(0.88f, 0.88f, 0.88f, 1.0f);
  const ImVec4 hover(0.90f, 0.95f, 0.99f, 1.0f);
  const ImVec4 pressed(0.80f, 0.89f, 0.97f, 1.0f);
  style.Colors[ImGuiCol_WindowBg] = face;
  style.Colors[ImGuiCol_Button] = button;
  style.Colors[ImGuiCol_ButtonHovered] = hover;
  style.Colors[ImGuiCol_ButtonActive] = pressed;
  style.Colors[ImGuiCol_Tab] = button;
  style.Colors[ImGuiCol_TabHovered] = hover;
  style.Colors[ImGuiCol_TabActive] = face;
  style.Colors[ImGuiCol_TabUnfocused] = button;
  style.Colors[ImGuiCol_TabUnfocusedActive] = face;
  style.Colors[ImGuiCol_FrameBg] = ImVec4(1.0f, 1.0f, 1.0f, 1.0f);
  style.Colors[ImGuiCol_Border] = ImVec4(0.60f, 0.60f, 0.60f, 1.0f);

  LoadFont();

  SDL_Window* sdl_window = window_ ? window_->sdl_window() : nullptr;
  SDL_Renderer* renderer = window_ && !window_->headless() ? window_->sdl_renderer() : nullptr;
  if (sdl_window != nullptr && renderer != nullptr) {
    platform_ready_ = ImGui_ImplSDL2_InitForSDLRenderer(sdl_window);
    renderer_ready_ = platform_ready_ && ImGui_ImplSDLRenderer_Init(renderer);
    // The keys reach the sheet as the window's key messages, like every
    // other key of the game; ImGui itself only gets the mouse.
    for (int& key : io.KeyMap) key = -1;
    window_->SetEventObserver([](const SDL_Event& e) {
      if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEWHEEL) ImGui_ImplSDL2_ProcessEvent(&e);
    });
  }
  frame_.ShowCursor();
}

void SettingsDialog::Close() {
  if (context_ == nullptr) return;
  if (window_) window_->SetEventObserver(nullptr);
  if (renderer_ready_) ImGui_ImplSDLRenderer_Shutdown();
  if (platform_ready_) ImGui_ImplSDL2_Shutdown();
  renderer_ready_ = platform_ready_ = false;
  ImGui::DestroyContext(context_);
  context_ = nullptr;
}

void SettingsDialog::DrainMessages() {
  if (window_ == nullptr) return;
  const platform::KeyState& keys = platform::Keys();
  while (!Done() && window_->HasMessage()) {
    const Message m = window_->GetMessage();
    switch (m.kind) {
      case MessageKind::kKeyDown:
        if (auto in = SheetInputFromKey(m.param, keys.IsDown(platform::kVkControl),
                                        keys.IsDown(platform::kVkShift),
                                        m.alt || keys.IsDown(platform::kVkMenu))) {
          sheet_.Press(*in);
        }
        break;
      case MessageKind::kClose:
        // The close box cancels the dialog; the game then hears of the close.
        repost_close_ = true;
        sheet_.CloseSheet(PropertySheet::Result::kCancel);
        break;
      case MessageKind::kQuit:
        repost_quit_ = true;
        quit_code_ = m.param;
        sheet_.CloseSheet(PropertySheet::Result::kCancel);
        break;
      case MessageKind::kActivateApp:
        frame_.WindowProc(m);
        break;
      default:
        // Paints are the dialog's own every frame; the game's commands and
        // accelerators wait until the dialog is closed, as in any modal loop.
        break;
    }
  }
}

PropertySheet::Result SettingsDialog::Run() {
  Open();
  platform::Clock& clock = platform::GetClock();
  const uint32_t base = clock.NowMs();
  int frames = 0;
  for (;;) {
    // Each frame is shown before the input that arrives during it is taken,
    // so the dialog appears at once, even when keys were typed ahead.
    if (input::CKvInput* in = frame_.input()) {
      if (auto pad = pad_.Next(in->ReadPad())) sheet_.Press(*pad);
    }
    if (!Done()) RunFrame();
    if (Done()) break;

    // Wait for the next frame time at the game's rate, taking messages as
    // they come.
    ++frames;
    const double period = 1000.0 / frame_.frame_rate();
    for (;;) {
      DrainMessages();
      if (Done()) break;
      const double elapsed = static_cast<double>(clock.NowMs() - base);
      const double due = period * frames;
      if (elapsed >= due) break;
      if (window_) {
        window_->WaitMessage(static_cast<uint32_t>(std::ceil(due - elapsed)));
      } else {
        clock.SleepMs(static_cast<uint32_t>(std::ceil(due - elapsed)));
      }
    }
    if (Done()) break;
    // A new frame begins: the scripted input list moves on with the dialog,
    // and the player's frame limit counts the dialog's frames too.
    input::AdvanceFrame();
    if (!frame_.CountFrame()) {
      sheet_.CloseSheet(PropertySheet::Result::kCancel);
      break;
    }
    DrainMessages();
    if (Done()) break;
  }
  Close();
  return sheet_.result();
}

void SettingsDialog::RunFrame() {
  ImGuiIO& io = ImGui::GetIO();
  const graphics::CKvScreen* screen = frame_.screen();
  const float width = static_cast<float>(screen ? screen->width() : 640);
  const float height = static_cast<float>(screen ? screen->height() : 480);
  if (renderer_ready_) {
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The sheet lives in the screen's coordinates, whatever the window's
    // size: the mouse is carried over to where the frame is shown.
    float x = 0.0f, y = 0.0f;
    if (io.MousePos.x != -FLT_MAX && window_->WindowToFrame(io.MousePos.x, io.MousePos.y, &x, &y)) {
      io.MousePos = ImVec2(x, y);
    } else {
      io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    }
  }
  io.DisplaySize = ImVec2(width, height);
  io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
  io.DeltaTime = 1.0f / static_cast<float>(frame_.frame_rate());

  ImGui::NewFrame();
  BuildSheet();
  ImGui::Render();
  if (graphics::CKvScreen* s = frame_.screen()) s->ShowWithOverlay(this);
}

void SettingsDialog::Focusable(int id) {
  // Focus is the sheet's, not ImGui's: a click moves it, a frame shows it.
  if (ImGui::IsItemClicked()) sheet_.FocusControl(id);
  if (sheet_.focus() == id) {
    const ImVec2 pad(2.0f, 2.0f);
    ImGui::GetWindowDrawList()->AddRect(Sub(ImGui::GetItemRectMin(), pad), Add(ImGui::GetItemRectMax(), pad),
                                        ImGui::GetColorU32(ImGuiCol_NavHighlight), 0.0f, 0, 1.0f);
  }
}

bool MnemonicButton(const char* label, int id, ImVec2 size) {
  const Mnemonic m = ParseMnemonic(label);
  ImGui::PushID(id);
  const bool pressed = ImGui::Button(m.text.c_str(), size);
  ImGui::PopID();
  if (m.underline >= 0) {
    // Underline the mnemonic character where the button centred its text.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImVec2 text = ImGui::CalcTextSize(m.text.c_str());
    const char* begin = m.text.c_str();
    const float before = ImGui::CalcTextSize(begin, begin + m.underline).x;
    int length = 1;
    while (m.underline + length < static_cast<int>(m.text.size()) &&
           (static_cast<unsigned char>(m.text[m.underline + length]) & 0xC0) == 0x80) {
      ++length;
    }
    const float glyph = ImGui::CalcTextSize(begin + m.underline, begin + m.underline + length).x;
    const float x = std::floor((min.x + max.x - text.x) / 2.0f + before);
    const float y = std::floor((min.y + max.y + text.y) / 2.0f);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x, y), ImVec2(x + glyph, y), ImGui::GetColorU32(ImGuiCol_Text));
  }
  return pressed;
}

void SettingsDialog::BuildPage(int page, ImVec2 origin) {
  const CGameProperty& property = sheet_.property();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The page's frame, on whole pixels so that its lines stay sharp.
  draw->AddRect(ImVec2(std::floor(origin.x), std::floor(origin.y) - 1.0f),
                ImVec2(std::floor(origin.x + Units(kPageWidth)), std::floor(origin.y + Units(kPageHeight))),
                ImGui::GetColorU32(ImGuiCol_Border));
  for (const DialogControl& c : DialogPages()[page].controls) {
    ImGui::SetCursorScreenPos(Add(origin, ImVec2(Units(c.x), Units(c.y))));
    switch (c.kind) {
      case ControlKind::kLabel:
        ImGui::TextUnformatted(c.text);
        break;
      case ControlKind::kCheckBox: {
        bool ticked = property.Checked(c.id);
        // The box is the control's height; the text follows it.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                            ImVec2(2.0f, std::max(0.0f, (Units(c.height) - ImGui::GetFontSize()) / 2.0f)));
        ImGui::PushID(c.id);
        if (ImGui::Checkbox(c.text, &ticked)) sheet_.ClickCheckBox(c.id, ticked);
        ImGui::PopID();
        ImGui::PopStyleVar();
        Focusable(c.id);
        break;
      }
      case ControlKind::kList: {
        const int selected = property.ListSelection(c.id);
        ImGui::PushID(c.id);
        ImGui::SetNextItemWidth(Units(c.width));
        if (ImGui::BeginCombo("", kListEntryTexts[selected], ImGuiComboFlags_HeightLargest)) {
          sheet_.SetOpenList(c.id);
          if (sheet_.TakeCloseListRequest()) ImGui::CloseCurrentPopup();
          for (int e = 0; e < kListEntryCount; ++e) {
            if (ImGui::Selectable(kListEntryTexts[e], e == selected)) sheet_.ChooseEntry(c.id, e);
          }
          ImGui::EndCombo();
        } else if (sheet_.open_list() == c.id) {
          sheet_.SetOpenList(0);
        }
        ImGui::PopID();
        Focusable(c.id);
        break;
      }
      case ControlKind::kButton:
        if (MnemonicButton(c.text, c.id, ImVec2(Units(c.width), Units(c.height)))) sheet_.ClickButton(c.id);
        Focusable(c.id);
        break;
    }
  }
}

void SettingsDialog::BuildSheet() {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float bar = ImGui::GetFontSize() + style.FramePadding.y * 2.0f;
  const ImVec2 size(Units(kPageWidth) + style.WindowPadding.x * 2.0f,
                    bar + style.WindowPadding.y + bar + style.ItemSpacing.y + Units(kPageHeight) + kMargin +
                        kButtonHeight + style.WindowPadding.y);
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(std::floor((io.DisplaySize.x - size.x) / 2.0f),
                                 std::floor((io.DisplaySize.y - size.y) / 2.0f)));
  ImGui::SetNextWindowSize(size);
  ImGui::SetNextWindowFocus();
  bool open = true;
  const std::string title = SheetTitle() + "###settings";
  ImGui::Begin(title.c_str(), &open,
               ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                   ImGuiWindowFlags_NoScrollWithMouse);
  if (!open) sheet_.CloseSheet(PropertySheet::Result::kCancel);

  const auto pages = DialogPages();
  // Pages the keys chose are handed to the tab bar; a tab the mouse chose
  // is handed to the sheet.
  if (sheet_.page() != shown_page_ && requested_page_ != sheet_.page()) requested_page_ = sheet_.page();
  ImVec2 page_origin = ImGui::GetCursorScreenPos();
  if (ImGui::BeginTabBar("pages", ImGuiTabBarFlags_NoTooltip)) {
    for (int p = 0; p < kPageCount; ++p) {
      ImGuiTabItemFlags flags = ImGuiTabItemFlags_NoReorder;
      if (p == requested_page_) flags |= ImGuiTabItemFlags_SetSelected;
      const bool shown = ImGui::BeginTabItem(pages[p].caption, nullptr, flags);
      // A frame around each tab, open at the bottom for the shown one.
      const ImVec2 tab_min = ImGui::GetItemRectMin();
      const ImVec2 tab_max = ImGui::GetItemRectMax();
      const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
      ImDrawList* draw = ImGui::GetWindowDrawList();
      draw->AddLine(ImVec2(tab_min.x, tab_max.y), tab_min, border);
      draw->AddLine(tab_min, ImVec2(tab_max.x, tab_min.y), border);
      draw->AddLine(ImVec2(tab_max.x, tab_min.y), tab_max, border);
      if (p != sheet_.page()) draw->AddLine(ImVec2(tab_min.x, tab_max.y), tab_max, border);
      if (p == sheet_.page()) Focusable(PropertySheet::kFocusTabs);
      if (shown) {
        if (requested_page_ == p) {
          requested_page_ = -1;
        } else if (requested_page_ < 0 && p != sheet_.page()) {
          sheet_.ClickTab(p);
        }
        shown_page_ = p;
        page_origin = ImGui::GetCursorScreenPos();
        if (p == sheet_.page()) BuildPage(p, page_origin);
        ImGui::EndTabItem();
      }
    }
    ImGui::EndTabBar();
  }

  // OK and Cancel at the bottom right, below the page.
  const float y = page_origin.y + Units(kPageHeight) + kMargin;
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowSize().x - style.WindowPadding.x;
  ImGui::SetCursorScreenPos(ImVec2(right - kButtonWidth * 2.0f - Units(4), y));
  if (MnemonicButton(kOkText, kButtonOk, ImVec2(kButtonWidth, kButtonHeight))) sheet_.ClickButton(kButtonOk);
  Focusable(kButtonOk);
  ImGui::SetCursorScreenPos(ImVec2(right - kButtonWidth, y));
  if (MnemonicButton(kCancelText, kButtonCancel, ImVec2(kButtonWidth, kButtonHeight))) {
    sheet_.ClickButton(kButtonCancel);
  }
  Focusable(kButtonCancel);
  ImGui::End();
}

}  // namespace

bool RunSettingsDialog(CGameFrame& frame, CGameProperty* property) {
  // The time the dialog stays open is never taken for a hang.
  RunnerState& runner = RunnerState::Get();
  const bool runner_active = runner.active();
  const bool was_armed = runner_active ? runner.Pause() : false;

  SettingsDialog dialog(frame, property);
  const bool confirmed = dialog.Run() == PropertySheet::Result::kOk;
  if (frame.window()) {
    if (dialog.closed_window()) frame.window()->PostMessage({MessageKind::kClose});
    if (dialog.quit_posted()) frame.window()->PostQuit(dialog.quit_code());
  }
  // The frames the dialog ran do not count as late frames of the game.
  frame.FrameReset();
  if (runner_active) runner.Restore(was_armed);
  return confirmed;
}

}  // namespace marl::host
