// Reset disposal and the bitmap display hooks.
#include "graphics/live_objects.h"

namespace marl::graphics {

namespace {

void (*g_reset_steps[static_cast<size_t>(ResetStep::kCount)])() = {};
BitmapDisplay g_displays[static_cast<size_t>(DisplayKind::kCount)];

}  // namespace

void SetResetStep(ResetStep step, void (*dispose_all)()) { g_reset_steps[static_cast<size_t>(step)] = dispose_all; }

void DisposeAllGameObjects() {
  for (auto* step : g_reset_steps) {
    if (step != nullptr) step();
  }
}

void SetBitmapDisplay(DisplayKind kind, const BitmapDisplay& display) {
  g_displays[static_cast<size_t>(kind)] = display;
}

void NotifyBitmapChanged(engine::CNxSurface* surface) {
  for (const BitmapDisplay& d : g_displays) {
    if (d.changed != nullptr) d.changed(surface);
  }
}

void ReleaseBitmapFromDisplays(engine::CNxSurface* surface) {
  for (const BitmapDisplay& d : g_displays) {
    if (d.release != nullptr) d.release(surface);
  }
}

}  // namespace marl::graphics
