// load_data, save_data, p and print.
#include "script/globals.h"

#include <ruby.h>
#include <ruby/encoding.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/atomic_file.h"
#include "platform/message_box.h"
#include "resource/archive_access.h"
#include "resource/resolve_path.h"
#include "resource/text_convert.h"

namespace marl::script {

namespace {

constexpr size_t kMaxBoxText = 4095;  // UTF-16 units; the buffer's last unit is the terminator

WideMessageBoxFn g_box = nullptr;
MessageBoxDoneFn g_box_done = nullptr;
bool g_archive_fallback = true;
VALUE g_utf8_tagger = Qnil;

// Called by Marshal.load for every object it builds: strings without an
// encoding (as older tools wrote every string) become UTF-8 text when their
// bytes are UTF-8; others are binary data and stay binary, so that they
// compare equal to what was saved and regular expressions can match them.
VALUE TagUtf8(VALUE, VALUE obj) {
  if (RB_TYPE_P(obj, T_STRING) && !OBJ_FROZEN(obj) && rb_enc_get_index(obj) == rb_ascii8bit_encindex()) {
    rb_enc_associate_index(obj, rb_utf8_encindex());
    if (rb_enc_str_coderange(obj) == ENC_CODERANGE_BROKEN) rb_enc_associate_index(obj, rb_ascii8bit_encindex());
  }
  return obj;
}

VALUE Utf8Tagger() {
  if (NIL_P(g_utf8_tagger)) {
    // A Method object of a hidden module: scripts cannot see or change it.
    VALUE holder = rb_module_new();
    rb_define_singleton_method(holder, "tag", reinterpret_cast<VALUE (*)(ANYARGS)>(TagUtf8), 1);
    g_utf8_tagger = rb_obj_method(holder, ID2SYM(rb_intern("tag")));
    rb_gc_register_address(&g_utf8_tagger);
  }
  return g_utf8_tagger;
}

VALUE MarshalModule() { return rb_const_get(rb_cObject, rb_intern("Marshal")); }

// Helpers that hold C++ objects are kept out of line, so that their frames
// are gone (and clean for AddressSanitizer) before a binding raises: the
// interpreter unwinds with a jump that skips what a live frame would undo.
#define MARL_OUT_OF_LINE __attribute__((noinline))

// The archive entry of a name as a Ruby String, or nil. The C++ strings live
// only in here, where nothing raises.
MARL_OUT_OF_LINE VALUE ArchiveEntry(VALUE name) {
  std::string bytes;
  if (!resource::ReadFromGameArchive(std::string(RSTRING_PTR(name), RSTRING_LEN(name)), bytes)) return Qnil;
  return rb_str_new(bytes.data(), static_cast<long>(bytes.size()));
}

// Games name their files as a case-insensitive system let them; the real
// spelling on disk is looked up. A missing file keeps its name, so that the
// error names what the game asked for.
MARL_OUT_OF_LINE VALUE ResolvedPath(VALUE name) {
  std::string given(RSTRING_PTR(name), RSTRING_LEN(name));
  std::string resolved = resource::ResolveExistingPath(given);
  if (resolved == given) return name;
  return rb_str_new(resolved.data(), static_cast<long>(resolved.size()));
}

VALUE LoadData(VALUE, VALUE name) {
  StringValue(name);
  VALUE entry = ArchiveEntry(name);
  if (!NIL_P(entry)) return LoadMarshalledString(entry);
  if (!g_archive_fallback) {
    // The name must come from the archive: Marshal.load(nil) raises its TypeError.
    return rb_funcall(MarshalModule(), rb_intern("load"), 1, Qnil);
  }
  VALUE data = rb_funcall(rb_cFile, rb_intern("binread"), 1, ResolvedPath(name));
  return LoadMarshalledString(data);
}

// Writes bytes atomically to the named file, found as load_data finds it:
// folder parts and an existing file in any letter case, so that a save
// replaces the file a later load reads. Returns 0 or an errno.
MARL_OUT_OF_LINE int WriteAtomically(VALUE name, const char* bytes, size_t len) {
  const std::string path = resource::PathForWriting(std::string(RSTRING_PTR(name), RSTRING_LEN(name)));
  const int error = platform::WriteFileAtomically(path, bytes, len);
  // The folder has a new entry (or the temporary file came and went): later
  // lookups must read it again even if its time did not move.
  resource::ForgetFolderListings();
  return error;
}

// The object is serialised completely before the file is touched, then
// written atomically, so a failure at any point leaves the old file as it was.
VALUE SaveData(VALUE, VALUE obj, VALUE name) {
  StringValue(name);
  VALUE data = rb_funcall(MarshalModule(), rb_intern("dump"), 1, obj);
  int error = WriteAtomically(name, RSTRING_PTR(data), static_cast<size_t>(RSTRING_LEN(data)));
  RB_GC_GUARD(data);
  if (error) {
    errno = error;
    rb_sys_fail_str(name);
  }
  return Qnil;
}

void AppendCut(std::u16string& text, const std::string& utf8) {
  if (text.size() >= kMaxBoxText) return;
  text += resource::Utf8ToUtf16(utf8, kMaxBoxText - text.size());
}

std::string RubyText(VALUE str) {
  return std::string(RSTRING_PTR(str), RSTRING_LEN(str));
}

// Shows the Ruby strings of parts, joined by separator, in one box. No Ruby
// call happens in here, so nothing can unwind past the C++ string.
MARL_OUT_OF_LINE void ShowParts(VALUE parts, const char* separator) {
  std::u16string text;
  for (long i = 0; i < RARRAY_LEN(parts); ++i) {
    if (i > 0 && separator) AppendCut(text, separator);
    AppendCut(text, RubyText(rb_ary_entry(parts, i)));
  }
  ShowWideMessage(text, platform::kMbOk);
}

VALUE P(int argc, VALUE* argv, VALUE) {
  VALUE parts = rb_ary_new_capa(argc);
  for (int i = 0; i < argc; ++i) rb_ary_push(parts, rb_inspect(argv[i]));
  ShowParts(parts, "\n");
  MessageBoxDone();
  return Qnil;
}

VALUE Print(int argc, VALUE* argv, VALUE) {
  VALUE single = Qnil;
  if (argc == 0) {
    single = rb_gv_get("$_");
    argv = &single;
    argc = 1;
  }
  VALUE separator = rb_gv_get("$,");
  VALUE parts = rb_ary_new_capa(argc * 2 + 1);
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && !NIL_P(separator)) rb_ary_push(parts, rb_obj_as_string(separator));
    VALUE v = argv[i];
    if (NIL_P(v)) {
      rb_ary_push(parts, rb_str_new_cstr("nil"));
    } else if (RB_TYPE_P(v, T_STRING)) {
      rb_ary_push(parts, v);
    } else {
      rb_ary_push(parts, rb_obj_as_string(v));
    }
  }
  VALUE terminator = rb_gv_get("$\\");
  if (!NIL_P(terminator)) rb_ary_push(parts, rb_obj_as_string(terminator));
  ShowParts(parts, nullptr);
  MessageBoxDone();
  return Qnil;
}

}  // namespace

unsigned long LoadMarshalledString(unsigned long str) {
  return rb_funcall(MarshalModule(), rb_intern("load"), 2, static_cast<VALUE>(str), Utf8Tagger());
}

void DefineDataFunctions() {
  rb_define_global_function("load_data", reinterpret_cast<VALUE (*)(ANYARGS)>(LoadData), 1);
  rb_define_global_function("save_data", reinterpret_cast<VALUE (*)(ANYARGS)>(SaveData), 2);
}

void DefineMessageFunctions() {
  rb_define_global_function("p", reinterpret_cast<VALUE (*)(ANYARGS)>(P), -1);
  rb_define_global_function("print", reinterpret_cast<VALUE (*)(ANYARGS)>(Print), -1);
}

void SetWideMessageBox(WideMessageBoxFn show, MessageBoxDoneFn done) {
  g_box = show;
  g_box_done = done;
}

void MessageBoxDone() {
  if (g_box_done) g_box_done();
}

int ShowWideMessage(const std::u16string& text, unsigned type) {
  if (g_box) return g_box(text, type);
  return platform::ShowMessageBox(nullptr, "Marl", resource::Utf16ToUtf8(text), type);
}

void SetArchiveFallback(bool allowed) { g_archive_fallback = allowed; }
bool ArchiveFallback() { return g_archive_fallback; }

}  // namespace marl::script
