// The helpers every binding shares: MarlError and the disposed check, and
// the guarded raise, which must run the C++ work to its end (destructors
// included) before the interpreter unwinds.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "script/bind_support.h"
#include "script/interpreter.h"

namespace marl::script {
namespace {

int g_destroyed = 0;
struct Counted {
  ~Counted() { ++g_destroyed; }
};

// Installed as Ruby methods, so that the raise happens where a binding's
// would: inside a method call that the test rescues from Ruby.
VALUE Disposed(VALUE) {
  int* none = nullptr;
  CheckNotDisposed(none, "sprite");
  return Qnil;
}

VALUE GuardedArgumentError(VALUE) {
  return CallThenRaise([](PendingError& error) {
    Counted alive;
    std::string text(100, 'x');  // heap memory that must be freed
    error.Set(rb_eArgError, "bad %s %d", "value", 7);
    error.Set(rb_eTypeError, "only the first error is kept");
    return Qnil;
  });
}

VALUE GuardedMissingFile(VALUE) {
  return CallThenRaise([](PendingError& error) {
    Counted alive;
    error.SetSystem(ENOENT, "Graphics/Pictures/none");
    return Qnil;
  });
}

VALUE GuardedSuccess(VALUE) {
  return CallThenRaise([](PendingError&) {
    Counted alive;
    return INT2FIX(5);
  });
}

std::string Eval(const std::string& code) {
  int state = 0;
  VALUE v = EvalString("(" + code + ").inspect", &state);
  if (state || !RB_TYPE_P(v, T_STRING)) return "<failed>";
  return std::string(RSTRING_PTR(v), RSTRING_LEN(v));
}

class BindSupport : public ::testing::Test {
 protected:
  void SetUp() override {
    StartInterpreter();
    DefineMarlError();
    VALUE m = rb_define_module("BindSupportTest");
    rb_define_module_function(m, "disposed", RUBY_METHOD_FUNC(Disposed), 0);
    rb_define_module_function(m, "argument_error", RUBY_METHOD_FUNC(GuardedArgumentError), 0);
    rb_define_module_function(m, "missing_file", RUBY_METHOD_FUNC(GuardedMissingFile), 0);
    rb_define_module_function(m, "success", RUBY_METHOD_FUNC(GuardedSuccess), 0);
    g_destroyed = 0;
  }
};

TEST_F(BindSupport, DisposedObjectsRaiseMarlError) {
  EXPECT_EQ(Eval("begin; BindSupportTest.disposed; rescue MarlError => e; [e.class, e.message]; end"),
            "[MarlError, \"disposed sprite\"]");
  EXPECT_EQ(Eval("MarlError.superclass"), "StandardError");
}

TEST_F(BindSupport, GuardedRaiseComesAfterTheWorkIsUndone) {
  EXPECT_EQ(Eval("begin; BindSupportTest.argument_error; rescue => e; [e.class, e.message]; end"),
            "[ArgumentError, \"bad value 7\"]");
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(Eval("begin; BindSupportTest.missing_file; rescue SystemCallError => e; [e.class, e.message]; end"),
            "[Errno::ENOENT, \"No such file or directory - Graphics/Pictures/none\"]");
  EXPECT_EQ(g_destroyed, 2);
  EXPECT_EQ(Eval("BindSupportTest.success"), "5");
  EXPECT_EQ(g_destroyed, 3);
}

TEST_F(BindSupport, MarlErrorIsFoundAgainAfterItWasReplaced) {
  // A script may have put something else under the name; the accessor
  // then defines the class anew rather than raising with a non-class.
  int state = 0;
  EvalString("Object.send(:remove_const, :MarlError); MarlError = 1", &state);
  EXPECT_EQ(Eval("begin; BindSupportTest.disposed; rescue Exception => e; e.class; end"), "TypeError");
  EvalString("Object.send(:remove_const, :MarlError)", &state);
  EXPECT_EQ(Eval("begin; BindSupportTest.disposed; rescue MarlError => e; e.message; end"), "\"disposed sprite\"");
}

}  // namespace
}  // namespace marl::script
