// SDL key codes to the virtual-key numbers the runtime uses.
#include <SDL.h>

#include "platform/key_state.h"

namespace marl::platform {

// Returns the runtime's virtual-key number for a key, or 0 when it has none, which the window's
// key handling skips. Letters, digits and F1 to F12 map by their offset from the first key of each
// run: SDLK_c is two past SDLK_a, so it gives kVkA + 2.
int VirtualKeyFromSdl(SDL_Keycode key, SDL_Scancode scancode) {
  if (key >= SDLK_a && key <= SDLK_z) return kVkA + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return kVk0 + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return kVkF1 + (key - SDLK_F1);
  // Keypad keys are matched by scancode, their physical position, whatever keycode the layout
  // gives them; a keypad key not listed here falls through to the keycode switch below.
  switch (scancode) {
    case SDL_SCANCODE_KP_0: return kVkNumpad0;
    case SDL_SCANCODE_KP_1: return kVkNumpad0 + 1;
    case SDL_SCANCODE_KP_2: return kVkNumpad0 + 2;
    case SDL_SCANCODE_KP_3: return kVkNumpad0 + 3;
    case SDL_SCANCODE_KP_4: return kVkNumpad0 + 4;
    case SDL_SCANCODE_KP_5: return kVkNumpad0 + 5;
    case SDL_SCANCODE_KP_6: return kVkNumpad0 + 6;
    case SDL_SCANCODE_KP_7: return kVkNumpad0 + 7;
    case SDL_SCANCODE_KP_8: return kVkNumpad0 + 8;
    case SDL_SCANCODE_KP_9: return kVkNumpad0 + 9;
    case SDL_SCANCODE_KP_MULTIPLY: return kVkMultiply;
    case SDL_SCANCODE_KP_PLUS: return kVkAdd;
    case SDL_SCANCODE_KP_MINUS: return kVkSubtract;
    case SDL_SCANCODE_KP_PERIOD: return kVkDecimal;
    case SDL_SCANCODE_KP_DIVIDE: return kVkDivide;
    case SDL_SCANCODE_KP_ENTER: return kVkReturn;
    default: break;
  }
  // The remaining keys are matched by keycode; left and right modifiers keep separate numbers, and
  // any key not listed gives 0.
  switch (key) {
    case SDLK_BACKSPACE: return kVkBack;
    case SDLK_TAB: return kVkTab;
    case SDLK_RETURN: return kVkReturn;
    case SDLK_LSHIFT: return kVkLShift;
    case SDLK_RSHIFT: return kVkRShift;
    case SDLK_LCTRL: return kVkLControl;
    case SDLK_RCTRL: return kVkRControl;
    case SDLK_LALT: return kVkLMenu;
    case SDLK_RALT: return kVkRMenu;
    case SDLK_PAUSE: return kVkPause;
    case SDLK_CAPSLOCK: return kVkCapital;
    case SDLK_ESCAPE: return kVkEscape;
    case SDLK_SPACE: return kVkSpace;
    case SDLK_PAGEUP: return kVkPrior;
    case SDLK_PAGEDOWN: return kVkNext;
    case SDLK_END: return kVkEnd;
    case SDLK_HOME: return kVkHome;
    case SDLK_LEFT: return kVkLeft;
    case SDLK_UP: return kVkUp;
    case SDLK_RIGHT: return kVkRight;
    case SDLK_DOWN: return kVkDown;
    case SDLK_INSERT: return kVkInsert;
    case SDLK_DELETE: return kVkDelete;
    default: return 0;
  }
}

}  // namespace marl::platform
