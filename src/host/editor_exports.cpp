// The editor family of exported entry points: an editor that has called
// MarlInitialize evaluates Ruby text and moves single values between the
// interpreter and its own interface, without a window or a game.
//
// Every evaluation goes through the interpreter's protected string
// evaluation, and every later step that calls into Ruby runs under
// rb_protect too, so no Ruby exception ever unwinds into the caller. C++
// objects live only in these functions' own frames, outside the protected
// regions, so a Ruby error never skips a destructor.
//
// Results that point into the interpreter (string bytes, table cells) stay
// valid until the next call of the same function: the object behind the
// last result is kept referenced until then.
#include <ruby.h>
#include <ruby/encoding.h>

#include <cmath>
#include <cstring>
#include <string>

#include "host/script_error.h"
#include "marl/marl.h"
#include "script/interpreter.h"
#include "resource/text_convert.h"
#include "types/bind_values.h"

namespace {

using marl::script::EvalString;
using marl::script::Protect;

constexpr int kResultUnits = 1024;
// A target expression plus "=''" and its terminator must fit the setter's
// expression buffer of 1024 bytes.
constexpr size_t kMaxTargetBytes = 1000;

char16_t g_error_type[kResultUnits];
char16_t g_error_message[kResultUnits];
const char kEmptyText[] = "";

// Keeps the object behind the last result of each function alive.
struct KeptResults {
  VALUE utf8 = Qnil;
  VALUE acp = Qnil;
  VALUE table = Qnil;
};
KeptResults g_kept;

void Keep(VALUE* slot, VALUE value) {
  static bool registered = false;
  if (!registered) {
    rb_gc_register_address(&g_kept.utf8);
    rb_gc_register_address(&g_kept.acp);
    rb_gc_register_address(&g_kept.table);
    registered = true;
  }
  *slot = value;
}

// The value of an expression, or nil after an exception (which stays in $!).
VALUE Evaluate(const char* expression, int* state) {
  *state = 0;
  if (!expression) {
    *state = -1;
    return Qnil;
  }
  return EvalString(expression, state);
}

VALUE EvaluateOrNil(const char* expression) {
  int state = 0;
  return Evaluate(expression, &state);
}

// A Ruby Integer as a 32-bit value. Integers outside the 32-bit range (the
// older interpreter's Bignums) give the nearest bound; rb_integer_pack
// never raises, so this is safe outside rb_protect.
int32_t SaturatedInt32(VALUE integer) {
  int64_t v = 0;
  const int sign = rb_integer_pack(integer, &v, 1, sizeof v, 0,
                                   INTEGER_PACK_LSWORD_FIRST | INTEGER_PACK_NATIVE_BYTE_ORDER | INTEGER_PACK_2COMP);
  // sign is ±2 when the value did not fit the 64 bits.
  if (sign == 2 || v > INT32_MAX) return INT32_MAX;
  if (sign == -2 || v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// A Float truncated toward zero; NaN gives 0, values beyond the 32-bit range
// the nearest bound.
int32_t TruncatedInt32(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

struct AppendArgs {
  VALUE target;
  const char* bytes;
  long count;
};

// Appends to the very String the assignment yielded, so the target, which
// holds that object, sees the text. Strings of the editor are UTF-8 text.
VALUE AppendBytes(VALUE p) {
  auto* a = reinterpret_cast<AppendArgs*>(p);
  rb_str_cat(a->target, a->bytes, a->count);
  rb_enc_associate(a->target, rb_utf8_encoding());
  return Qnil;
}

// target = '' is evaluated; when it yields a String, the bytes are appended
// to it. Returns 1 on success.
int32_t SetString(const char* target, const char* bytes, long count) {
  if (!target || count < 0 || (count > 0 && !bytes)) return 0;
  const size_t target_len = std::strlen(target);
  if (target_len >= kMaxTargetBytes) return 0;
  char expression[kMaxTargetBytes + 4];
  std::memcpy(expression, target, target_len);
  std::memcpy(expression + target_len, "=''", 4);  // with its terminator
  int state = 0;
  VALUE str = Evaluate(expression, &state);
  if (state || !RB_TYPE_P(str, T_STRING)) return 0;
  AppendArgs args{str, bytes, count};
  Protect(AppendBytes, reinterpret_cast<VALUE>(&args), &state);
  RB_GC_GUARD(str);
  return state ? 0 : 1;
}

VALUE NewStringFrom(VALUE p) {
  const auto* text = reinterpret_cast<const std::string*>(p);
  return rb_utf8_str_new(text->data(), static_cast<long>(text->size()));
}

VALUE RunGc(VALUE) {
  rb_gc();
  return Qnil;
}

VALUE IntegerToDouble(VALUE integer) { return DBL2NUM(rb_big2dbl(integer)); }

}  // namespace

extern "C" {

MARL_API int32_t MarlEval(const char* text) {
  int state = 0;
  Evaluate(text, &state);
  return state;
}

MARL_API int32_t MarlGetInt(const char* expression) {
  const VALUE v = EvaluateOrNil(expression);
  if (RB_INTEGER_TYPE_P(v)) return SaturatedInt32(v);
  if (RB_FLOAT_TYPE_P(v)) return TruncatedInt32(RFLOAT_VALUE(v));
  return 0;
}

MARL_API int32_t MarlGetBool(const char* expression) {
  return EvaluateOrNil(expression) == Qtrue ? 1 : 0;
}

MARL_API double MarlGetDouble(const char* expression) {
  const VALUE v = EvaluateOrNil(expression);
  if (RB_FLOAT_TYPE_P(v)) return RFLOAT_VALUE(v);
  if (RB_FIXNUM_P(v)) return static_cast<double>(RB_FIX2LONG(v));
  if (RB_INTEGER_TYPE_P(v)) {
    // A huge Bignum may warn about its Float range; warnings are Ruby code.
    int state = 0;
    const VALUE d = Protect(IntegerToDouble, v, &state);
    return state ? 0.0 : RFLOAT_VALUE(d);
  }
  return 0.0;
}

MARL_API const char* MarlGetStringUTF8(const char* expression) {
  const VALUE v = EvaluateOrNil(expression);
  if (!RB_TYPE_P(v, T_STRING)) return kEmptyText;
  // A String's bytes are not always terminated (a shared substring points
  // into its parent), so the bytes are returned from a copy.
  const std::string bytes(RSTRING_PTR(v), static_cast<size_t>(RSTRING_LEN(v)));
  int state = 0;
  const VALUE copy = Protect(NewStringFrom, reinterpret_cast<VALUE>(&bytes), &state);
  if (state) return kEmptyText;
  Keep(&g_kept.utf8, copy);
  return RSTRING_PTR(copy);
}

MARL_API const char* MarlGetStringACP(const char* expression) {
  const VALUE v = EvaluateOrNil(expression);
  if (!RB_TYPE_P(v, T_STRING) || RSTRING_LEN(v) == 0) return kEmptyText;
  const std::string utf8(RSTRING_PTR(v), static_cast<size_t>(RSTRING_LEN(v)));
  // UTF-8 to the narrow encoding, which on Linux is validated UTF-8:
  // bytes that are no UTF-8 come back as the replacement character.
  const std::string narrow = marl::resource::Utf8ToAnsi(utf8);
  int state = 0;
  const VALUE result = Protect(NewStringFrom, reinterpret_cast<VALUE>(&narrow), &state);
  if (state) return kEmptyText;
  Keep(&g_kept.acp, result);
  return RSTRING_PTR(result);
}

MARL_API int32_t MarlSetString(const char* target, const char* bytes, int32_t count) {
  return SetString(target, bytes, count);
}

MARL_API int32_t MarlSetStringUTF8(const char* target, const char* text) {
  return SetString(target, text, text ? static_cast<long>(std::strlen(text)) : 0);
}

MARL_API int32_t MarlSetStringACP(const char* target, const char* text) {
  const std::string utf8 = text ? marl::resource::AnsiToUtf8(text) : std::string();
  return SetString(target, utf8.c_str(), static_cast<long>(utf8.size()));
}

MARL_API MarlTable MarlGetTable(const char* expression) {
  MarlTable record = {0, 0, 0, nullptr};
  const VALUE v = EvaluateOrNil(expression);
  marl::types::Table* table = marl::types::TableOrNull(v);
  // The editor walks the sizes over the cells; a loaded table whose count
  // falls short of its sizes is no table it could read that way.
  if (!table || !table->CoversSizes()) return record;
  Keep(&g_kept.table, v);
  record.xsize = table->xsize();
  record.ysize = table->ysize();
  record.zsize = table->zsize();
  record.cells = table->cells();
  return record;
}

MARL_API const char16_t* MarlErrorType(void) {
  const VALUE v = marl::script::EvalIgnoringErrors("$!.type.to_s");
  std::u16string text;
  if (RB_TYPE_P(v, T_STRING)) {
    text = marl::resource::Utf8ToUtf16(std::string(RSTRING_PTR(v), static_cast<size_t>(RSTRING_LEN(v))),
                                     kResultUnits - 1);
  }
  std::memset(g_error_type, 0, sizeof g_error_type);
  std::memcpy(g_error_type, text.data(), text.size() * sizeof(char16_t));
  return g_error_type;
}

MARL_API const char16_t* MarlErrorMessage(void) {
  int position = 0;
  std::memset(g_error_message, 0, sizeof g_error_message);
  marl::host::FormatScriptError(g_error_message, kResultUnits, &position);
  return g_error_message;
}

MARL_API void MarlGC(void) {
  int state = 0;
  Protect(RunGc, Qnil, &state);
}

}  // extern "C"
