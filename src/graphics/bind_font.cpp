// The script class Font: face names, size, bold, italic and colour, with the
// class-level defaults new fonts start from, and Font.exist?. The native
// record (kv_font.h) holds the accepted face names and the open faces; the
// values as the script gave them are kept in hidden instance variables
// ("name", "size", "bold", "italic", "color"). A font that belongs to a
// bitmap tells it of every change but the colour (the owner notification).
#include "graphics/bind_font.h"

#include <new>

#include "graphics/kv_font.h"
#include "graphics/kv_font_list.h"
#include "resource/text_convert.h"
#include "script/bind_support.h"
#include "types/bind_values.h"

namespace marl::graphics {

namespace {

using script::CheckKind;
using script::OwnerLink;

VALUE g_font_class = Qnil;

struct FontRecord {
  OwnerLink link;  // first: an owned value
  CKvFont* font;
};

void MarkFont(void* p) { script::MarkOwnerLink(&static_cast<FontRecord*>(p)->link); }

void FreeFont(void* p) {
  auto* rec = static_cast<FontRecord*>(p);
  delete rec->font;
  ruby_xfree(rec);
}

size_t FontSize(const void*) { return sizeof(FontRecord) + sizeof(CKvFont); }

const rb_data_type_t kFontType = {"Font",
                                  {MarkFont, FreeFont, FontSize, nullptr, {nullptr}},
                                  &script::kOwnedValueType,
                                  nullptr,
                                  RUBY_TYPED_FREE_IMMEDIATELY};

FontRecord* RecordOf(VALUE self) { return static_cast<FontRecord*>(rb_check_typeddata(self, &kFontType)); }

// A fresh record on the running game's font list (or none: names are then
// never accepted). Null without memory.
CKvFont* NewRecord() {
  CKvFontList* list = CurrentFontList();
  return new (std::nothrow) CKvFont(list != nullptr ? list->library() : nullptr);
}

VALUE Allocate(VALUE klass) {
  FontRecord* rec;
  VALUE obj = TypedData_Make_Struct(klass, FontRecord, &kFontType, rec);
  rec->font = NewRecord();
  if (rec->font == nullptr) rb_memerror();
  return obj;
}

ID Id(const char* name) { return rb_intern(name); }
VALUE Ivar(VALUE self, const char* name) { return rb_ivar_get(self, Id(name)); }
void SetIvar(VALUE self, const char* name, VALUE v) { rb_ivar_set(self, Id(name), v); }
VALUE Call(VALUE self, const char* method, VALUE arg) { return rb_funcall(self, Id(method), 1, arg); }

VALUE ClassVar(const char* name) { return rb_cv_get(g_font_class, name); }

// Replaces the face list by the names the strings of `names` (an Array of
// Strings) accept. Kept apart from the Ruby calls that may raise.
[[gnu::noinline]] void StoreNames(CKvFont* font, VALUE names) {
  font->ClearNames();
  const long n = RARRAY_LEN(names);
  for (long i = 0; i < n; ++i) {
    VALUE s = rb_ary_entry(names, i);
    const std::string utf8(RSTRING_PTR(s), static_cast<size_t>(RSTRING_LEN(s)));
    font->AddName(resource::Utf8ToAnsi(utf8));
  }
}

VALUE SetName(VALUE self, VALUE value) {
  // Every candidate becomes a String first (to_s may raise); only then is
  // the record changed.
  VALUE strings = rb_ary_new();
  if (RB_TYPE_P(value, T_ARRAY)) {
    for (long i = 0; i < RARRAY_LEN(value); ++i) rb_ary_push(strings, rb_obj_as_string(rb_ary_entry(value, i)));
  } else {
    rb_ary_push(strings, rb_obj_as_string(value));
  }
  StoreNames(RecordOf(self)->font, strings);
  RB_GC_GUARD(strings);
  SetIvar(self, "name", value);
  script::NotifyOwner(self);
  return value;
}

VALUE SetSize(VALUE self, VALUE value) {
  const int size = NUM2INT(value);
  script::CheckRange(size, 6, 96, "size");
  RecordOf(self)->font->SetSize(size);
  SetIvar(self, "size", value);
  script::NotifyOwner(self);
  return value;
}

VALUE SetBold(VALUE self, VALUE value) {
  const VALUE b = RTEST(value) ? Qtrue : Qfalse;
  RecordOf(self)->font->SetWeight(RTEST(value) ? CKvFont::kBoldWeight : CKvFont::kRegularWeight);
  SetIvar(self, "bold", b);
  script::NotifyOwner(self);
  return b;
}

VALUE SetItalic(VALUE self, VALUE value) {
  const VALUE b = RTEST(value) ? Qtrue : Qfalse;
  RecordOf(self)->font->SetItalic(RTEST(value));
  SetIvar(self, "italic", b);
  script::NotifyOwner(self);
  return b;
}

// The colour's four values go into the font's own Color; no notification
// (a bitmap reads its font's colour at each draw_text).
VALUE SetColor(VALUE self, VALUE color) {
  CheckKind(color, types::ColorClass());
  *types::GetColor(Ivar(self, "color")) = *types::GetColor(color);
  return color;
}

// A new copy of the colour, owned by this font.
void AdoptColorCopy(VALUE self, VALUE color) {
  VALUE own = types::NewColor(*types::GetColor(color));
  script::SetOwner(own, self, Id("color="));
  SetIvar(self, "color", own);
}

VALUE Initialize(int argc, VALUE* argv, VALUE self) {
  VALUE name, size;
  rb_scan_args(argc, argv, "02", &name, &size);
  Call(self, "name=", ClassVar("@@default_name"));
  Call(self, "size=", ClassVar("@@default_size"));
  Call(self, "bold=", ClassVar("@@default_bold"));
  Call(self, "italic=", ClassVar("@@default_italic"));
  AdoptColorCopy(self, ClassVar("@@default_color"));
  if (argc >= 1) Call(self, "name=", name);
  if (argc >= 2) Call(self, "size=", size);
  return self;
}

[[gnu::noinline]] void ResetRecord(VALUE self) {
  FontRecord* rec = RecordOf(self);
  CKvFont* fresh = NewRecord();
  if (fresh == nullptr) return;
  delete rec->font;
  rec->font = fresh;
}

VALUE InitializeCopy(VALUE self, VALUE other) {
  if (!script::CheckCopySource(self, other)) return self;
  RecordOf(other);
  ResetRecord(self);
  // dup and clone bring the source's owner link along; the owner hears of
  // the copy only once it is whole, not of each attribute on the way
  // (it would read a copy without its colour yet).
  const OwnerLink link = RecordOf(self)->link;
  RecordOf(self)->link = OwnerLink{Qnil, 0};
  Call(self, "name=", Ivar(other, "name"));
  Call(self, "size=", Ivar(other, "size"));
  Call(self, "bold=", Ivar(other, "bold"));
  Call(self, "italic=", Ivar(other, "italic"));
  AdoptColorCopy(self, Ivar(other, "color"));
  RecordOf(self)->link = link;
  return self;
}

VALUE GetName(VALUE self) { return Ivar(self, "name"); }
VALUE GetSize(VALUE self) { return Ivar(self, "size"); }
VALUE GetBold(VALUE self) { return Ivar(self, "bold"); }
VALUE GetItalic(VALUE self) { return Ivar(self, "italic"); }
VALUE GetColorValue(VALUE self) { return Ivar(self, "color"); }

VALUE DefaultName(VALUE) { return ClassVar("@@default_name"); }
VALUE DefaultSize(VALUE) { return ClassVar("@@default_size"); }
VALUE DefaultBold(VALUE) { return ClassVar("@@default_bold"); }
VALUE DefaultItalic(VALUE) { return ClassVar("@@default_italic"); }
VALUE DefaultColor(VALUE) { return ClassVar("@@default_color"); }

VALUE SetDefaultName(VALUE, VALUE value) {
  rb_cv_set(g_font_class, "@@default_name", value);
  return value;
}

VALUE SetDefaultSize(VALUE, VALUE value) {
  script::CheckRange(NUM2INT(value), 6, 96, "default_size");
  rb_cv_set(g_font_class, "@@default_size", value);
  return value;
}

VALUE SetDefaultBold(VALUE, VALUE value) {
  rb_cv_set(g_font_class, "@@default_bold", value);
  return value;
}

VALUE SetDefaultItalic(VALUE, VALUE value) {
  rb_cv_set(g_font_class, "@@default_italic", value);
  return value;
}

// The object itself is kept: changing it later changes the colour of fonts
// made afterwards.
VALUE SetDefaultColor(VALUE, VALUE value) {
  CheckKind(value, types::ColorClass());
  rb_cv_set(g_font_class, "@@default_color", value);
  return value;
}

[[gnu::noinline]] bool IsInstalled(VALUE name) {
  CKvFontList* list = CurrentFontList();
  if (list == nullptr) return false;
  const std::string utf8(RSTRING_PTR(name), static_cast<size_t>(RSTRING_LEN(name)));
  return list->Contains(resource::Utf8ToAnsi(utf8));
}

VALUE Exist(VALUE, VALUE name) {
  VALUE s = rb_obj_as_string(name);
  const bool installed = IsInstalled(s);
  RB_GC_GUARD(s);
  return installed ? Qtrue : Qfalse;
}

}  // namespace

VALUE FontClass() { return g_font_class; }

CKvFont* GetFontRecord(VALUE font) { return RecordOf(font)->font; }

VALUE NewDefaultFont() {
  // No arguments, but a real argument pointer: initialize scans it with
  // rb_scan_args, whose pointer must not be null.
  VALUE none = Qnil;
  return rb_class_new_instance(0, &none, g_font_class);
}

uint32_t FontColor(VALUE font) {
  RecordOf(font);
  return types::GetColor(Ivar(font, "color"))->Packed();
}

void RegisterFont(const std::string& default_name) {
  VALUE c = rb_define_class("Font", rb_cObject);
  rb_gc_register_mark_object(c);
  g_font_class = c;
  rb_define_alloc_func(c, Allocate);
  script::DefineOwnerCopyHooks(c);
  rb_define_method(c, "initialize", RUBY_METHOD_FUNC(Initialize), -1);
  rb_define_method(c, "initialize_copy", RUBY_METHOD_FUNC(InitializeCopy), 1);
  rb_define_method(c, "name", RUBY_METHOD_FUNC(GetName), 0);
  rb_define_method(c, "size", RUBY_METHOD_FUNC(GetSize), 0);
  rb_define_method(c, "bold", RUBY_METHOD_FUNC(GetBold), 0);
  rb_define_method(c, "italic", RUBY_METHOD_FUNC(GetItalic), 0);
  rb_define_method(c, "color", RUBY_METHOD_FUNC(GetColorValue), 0);
  rb_define_method(c, "name=", RUBY_METHOD_FUNC(SetName), 1);
  rb_define_method(c, "size=", RUBY_METHOD_FUNC(SetSize), 1);
  rb_define_method(c, "bold=", RUBY_METHOD_FUNC(SetBold), 1);
  rb_define_method(c, "italic=", RUBY_METHOD_FUNC(SetItalic), 1);
  rb_define_method(c, "color=", RUBY_METHOD_FUNC(SetColor), 1);
  rb_define_singleton_method(c, "default_name", RUBY_METHOD_FUNC(DefaultName), 0);
  rb_define_singleton_method(c, "default_size", RUBY_METHOD_FUNC(DefaultSize), 0);
  rb_define_singleton_method(c, "default_bold", RUBY_METHOD_FUNC(DefaultBold), 0);
  rb_define_singleton_method(c, "default_italic", RUBY_METHOD_FUNC(DefaultItalic), 0);
  rb_define_singleton_method(c, "default_color", RUBY_METHOD_FUNC(DefaultColor), 0);
  rb_define_singleton_method(c, "default_name=", RUBY_METHOD_FUNC(SetDefaultName), 1);
  rb_define_singleton_method(c, "default_size=", RUBY_METHOD_FUNC(SetDefaultSize), 1);
  rb_define_singleton_method(c, "default_bold=", RUBY_METHOD_FUNC(SetDefaultBold), 1);
  rb_define_singleton_method(c, "default_italic=", RUBY_METHOD_FUNC(SetDefaultItalic), 1);
  rb_define_singleton_method(c, "default_color=", RUBY_METHOD_FUNC(SetDefaultColor), 1);
  rb_define_singleton_method(c, "exist?", RUBY_METHOD_FUNC(Exist), 1);

  rb_cv_set(c, "@@default_name", rb_utf8_str_new(default_name.data(), static_cast<long>(default_name.size())));
  rb_cv_set(c, "@@default_size", INT2FIX(22));
  rb_cv_set(c, "@@default_bold", Qfalse);
  rb_cv_set(c, "@@default_italic", Qfalse);
  rb_cv_set(c, "@@default_color", types::NewColor(types::Color{255.0, 255.0, 255.0, 255.0}));
}

}  // namespace marl::graphics
