// The script class Plane: a bitmap repeated over the screen or a viewport,
// scrolled by its origin, with zoom, opacity, blend type, colour and tone.
// Each method checks and converts its arguments and calls the engine plane
// (kv_plane.h).
#include "graphics/bind_plane.h"

#include "graphics/bind_display.h"
#include "graphics/bind_viewport.h"
#include "graphics/game_host.h"
#include "graphics/kv_plane.h"
#include "graphics/kv_screen.h"
#include "graphics/kv_surface.h"
#include "graphics/kv_viewport.h"
#include "script/bind_support.h"
#include "types/bind_values.h"

namespace marl::graphics {

namespace {

using script::CheckArgumentCount;
using script::ToInt32;

// Deletes the engine plane and nulls the pointer, which is what every disposed check reads.
// Calling it again on a dropped record deletes null, which does nothing. That is why dispose,
// re-initialize, reset, viewport disposal and the GC free function can all call it without
// checking first.
void DropPlane(PlaneRecord* rec) {
  delete rec->plane;
  rec->plane = nullptr;
}

// Runs when the GC frees a Plane. The record leaves the live list before its memory is released,
// so later reset or viewport sweeps never visit freed memory.
void FreePlane(void* p) {
  auto* rec = static_cast<PlaneRecord*>(p);
  DropPlane(rec);
  PlaneRecords().Remove(rec);
  ruby_xfree(rec);
}

// A fixed size: the engine plane is counted even after the plane is disposed.
size_t PlaneMemsize(const void*) { return sizeof(PlaneRecord) + sizeof(CKvPlane); }

// There is no mark function because the record holds no Ruby values. The viewport, bitmap, colour
// and tone stay reachable through hidden instance variables on the object itself.
const rb_data_type_t kPlaneType = {
    "Plane", {nullptr, FreePlane, PlaneMemsize, nullptr, {nullptr}}, nullptr, nullptr, RUBY_TYPED_FREE_IMMEDIATELY};

// rb_check_typeddata raises TypeError for any object not made with kPlaneType, so each method
// rejects foreign receivers before it touches the record.
PlaneRecord* RecordOf(VALUE self) { return static_cast<PlaneRecord*>(rb_check_typeddata(self, &kPlaneType)); }

// Every method that needs the engine plane comes through here. The getters for viewport and bitmap
// call it only for this check and discard the result.
CKvPlane* Plane(VALUE self) { return script::CheckNotDisposed(RecordOf(self)->plane, "plane"); }

// The record starts with a null plane, so an object whose initialize never ran reads as disposed.
// It joins the live list here and leaves it only in FreePlane.
VALUE Allocate(VALUE klass) {
  PlaneRecord* rec;
  VALUE obj = TypedData_Make_Struct(klass, PlaneRecord, &kPlaneType, rec);
  rec->plane = nullptr;
  PlaneRecords().Add(rec);
  return obj;
}

// Registered as the reset step for planes. It drops every engine plane but keeps the records in
// the list and the Ruby objects alive, and those objects then answer true to disposed?.
void DisposeAllPlanes() { PlaneRecords().ForEach([](PlaneRecord* rec) { DropPlane(rec); }); }

// Drops only planes whose engine parent is this viewport node. Planes on the screen or in other
// viewports stay. The null check skips planes already dropped before GetParent is reached.
void DisposePlanesIn(engine::CNxSprite* viewport) {
  PlaneRecords().ForEach([viewport](PlaneRecord* rec) {
    if (rec->plane != nullptr && rec->plane->GetParent() == viewport) DropPlane(rec);
  });
}

// The parent defaults to the host's screen, or null without a host. A nil argument is treated like
// no argument and stores no viewport.
VALUE Initialize(int argc, VALUE* argv, VALUE self) {
  CheckArgumentCount(argc, 0, 1);
  GameHost* host = CurrentGameHost();
  engine::CNxSprite* parent = host != nullptr ? host->screen() : nullptr;
  if (argc == 1 && !NIL_P(argv[0])) {
    parent = ViewportNodeOf(argv[0]);
    SetHiddenIvar(self, "viewport", argv[0]);
  }
  PlaneRecord* rec = RecordOf(self);
  // Dropping first makes a second call to initialize replace the old engine plane instead of
  // leaking it.
  DropPlane(rec);
  rec->plane = new CKvPlane(parent);
  SetHiddenIvar(self, "bitmap", Qnil);
  AttachOwnedColor(self, "color", "color=");
  AttachOwnedTone(self, "tone", "tone=");
  return self;
}

// The hidden instance variables keep their objects after dispose, and repeated calls do nothing
// more.
VALUE Dispose(VALUE self) {
  DropPlane(RecordOf(self));
  return Qnil;
}

// Reads the record directly, so unlike the other methods it never raises on a disposed plane.
VALUE IsDisposed(VALUE self) { return RecordOf(self)->plane == nullptr ? Qtrue : Qfalse; }

VALUE GetViewport(VALUE self) {
  Plane(self);
  return HiddenIvar(self, "viewport");
}

VALUE GetBitmap(VALUE self) {
  Plane(self);
  return HiddenIvar(self, "bitmap");
}

// The engine surface changes only when TakeBitmap returns true. Otherwise the plane keeps what it
// had, and the argument is returned either way.
VALUE SetBitmap(VALUE self, VALUE bitmap) {
  CKvPlane* p = Plane(self);
  // A disposed bitmap shows nothing.
  CKvSurface* surface;
  if (TakeBitmap(self, "bitmap", bitmap, &surface)) p->SetSurface(surface);
  return bitmap;
}

VALUE GetVisible(VALUE self) { return Plane(self)->IsVisible() ? Qtrue : Qfalse; }

// Returns the argument as given, not a normalized true or false.
VALUE SetVisible(VALUE self, VALUE visible) {
  Plane(self)->SetVisible(RTEST(visible));
  return visible;
}

VALUE GetZ(VALUE self) { return INT2NUM(Plane(self)->GetZ()); }

// The disposed check runs before ToInt32, so a disposed plane reports that error even when the
// argument is bad too.
VALUE SetZ(VALUE self, VALUE v) {
  CKvPlane* p = Plane(self);
  p->SetZ(ToInt32(v));
  return v;
}

VALUE GetOx(VALUE self) { return INT2NUM(Plane(self)->ox()); }
VALUE GetOy(VALUE self) { return INT2NUM(Plane(self)->oy()); }

VALUE SetOx(VALUE self, VALUE v) {
  CKvPlane* p = Plane(self);
  p->SetOx(ToInt32(v));
  return v;
}

VALUE SetOy(VALUE self, VALUE v) {
  CKvPlane* p = Plane(self);
  p->SetOy(ToInt32(v));
  return v;
}

VALUE GetZoomX(VALUE self) { return DBL2NUM(Plane(self)->zoom_x()); }
VALUE GetZoomY(VALUE self) { return DBL2NUM(Plane(self)->zoom_y()); }

// The zoom goes to the engine as a double with no range check here.
VALUE SetZoomX(VALUE self, VALUE v) {
  CKvPlane* p = Plane(self);
  p->SetZoomX(NUM2DBL(v));
  return v;
}

VALUE SetZoomY(VALUE self, VALUE v) {
  CKvPlane* p = Plane(self);
  p->SetZoomY(NUM2DBL(v));
  return v;
}

// Reports the engine's stored opacity, that is the value after ClampedOpacity, which can differ
// from the object opacity= returned.
VALUE GetOpacity(VALUE self) { return UINT2NUM(Plane(self)->GetBlt().opacity); }

VALUE SetOpacity(VALUE self, VALUE v) {
  CKvPlane* p = Plane(self);
  p->SetOpacity(ClampedOpacity(v));
  return v;
}

// The blend type is the part of the blit flags under NXBLEND_MASK.
VALUE GetBlendType(VALUE self) { return UINT2NUM(Plane(self)->GetBlt().flags & engine::NXBLEND_MASK); }

// Only 0 to 2 pass. For example, 3 is rejected by CheckRange before the engine plane is touched.
VALUE SetBlendType(VALUE self, VALUE v) {
  CKvPlane* p = Plane(self);
  const int type = ToInt32(v);
  script::CheckRange(type, 0, 2, "blend_type");
  p->SetBlendType(type);
  return v;
}

// The own value objects keep working on a disposed plane.
bool OwnValueOfDisposed(VALUE self, const char* name, VALUE value) {
  // Compares by identity. Assigning the plane's own colour or tone object back succeeds silently
  // after dispose, while any other value falls through to the disposed check.
  return RecordOf(self)->plane == nullptr && value == HiddenIvar(self, name);
}

VALUE GetColor(VALUE self) {
  Plane(self);
  return HiddenIvar(self, "color");
}

VALUE SetColor(VALUE self, VALUE color) {
  if (OwnValueOfDisposed(self, "color", color)) return color;
  CKvPlane* p = Plane(self);
  p->SetColor(TakeColor(HiddenIvar(self, "color"), color));
  return color;
}

VALUE GetTone(VALUE self) {
  Plane(self);
  return HiddenIvar(self, "tone");
}

VALUE SetTone(VALUE self, VALUE tone) {
  if (OwnValueOfDisposed(self, "tone", tone)) return tone;
  CKvPlane* p = Plane(self);
  p->SetTone(TakeTone(HiddenIvar(self, "tone"), tone));
  return tone;
}

}  // namespace

// A function-local static, built on first use and shared by every Plane; Allocate adds records and
// FreePlane removes them.
LiveList<PlaneRecord>& PlaneRecords() {
  static LiveList<PlaneRecord> list;
  return list;
}

// rb_gc_register_mark_object keeps the class from being collected. The reset step and viewport
// disposal hooks are installed before any method is defined.
void RegisterPlane() {
  VALUE c = rb_define_class("Plane", rb_cObject);
  rb_gc_register_mark_object(c);
  rb_define_alloc_func(c, Allocate);
  SetResetStep(ResetStep::kPlanes, DisposeAllPlanes);
  SetViewportMemberDisposal(ViewportMember::kPlanes, DisposePlanesIn);
  RefuseCopies(c);
  rb_define_method(c, "initialize", RUBY_METHOD_FUNC(Initialize), -1);
  rb_define_method(c, "dispose", RUBY_METHOD_FUNC(Dispose), 0);
  rb_define_method(c, "disposed?", RUBY_METHOD_FUNC(IsDisposed), 0);
  rb_define_method(c, "viewport", RUBY_METHOD_FUNC(GetViewport), 0);
  rb_define_method(c, "bitmap", RUBY_METHOD_FUNC(GetBitmap), 0);
  rb_define_method(c, "bitmap=", RUBY_METHOD_FUNC(SetBitmap), 1);
  rb_define_method(c, "visible", RUBY_METHOD_FUNC(GetVisible), 0);
  rb_define_method(c, "visible=", RUBY_METHOD_FUNC(SetVisible), 1);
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
