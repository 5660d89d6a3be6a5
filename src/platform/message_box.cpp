// Message boxes: SDL with a display, standard error without one, and always a
// copy in the message log when MARL_MESSAGE_LOG names a file.
#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "platform/window.h"

namespace marl::platform {

namespace {

// One entry per box: a header line, the title, the text, and an end line, so
// that texts with line feeds of their own stay readable and parseable.
void AppendToLog(const std::string& title, const std::string& text) {
  const char* path = std::getenv("MARL_MESSAGE_LOG");
  if (!path || !*path) return;
  FILE* f = std::fopen(path, "ab");
  if (!f) return;
  std::fprintf(f, "--- message box\ntitle: %s\n%s\n--- end\n", title.c_str(), text.c_str());
  std::fclose(f);
}

int ShowWithSdl(SDL_Window* owner, const std::string& title, const std::string& text,
                unsigned type) {
  SDL_MessageBoxButtonData buttons[2];
  int count = 0;
  unsigned kind = type & 0xF;
  if (kind == kMbYesNo) {
    buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kIdYes, "Yes"};
    buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdNo, "No"};
    count = 2;
  } else if (kind == kMbOkCancel) {
    buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kIdOk, "OK"};
    buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdCancel, "Cancel"};
    count = 2;
  } else {
    buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                  kIdOk, "OK"};
    count = 1;
  }
  Uint32 flags = (type & 0xF0) == kMbIconWarning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
  SDL_MessageBoxData data{flags, owner, title.c_str(), text.c_str(), count, buttons, nullptr};
  int chosen = kIdOk;
  if (SDL_ShowMessageBox(&data, &chosen) != 0 || chosen < 0) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    return kind == kMbYesNo ? kIdNo : kind == kMbOkCancel ? kIdCancel : kIdOk;
  }
  return chosen;
}

}  // namespace

int ShowMessageBox(SDL_Window* owner, const std::string& title, const std::string& text,
                   unsigned type) {
  AppendToLog(title, text);
  if (IsHeadless()) {
    std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
    unsigned kind = type & 0xF;
    return kind == kMbYesNo ? kIdYes : kIdOk;
  }
  return ShowWithSdl(owner, title, text, type);
}

}  // namespace marl::platform
