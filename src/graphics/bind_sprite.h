// The script class Sprite.
#pragma once

#include <ruby.h>

#include "graphics/live_objects.h"

namespace marl::graphics {

class CKvSprite;

// The native record of a Sprite: its engine sprite, null once disposed.
struct SpriteRecord {
  CKvSprite* sprite = nullptr;
};
LiveList<SpriteRecord>& SpriteRecords();

void RegisterSprite();

}  // namespace marl::graphics
