// The script class Rect: four signed 32-bit fields (x, y, width, height),
// never clamped, with the owner notification of value objects and a 16-byte
// serialised form (rect.h).
#include <cstdio>

#include "script/bind_support.h"
#include "types/bind_values.h"
#include "types/register.h"

namespace marl::types {

namespace {

VALUE g_rect_class = Qnil;

using RectRecord = script::OwnedRecord<Rect>;

// An owned value: the record starts with its owner link.
const rb_data_type_t kRectType = {
    "Rect",
    {script::MarkOwnedRecord<Rect>, script::FreeOwnedRecord<Rect>, script::OwnedRecordSize<Rect>, nullptr, {nullptr}},
    &script::kOwnedValueType,
    nullptr,
    RUBY_TYPED_FREE_IMMEDIATELY};

constexpr int32_t Rect::* kFields[4] = {&Rect::x, &Rect::y, &Rect::width, &Rect::height};

// A fresh record holds four zeros and no owner (xcalloc).
VALUE Allocate(VALUE klass) {
  RectRecord* rec;
  return TypedData_Make_Struct(klass, RectRecord, &kRectType, rec);
}

// Converts all four arguments before storing any. (Frames that a
// conversion error unwinds hold no arrays or address-taken records: the
// interpreter unwinds with a longjmp that AddressSanitizer cannot follow.)
void Store(VALUE self, VALUE x, VALUE y, VALUE width, VALUE height) {
  const int32_t ix = script::ToInt32(x);
  const int32_t iy = script::ToInt32(y);
  const int32_t iw = script::ToInt32(width);
  const int32_t ih = script::ToInt32(height);
  Rect* r = GetRect(self);
  r->x = ix;
  r->y = iy;
  r->width = iw;
  r->height = ih;
}

VALUE Initialize(VALUE self, VALUE x, VALUE y, VALUE width, VALUE height) {
  Store(self, x, y, width, height);
  return self;
}

VALUE InitializeCopy(VALUE self, VALUE other) {
  if (!script::CheckCopySource(self, other)) return self;
  *GetRect(self) = *GetRect(other);
  return self;
}

VALUE Set(VALUE self, VALUE x, VALUE y, VALUE width, VALUE height) {
  Store(self, x, y, width, height);
  script::NotifyOwner(self);
  return self;
}

VALUE Empty(VALUE self) {
  *GetRect(self) = Rect{};
  script::NotifyOwner(self);
  return self;
}

VALUE ToS(VALUE self) {
  const Rect* r = GetRect(self);
  char buf[64];
  const int n = snprintf(buf, sizeof buf, "(%d, %d, %d, %d)", r->x, r->y, r->width, r->height);
  return rb_utf8_str_new(buf, n);
}

VALUE Dump(VALUE self, VALUE) {
  uint8_t bytes[kRectSerialSize];
  WriteRect(*GetRect(self), bytes);
  return rb_str_new(reinterpret_cast<const char*>(bytes), kRectSerialSize);
}

// A string shorter than 16 bytes gives zero for the missing bytes.
VALUE Load(VALUE klass, VALUE str) {
  StringValue(str);
  VALUE obj = rb_obj_alloc(klass);
  Rect* r = GetRect(obj);
  *r = ReadRect(reinterpret_cast<const uint8_t*>(RSTRING_PTR(str)), static_cast<size_t>(RSTRING_LEN(str)));
  RB_GC_GUARD(str);
  return obj;
}

template <int I>
VALUE Getter(VALUE self) {
  return INT2NUM(GetRect(self)->*kFields[I]);
}

template <int I>
VALUE Setter(VALUE self, VALUE value) {
  GetRect(self)->*kFields[I] = script::ToInt32(value);
  script::NotifyOwner(self);
  return value;
}

VALUE Equal(VALUE self, VALUE other) {
  script::CheckKind(other, g_rect_class);
  return *GetRect(self) == *GetRect(other) ? Qtrue : Qfalse;
}

}  // namespace

VALUE RectClass() { return g_rect_class; }

Rect* GetRect(VALUE value) { return &static_cast<RectRecord*>(rb_check_typeddata(value, &kRectType))->value; }

VALUE NewRect(const Rect& rect) {
  VALUE obj = Allocate(g_rect_class);
  *GetRect(obj) = rect;
  return obj;
}

void RegisterRect() {
  VALUE c = rb_define_class("Rect", rb_cObject);
  rb_gc_register_mark_object(c);
  g_rect_class = c;
  rb_define_alloc_func(c, Allocate);
  script::DefineOwnerCopyHooks(c);
  rb_define_method(c, "initialize", RUBY_METHOD_FUNC(Initialize), 4);
  rb_define_method(c, "initialize_copy", RUBY_METHOD_FUNC(InitializeCopy), 1);
  rb_define_method(c, "set", RUBY_METHOD_FUNC(Set), 4);
  rb_define_method(c, "empty", RUBY_METHOD_FUNC(Empty), 0);
  rb_define_method(c, "to_s", RUBY_METHOD_FUNC(ToS), 0);
  rb_define_method(c, "_dump", RUBY_METHOD_FUNC(Dump), 1);
  rb_define_singleton_method(c, "_load", RUBY_METHOD_FUNC(Load), 1);
  rb_define_method(c, "x", RUBY_METHOD_FUNC(Getter<0>), 0);
  rb_define_method(c, "y", RUBY_METHOD_FUNC(Getter<1>), 0);
  rb_define_method(c, "width", RUBY_METHOD_FUNC(Getter<2>), 0);
  rb_define_method(c, "height", RUBY_METHOD_FUNC(Getter<3>), 0);
  rb_define_method(c, "x=", RUBY_METHOD_FUNC(Setter<0>), 1);
  rb_define_method(c, "y=", RUBY_METHOD_FUNC(Setter<1>), 1);
  rb_define_method(c, "width=", RUBY_METHOD_FUNC(Setter<2>), 1);
  rb_define_method(c, "height=", RUBY_METHOD_FUNC(Setter<3>), 1);
  rb_define_method(c, "==", RUBY_METHOD_FUNC(Equal), 1);
  rb_define_method(c, "===", RUBY_METHOD_FUNC(Equal), 1);
  rb_define_method(c, "eql?", RUBY_METHOD_FUNC(Equal), 1);
}

}  // namespace marl::types
