// Fuzz target: the _load functions of Color, Tone, Rect and Table, the
// parsers of the value types' serialised forms found in data files and
// saved games. The first input byte picks the class, the rest is the
// serialised string. A string that loads is dumped again and, for a Table,
// cells are read and written through Table#[] and Table#[]= (one past each
// edge too), the table is copied and resized, so a table whose sizes
// disagree with its cells would be caught reaching outside them.
#include <ruby.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "types/register.h"

namespace {

const char* const kClasses[] = {"Color", "Tone", "Rect", "Table"};

struct LoadArgs {
  VALUE klass;
  VALUE data;
  bool table;
};

// Runs inside rb_protect: load, dump again; for a table, read and write its
// cells, copy it and resize it.
VALUE Exercise(VALUE p) {
  auto* a = reinterpret_cast<LoadArgs*>(p);
  VALUE obj = rb_funcall(a->klass, rb_intern("_load"), 1, a->data);
  VALUE dumped = rb_funcall(obj, rb_intern("_dump"), 1, INT2FIX(-1));
  if (a->table) {
    // What loaded must dump to the bytes it was read from.
    if (RSTRING_LEN(dumped) > RSTRING_LEN(a->data) ||
        std::memcmp(RSTRING_PTR(dumped), RSTRING_PTR(a->data), RSTRING_LEN(dumped)) != 0) {
      std::abort();
    }
    const long xs = NUM2LONG(rb_funcall(obj, rb_intern("xsize"), 0));
    const long ys = NUM2LONG(rb_funcall(obj, rb_intern("ysize"), 0));
    const long zs = NUM2LONG(rb_funcall(obj, rb_intern("zsize"), 0));
    // Reads at most a few thousand cells, including one past each edge.
    // (No arrays in this frame: a Ruby error unwinds it with a longjmp.)
    const auto* header = reinterpret_cast<const unsigned char*>(RSTRING_PTR(dumped));
    const uint32_t dims = header[0] | header[1] << 8 | header[2] << 16 | static_cast<uint32_t>(header[3]) << 24;
    const ID aref = rb_intern("[]");
    const ID aset = rb_intern("[]=");
    for (long z = 0; z <= zs && z < 16; ++z) {
      for (long y = 0; y <= ys && y < 16; ++y) {
        for (long x = 0; x <= xs && x < 16; ++x) {
          if (dims == 1) rb_funcall(obj, aref, 1, LONG2FIX(x));
          if (dims == 2) rb_funcall(obj, aref, 2, LONG2FIX(x), LONG2FIX(y));
          if (dims == 3) rb_funcall(obj, aref, 3, LONG2FIX(x), LONG2FIX(y), LONG2FIX(z));
          if (dims == 1) rb_funcall(obj, aset, 2, LONG2FIX(x), INT2FIX(-1));
          if (dims == 2) rb_funcall(obj, aset, 3, LONG2FIX(x), LONG2FIX(y), INT2FIX(-1));
          if (dims == 3) rb_funcall(obj, aset, 4, LONG2FIX(x), LONG2FIX(y), LONG2FIX(z), INT2FIX(-1));
        }
      }
    }
    // A copy, and a resize into small sizes that overlap the loaded ones
    // (which copies the cells inside both).
    rb_funcall(obj, rb_intern("dup"), 0);
    const long small = 1 + static_cast<long>(dims % 7);
    rb_funcall(obj, rb_intern("resize"), 3, LONG2FIX(small), LONG2FIX(small + 1), LONG2FIX(2));
    rb_funcall(obj, rb_intern("_dump"), 1, INT2FIX(-1));
  }
  return Qnil;
}

void StartOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  {
    RUBY_INIT_STACK;
    ruby_init();
  }
  marl::types::RegisterTable();
  marl::types::RegisterColor();
  marl::types::RegisterTone();
  marl::types::RegisterRect();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartOnce();
  if (size == 0) return 0;
  const int which = data[0] % 4;
  LoadArgs args{rb_path2class(kClasses[which]),
                rb_str_new(reinterpret_cast<const char*>(data + 1), static_cast<long>(size - 1)), which == 3};
  int state = 0;
  rb_protect(Exercise, reinterpret_cast<VALUE>(&args), &state);
  RB_GC_GUARD(args.data);
  // Refused data raises ArgumentError or NoMemoryError; both are fine.
  if (state) rb_set_errinfo(Qnil);
  return 0;
}
