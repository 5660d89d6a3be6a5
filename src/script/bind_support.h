// What every binding of the game library shares: the argument checks with
// their error texts, class names as older game scripts know them, MarlError
// and the disposed-object check, one guarded way to raise an error found
// inside C++ code, and the owner notification of value objects (Color, Tone,
// Rect, Font).
//
// The checks raise Ruby exceptions with rb_raise, which unwinds by longjmp:
// call them only where no C++ object with a destructor is alive in the
// calling frames. Work that needs C++ objects runs inside CallThenRaise.
#pragma once

#include <ruby.h>

#include <cstdarg>
#include <cstdint>
#include <utility>

namespace marl::script {

// MarlError, the runtime's own error class (a StandardError). Defined at
// the start of every game; MarlErrorClass defines it when it is missing.
VALUE DefineMarlError();
VALUE MarlErrorClass();

// MarlError "disposed <what>" ("disposed bitmap", "disposed sprite", ...).
[[noreturn]] void RaiseDisposed(const char* what);
// The engine object of a wrapped game object, or the error above when the
// object was disposed (its pointer is null).
template <class T>
T* CheckNotDisposed(T* object, const char* what) {
  if (object == nullptr) RaiseDisposed(what);
  return object;
}

// An error found by C++ code and raised once that code has returned, so
// that every C++ object it used is destroyed before the interpreter unwinds.
// It holds no C++ object itself: a class and a fixed buffer.
class PendingError {
 public:
  // Remembers the first error only; the message is printf-formatted.
  void Set(VALUE klass, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // An errno error (Errno::ENOENT and its siblings) with the given text.
  void SetSystem(int error_number, const char* text);
  bool pending() const { return klass_ != 0 || errno_ != 0; }
  // Raises the remembered error; does nothing when there is none.
  void RaiseIfPending() const;

 private:
  VALUE klass_ = 0;
  int errno_ = 0;
  char message_[512] = {};
};

// Runs work(error) in a frame of its own and then raises what it set in
// error, if anything. work may build C++ objects freely; it must not raise
// itself (call into Ruby only through the protected helpers).
template <class Work>
[[gnu::noinline]] VALUE RunGuarded(Work& work, PendingError& error) {
  return work(error);
}
template <class Work>
VALUE CallThenRaise(Work&& work) {
  PendingError error;
  const VALUE result = RunGuarded(work, error);
  error.RaiseIfPending();
  return result;
}

// ArgumentError "wrong # of arguments (expected for given)".
[[noreturn]] void RaiseArgumentCount(long expected, long given);
// Raises the error above with the violated bound first when given lies
// outside lowest..highest.
inline void CheckArgumentCount(long given, long lowest, long highest) {
  if (given < lowest) RaiseArgumentCount(lowest, given);
  if (given > highest) RaiseArgumentCount(highest, given);
}

// ArgumentError "bad value for <name>" when value lies outside lowest..highest.
void CheckRange(long value, long lowest, long highest, const char* name);

// The class name of a value as error texts show it. Integers are named as
// the older interpreter named them: Fixnum for values of 31 bits, Bignum
// beyond, so that messages read as game scripts expect.
const char* ClassNameOf(VALUE value);

// TypeError "can't convert <value's class> into <klass>" unless value is a
// kind of klass.
void CheckKind(VALUE value, VALUE klass);

// The shared start of initialize_copy: false when other is self (nothing to
// do); raises for a frozen receiver, and TypeError "wrong argument class"
// when other is not a kind of the receiver's class.
bool CheckCopySource(VALUE self, VALUE other);

// Fast conversion of a script number to a 32-bit integer: Fixnums in range
// directly, everything else through NUM2INT (which raises as the
// interpreter does).
inline int32_t ToInt32(VALUE v) {
  if (RB_FIXNUM_P(v)) {
    const long n = RB_FIX2LONG(v);
    if (n >= INT32_MIN && n <= INT32_MAX) return static_cast<int32_t>(n);
  }
  return NUM2INT(v);
}

// Owner notification. A value object that belongs to a graphics object
// (a sprite's colour, a viewport's rect, a bitmap's font) carries a hidden
// link to it: the owner and the interned name of the owner's setter. Scripts
// can neither see nor set the link; clone and dup copy it with the object;
// new, initialize_copy and _load never set it.
//
// The link lives in the object's native record rather than in instance
// variables, because Marshal writes every named instance variable of an
// object with user data: an owned value would be saved together with its
// owner (or fail to save), and loading it would link the copy again.
//
// Every owned class keeps an OwnerLink as the first member of its record,
// gives its rb_data_type_t the parent kOwnedValueType, marks the link in
// its mark function and calls DefineOwnerCopyHooks on its class.
struct OwnerLink {
  VALUE owner;   // the owning object; 0 (false) or nil when there is none
  ID observer;   // the owner's setter; 0 when there is none
};

// The parent data type of every owned class.
extern const rb_data_type_t kOwnedValueType;
void MarkOwnerLink(const OwnerLink* link);

// The record of an owned class whose engine value is T.
template <class T>
struct OwnedRecord {
  OwnerLink link;
  T value;
};

// Data-type functions for such records; a zero-filled record is unlinked.
template <class T>
void MarkOwnedRecord(void* p) {
  MarkOwnerLink(&static_cast<OwnedRecord<T>*>(p)->link);
}
template <class T>
void FreeOwnedRecord(void* p) {
  ruby_xfree(p);
}
template <class T>
size_t OwnedRecordSize(const void*) {
  return sizeof(OwnedRecord<T>);
}
// initialize_dup and initialize_clone that copy the link, then continue
// with the usual copy (initialize_copy).
void DefineOwnerCopyHooks(VALUE klass);

// Links a value object of an owned class to its owner.
void SetOwner(VALUE value, VALUE owner, ID setter);
// The owner, or nil.
VALUE OwnerOf(VALUE value);
// After a change through set or a setter: calls owner.setter(value) when
// the value is linked.
void NotifyOwner(VALUE value);

}  // namespace marl::script
