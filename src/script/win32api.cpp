// The emulated Win32API functions.
#include "script/win32api.h"

#include <ruby.h>
#include <ruby/encoding.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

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

struct Api {
  std::string dll;
  std::string function;  // lower case, as looked up
};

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

std::string Str(VALUE v) {
  VALUE s = rb_obj_as_string(v);
  return std::string(RSTRING_PTR(s), RSTRING_LEN(s));
}

// Windows paths in game scripts (".\\Game.ini") as Linux paths.
std::string NativePath(std::string p) {
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// String arguments arrive as Ruby strings, numbers as Integers; a nil
// pointer argument may be nil or 0.
bool IsNullPointer(VALUE v) { return NIL_P(v) || (RB_INTEGER_TYPE_P(v) && NUM2LONG(v) == 0); }

std::string CString(VALUE v) {
  if (IsNullPointer(v)) return "";
  std::string s = Str(v);
  size_t zero = s.find('\0');
  return zero == std::string::npos ? s : s.substr(0, zero);
}

VALUE Arg(int argc, VALUE* argv, int i) { return i < argc ? argv[i] : Qnil; }

// The text argument is read without calling into Ruby, so the box can be
// shown with C++ strings alive; the reset check comes after.
int ShowTextBox(bool wide, VALUE text_arg, unsigned type) {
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

// Copies text into a script's output buffer string, at most size - 1 bytes
// plus a terminating zero; returns the number of text bytes copied.
long CopyToBuffer(VALUE buffer, long size, const std::string& text) {
  if (!RB_TYPE_P(buffer, T_STRING) || size <= 0) return 0;
  rb_str_modify(buffer);
  long capacity = std::min<long>(size, RSTRING_LEN(buffer));
  if (capacity <= 0) return 0;
  long n = std::min<long>(static_cast<long>(text.size()), capacity - 1);
  std::memcpy(RSTRING_PTR(buffer), text.data(), static_cast<size_t>(n));
  RSTRING_PTR(buffer)[n] = '\0';
  return n;
}

long KeyStateWord(int vk, bool with_toggle) {
  long v = platform::Keys().IsDown(vk) ? -32768 : 0;
  if (with_toggle && platform::Keys().IsToggled(vk)) v |= 1;
  return v;
}

VALUE Call(int argc, VALUE* argv, VALUE self) {
  Api* api = GetApi(self);
  const std::string& f = api->function;
  if (f == "getprivateprofilestring" || f == "getprivateprofilestringa") {
    platform::IniFile ini;
    ini.Load(NativePath(CString(Arg(argc, argv, 5))));
    std::string value = ini.GetString(CString(Arg(argc, argv, 0)), CString(Arg(argc, argv, 1)),
                                      CString(Arg(argc, argv, 2)));
    long size = RB_INTEGER_TYPE_P(Arg(argc, argv, 4)) ? NUM2LONG(Arg(argc, argv, 4)) : 0;
    return LONG2NUM(CopyToBuffer(Arg(argc, argv, 3), size, value));
  }
  if (f == "getprivateprofileint" || f == "getprivateprofileinta") {
    platform::IniFile ini;
    ini.Load(NativePath(CString(Arg(argc, argv, 3))));
    auto v = ini.Get(CString(Arg(argc, argv, 0)), CString(Arg(argc, argv, 1)));
    if (!v) return Arg(argc, argv, 2);
    return LONG2NUM(std::strtol(v->c_str(), nullptr, 10));
  }
  if (f == "writeprivateprofilestring" || f == "writeprivateprofilestringa") {
    bool ok = platform::WriteIniString(NativePath(CString(Arg(argc, argv, 3))),
                                       CString(Arg(argc, argv, 0)), CString(Arg(argc, argv, 1)),
                                       CString(Arg(argc, argv, 2)));
    return INT2NUM(ok ? 1 : 0);
  }
  if (f == "getactivewindow" || f == "findwindow" || f == "findwindowa" || f == "findwindoww" ||
      f == "getforegroundwindow") {
    return LONG2NUM(g_window_handle);
  }
  if (f == "gettickcount") return ULONG2NUM(platform::GetClock().NowMs());
  if (f == "showcursor") {
    g_cursor_count += RTEST(Arg(argc, argv, 0)) && Arg(argc, argv, 0) != INT2FIX(0) ? 1 : -1;
    return INT2NUM(g_cursor_count);
  }
  if (f == "messagebox" || f == "messageboxa" || f == "messageboxw") {
    unsigned type = RB_INTEGER_TYPE_P(Arg(argc, argv, 3)) ? NUM2UINT(Arg(argc, argv, 3)) : 0;
    int answer = ShowTextBox(f == "messageboxw", Arg(argc, argv, 1), type);
    MessageBoxDone();
    return INT2NUM(answer);
  }
  if (f == "getasynckeystate") return LONG2NUM(KeyStateWord(NUM2INT(Arg(argc, argv, 0)) & 0xFF, false));
  if (f == "getkeystate") return LONG2NUM(KeyStateWord(NUM2INT(Arg(argc, argv, 0)) & 0xFF, true));
  if (f == "getkeyboardstate") {
    VALUE buffer = Arg(argc, argv, 0);
    if (!RB_TYPE_P(buffer, T_STRING)) return INT2NUM(0);
    rb_str_modify(buffer);
    long n = std::min<long>(256, RSTRING_LEN(buffer));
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
  std::string id = api->dll + "!" + f;
  if (g_warned.insert(id).second) {
    std::fprintf(stderr, "Win32API: %s is not available on this system; calls return 0\n",
                 id.c_str());
  }
  return INT2NUM(0);
}

VALUE Initialize(int argc, VALUE* argv, VALUE self) {
  if (argc < 2 || argc > 4) {
    rb_raise(rb_eArgError, "wrong number of arguments (given %d, expected 2..4)", argc);
  }
  auto* api = new Api{platform::AsciiLower(Str(argv[0])), platform::AsciiLower(Str(argv[1]))};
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
