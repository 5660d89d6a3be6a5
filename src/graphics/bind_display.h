// What the bindings of the display classes (Sprite, Viewport, Plane, and
// later Window and Tilemap) share: refusing copies, the value objects they
// own (a Rect, Color or Tone linked to them through their setter), and the
// integer and colour conversions of their setters.
#pragma once

#include <ruby.h>

#include <cstdint>

#include "graphics/kv_effects.h"
#include "types/rect.h"

namespace marl::graphics {

class CKvSurface;

// clone and dup raise TypeError "can't clone %s" / "can't dup %s" with the
// receiver's class name.
void RefuseCopies(VALUE klass);

// New value objects (all zero) owned by `owner` through its setter, and
// stored in the owner's hidden instance variable `name` (no at-sign, so
// scripts cannot see it).
VALUE AttachOwnedRect(VALUE owner, const char* name, const char* setter, const types::Rect& rect);
VALUE AttachOwnedColor(VALUE owner, const char* name, const char* setter);
VALUE AttachOwnedTone(VALUE owner, const char* name, const char* setter);

// The hidden instance variable `name`.
VALUE HiddenIvar(VALUE object, const char* name);
void SetHiddenIvar(VALUE object, const char* name, VALUE value);

// The argument of a color= setter: TypeError unless a Color; copies its
// components into the own Color (`own`, unless it is the argument itself)
// and returns the packed engine colour.
uint32_t TakeColor(VALUE own, VALUE color);
// The same for tone=: the truncated engine tone.
KvTone TakeTone(VALUE own, VALUE tone);
// The same for a rect= setter: the copied rectangle.
types::Rect TakeRect(VALUE own, VALUE rect);
// The argument of a bitmap setter (bitmap=, windowskin=, contents=,
// tileset=, an autotile slot), kept in `holder`'s hidden instance variable
// `name`: nil is always stored and passed on as null; the bitmap already
// kept does nothing; anything else must be a Bitmap (TypeError), is stored
// and passed on as its surface, null once disposed. False when the engine
// is not to be told.
bool TakeBitmap(VALUE holder, const char* name, VALUE bitmap, CKvSurface** surface);

// The rectangle (x, y, x + width, y + height) with each edge held to the
// 32-bit range (the fields may be anything a script stores).
struct EdgeRect {
  int32_t left, top, right, bottom;
};
EdgeRect EdgesClamped(const types::Rect& r);

// opacity= values: Ruby's integer conversion, then clamped to 0..255.
int ClampedOpacity(VALUE value);

}  // namespace marl::graphics
