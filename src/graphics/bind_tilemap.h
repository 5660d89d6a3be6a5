// The script classes Tilemap and TilemapAutotiles.
#pragma once

#include <ruby.h>

#include "graphics/live_objects.h"

namespace marl::graphics {

class CKvTilemap;

// The native record of a Tilemap: its engine tilemap, null once disposed.
struct TilemapRecord {
  CKvTilemap* tilemap = nullptr;
};
LiveList<TilemapRecord>& TilemapRecords();

void RegisterTilemap();

}  // namespace marl::graphics
