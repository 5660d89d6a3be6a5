// The script class Bitmap: drawable images. Loading, blank and copied
// bitmaps, block transfers, fills, single pixels, the hue rotation, the font
// and text. Each method checks and converts its arguments and calls the
// engine side (kv_bitmap.h); the operations that change pixels through the
// engine then give the change notice, so that sprites and planes showing the
// bitmap redraw it. Disposal first makes every display let go of the surface.
//
// Functions that may raise keep no C++ object with a destructor in their
// frame: the work with strings and surfaces is done in helpers that return
// first.
#include "graphics/bind_bitmap.h"

#include <cerrno>
#include <memory>
#include <new>
#include <string>

#include "graphics/bind_font.h"
#include "graphics/kv_bitmap.h"
#include "graphics/kv_font.h"
#include "graphics/kv_surface.h"
#include "resource/text_convert.h"
#include "script/bind_support.h"
#include "types/bind_values.h"

namespace marl::graphics {

namespace {

using script::CheckArgumentCount;
using script::CheckKind;
using script::ToInt32;

// Stays Qnil until RegisterBitmap stores the class; blt and stretch_blt check their source
// argument against it.
VALUE g_bitmap_class = Qnil;

// The longest text drawn, in UTF-16 units, as the shared conversion keeps.
constexpr size_t kMaxTextUnits = 4095;

// Ruby's collector calls this when a Bitmap is freed. Displays let go of the surface before it is
// deleted, so no sprite or plane keeps a dangling pointer. The record then leaves BitmapRecords(),
// so DisposeAllBitmaps never visits freed memory.
void FreeBitmap(void* p) {
  auto* rec = static_cast<BitmapRecord*>(p);
  if (rec->surface != nullptr) {
    ReleaseBitmapFromDisplays(rec->surface);
    delete rec->surface;
  }
  BitmapRecords().Remove(rec);
  ruby_xfree(rec);
}

// Counts the pixels only while a surface is held; a disposed bitmap reports just the record.
size_t BitmapMemsize(const void* p) {
  const auto* rec = static_cast<const BitmapRecord*>(p);
  return sizeof(BitmapRecord) + (rec->surface != nullptr ? rec->surface->PixelBytes() : 0);
}

// There is no mark function because the record holds no Ruby values; the font lives in an instance
// variable, which the collector marks with the object.
const rb_data_type_t kBitmapType = {
    "Bitmap", {nullptr, FreeBitmap, BitmapMemsize, nullptr, {nullptr}}, nullptr, nullptr, RUBY_TYPED_FREE_IMMEDIATELY};

// Raises TypeError for any other object, but does not check disposal; Surface() adds that check.
BitmapRecord* RecordOf(VALUE self) { return static_cast<BitmapRecord*>(rb_check_typeddata(self, &kBitmapType)); }

// A freshly allocated Bitmap has no surface, so it reads as disposed until initialize succeeds. It
// joins BitmapRecords() at once, so the reset step reaches it even then.
VALUE Allocate(VALUE klass) {
  BitmapRecord* rec;
  VALUE obj = TypedData_Make_Struct(klass, BitmapRecord, &kBitmapType, rec);
  rec->surface = nullptr;
  BitmapRecords().Add(rec);
  return obj;
}

// Destroys the record's surface after its displays let go of it.
void DropSurface(BitmapRecord* rec) {
  // Returning early makes this idempotent, so a second dispose or a reset of an already disposed
  // bitmap does nothing.
  if (rec->surface == nullptr) return;
  ReleaseBitmapFromDisplays(rec->surface);
  delete rec->surface;
  rec->surface = nullptr;
}

// Registered as the kBitmaps reset step. The Ruby objects survive, but every method that needs a
// surface raises afterwards.
void DisposeAllBitmaps() { BitmapRecords().ForEach([](BitmapRecord* rec) { DropSurface(rec); }); }

// Every method that begins with this call refuses a disposed bitmap before it reads its other
// arguments.
CKvSurface* Surface(VALUE self) { return GetBitmapSurface(self); }

ID FontIvar() { return rb_intern("font"); }

// The surface draws text with the bitmap's current font.
CKvSurface* TextSurface(VALUE self) {
  // GetFontRecord raises TypeError if the font variable holds anything but a Font.
  CKvSurface* surface = Surface(self);
  surface->SetFont(GetFontRecord(rb_ivar_get(self, FontIvar())));
  return surface;
}

// Gives the bitmap its own font: a new default Font owned by it.
void AttachNewFont(VALUE self, VALUE font) {
  // The owner link makes the font's name, size, bold and italic setters reach this bitmap through
  // font=, which is why SetFont accepts its own font even on a disposed bitmap.
  script::SetOwner(font, self, rb_intern("font="));
  rb_ivar_set(self, FontIvar(), font);
  RecordOf(self)->surface->SetFont(GetFontRecord(font));
}

// ---- Creation ----

// Loads into the record; kept apart from Initialize, which raises after it.
[[gnu::noinline]] LoadResult LoadInto(BitmapRecord* rec, VALUE filename) {
  // The old surface is dropped whatever the load returned, so a load that produced no surface
  // leaves the bitmap disposed when Initialize raises.
  const std::string name(RSTRING_PTR(filename), static_cast<size_t>(RSTRING_LEN(filename)));
  std::unique_ptr<CKvSurface> surface;
  const LoadResult result = LoadPictureSurface(name, &surface);
  DropSurface(rec);
  rec->surface = surface.release();
  return result;
}

// False when CreateBlankSurface returns null; the previous surface is gone by then as well.
[[gnu::noinline]] bool CreateInto(BitmapRecord* rec, int width, int height) {
  std::unique_ptr<CKvSurface> surface = CreateBlankSurface(width, height);
  DropSurface(rec);
  rec->surface = surface.release();
  return rec->surface != nullptr;
}

VALUE Initialize(int argc, VALUE* argv, VALUE self) {
  VALUE first, second;
  rb_scan_args(argc, argv, "11", &first, &second);
  BitmapRecord* rec = RecordOf(self);
  // With the "11" scan spec argc is 1 or 2. One argument means a file name to load, and two mean a
  // width and height.
  if (argc == 1) {
    CheckKind(first, rb_cString);
    const LoadResult result = LoadInto(rec, first);
    // This raises Errno::ENOENT with the file name as its message.
    if (result == LoadResult::kMissing) rb_syserr_fail_str(ENOENT, first);
    if (result == LoadResult::kFailed) rb_raise(script::MarlErrorClass(), "failed to create bitmap");
  } else {
    // Both sizes are converted before anything changes, so a bad argument leaves the record as it
    // was.
    const int width = ToInt32(first);
    const int height = ToInt32(second);
    if (!CreateInto(rec, width, height)) rb_raise(script::MarlErrorClass(), "failed to create bitmap");
  }
  // This comes after the surface exists, because AttachNewFont hands the font to that surface.
  // Each initialize replaces any previous font with a fresh default one.
  AttachNewFont(self, NewDefaultFont());
  return self;
}

[[gnu::noinline]] bool CopyInto(BitmapRecord* rec, CKvSurface* source) {
  std::unique_ptr<CKvSurface> copy = CopySurface(*source);
  DropSurface(rec);
  rec->surface = copy.release();
  return rec->surface != nullptr;
}

VALUE InitializeCopy(VALUE self, VALUE source) {
  if (!script::CheckCopySource(self, source)) return self;
  // A disposed source raises here, before the copy's own record is touched.
  CKvSurface* from = Surface(source);
  if (!CopyInto(RecordOf(self), from)) rb_raise(script::MarlErrorClass(), "failed to create bitmap");
  // The copy gets its own duplicate of the source's font. dup carries the source's owner link, and
  // AttachNewFont then re-links the duplicate to this bitmap.
  AttachNewFont(self, rb_obj_dup(rb_ivar_get(source, FontIvar())));
  return self;
}

// ---- Life ----

VALUE Dispose(VALUE self) {
  // Calls Surface() only to get the "disposed bitmap" check.
  DropSurface(RecordOf(self));
  return Qnil;
}

VALUE IsDisposed(VALUE self) { return RecordOf(self)->surface == nullptr ? Qtrue : Qfalse; }

VALUE Width(VALUE self) { return INT2NUM(Surface(self)->GetWidth()); }
VALUE Height(VALUE self) { return INT2NUM(Surface(self)->GetHeight()); }

// Returns a new Rect with no owner link, so changing it does not resize the bitmap.
VALUE RectOf(VALUE self) {
  CKvSurface* s = Surface(self);
  return types::NewRect(types::Rect{0, 0, s->GetWidth(), s->GetHeight()});
}

// ---- Drawing ----

types::Rect RectArg(VALUE value) {
  // The Rect's fields are copied, so later changes to the Rect object do not affect this draw.
  CheckKind(value, types::RectClass());
  return *types::GetRect(value);
}

VALUE Blt(int argc, VALUE* argv, VALUE self) {
  // The destination's disposal is checked before the argument count. The source surface is fetched
  // last, after all type checks.
  CKvSurface* dest = Surface(self);
  CheckArgumentCount(argc, 4, 5);
  const int x = ToInt32(argv[0]);
  const int y = ToInt32(argv[1]);
  CheckKind(argv[2], g_bitmap_class);
  const types::Rect source_rect = RectArg(argv[3]);
  // Opacity defaults to 255 and is passed on unclamped.
  const int opacity = argc == 5 ? NUM2INT(argv[4]) : 255;
  CKvSurface* source = Surface(argv[2]);
  BltBitmap(*dest, x, y, *source, source_rect, opacity);
  // The notice is given after every call, even when nothing was copied.
  NotifyBitmapChanged(dest);
  return Qnil;
}

VALUE StretchBlt(int argc, VALUE* argv, VALUE self) {
  CKvSurface* dest = Surface(self);
  CheckArgumentCount(argc, 3, 4);
  const types::Rect dest_rect = RectArg(argv[0]);
  CheckKind(argv[1], g_bitmap_class);
  const types::Rect source_rect = RectArg(argv[2]);
  const int opacity = argc == 4 ? NUM2INT(argv[3]) : 255;
  CKvSurface* source = Surface(argv[1]);
  StretchBltBitmap(*dest, dest_rect, *source, source_rect, opacity);
  NotifyBitmapChanged(dest);
  return Qnil;
}

uint32_t ColorArg(VALUE value) {
  CheckKind(value, types::ColorClass());
  return types::GetColor(value)->Packed();
}

VALUE FillRect(int argc, VALUE* argv, VALUE self) {
  CKvSurface* surface = Surface(self);
  types::Rect rect;
  uint32_t color;
  // The form is chosen by the first argument: a Rect selects (rect, color), and anything else,
  // including no arguments at all, takes the five-argument path and its count check.
  if (argc >= 1 && RTEST(rb_obj_is_kind_of(argv[0], types::RectClass()))) {
    CheckArgumentCount(argc, 2, 2);
    rect = *types::GetRect(argv[0]);
    color = ColorArg(argv[1]);
  } else {
    CheckArgumentCount(argc, 5, 5);
    rect.x = ToInt32(argv[0]);
    rect.y = ToInt32(argv[1]);
    rect.width = ToInt32(argv[2]);
    rect.height = ToInt32(argv[3]);
    color = ColorArg(argv[4]);
  }
  FillBitmapRect(*surface, rect, color);
  NotifyBitmapChanged(surface);
  return Qnil;
}

VALUE Clear(VALUE self) {
  CKvSurface* surface = Surface(self);
  ClearBitmap(*surface);
  NotifyBitmapChanged(surface);
  return Qnil;
}

VALUE GetPixelAt(VALUE self, VALUE vx, VALUE vy) {
  CKvSurface* surface = Surface(self);
  const int x = ToInt32(vx);
  const int y = ToInt32(vy);
  // The pixel is read as alpha in bits 24..31, red 16..23, green 8..15 and blue 0..7. For example,
  // 0x80FF4000 gives Color(255, 64, 0, 128).
  const uint32_t p = GetPixel(*surface, x, y);
  return types::NewColor(types::Color{static_cast<double>((p >> 16) & 0xFF), static_cast<double>((p >> 8) & 0xFF),
                                      static_cast<double>(p & 0xFF), static_cast<double>(p >> 24)});
}

// No change notice: displays show the new pixel at their next redraw (and
// what tilemaps keep of the bitmap is dropped for that).
VALUE SetPixelAt(VALUE self, VALUE vx, VALUE vy, VALUE color) {
  CKvSurface* surface = Surface(self);
  const int x = ToInt32(vx);
  const int y = ToInt32(vy);
  const uint32_t packed = ColorArg(color);
  // When SetPixel reports false, nil is returned and no notice is given; otherwise the argument
  // Color itself is returned.
  if (!SetPixel(*surface, x, y, packed)) return Qnil;
  NotifyBitmapWritten(surface);
  return color;
}

VALUE HueChangeBy(VALUE self, VALUE hue) {
  CKvSurface* surface = Surface(self);
  HueChange(*surface, NUM2INT(hue));
  NotifyBitmapChanged(surface);
  return Qnil;
}

// ---- Font and text ----

VALUE GetFont(VALUE self) {
  // Called only so that a disposed bitmap raises; the result is unused.
  Surface(self);
  return rb_ivar_get(self, FontIvar());
}

// The bitmap keeps its one Font object. The argument's five values are copied into it, and the
// argument is never adopted as the font itself.
VALUE SetFont(VALUE self, VALUE font) {
  VALUE own = rb_ivar_get(self, FontIvar());
  // A disposed bitmap still hears from its own font (whose setters must keep
  // working); a script's own call raises as every method does.
  if (RecordOf(self)->surface == nullptr && font == own) return font;
  CKvSurface* surface = Surface(self);
  CheckKind(font, FontClass());
  // The argument's link is cleared while the own Font's setters run. When the argument is the own
  // Font, those setters then do not report back to this bitmap in the middle of the copy.
  script::SetOwner(font, Qnil, 0);
  rb_funcall(own, rb_intern("name="), 1, rb_funcall(font, rb_intern("name"), 0));
  rb_funcall(own, rb_intern("size="), 1, rb_funcall(font, rb_intern("size"), 0));
  rb_funcall(own, rb_intern("bold="), 1, rb_funcall(font, rb_intern("bold"), 0));
  rb_funcall(own, rb_intern("italic="), 1, rb_funcall(font, rb_intern("italic"), 0));
  rb_funcall(own, rb_intern("color="), 1, rb_funcall(font, rb_intern("color"), 0));
  // The argument ends up owned by this bitmap through font=, even when it is a different Font from
  // the own one.
  script::SetOwner(font, self, rb_intern("font="));
  // The surface is given the font once, after all five values are in place.
  surface->SetFont(GetFontRecord(own));
  return font;
}

// Text longer than kMaxTextUnits UTF-16 units is cut by the conversion. A false result means
// nothing was drawn, and the caller then gives no notice.
[[gnu::noinline]] bool DrawTextHelper(CKvSurface* surface, int x, int y, int width, int height, VALUE str, int align,
                                      uint32_t color) {
  const std::string utf8(RSTRING_PTR(str), static_cast<size_t>(RSTRING_LEN(str)));
  const std::u16string text = resource::Utf8ToUtf16(utf8, kMaxTextUnits);
  return DrawTextInRect(*surface, x, y, width, height, text, align, color);
}

VALUE DrawText(int argc, VALUE* argv, VALUE self) {
  CKvSurface* surface = Surface(self);
  types::Rect rect;
  VALUE str, align_value;
  if (argc >= 1 && RTEST(rb_obj_is_kind_of(argv[0], types::RectClass()))) {
    CheckArgumentCount(argc, 2, 3);
    rect = *types::GetRect(argv[0]);
    str = argv[1];
    align_value = argc == 3 ? argv[2] : Qnil;
  } else {
    CheckArgumentCount(argc, 5, 6);
    rect.x = ToInt32(argv[0]);
    rect.y = ToInt32(argv[1]);
    rect.width = ToInt32(argv[2]);
    rect.height = ToInt32(argv[3]);
    str = argv[4];
    align_value = argc == 6 ? argv[5] : Qnil;
  }
  CheckKind(str, rb_cString);
  // A nil or missing alignment becomes 0.
  const int align = NIL_P(align_value) ? 0 : NUM2INT(align_value);
  // An empty string is still type-checked and its alignment converted, but it returns before the
  // font or surface is touched, so no notice is given.
  if (RSTRING_LEN(str) == 0) return Qnil;
  VALUE font = rb_ivar_get(self, FontIvar());
  // The colour is read from the font's Color at every draw, so Font#color= needs no notice.
  const uint32_t color = FontColor(font);
  // Called only to hand the current font to the surface, which was already fetched above.
  TextSurface(self);
  if (DrawTextHelper(surface, rect.x, rect.y, rect.width, rect.height, str, align, color)) {
    NotifyBitmapChanged(surface);
  }
  return Qnil;
}

[[gnu::noinline]] types::Rect TextSizeHelper(CKvSurface* surface, VALUE str) {
  const std::string utf8(RSTRING_PTR(str), static_cast<size_t>(RSTRING_LEN(str)));
  const std::u16string text = resource::Utf8ToUtf16(utf8, kMaxTextUnits);
  types::Rect r;
  MeasureTextSize(*surface, text, &r.width, &r.height);
  return r;
}

VALUE TextSize(VALUE self, VALUE str) {
  // Disposal is checked and the font set before the string's type is checked. Unlike draw_text, an
  // empty string is measured as well.
  CKvSurface* surface = TextSurface(self);
  CheckKind(str, rb_cString);
  return types::NewRect(TextSizeHelper(surface, str));
}

}  // namespace

LiveList<BitmapRecord>& BitmapRecords() {
  // Never destroyed: the interpreter may free bitmaps while the process
  // ends, after static objects are gone.
  static auto* list = new LiveList<BitmapRecord>;
  return *list;
}

VALUE BitmapClass() { return g_bitmap_class; }

CKvSurface* GetBitmapSurface(VALUE bitmap) {
  // Returns the surface, or raises MarlError "disposed bitmap" when the record holds none.
  return script::CheckNotDisposed(RecordOf(bitmap)->surface, "bitmap");
}

CKvSurface* BitmapSurfaceOrNull(VALUE value) {
  // This check never raises, so reading the data pointer directly is limited to real Bitmaps.
  if (!rb_typeddata_is_kind_of(value, &kBitmapType)) return nullptr;
  return static_cast<BitmapRecord*>(RTYPEDDATA_DATA(value))->surface;
}

void RegisterBitmap() {
  VALUE c = rb_define_class("Bitmap", rb_cObject);
  // g_bitmap_class is a C global the collector cannot see, so the class is registered to keep it
  // alive.
  rb_gc_register_mark_object(c);
  g_bitmap_class = c;
  rb_define_alloc_func(c, Allocate);
  // Registers DisposeAllBitmaps as the bitmap reset step.
  SetResetStep(ResetStep::kBitmaps, DisposeAllBitmaps);
  rb_define_method(c, "initialize", RUBY_METHOD_FUNC(Initialize), -1);
  rb_define_method(c, "initialize_copy", RUBY_METHOD_FUNC(InitializeCopy), 1);
  rb_define_method(c, "dispose", RUBY_METHOD_FUNC(Dispose), 0);
  rb_define_method(c, "disposed?", RUBY_METHOD_FUNC(IsDisposed), 0);
  rb_define_method(c, "width", RUBY_METHOD_FUNC(Width), 0);
  rb_define_method(c, "height", RUBY_METHOD_FUNC(Height), 0);
  rb_define_method(c, "rect", RUBY_METHOD_FUNC(RectOf), 0);
  rb_define_method(c, "blt", RUBY_METHOD_FUNC(Blt), -1);
  rb_define_method(c, "stretch_blt", RUBY_METHOD_FUNC(StretchBlt), -1);
  rb_define_method(c, "fill_rect", RUBY_METHOD_FUNC(FillRect), -1);
  rb_define_method(c, "clear", RUBY_METHOD_FUNC(Clear), 0);
  rb_define_method(c, "get_pixel", RUBY_METHOD_FUNC(GetPixelAt), 2);
  rb_define_method(c, "set_pixel", RUBY_METHOD_FUNC(SetPixelAt), 3);
  rb_define_method(c, "hue_change", RUBY_METHOD_FUNC(HueChangeBy), 1);
  rb_define_method(c, "font", RUBY_METHOD_FUNC(GetFont), 0);
  rb_define_method(c, "font=", RUBY_METHOD_FUNC(SetFont), 1);
  rb_define_method(c, "draw_text", RUBY_METHOD_FUNC(DrawText), -1);
  rb_define_method(c, "text_size", RUBY_METHOD_FUNC(TextSize), 1);
}

}  // namespace marl::graphics
