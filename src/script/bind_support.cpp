// Shared argument checks, MarlError, the guarded raise and the owner
// notification of value objects.
#include "script/bind_support.h"

#include <cerrno>
#include <cstdio>

namespace marl::script {

// The parent of every owned class's data type; no object has it as its own.
const rb_data_type_t kOwnedValueType = {
    "OwnedValue", {nullptr, nullptr, nullptr, nullptr, {nullptr}}, nullptr, nullptr, 0};

namespace {

// rb_check_typeddata accepts any data type whose ancestor is kOwnedValueType and raises TypeError
// otherwise. The cast holds because OwnerLink is the first member of every owned record.
OwnerLink* LinkOf(VALUE value) {
  return static_cast<OwnerLink*>(rb_check_typeddata(value, &kOwnedValueType));
}

void CopyLink(VALUE self, VALUE orig) {
  // Self-copies and sources that are not owned values leave the receiver's link as it was.
  if (self == orig || !rb_typeddata_is_kind_of(orig, &kOwnedValueType)) return;
  *LinkOf(self) = *LinkOf(orig);
}

VALUE InitializeDup(int argc, VALUE* argv, VALUE self) {
  // argv[0] is the original. The link is copied first, then Kernel's version runs with every
  // argument, including keywords.
  if (argc >= 1) CopyLink(self, argv[0]);
  return rb_call_super_kw(argc, argv, RB_PASS_CALLED_KEYWORDS);
}

}  // namespace

VALUE DefineMarlError() { return rb_define_class("MarlError", rb_eStandardError); }

VALUE MarlErrorClass() {
  const ID name = rb_intern("MarlError");
  // A class already bound to the constant is reused, so DefineMarlError is reached only when the
  // constant is missing or is not a class.
  if (rb_const_defined_at(rb_cObject, name)) {
    const VALUE klass = rb_const_get_at(rb_cObject, name);
    if (RB_TYPE_P(klass, T_CLASS)) return klass;
  }
  return DefineMarlError();
}

void RaiseDisposed(const char* what) { rb_raise(MarlErrorClass(), "disposed %s", what); }

void PendingError::Set(VALUE klass, const char* format, ...) {
  // Only the first error is kept, so at most one of klass_ and errno_ is ever set.
  if (pending()) return;
  klass_ = klass;
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 511 characters plus the terminator.
  std::vsnprintf(message_, sizeof message_, format, args);
  va_end(args);
}

void PendingError::SetSystem(int error_number, const char* text) {
  if (pending()) return;
  errno_ = error_number;
  std::snprintf(message_, sizeof message_, "%s", text);
}

void PendingError::RaiseIfPending() const {
  if (errno_ != 0) rb_syserr_fail(errno_, message_);
  // The message goes through "%s", so a % inside it is not read as a format.
  if (klass_ != 0) rb_raise(klass_, "%s", message_);
}

void RaiseArgumentCount(long expected, long given) {
  rb_raise(rb_eArgError, "wrong # of arguments (%ld for %ld)", expected, given);
}

void CheckRange(long value, long lowest, long highest, const char* name) {
  if (value < lowest || value > highest) rb_raise(rb_eArgError, "bad value for %s", name);
}

const char* ClassNameOf(VALUE value) {
  if (RB_INTEGER_TYPE_P(value)) {
    if (RB_FIXNUM_P(value)) {
      const long n = RB_FIX2LONG(value);
      // Values from -2^30 to 2^30-1 count as Fixnum: 1073741823 is a Fixnum, 1073741824 a Bignum.
      if (n >= -(1L << 30) && n < (1L << 30)) return "Fixnum";
    }
    return "Bignum";
  }
  return rb_obj_classname(value);
}

void CheckKind(VALUE value, VALUE klass) {
  if (!rb_obj_is_kind_of(value, klass)) {
    rb_raise(rb_eTypeError, "can't convert %s into %s", ClassNameOf(value), rb_class2name(klass));
  }
}

bool CheckCopySource(VALUE self, VALUE other) {
  // The frozen check comes after this, so copying an object onto itself never raises.
  if (self == other) return false;
  rb_check_frozen(self);
  // The source must be a kind of the receiver's class: a subclass instance is accepted, a
  // superclass one is not.
  if (!rb_obj_is_kind_of(other, rb_obj_class(self))) rb_raise(rb_eTypeError, "wrong argument class");
  return true;
}

void MarkOwnerLink(const OwnerLink* link) { rb_gc_mark(link->owner); }

void DefineOwnerCopyHooks(VALUE klass) {
  // Kernel's own versions of both end in initialize_copy, so calling them
  // through super keeps the usual copy (and clone's freeze: option).
  rb_define_private_method(klass, "initialize_dup", RUBY_METHOD_FUNC(InitializeDup), -1);
  rb_define_private_method(klass, "initialize_clone", RUBY_METHOD_FUNC(InitializeDup), -1);
}

void SetOwner(VALUE value, VALUE owner, ID setter) {
  OwnerLink* link = LinkOf(value);
  // Any earlier link is overwritten, so a value has one owner at a time.
  link->owner = owner;
  link->observer = setter;
}

VALUE OwnerOf(VALUE value) {
  const VALUE owner = LinkOf(value)->owner;
  // An owner stored as 0 (false) means none and is reported as nil.
  return RTEST(owner) ? owner : Qnil;
}

void NotifyOwner(VALUE value) {
  // The link is copied before the call, so the call uses the owner and setter as they were, even
  // if the setter relinks the value.
  const OwnerLink link = *LinkOf(value);
  if (!RTEST(link.owner) || link.observer == 0) return;
  rb_funcall(link.owner, link.observer, 1, value);
}

}  // namespace marl::script
