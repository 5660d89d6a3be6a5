// The Ruby 1.8 compatibility layer. Everything here only adds what is
// missing; nothing of Ruby 3.1 that scripts may use is changed.
#include "script/compat.h"

#include <ruby.h>

namespace marl::script {

namespace {

VALUE g_kcode = Qnil;

VALUE KcodeGet(ID, VALUE*) { return g_kcode; }
void KcodeSet(VALUE value, ID, VALUE*) { g_kcode = value; }

const char kCompatText[] = R"RUBY(
class Object
  # Ruby 1.8's name for #class.
  def type
    self.class
  end
end
class Hash
  # Ruby 1.8's name for #key.
  def index(value)
    key(value)
  end
end
class Array
  # The number of elements that are not nil.
  def nitems
    count { |e| !e.nil? }
  end
end
)RUBY";

}  // namespace

void InstallCompatibilityLayer() {
  g_kcode = rb_str_new_cstr("UTF8");
  rb_gc_register_address(&g_kcode);
  rb_define_virtual_variable("$KCODE", KcodeGet, KcodeSet);
  int state = 0;
  rb_eval_string_protect(kCompatText, &state);
  if (state) rb_set_errinfo(Qnil);
}

}  // namespace marl::script
