// Freeze capture, rule images and the transition steps.
#include "graphics/kv_transition.h"

#include "graphics/kv_screen.h"
#include "image/image_loader.h"
#include "resource/open_resource.h"

namespace marl::graphics {

using engine::CNxSurface;
using engine::CNxSurfaceSprite;
using engine::NxBlt;

// Example: with duration 8, step 0 gives 255, step 4 gives 255 − 1020 / 8 = 128 and the last step,
// 7, gives 32, so the loop never draws at opacity 0. The product is widened to 64 bits so that
// large step counts do not overflow.
uint32_t FadeOpacity(int step, int duration) {
  return static_cast<uint32_t>(255 - (static_cast<int64_t>(step) * 255) / duration);
}

// Example: with duration 8, step 0 gives 256, step 4 gives 384 and step 7 gives 480, so each level
// stays within [256, 512).
uint32_t RuleLevel(int step, int duration) {
  return static_cast<uint32_t>(256 + (static_cast<int64_t>(step) * 256) / duration);
}

void PrepareFreezeSprite(CNxSurfaceSprite* sprite, CNxSurface* frozen) {
  NxBlt blt;
  blt.flags = 0;
  blt.opacity = 255;
  sprite->SetBlt(&blt, false);
  sprite->SetSurface(frozen, nullptr);
  // 0x7FFFFFFF is the largest int32_t, so no sibling can get a higher z.
  sprite->SetZ(0x7FFFFFFF);
  sprite->SetVisible(false);
}

bool CaptureFrozenPicture(CKvScreen* screen, CNxSurface* frozen, CNxSurfaceSprite* sprite) {
  bool painted = false;
  // If no paint target can be had, painted stays false, but the sprite is still shown.
  if (engine::NxPaintTarget* dc = frozen->GetDC()) {
    painted = screen->Present(dc, false);
    frozen->ReleaseDC();
  }
  // A null rectangle marks the whole screen.
  screen->Invalidate(nullptr);
  NxBlt blt;
  blt.flags = 0;
  sprite->SetBlt(&blt, true);
  sprite->SetVisible(true);
  return painted;
}


RuleImageResult LoadRuleImage(const std::string& name, int width, int height,
                              std::unique_ptr<CNxSurface>* rule) {
  std::unique_ptr<resource::CNxFile> file = resource::OpenNamedResource(name);
  // On any failure *rule is left as it was.
  if (!file) return RuleImageResult::kMissing;
  image::CNxImageLoader loader;
  std::unique_ptr<image::CNxDIBImage> image = loader.Decode(*file);
  if (!image) return RuleImageResult::kUnreadable;
  // The decoded picture is temporary. Only the tiled map outlives this call, and only on success.
  CNxSurface picture(8);
  if (!picture.CreateFromImage(image->View())) return RuleImageResult::kUnreadable;
  auto map = std::make_unique<CNxSurface>(8);
  if (!map->Create(width, height)) return RuleImageResult::kUnreadable;
  // The picture's bytes are grey levels; tiling copies them as they are.
  NxBlt blt;
  blt.flags = 0;
  const engine::NxRect all{0, 0, width, height};
  // Tiling starts at (0, 0), so an image smaller than width × height repeats.
  if (!map->TileBlt(&all, &picture, nullptr, 0, 0, &blt)) return RuleImageResult::kUnreadable;
  *rule = std::move(map);
  return RuleImageResult::kLoaded;
}

void RunTransitionSteps(CNxSurfaceSprite* sprite, int duration, CNxSurface* rule, int vague,
                        void (*update)(void*), void* context) {
  NxBlt blt;
  // The rule fields are set once. Each step changes only color or opacity.
  if (rule != nullptr) {
    blt.flags = engine::NXBLT_RULE;
    blt.ruleVague = static_cast<uint32_t>(vague);
    blt.ruleX = 0;
    blt.ruleY = 0;
    blt.ruleSurface = rule;
  } else {
    blt.flags = engine::NXBLT_OPACITY;
  }
  // A duration of zero or less runs no steps and never calls update.
  for (int i = 0; i < duration; ++i) {
    if (rule != nullptr) {
      blt.color = RuleLevel(i, duration);
    } else {
      blt.opacity = FadeOpacity(i, duration);
    }
    // The block is set before update so that the frame drawn by update shows this step.
    sprite->SetBlt(&blt, true);
    update(context);
  }
}

}  // namespace marl::graphics
