// The value classes as other bindings reach them: the Ruby classes, checked
// accessors of the native records, and constructors of new value objects.
// Graphics classes that own a Color, Tone or Rect use these together with
// the owner notification of bind_support.h; the editor interface and the
// tilemap read Table cells through TableOrNull and GetTable.
#pragma once

#include <ruby.h>

#include "types/color.h"
#include "types/rect.h"
#include "types/table.h"
#include "types/tone.h"

namespace marl::types {

// The classes, valid after the matching Register* call (register.h).
VALUE ColorClass();
VALUE ToneClass();
VALUE RectClass();
VALUE TableClass();

// Checked accessors: raise TypeError when the value is not of the class
// (or of a subclass).
Color* GetColor(VALUE value);
Tone* GetTone(VALUE value);
Rect* GetRect(VALUE value);
Table* GetTable(VALUE value);

// The Table record behind a value, or null when the value is not a Table.
// Never raises.
Table* TableOrNull(VALUE value);

// Called with every Table record the garbage collector frees, before its
// cells go: objects that read a Table without owning it (the tilemap) let
// go of it here, since an object the script dropped may be drawn until the
// collector gets to it too. One hook; null removes it. It must not call
// into Ruby.
void SetTableFreeHook(void (*hook)(const Table* table));

// New objects of the classes holding the given values, without owner.
VALUE NewColor(const Color& color);
VALUE NewTone(const Tone& tone);
VALUE NewRect(const Rect& rect);

}  // namespace marl::types
