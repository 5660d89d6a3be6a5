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

// The private object, the names interned for it so far, and for each slot a
// name that lands there with the object's class where it is now. Interned
// names live as long as the process, so they are made once and reused; a
// class the collector's compaction moved only needs a new choice among
// them (and perhaps a few more).
struct Sweeper {
  VALUE object = Qnil;
  VALUE chosen_for = Qnil;   // the class address the choice was made for
  std::vector<ID> interned;
  std::vector<ID> by_slot;   // one name per slot, in slot order

  Sweeper() {
    VALUE klass = rb_class_new(rb_cBasicObject);
    rb_define_method(klass, "method_missing", RUBY_METHOD_FUNC(IgnoreMissingMethod), -1);
    object = rb_obj_alloc(klass);
    rb_gc_register_mark_object(object);
  }

  void ChooseNames(VALUE klass) {
    by_slot.assign(kCacheSlots, 0);
    unsigned covered = 0;
    auto take = [&](ID id) {
      ID& slot = by_slot[SlotOf(klass, id)];
      if (slot == 0) {
        slot = id;
        ++covered;
      }
    };
    for (ID id : interned) take(id);
    // About 1 050 names cover the table; the bound only stops a search that
    // could never end if the slot function were not the one above.
    while (covered < kCacheSlots && interned.size() < 20000) {
      const std::string name = "__marl_empty_slot_" + std::to_string(interned.size());
      interned.push_back(rb_intern2(name.data(), static_cast<long>(name.size())));
      take(interned.back());
    }
    chosen_for = klass;
  }
};

}  // namespace

void ForgetGlobalCallCache() {
  static Sweeper sweeper;
  const VALUE klass = RBASIC_CLASS(sweeper.object);
  if (klass != sweeper.chosen_for) sweeper.ChooseNames(klass);
  for (ID id : sweeper.by_slot) {
    if (id != 0) rb_funcallv(sweeper.object, id, 0, nullptr);
  }
}

}  // namespace marl::script
