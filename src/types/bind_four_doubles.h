// The binding shared by Color and Tone, which differ only in their class
// name, the name, default and lower bound of their fourth component, and
// their record type. bind_color.cpp and bind_tone.cpp each describe their
// class with a Traits struct and register FourDoubles<Traits>.
//
// Traits provides:
//   using Record = ...;                    // Color or Tone
//   static constexpr const char* kClassName;
//   static constexpr const char* kFourthName;   // "alpha" or "gray"
//   static constexpr const char* kFourthSetter; // "alpha=" or "gray="
//   static constexpr double kFourthDefault;     // 255 or 0
//   static constexpr double Record::* kFields[4];
//   static VALUE klass;
#pragma once

#include <ruby.h>

#include <cstdio>

#include "script/bind_support.h"
#include "types/color.h"

namespace marl::types {

template <class Traits>
class FourDoubles {
 public:
  using Record = typename Traits::Record;

  using Stored = script::OwnedRecord<Record>;

  // The data type: an owned value with the record's mark, free and size.
  static inline const rb_data_type_t kType = {
      Traits::kClassName,
      {script::MarkOwnedRecord<Record>, script::FreeOwnedRecord<Record>, script::OwnedRecordSize<Record>, nullptr, {nullptr}},
      &script::kOwnedValueType,
      nullptr,
      RUBY_TYPED_FREE_IMMEDIATELY};

  static Record* Get(VALUE self) {
    return &static_cast<Stored*>(rb_check_typeddata(self, &kType))->value;
  }

  static VALUE New(const Record& values) {
    VALUE obj = Allocate(Traits::klass);
    *Get(obj) = values;
    return obj;
  }

  static void Register() {
    VALUE c = rb_define_class(Traits::kClassName, rb_cObject);
    rb_gc_register_mark_object(c);
    Traits::klass = c;
    rb_define_alloc_func(c, Allocate);
    script::DefineOwnerCopyHooks(c);
    rb_define_method(c, "initialize", RUBY_METHOD_FUNC(Initialize), -1);
    rb_define_method(c, "initialize_copy", RUBY_METHOD_FUNC(InitializeCopy), 1);
    rb_define_method(c, "set", RUBY_METHOD_FUNC(Set), -1);
    rb_define_method(c, "to_s", RUBY_METHOD_FUNC(ToS), 0);
    rb_define_method(c, "_dump", RUBY_METHOD_FUNC(Dump), 1);
    rb_define_singleton_method(c, "_load", RUBY_METHOD_FUNC(Load), 1);
    rb_define_method(c, "red", RUBY_METHOD_FUNC(Getter<0>), 0);
    rb_define_method(c, "green", RUBY_METHOD_FUNC(Getter<1>), 0);
    rb_define_method(c, "blue", RUBY_METHOD_FUNC(Getter<2>), 0);
    rb_define_method(c, Traits::kFourthName, RUBY_METHOD_FUNC(Getter<3>), 0);
    rb_define_method(c, "red=", RUBY_METHOD_FUNC(Setter<0>), 1);
    rb_define_method(c, "green=", RUBY_METHOD_FUNC(Setter<1>), 1);
    rb_define_method(c, "blue=", RUBY_METHOD_FUNC(Setter<2>), 1);
    rb_define_method(c, Traits::kFourthSetter, RUBY_METHOD_FUNC(Setter<3>), 1);
    rb_define_method(c, "==", RUBY_METHOD_FUNC(Equal), 1);
    rb_define_method(c, "===", RUBY_METHOD_FUNC(Equal), 1);
    rb_define_method(c, "eql?", RUBY_METHOD_FUNC(Equal), 1);
  }

 private:
  static double Lower(int i) { return i < 3 ? kShiftLow : kAmountLow; }
  static double Clamp(int i, double v) { return ClampComponent(v, Lower(i), kComponentHigh); }

  // A fresh record holds four zeros and no owner (xcalloc).
  static VALUE Allocate(VALUE klass) {
    Stored* rec;
    return TypedData_Make_Struct(klass, Stored, &kType, rec);
  }

  // Converts every argument before storing any, so a bad argument leaves
  // the object as it was. (Frames that a conversion error unwinds hold no
  // arrays: the interpreter unwinds with a longjmp that AddressSanitizer
  // cannot follow, and would leave their guard zones behind.)
  static void Store(VALUE self, int argc, const VALUE* argv) {
    script::CheckArgumentCount(argc, 3, 4);
    const double r = NUM2DBL(argv[0]);
    const double g = NUM2DBL(argv[1]);
    const double b = NUM2DBL(argv[2]);
    const double fourth = argc == 4 ? NUM2DBL(argv[3]) : Traits::kFourthDefault;
    Record* rec = Get(self);
    rec->*Traits::kFields[0] = Clamp(0, r);
    rec->*Traits::kFields[1] = Clamp(1, g);
    rec->*Traits::kFields[2] = Clamp(2, b);
    rec->*Traits::kFields[3] = Clamp(3, fourth);
  }

  static VALUE Initialize(int argc, VALUE* argv, VALUE self) {
    Store(self, argc, argv);
    return self;
  }

  static VALUE Set(int argc, VALUE* argv, VALUE self) {
    Store(self, argc, argv);
    script::NotifyOwner(self);
    return self;
  }

  static VALUE InitializeCopy(VALUE self, VALUE other) {
    if (!script::CheckCopySource(self, other)) return self;
    *Get(self) = *Get(other);
    return self;
  }

  static VALUE ToS(VALUE self) {
    const Record* rec = Get(self);
    // "%f" of the largest double takes 316 characters.
    char buf[4 * 330 + 16];
    const int n = snprintf(buf, sizeof buf, "(%f, %f, %f, %f)", rec->*Traits::kFields[0],
                                rec->*Traits::kFields[1], rec->*Traits::kFields[2],
                                rec->*Traits::kFields[3]);
    return rb_utf8_str_new(buf, n);
  }

  static VALUE Dump(VALUE self, VALUE) {
    const Record* rec = Get(self);
    const double v[4] = {rec->*Traits::kFields[0], rec->*Traits::kFields[1], rec->*Traits::kFields[2],
                         rec->*Traits::kFields[3]};
    uint8_t bytes[kFourDoublesSize];
    WriteFourDoubles(v, bytes);
    return rb_str_new(reinterpret_cast<const char*>(bytes), kFourDoublesSize);
  }

  // Reads by length (color.h) and neither clamps nor sets an owner.
  static VALUE Load(VALUE klass, VALUE str) {
    StringValue(str);
    VALUE obj = rb_obj_alloc(klass);
    Fill(Get(obj), reinterpret_cast<const uint8_t*>(RSTRING_PTR(str)), static_cast<size_t>(RSTRING_LEN(str)));
    RB_GC_GUARD(str);
    return obj;
  }

  // Kept apart from Load, whose calls may raise (see Store).
  [[gnu::noinline]] static void Fill(Record* rec, const uint8_t* data, size_t size) {
    double v[4];
    ReadFourDoubles(data, size, v);
    for (int i = 0; i < 4; ++i) rec->*Traits::kFields[i] = v[i];
  }

  template <int I>
  static VALUE Getter(VALUE self) {
    return DBL2NUM(Get(self)->*Traits::kFields[I]);
  }

  template <int I>
  static VALUE Setter(VALUE self, VALUE value) {
    const double v = NUM2DBL(value);
    Get(self)->*Traits::kFields[I] = Clamp(I, v);
    script::NotifyOwner(self);
    return value;
  }

  // ==, === and eql?: another kind of object is an error, not false.
  static VALUE Equal(VALUE self, VALUE other) {
    script::CheckKind(other, Traits::klass);
    const Record* a = Get(self);
    const Record* b = Get(other);
    for (int i = 0; i < 4; ++i) {
      if (!(a->*Traits::kFields[i] == b->*Traits::kFields[i])) return Qfalse;
    }
    return Qtrue;
  }
};

}  // namespace marl::types
