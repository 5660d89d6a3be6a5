// Screen transitions: the capture of Graphics.freeze, the rule image of
// Graphics.transition and the step loop that fades the frozen picture out.
//
// The frozen image and the freeze sprite belong to the game frame; these
// functions only work on them, so the Graphics module binding stays thin and
// the steps can be tested without a running game.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/nx_sprite.h"
#include "engine/nx_surface.h"

namespace marl::graphics {

class CKvScreen;

// Opacity of fade step i of `duration` steps: 255 − i × 255 / duration.
uint32_t FadeOpacity(int step, int duration);
// Rule level of image step i: 256 + i × 256 / duration.
uint32_t RuleLevel(int step, int duration);

// The freeze sprite as the start-up makes it: plain draw of the frozen
// image at the top z, hidden.
void PrepareFreezeSprite(engine::CNxSurfaceSprite* sprite, engine::CNxSurface* frozen);

// Paints the current picture into the frozen image and shows it above
// everything.
bool CaptureFrozenPicture(CKvScreen* screen, engine::CNxSurface* frozen,
                          engine::CNxSurfaceSprite* sprite);

enum class RuleImageResult {
  kLoaded,      // *rule is a width × height 8-bit map covered with the image
  kMissing,     // the file cannot be opened (neither archive nor disk)
  kUnreadable,  // opened but not decoded: the fade is used instead
};

// Loads the transition image `name` as grey levels, from the game archive
// first, else from the resolved file, and tiles it over a new 8-bit surface
// of the given size.
RuleImageResult LoadRuleImage(const std::string& name, int width, int height,
                              std::unique_ptr<engine::CNxSurface>* rule);

// Runs the steps of a transition: before each of `duration` calls of
// `update`, the freeze sprite gets that step's block (rule != null: a rule
// transition with the given vague; else a fade). `update` may leave by a
// Ruby jump: this frame holds nothing that needs destruction.
void RunTransitionSteps(engine::CNxSurfaceSprite* sprite, int duration, engine::CNxSurface* rule,
                        int vague, void (*update)(void*), void* context);

}  // namespace marl::graphics
