// The script class Sprite: a rectangle of a bitmap placed on the screen or
// in a viewport, zoomed, rotated, mirrored, bushed and tinted. Each method
// checks and converts its arguments and calls the engine sprite
// (kv_sprite.h).
#include "graphics/bind_sprite.h"

#include "graphics/bind_display.h"
#include "graphics/bind_viewport.h"
#include "graphics/game_host.h"
#include "graphics/kv_screen.h"
#include "graphics/kv_sprite.h"
#include "graphics/kv_surface.h"
#include "graphics/kv_viewport.h"
#include "script/bind_support.h"
#include "types/bind_values.h"

namespace marl::graphics {

namespace {

using engine::NxRect;
using script::CheckArgumentCount;
using script::CheckKind;
using script::ToInt32;

// Deletes the engine sprite and nulls the pointer the disposed checks read. A second call deletes
// null and does nothing, so dispose, re-initialize, reset, viewport disposal and the free function
// share it.
void DropSprite(SpriteRecord* rec) {
  delete rec->sprite;
  rec->sprite = nullptr;
}

// GC free function. It removes the record from the live list before releasing its memory so reset
// and viewport sweeps never reach a freed record.
void FreeSprite(void* p) {
  auto* rec = static_cast<SpriteRecord*>(p);
  DropSprite(rec);
  SpriteRecords().Remove(rec);
  ruby_xfree(rec);
}

// Counts the engine sprite only while it exists, plus the pixel bytes of its rotated image when it
// holds one. A disposed sprite reports just sizeof(SpriteRecord).
size_t SpriteMemsize(const void* p) {
  const auto* rec = static_cast<const SpriteRecord*>(p);
  size_t size = sizeof(SpriteRecord);
  if (rec->sprite != nullptr) {
    size += sizeof(CKvSprite);
    if (const engine::CNxSurface* image = rec->sprite->rotated_image()) size += image->PixelBytes();
  }
  return size;
}

// No mark function: the bitmap, viewport, src_rect, colour and tone objects live in hidden
// instance variables, not in the record.
const rb_data_type_t kSpriteType = {
    "Sprite", {nullptr, FreeSprite, SpriteMemsize, nullptr, {nullptr}}, nullptr, nullptr, RUBY_TYPED_FREE_IMMEDIATELY};

// rb_check_typeddata raises TypeError for objects not made with kSpriteType.
SpriteRecord* RecordOf(VALUE self) { return static_cast<SpriteRecord*>(rb_check_typeddata(self, &kSpriteType)); }

// The single gate to the engine sprite. Getters that only return a hidden instance variable call
// it for its disposed check alone.
CKvSprite* Sprite(VALUE self) { return script::CheckNotDisposed(RecordOf(self)->sprite, "sprite"); }

// The null sprite makes a never-initialized Sprite read as disposed. Joining the live list here
// lets reset sweeps reach every allocated object until FreeSprite removes it.
VALUE Allocate(VALUE klass) {
  SpriteRecord* rec;
  VALUE obj = TypedData_Make_Struct(klass, SpriteRecord, &kSpriteType, rec);
  rec->sprite = nullptr;
  SpriteRecords().Add(rec);
  return obj;
}

// Reset step for sprites: engine sprites go, but records and Ruby objects remain and answer
// disposed? with true.
void DisposeAllSprites() { SpriteRecords().ForEach([](SpriteRecord* rec) { DropSprite(rec); }); }

// Only sprites parented to this viewport node are dropped. The null check keeps GetParent from
// being called on sprites already gone.
void DisposeSpritesIn(engine::CNxSprite* viewport) {
  SpriteRecords().ForEach([viewport](SpriteRecord* rec) {
    if (rec->sprite != nullptr && rec->sprite->GetParent() == viewport) DropSprite(rec);
  });
}

// ---- Life ----

VALUE Initialize(int argc, VALUE* argv, VALUE self) {
  // The parent is the host's screen, or null without a host; a nil argument counts as none and
  // stores no viewport.
  CheckArgumentCount(argc, 0, 1);
  GameHost* host = CurrentGameHost();
  engine::CNxSprite* parent = host != nullptr ? host->screen() : nullptr;
  if (argc == 1 && !NIL_P(argv[0])) {
    // A disposed viewport gives a sprite without a parent: never drawn.
    parent = ViewportNodeOf(argv[0]);
    SetHiddenIvar(self, "viewport", argv[0]);
  }
  // Dropping the old engine sprite first lets initialize run again without leaking it.
  SpriteRecord* rec = RecordOf(self);
  DropSprite(rec);
  rec->sprite = new CKvSprite(parent);
  const NxRect none{};
  // A new sprite starts on the host's empty surface with a value-initialized source rectangle, and
  // on no surface at all when there is no host.
  rec->sprite->SetSurface(host != nullptr ? host->empty_surface() : nullptr, &none);
  SetHiddenIvar(self, "bitmap", Qnil);
  // src_rect starts as a default Rect, independent of any bitmap until bitmap= sets it.
  AttachOwnedRect(self, "src_rect", "src_rect=", types::Rect{});
  AttachOwnedColor(self, "color", "color=");
  AttachOwnedTone(self, "tone", "tone=");
  return self;
}

VALUE Dispose(VALUE self) {
  DropSprite(RecordOf(self));
  return Qnil;
}

VALUE IsDisposed(VALUE self) { return RecordOf(self)->sprite == nullptr ? Qtrue : Qfalse; }

VALUE GetViewport(VALUE self) {
  Sprite(self);
  return HiddenIvar(self, "viewport");
}

// The colour's class is checked before the duration is converted. A nil colour calls FlashHide for
// the given number of frames; any other colour is packed and passed to Flash.
VALUE Flash(VALUE self, VALUE color, VALUE duration) {
  CKvSprite* s = Sprite(self);
  if (!NIL_P(color)) CheckKind(color, types::ColorClass());
  const int frames = NUM2INT(duration);
  if (NIL_P(color)) {
    s->FlashHide(frames);
  } else {
    s->Flash(types::GetColor(color)->Packed(), frames);
  }
  return Qnil;
}

// Advances the flash by one call and raises like the other methods on a disposed sprite.
VALUE Update(VALUE self) {
  Sprite(self)->UpdateFlash();
  return Qnil;
}

// ---- Bitmap and source ----

// Answers also when disposed.
VALUE GetBitmap(VALUE self) { return HiddenIvar(self, "bitmap"); }

// When TakeBitmap returns false nothing else changes. Otherwise a surface is drawn with no source
// rectangle argument, while a missing surface gets the empty rectangle.
VALUE SetBitmap(VALUE self, VALUE bitmap) {
  CKvSprite* s = Sprite(self);
  CKvSurface* surface;
  if (!TakeBitmap(self, "bitmap", bitmap, &surface)) return bitmap;
  // nil and a disposed bitmap show nothing.
  const NxRect none{};
  s->SetSurface(surface, surface != nullptr ? nullptr : &none);
  // nil leaves src_rect alone. A disposed bitmap empties it, and a live 32x48 bitmap sets it to x
  // 0, y 0, width 32, height 48.
  if (NIL_P(bitmap)) return bitmap;
  // Set directly: the rectangle's setters would notify the sprite.
  types::Rect* own = types::GetRect(HiddenIvar(self, "src_rect"));
  *own = surface != nullptr ? types::Rect{0, 0, surface->GetWidth(), surface->GetHeight()} : types::Rect{};
  return bitmap;
}

// The own value objects keep working on a disposed sprite: their setters
// notify it, which does nothing then.
bool OwnValueOfDisposed(VALUE self, const char* name, VALUE value) {
  // Identity comparison. Only the sprite's own object, assigned back after dispose, is accepted
  // silently; anything else meets the disposed check.
  return RecordOf(self)->sprite == nullptr && value == HiddenIvar(self, name);
}

VALUE GetSrcRect(VALUE self) {
  Sprite(self);
  return HiddenIvar(self, "src_rect");
}

// TakeRect's result becomes left, top, right and bottom edges through EdgesClamped. The engine
// rectangle is built from those edges, not from x, y, width and height.
VALUE SetSrcRect(VALUE self, VALUE rect) {
  if (OwnValueOfDisposed(self, "src_rect", rect)) return rect;
  CKvSprite* s = Sprite(self);
  const EdgeRect e = EdgesClamped(TakeRect(HiddenIvar(self, "src_rect"), rect));
  const NxRect source{e.left, e.top, e.right, e.bottom};
  s->SetSourceRect(&source);
  return rect;
}

// ---- Placement ----

VALUE GetVisible(VALUE self) { return Sprite(self)->IsVisible() ? Qtrue : Qfalse; }

// Unlike the other setters it returns a normalized true or false rather than the argument.
VALUE SetVisible(VALUE self, VALUE visible) {
  Sprite(self)->SetVisible(RTEST(visible));
  return RTEST(visible) ? Qtrue : Qfalse;
}

VALUE GetX(VALUE self) { return INT2NUM(Sprite(self)->x()); }
VALUE GetY(VALUE self) { return INT2NUM(Sprite(self)->y()); }
VALUE GetZ(VALUE self) { return INT2NUM(Sprite(self)->GetZ()); }
VALUE GetOx(VALUE self) { return INT2NUM(Sprite(self)->ox()); }
VALUE GetOy(VALUE self) { return INT2NUM(Sprite(self)->oy()); }

// The disposed check comes before ToInt32, so on a disposed sprite that error wins over a bad
// argument.
VALUE SetX(VALUE self, VALUE v) {
  CKvSprite* s = Sprite(self);
  s->SetX(ToInt32(v));
  return v;
}

VALUE SetY(VALUE self, VALUE v) {
  CKvSprite* s = Sprite(self);
  s->SetY(ToInt32(v));
  return v;
}

VALUE SetZ(VALUE self, VALUE v) {
  CKvSprite* s = Sprite(self);
  s->SetZ(ToInt32(v));
  return v;
}

VALUE SetOx(VALUE self, VALUE v) {
  CKvSprite* s = Sprite(self);
  s->SetOx(ToInt32(v));
  return v;
}

VALUE SetOy(VALUE self, VALUE v) {
  CKvSprite* s = Sprite(self);
  s->SetOy(ToInt32(v));
  return v;
}

VALUE GetZoomX(VALUE self) { return DBL2NUM(Sprite(self)->zoom_x()); }
VALUE GetZoomY(VALUE self) { return DBL2NUM(Sprite(self)->zoom_y()); }
VALUE GetAngle(VALUE self) { return DBL2NUM(Sprite(self)->angle()); }

// The zooms and the angle go to the engine as doubles with no range check here.
VALUE SetZoomX(VALUE self, VALUE v) {
  CKvSprite* s = Sprite(self);
  s->SetZoomX(NUM2DBL(v));
  return v;
}

VALUE SetZoomY(VALUE self, VALUE v) {
  CKvSprite* s = Sprite(self);
  s->SetZoomY(NUM2DBL(v));
  return v;
}

VALUE SetAngle(VALUE self, VALUE v) {
  CKvSprite* s = Sprite(self);
  s->SetAngle(NUM2DBL(v));
  return v;
}

VALUE GetMirror(VALUE self) { return Sprite(self)->mirror() ? Qtrue : Qfalse; }

// Returns the argument unchanged, though the engine keeps only its truth value.
VALUE SetMirror(VALUE self, VALUE v) {
  Sprite(self)->SetMirror(RTEST(v));
  return v;
}

// ---- Drawing parameters ----

VALUE GetBushDepth(VALUE self) { return INT2NUM(Sprite(self)->bush_depth()); }

// Passed through after ToInt32 with no range check here.
VALUE SetBushDepth(VALUE self, VALUE v) {
  CKvSprite* s = Sprite(self);
  s->SetBushDepth(ToInt32(v));
  return v;
}

VALUE GetOpacity(VALUE self) { return UINT2NUM(Sprite(self)->GetBlt().opacity); }

// Copies the current blit state and changes only opacity, keeping the blend flags, then writes the
// copy back.
VALUE SetOpacity(VALUE self, VALUE v) {
  CKvSprite* s = Sprite(self);
  engine::NxBlt b = s->GetBlt();
  b.opacity = static_cast<uint32_t>(ClampedOpacity(v));
  s->SetBlt(&b, true);
  return v;
}

VALUE GetBlendType(VALUE self) { return UINT2NUM(Sprite(self)->GetBlt().flags & engine::NXBLEND_MASK); }

// Keeps the flag bits outside NXBLEND_MASK. For type 1, flags become (flags & ~NXBLEND_MASK) | 1;
// a value outside 0 to 2 is rejected before the copy is made.
VALUE SetBlendType(VALUE self, VALUE v) {
  CKvSprite* s = Sprite(self);
  const int type = ToInt32(v);
  script::CheckRange(type, 0, 2, "blend_type");
  engine::NxBlt b = s->GetBlt();
  b.flags = (b.flags & ~engine::NXBLEND_MASK) | static_cast<uint32_t>(type);
  s->SetBlt(&b, true);
  return v;
}

VALUE GetColor(VALUE self) {
  Sprite(self);
  return HiddenIvar(self, "color");
}

// The engine colour is what TakeColor returns for the sprite's own colour object and the assigned
// value.
VALUE SetColor(VALUE self, VALUE color) {
  if (OwnValueOfDisposed(self, "color", color)) return color;
  CKvSprite* s = Sprite(self);
  s->SetColor(TakeColor(HiddenIvar(self, "color"), color));
  return color;
}

VALUE GetTone(VALUE self) {
  Sprite(self);
  return HiddenIvar(self, "tone");
}

// One tone feeds two engine calls: red, green and blue go to SetTone, and gray goes separately to
// SetGray.
VALUE SetTone(VALUE self, VALUE tone) {
  if (OwnValueOfDisposed(self, "tone", tone)) return tone;
  CKvSprite* s = Sprite(self);
  const KvTone t = TakeTone(HiddenIvar(self, "tone"), tone);
  s->SetTone(t.red, t.green, t.blue);
  s->SetGray(t.gray);
  return tone;
}

}  // namespace

// A function-local static, built on first use and shared by every Sprite.
LiveList<SpriteRecord>& SpriteRecords() {
  static LiveList<SpriteRecord> list;
  return list;
}

// rb_gc_register_mark_object keeps the class alive. The reset and viewport disposal hooks are
// installed before the methods are defined.
void RegisterSprite() {
  VALUE c = rb_define_class("Sprite", rb_cObject);
  rb_gc_register_mark_object(c);
  rb_define_alloc_func(c, Allocate);
  SetResetStep(ResetStep::kSprites, DisposeAllSprites);
  SetViewportMemberDisposal(ViewportMember::kSprites, DisposeSpritesIn);
  rb_define_method(c, "initialize", RUBY_METHOD_FUNC(Initialize), -1);
  RefuseCopies(c);
  rb_define_method(c, "dispose", RUBY_METHOD_FUNC(Dispose), 0);
  rb_define_method(c, "disposed?", RUBY_METHOD_FUNC(IsDisposed), 0);
  rb_define_method(c, "viewport", RUBY_METHOD_FUNC(GetViewport), 0);
  rb_define_method(c, "flash", RUBY_METHOD_FUNC(Flash), 2);
  rb_define_method(c, "update", RUBY_METHOD_FUNC(Update), 0);
  rb_define_method(c, "bitmap", RUBY_METHOD_FUNC(GetBitmap), 0);
  rb_define_method(c, "bitmap=", RUBY_METHOD_FUNC(SetBitmap), 1);
  rb_define_method(c, "src_rect", RUBY_METHOD_FUNC(GetSrcRect), 0);
  rb_define_method(c, "src_rect=", RUBY_METHOD_FUNC(SetSrcRect), 1);
  rb_define_method(c, "visible", RUBY_METHOD_FUNC(GetVisible), 0);
  rb_define_method(c, "visible=", RUBY_METHOD_FUNC(SetVisible), 1);
  rb_define_method(c, "x", RUBY_METHOD_FUNC(GetX), 0);
  rb_define_method(c, "x=", RUBY_METHOD_FUNC(SetX), 1);
  rb_define_method(c, "y", RUBY_METHOD_FUNC(GetY), 0);
  rb_define_method(c, "y=", RUBY_METHOD_FUNC(SetY), 1);
  rb_define_method(c, "z", RUBY_METHOD_FUNC(GetZ), 0);
  rb_define_method(c, "z=", RUBY_METHOD_FUNC(SetZ), 1);
  rb_define_method(c, "ox", RUBY_METHOD_FUNC(GetOx), 0);
  rb_define_method(c, "ox=", RUBY_METHOD_FUNC(SetOx), 1);
  rb_define_method(c, "oy", RUBY_METHOD_FUNC(GetOy), 0);
  rb_define_method(c, "oy=", RUBY_METHOD_FUNC(SetOy), 1);
  rb_define_method(c, "zoom_x", RUBY_METHOD_FUNC(GetZoomX), 0);
  rb_define_method(c, "zoom_x=", RUBY_METHOD_FUNC(SetZoomX), 1);
  rb_define_method(c, "zoom_y", RUBY_METHOD_FUNC(GetZoomY), 0);
  rb_define_method(c, "zoom_y=", RUBY_METHOD_FUNC(SetZoomY), 1);
  rb_define_method(c, "angle", RUBY_METHOD_FUNC(GetAngle), 0);
  rb_define_method(c, "angle=", RUBY_METHOD_FUNC(SetAngle), 1);
  rb_define_method(c, "mirror", RUBY_METHOD_FUNC(GetMirror), 0);
  rb_define_method(c, "mirror=", RUBY_METHOD_FUNC(SetMirror), 1);
  rb_define_method(c, "bush_depth", RUBY_METHOD_FUNC(GetBushDepth), 0);
  rb_define_method(c, "bush_depth=", RUBY_METHOD_FUNC(SetBushDepth), 1);
  rb_define_method(c, "opacity", RUBY_METHOD_FUNC(GetOpacity), 0);
  rb_define_method(c, "opacity=", RUBY_METHOD_FUNC(SetOpacity), 1);
  rb_define_method(c, "blend_type", RUBY_METHOD_FUNC(GetBlendType), 0);
  rb_define_method(c, "blend_type=", RUBY_METHOD_FUNC(SetBlendType), 1);
  rb_define_method(c, "color", RUBY_METHOD_FUNC(GetColor), 0);
  rb_define_method(c, "color=", RUBY_METHOD_FUNC(SetColor), 1);
  rb_define_method(c, "tone", RUBY_METHOD_FUNC(GetTone), 0);
  rb_define_method(c, "tone=", RUBY_METHOD_FUNC(SetTone), 1);
}

}  // namespace marl::graphics
