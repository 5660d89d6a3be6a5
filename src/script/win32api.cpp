// The emulated Win32API functions.
#include "script/win32api.h"

#include <ruby.h>
#include <ruby/encoding.h>

#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/key_state.h"
#include "platform/message_box.h"
#include "script/globals.h"
#include "resource/text_convert.h"

namespace marl::script {

namespace {

long g_window_handle = 0;
int g_cursor_count = 0;
std::set<std::string> g_warned;

// The emulated functions. The name is looked up once, when the object is
// made, so that a call compares no strings: see Call for why.
enum class Function {
  kGetProfileString,
  kGetProfileInt,
  kWriteProfileString,
  kWindowHandle,
  kTickCount,
  kSleep,
  kShowCursor,
  kMessageBox,
  kMessageBoxWide,
  kGetAsyncKeyState,
  kGetKeyState,
  kGetKeyboardState,
  kUnavailable,
};

struct Api {
  std::string dll;
  std::string function;  // lower case, as looked up
  Function kind;
};

Function FunctionOf(const std::string& f) {
  if (f == "getprivateprofilestring" || f == "getprivateprofilestringa") return Function::kGetProfileString;
  if (f == "getprivateprofileint" || f == "getprivateprofileinta") return Function::kGetProfileInt;
  if (f == "writeprivateprofilestring" || f == "writeprivateprofilestringa") return Function::kWriteProfileString;
  if (f == "getactivewindow" || f == "findwindow" || f == "findwindowa" || f == "findwindoww" ||
      f == "getforegroundwindow") {
    return Function::kWindowHandle;
  }
  if (f == "gettickcount") return Function::kTickCount;
  if (f == "sleep") return Function::kSleep;
  if (f == "showcursor") return Function::kShowCursor;
  if (f == "messagebox" || f == "messageboxa") return Function::kMessageBox;
  if (f == "messageboxw") return Function::kMessageBoxWide;
  if (f == "getasynckeystate") return Function::kGetAsyncKeyState;
  if (f == "getkeystate") return Function::kGetKeyState;
  if (f == "getkeyboardstate") return Function::kGetKeyboardState;
  return Function::kUnavailable;
}

void ApiFree(void* p) { delete static_cast<Api*>(p); }
size_t ApiSize(const void*) { return sizeof(Api); }

const rb_data_type_t kApiType = {
    "Win32API", {nullptr, ApiFree, ApiSize, nullptr, {nullptr}}, nullptr, nullptr,
    RUBY_TYPED_FREE_IMMEDIATELY};

VALUE ApiAlloc(VALUE klass) { return TypedData_Wrap_Struct(klass, &kApiType, nullptr); }

Api* GetApi(VALUE self) {
  auto* api = static_cast<Api*>(rb_check_typeddata(self, &kApiType));
  if (!api) rb_raise(rb_eRuntimeError, "uninitialized Win32API");
  return api;
}

// Arguments are converted first, in the binding's own frame where no C++
// object lives, because converting may raise (to_s of an odd object, an
// Integer out of range, a frozen output buffer). The work that needs C++
// objects then runs in out-of-line helpers that call nothing in Ruby that
// can raise, so an error never unwinds past a destructor.
#define MARL_OUT_OF_LINE __attribute__((noinline))

VALUE Arg(int argc, VALUE* argv, int i) { return i < argc ? argv[i] : Qnil; }

// String arguments arrive as Ruby strings, numbers as Integers; a nil
// pointer argument may be nil or 0.
bool IsNullPointer(VALUE v) { return NIL_P(v) || v == INT2FIX(0); }

// A string argument as a Ruby String, or nil for a null pointer. May raise.
VALUE TextArg(int argc, VALUE* argv, int i) {
  VALUE v = Arg(argc, argv, i);
  return IsNullPointer(v) ? Qnil : rb_obj_as_string(v);
}

// An integer argument, or the fallback when it is not an Integer. May raise.
long IntArg(int argc, VALUE* argv, int i, long fallback) {
  VALUE v = Arg(argc, argv, i);
  return RB_INTEGER_TYPE_P(v) ? NUM2LONG(v) : fallback;
}

// An output buffer argument made writable, or nil when it is no String.
// Raises FrozenError for a frozen one.
VALUE BufferArg(int argc, VALUE* argv, int i) {
  VALUE v = Arg(argc, argv, i);
  if (!RB_TYPE_P(v, T_STRING)) return Qnil;
  rb_str_modify(v);
  return v;
}

// The C string of a TextArg result, cut at its first zero. No Ruby call.
std::string CText(VALUE text) {
  if (NIL_P(text)) return "";
  const char* p = RSTRING_PTR(text);
  const size_t length = static_cast<size_t>(RSTRING_LEN(text));
  return std::string(p, strnlen(p, length));
}

// Windows paths in game scripts (".\\Game.ini") as Linux paths.
std::string NativePath(std::string p) {
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// Copies text into a writable output buffer, at most size - 1 bytes plus a
// terminating zero; returns the number of text bytes copied. No Ruby call
// that can raise: the buffer was made writable by BufferArg.
long CopyToBuffer(VALUE buffer, long size, const std::string& text) {
  if (NIL_P(buffer) || size <= 0) return 0;
  long capacity = std::min<long>(size, RSTRING_LEN(buffer));
  if (capacity <= 0) return 0;
  long n = std::min<long>(static_cast<long>(text.size()), capacity - 1);
  std::memcpy(RSTRING_PTR(buffer), text.data(), static_cast<size_t>(n));
  RSTRING_PTR(buffer)[n] = '\0';
  return n;
}

MARL_OUT_OF_LINE long ReadProfileString(VALUE section, VALUE key, VALUE fallback, VALUE file,
                                        VALUE buffer, long size) {
  platform::IniFile ini;
  ini.Load(NativePath(CText(file)));
  return CopyToBuffer(buffer, size, ini.GetString(CText(section), CText(key), CText(fallback)));
}

// The number stored under the key, if there is one (returned by value, so
// that the caller keeps nothing on its stack).
struct ProfileInt {
  bool found;
  long value;
};

MARL_OUT_OF_LINE ProfileInt ReadProfileInt(VALUE section, VALUE key, VALUE file) {
  platform::IniFile ini;
  ini.Load(NativePath(CText(file)));
  auto v = ini.Get(CText(section), CText(key));
  if (!v) return {false, 0};
  return {true, std::strtol(v->c_str(), nullptr, 10)};
}

MARL_OUT_OF_LINE bool WriteProfileString(VALUE section, VALUE key, VALUE value, VALUE file) {
  return platform::WriteIniString(NativePath(CText(file)), CText(section), CText(key), CText(value));
}

// The text argument is read without calling into Ruby, so the box can be
// shown with C++ strings alive; the reset check comes after.
MARL_OUT_OF_LINE int ShowTextBox(bool wide, VALUE text_arg, unsigned type) {
  std::string text;
  if (RB_TYPE_P(text_arg, T_STRING)) {
    std::string bytes(RSTRING_PTR(text_arg), RSTRING_LEN(text_arg));
    if (wide) {
      std::u16string units;
      for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char16_t c = static_cast<unsigned char>(bytes[i]) |
                     (static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (c == 0) break;
        units += c;
      }
      text = resource::Utf16ToUtf8(units);
    } else {
      text = bytes.substr(0, bytes.find('\0'));
    }
  }
  return ShowWideMessage(resource::Utf8ToUtf16(text), type);
}

// Warns once per function that is not emulated.
MARL_OUT_OF_LINE void WarnUnavailable(const Api* api) {
  std::string id = api->dll + "!" + api->function;
  if (g_warned.insert(id).second) {
    std::fprintf(stderr, "Win32API: %s is not available on this system; calls return 0\n",
                 id.c_str());
  }
}

// GetAsyncKeyState: the sign bit while the key is down, bit 0 when it was
// pressed since the last call for it. GetKeyState: the sign bit while down,
// bit 0 for the toggle state.
long KeyStateWord(int vk, bool toggle) {
  long v = platform::Keys().IsDown(vk) ? -32768 : 0;
  if (toggle ? platform::Keys().IsToggled(vk) : platform::Keys().TakePress(vk)) v |= 1;
  return v;
}

// Sleep(milliseconds): -1 is INFINITE as the unsigned value it becomes. On
// a virtual clock time moves on at once; in real time the interpreter's own
// sleep is used, so other threads run and interrupts (Hangup among them)
// end it.
MARL_OUT_OF_LINE VALUE Sleep(VALUE milliseconds) {
  const uint32_t ms = static_cast<uint32_t>(NUM2LL(milliseconds));
  if (platform::GetClock().IsVirtual()) {
    platform::GetClock().SleepMs(ms);
  } else {
    struct timeval tv;
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    rb_thread_wait_for(tv);
  }
  return Qnil;
}

// A call may raise anywhere (an argument's conversion, a frozen buffer, an
// interrupt during Sleep, the reset key after a message box), and a script
// may rescue it: this frame must then hold nothing on its stack, neither
// C++ objects nor locals whose address is taken (AddressSanitizer cannot
// follow the interpreter's unwinding jump and would keep their guard zones).
VALUE Call(int argc, VALUE* argv, VALUE self) {
  Api* api = GetApi(self);
  switch (api->kind) {
    case Function::kGetProfileString: {
      VALUE section = TextArg(argc, argv, 0), key = TextArg(argc, argv, 1);
      VALUE fallback = TextArg(argc, argv, 2), file = TextArg(argc, argv, 5);
      const long size = IntArg(argc, argv, 4, 0);
      VALUE buffer = BufferArg(argc, argv, 3);
      return LONG2NUM(ReadProfileString(section, key, fallback, file, buffer, size));
    }
    case Function::kGetProfileInt: {
      VALUE section = TextArg(argc, argv, 0), key = TextArg(argc, argv, 1), file = TextArg(argc, argv, 3);
      const ProfileInt read = ReadProfileInt(section, key, file);
      return read.found ? LONG2NUM(read.value) : Arg(argc, argv, 2);
    }
    case Function::kWriteProfileString: {
      VALUE section = TextArg(argc, argv, 0), key = TextArg(argc, argv, 1);
      VALUE value = TextArg(argc, argv, 2), file = TextArg(argc, argv, 3);
      return INT2NUM(WriteProfileString(section, key, value, file) ? 1 : 0);
    }
    case Function::kWindowHandle:
      return LONG2NUM(g_window_handle);
    case Function::kTickCount:
      return ULONG2NUM(platform::GetClock().NowMs());
    case Function::kSleep:
      return Sleep(Arg(argc, argv, 0));
    case Function::kShowCursor:
      g_cursor_count += RTEST(Arg(argc, argv, 0)) && Arg(argc, argv, 0) != INT2FIX(0) ? 1 : -1;
      return INT2NUM(g_cursor_count);
    case Function::kMessageBox:
    case Function::kMessageBoxWide: {
      const unsigned type = RB_INTEGER_TYPE_P(Arg(argc, argv, 3)) ? NUM2UINT(Arg(argc, argv, 3)) : 0;
      const int answer = ShowTextBox(api->kind == Function::kMessageBoxWide, Arg(argc, argv, 1), type);
      MessageBoxDone();
      return INT2NUM(answer);
    }
    case Function::kGetAsyncKeyState:
      return LONG2NUM(KeyStateWord(NUM2INT(Arg(argc, argv, 0)) & 0xFF, false));
    case Function::kGetKeyState:
      return LONG2NUM(KeyStateWord(NUM2INT(Arg(argc, argv, 0)) & 0xFF, true));
    case Function::kGetKeyboardState: {
      VALUE buffer = BufferArg(argc, argv, 0);
      if (NIL_P(buffer)) return INT2NUM(0);
      const long n = RSTRING_LEN(buffer) < 256 ? RSTRING_LEN(buffer) : 256;
      for (long vk = 0; vk < n; ++vk) {
        unsigned char b = 0;
        if (platform::Keys().IsDown(static_cast<int>(vk))) b |= 0x80;
        if (platform::Keys().IsToggled(static_cast<int>(vk))) b |= 0x01;
        RSTRING_PTR(buffer)[vk] = static_cast<char>(b);
      }
      // The buffer now holds key bytes, not text: scripts index it byte-wise.
      rb_enc_associate_index(buffer, rb_ascii8bit_encindex());
      return INT2NUM(1);
    }
    case Function::kUnavailable:
      break;
  }
  WarnUnavailable(api);
  return INT2NUM(0);
}

MARL_OUT_OF_LINE Api* NewApi(VALUE dll, VALUE function) {
  std::string name = platform::AsciiLower(std::string(RSTRING_PTR(function), RSTRING_LEN(function)));
  const Function kind = FunctionOf(name);
  return new Api{platform::AsciiLower(std::string(RSTRING_PTR(dll), RSTRING_LEN(dll))), std::move(name), kind};
}

VALUE Initialize(int argc, VALUE* argv, VALUE self) {
  if (argc < 2 || argc > 4) {
    rb_raise(rb_eArgError, "wrong number of arguments (given %d, expected 2..4)", argc);
  }
  VALUE dll = rb_obj_as_string(argv[0]);
  VALUE function = rb_obj_as_string(argv[1]);
  rb_check_frozen(self);
  Api* api = NewApi(dll, function);
  if (DATA_PTR(self)) delete static_cast<Api*>(DATA_PTR(self));
  DATA_PTR(self) = api;
  return self;
}

}  // namespace

void InitWin32API() {
  VALUE klass = rb_define_class("Win32API", rb_cObject);
  rb_define_alloc_func(klass, ApiAlloc);
  rb_define_method(klass, "initialize", reinterpret_cast<VALUE (*)(ANYARGS)>(Initialize), -1);
  rb_define_method(klass, "call", reinterpret_cast<VALUE (*)(ANYARGS)>(Call), -1);
  rb_define_method(klass, "Call", reinterpret_cast<VALUE (*)(ANYARGS)>(Call), -1);
}

void SetGameWindowHandle(long handle) { g_window_handle = handle; }

}  // namespace marl::script
