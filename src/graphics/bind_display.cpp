// Shared pieces of the display class bindings.
#include "graphics/bind_display.h"

#include <algorithm>

#include "graphics/bind_bitmap.h"
#include "script/bind_support.h"
#include "types/bind_values.h"

namespace marl::graphics {

namespace {

// rb_raise never returns. The VALUE return type only matches the method signature Ruby expects.
VALUE RefuseClone(VALUE self) { rb_raise(rb_eTypeError, "can't clone %s", rb_obj_classname(self)); }
VALUE RefuseDup(VALUE self) { rb_raise(rb_eTypeError, "can't dup %s", rb_obj_classname(self)); }

// Links the new value to its owner through the setter and keeps it under a hidden name.
VALUE Attach(VALUE owner, const char* name, const char* setter, VALUE value) {
  script::SetOwner(value, owner, rb_intern(setter));
  SetHiddenIvar(owner, name, value);
  return value;
}

}  // namespace

// Defined on the class itself, so these override Object's clone and dup for its instances.
void RefuseCopies(VALUE klass) {
  rb_define_method(klass, "clone", RUBY_METHOD_FUNC(RefuseClone), 0);
  rb_define_method(klass, "dup", RUBY_METHOD_FUNC(RefuseDup), 0);
}

VALUE HiddenIvar(VALUE object, const char* name) { return rb_ivar_get(object, rb_intern(name)); }
void SetHiddenIvar(VALUE object, const char* name, VALUE value) { rb_ivar_set(object, rb_intern(name), value); }

VALUE AttachOwnedRect(VALUE owner, const char* name, const char* setter, const types::Rect& rect) {
  return Attach(owner, name, setter, types::NewRect(rect));
}

VALUE AttachOwnedColor(VALUE owner, const char* name, const char* setter) {
  return Attach(owner, name, setter, types::NewColor(types::Color{}));
}

VALUE AttachOwnedTone(VALUE owner, const char* name, const char* setter) {
  return Attach(owner, name, setter, types::NewTone(types::Tone{}));
}

uint32_t TakeColor(VALUE own, VALUE color) {
  script::CheckKind(color, types::ColorClass());
  const types::Color value = *types::GetColor(color);
  // Written into the record directly: the own object's setters would
  // notify the owner again.
  if (own != color && !NIL_P(own)) *types::GetColor(own) = value;
  return value.Packed();
}

KvTone TakeTone(VALUE own, VALUE tone) {
  script::CheckKind(tone, types::ToneClass());
  const types::Tone value = *types::GetTone(tone);
  if (own != tone && !NIL_P(own)) *types::GetTone(own) = value;
  const types::ToneShift shift = types::ShiftOf(value);
  return KvTone{shift.red, shift.green, shift.blue, shift.gray};
}

types::Rect TakeRect(VALUE own, VALUE rect) {
  script::CheckKind(rect, types::RectClass());
  const types::Rect value = *types::GetRect(rect);
  if (own != rect && !NIL_P(own)) *types::GetRect(own) = value;
  return value;
}

// nil is stored and reported even when nil was already held. The bitmap already kept returns false
// before any kind check. A disposed Bitmap is stored and reported with a null surface.
bool TakeBitmap(VALUE holder, const char* name, VALUE bitmap, CKvSurface** surface) {
  *surface = nullptr;
  if (NIL_P(bitmap)) {
    SetHiddenIvar(holder, name, Qnil);
    return true;
  }
  if (bitmap == HiddenIvar(holder, name)) return false;
  script::CheckKind(bitmap, BitmapClass());
  SetHiddenIvar(holder, name, bitmap);
  *surface = BitmapSurfaceOrNull(bitmap);
  return true;
}

EdgeRect EdgesClamped(const types::Rect& r) {
  const types::RectEdges e = types::EdgesOf(r);
  // The edges are summed as 64-bit values before clamping. For example, x = 2147483000 with width
  // 1000 gives right = 2147484000, which is held to 2147483647.
  auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return {clamp(e.left), clamp(e.top), clamp(e.right), clamp(e.bottom)};
}

// NUM2LONG raises for values it cannot convert; then, for example, 300 becomes 255 and -5 becomes
// 0.
int ClampedOpacity(VALUE value) { return static_cast<int>(std::clamp<long>(NUM2LONG(value), 0, 255)); }

}  // namespace marl::graphics
