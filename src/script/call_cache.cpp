// Emptying the interpreter's global method-call cache; see call_cache.h.
#include "script/call_cache.h"

#include <ruby.h>

#include <string>
#include <vector>

namespace marl::script {
namespace {

// The table's size and its slot function in Ruby 3.1: the slot of a call is
// ((class >> 3) ^ method id) % 1023. A call to a name the class does not
// answer stores an empty entry in that slot.
constexpr unsigned kCacheSlots = 1023;

unsigned SlotOf(VALUE klass, ID id) {
  return static_cast<unsigned>(((klass >> 3) ^ static_cast<VALUE>(id)) % kCacheSlots);
}

VALUE IgnoreMissingMethod(int, VALUE*, VALUE) { return Qnil; }

struct Sweeper {
  VALUE object = Qnil;
  std::vector<ID> names;  // one name per slot, in slot order
};

// The private object and, for each slot, a name that lands there. Names are
// interned once per process (Ruby never frees an interned name), so the
// search is done once: a few thousand names cover all 1023 slots.
const Sweeper& GetSweeper() {
  static Sweeper sweeper = [] {
    Sweeper s;
    VALUE klass = rb_class_new(rb_cBasicObject);
    rb_define_method(klass, "method_missing", RUBY_METHOD_FUNC(IgnoreMissingMethod), -1);
    s.object = rb_obj_alloc(klass);
    rb_gc_register_mark_object(s.object);

    std::vector<ID> by_slot(kCacheSlots, 0);
    unsigned covered = 0;
    const VALUE object_class = RBASIC_CLASS(s.object);
    for (int i = 0; covered < kCacheSlots && i < 200000; ++i) {
      const std::string name = "__marl_empty_slot_" + std::to_string(i);
      const ID id = rb_intern2(name.data(), static_cast<long>(name.size()));
      ID& slot = by_slot[SlotOf(object_class, id)];
      if (slot == 0) {
        slot = id;
        ++covered;
      }
    }
    for (ID id : by_slot)
      if (id != 0) s.names.push_back(id);
    return s;
  }();
  return sweeper;
}

}  // namespace

void ForgetGlobalCallCache() {
  const Sweeper& sweeper = GetSweeper();
  for (ID id : sweeper.names) rb_funcallv(sweeper.object, id, 0, nullptr);
}

}  // namespace marl::script
