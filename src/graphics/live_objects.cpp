// Reset disposal and the bitmap display hooks.
#include "graphics/live_objects.h"

namespace marl::graphics {

namespace {

// One dispose-all function per ResetStep, indexed by the enum's value, so the index order is the
// reset order; the empty initialiser leaves every slot null until a class registers.
void (*g_reset_steps[static_cast<size_t>(ResetStep::kCount)])() = {};
// One hook set per DisplayKind; default members are null, so an unregistered kind is passed over
// by every notice.
BitmapDisplay g_displays[static_cast<size_t>(DisplayKind::kCount)];
void (*g_viewport_members[static_cast<size_t>(ViewportMember::kCount)])(engine::CNxSprite*) = {};

}  // namespace

// A later call for the same step replaces the earlier function; the step index must be below
// kCount.
void SetResetStep(ResetStep step, void (*dispose_all)()) { g_reset_steps[static_cast<size_t>(step)] = dispose_all; }

void DisposeAllGameObjects() {
  // Runs the slots in array order, bitmaps first and windows last, skipping empty ones.
  for (auto* step : g_reset_steps) {
    if (step != nullptr) step();
  }
}

void SetViewportMemberDisposal(ViewportMember kind, void (*dispose_in)(engine::CNxSprite* viewport)) {
  g_viewport_members[static_cast<size_t>(kind)] = dispose_in;
}

void DisposeObjectsInViewport(engine::CNxSprite* viewport) {
  for (auto* dispose_in : g_viewport_members) {
    if (dispose_in != nullptr) dispose_in(viewport);
  }
}

void SetBitmapDisplay(DisplayKind kind, const BitmapDisplay& display) {
  g_displays[static_cast<size_t>(kind)] = display;
}

void NotifyBitmapChanged(engine::CNxSurface* surface) {
  for (const BitmapDisplay& d : g_displays) {
    if (d.changed != nullptr) d.changed(surface);
  }
  // The written hooks run after all changed hooks, so callers of NotifyBitmapChanged need not also
  // call NotifyBitmapWritten.
  NotifyBitmapWritten(surface);
}

void NotifyBitmapWritten(engine::CNxSurface* surface) {
  for (const BitmapDisplay& d : g_displays) {
    if (d.written != nullptr) d.written(surface);
  }
}

void ReleaseBitmapFromDisplays(engine::CNxSurface* surface) {
  for (const BitmapDisplay& d : g_displays) {
    if (d.release != nullptr) d.release(surface);
  }
}

}  // namespace marl::graphics
