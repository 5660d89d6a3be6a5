// The script class Viewport: a rectangle of the screen that holds sprites,
// planes, windows and tilemaps, scrolls them by its origin, clips them and
// lays its colour, tone and flash over its area. Disposing a viewport first
// disposes everything in it.
#include "graphics/bind_viewport.h"

#include "graphics/bind_display.h"
#include "graphics/game_host.h"
#include "graphics/kv_screen.h"
#include "graphics/kv_viewport.h"
#include "script/bind_support.h"
#include "types/bind_values.h"

namespace marl::graphics {

namespace {

using script::CheckArgumentCount;
using script::CheckKind;
using script::ToInt32;

VALUE g_viewport_class = Qnil;

// Everything in the viewport goes first, so that no record keeps a child
// the viewport's node would destroy with itself.
void DropViewport(ViewportRecord* rec) {
  // DropViewport runs from dispose, initialize, the collector's free and the reset step, so it
  // returns early when the node is already gone; a second dispose, or the free after a dispose,
  // does nothing.
  if (rec->viewport == nullptr) return;
  DisposeObjectsInViewport(rec->viewport);
  delete rec->viewport;
  rec->viewport = nullptr;
}

// The order matters: the engine node and its contents go first, then the record leaves the live
// list so that no later ForEach reaches freed memory, and only then is the record itself released.
void FreeViewport(void* p) {
  auto* rec = static_cast<ViewportRecord*>(p);
  DropViewport(rec);
  ViewportRecords().Remove(rec);
  ruby_xfree(rec);
}

// A fixed figure: the record plus one engine viewport, whether or not that viewport still exists.
size_t ViewportMemsize(const void*) { return sizeof(ViewportRecord) + sizeof(CKvViewport); }

const rb_data_type_t kViewportType = {"Viewport",
                                      {nullptr, FreeViewport, ViewportMemsize, nullptr, {nullptr}},
                                      nullptr,
                                      nullptr,
                                      RUBY_TYPED_FREE_IMMEDIATELY};

// rb_check_typeddata raises TypeError for any object not made with kViewportType, so the methods
// below may rely on a real record.
ViewportRecord* RecordOf(VALUE self) {
  return static_cast<ViewportRecord*>(rb_check_typeddata(self, &kViewportType));
}

// Methods that need a live viewport fetch it here; a null node, after dispose or before
// initialize, goes to CheckNotDisposed with the label "viewport".
CKvViewport* Node(VALUE self) { return script::CheckNotDisposed(RecordOf(self)->viewport, "viewport"); }

// A new object starts with no node and joins the live list at once, so a reset before initialize
// still reaches it and DropViewport skips it.
VALUE Allocate(VALUE klass) {
  ViewportRecord* rec;
  VALUE obj = TypedData_Make_Struct(klass, ViewportRecord, &kViewportType, rec);
  rec->viewport = nullptr;
  ViewportRecords().Add(rec);
  return obj;
}

void DisposeAllViewports() { ViewportRecords().ForEach([](ViewportRecord* rec) { DropViewport(rec); }); }

void Place(CKvViewport* viewport, const types::Rect& r) {
  viewport->SetViewRect(r.x, r.y, r.width, r.height);
}

// Two call shapes: one Rect, or exactly four integers; Viewport.new(0, 0, 640, 480) gives a 640 by
// 480 area at the top left. A Rect followed by more arguments fails the count check of one.
VALUE Initialize(int argc, VALUE* argv, VALUE self) {
  types::Rect r;
  if (argc >= 1 && RTEST(rb_obj_is_kind_of(argv[0], types::RectClass()))) {
    CheckArgumentCount(argc, 1, 1);
    r = *types::GetRect(argv[0]);
  } else {
    CheckArgumentCount(argc, 4, 4);
    r.x = ToInt32(argv[0]);
    r.y = ToInt32(argv[1]);
    r.width = ToInt32(argv[2]);
    r.height = ToInt32(argv[3]);
  }
  ViewportRecord* rec = RecordOf(self);
  // Calling initialize again disposes the old node and everything in it before a new one is made.
  DropViewport(rec);
  GameHost* host = CurrentGameHost();
  rec->viewport = new CKvViewport(host != nullptr ? host->screen() : nullptr);
  Place(rec->viewport, r);
  // The own rect, colour and tone are stored under the hidden names the getters read; each call
  // also gets the setter through which, per the note on OwnValueOfDisposed, their changes come
  // back.
  AttachOwnedRect(self, "rect", "rect=", r);
  AttachOwnedColor(self, "color", "color=");
  AttachOwnedTone(self, "tone", "tone=");
  return self;
}

VALUE Dispose(VALUE self) {
  DropViewport(RecordOf(self));
  return Qnil;
}

// The colour is checked before the duration is converted, so a wrong colour raises first; a nil
// colour hides the viewport for the given frames instead of tinting it.
VALUE Flash(VALUE self, VALUE color, VALUE duration) {
  CKvViewport* v = Node(self);
  if (!NIL_P(color)) CheckKind(color, types::ColorClass());
  const int frames = NUM2INT(duration);
  if (NIL_P(color)) {
    v->FlashHide(frames);
  } else {
    v->Flash(types::GetColor(color)->Packed(), frames);
  }
  return Qnil;
}

VALUE Update(VALUE self) {
  // Only the flash moves on here; nothing else in the viewport is stepped.
  Node(self)->UpdateFlash();
  return Qnil;
}

// The own value objects keep working on a disposed viewport: their setters
// notify it, which does nothing then.
bool OwnValueOfDisposed(VALUE self, const char* name, VALUE value) {
  // True only when a disposed viewport is handed its own object back, which is how those objects'
  // notifications end quietly; any other value on a disposed viewport goes on to the disposed
  // check in Node.
  return RecordOf(self)->viewport == nullptr && value == HiddenIvar(self, name);
}

VALUE GetRect(VALUE self) {
  Node(self);
  return HiddenIvar(self, "rect");
}

VALUE SetRect(VALUE self, VALUE rect) {
  if (OwnValueOfDisposed(self, "rect", rect)) return rect;
  CKvViewport* v = Node(self);
  // TakeRect receives the own rect and the new value, and the Rect it returns places the engine
  // node.
  Place(v, TakeRect(HiddenIvar(self, "rect"), rect));
  return rect;
}

VALUE GetVisible(VALUE self) { return Node(self)->IsVisible() ? Qtrue : Qfalse; }

VALUE SetVisible(VALUE self, VALUE visible) {
  Node(self)->SetVisible(RTEST(visible));
  // This setter returns a normalised true or false, not its argument.
  return RTEST(visible) ? Qtrue : Qfalse;
}

VALUE GetZ(VALUE self) { return INT2NUM(Node(self)->GetZ()); }

VALUE SetZ(VALUE self, VALUE z) {
  CKvViewport* v = Node(self);
  v->SetZ(ToInt32(z));
  return z;
}

VALUE GetOx(VALUE self) { return INT2NUM(Node(self)->ox()); }
VALUE GetOy(VALUE self) { return INT2NUM(Node(self)->oy()); }

VALUE SetOx(VALUE self, VALUE ox) {
  CKvViewport* v = Node(self);
  // The engine sets both coordinates of the origin at once, so each setter passes the current
  // value of the other one.
  v->SetOrigin(ToInt32(ox), v->oy());
  return ox;
}

VALUE SetOy(VALUE self, VALUE oy) {
  CKvViewport* v = Node(self);
  v->SetOrigin(v->ox(), ToInt32(oy));
  return oy;
}

VALUE GetColor(VALUE self) {
  Node(self);
  return HiddenIvar(self, "color");
}

VALUE SetColor(VALUE self, VALUE color) {
  if (OwnValueOfDisposed(self, "color", color)) return color;
  CKvViewport* v = Node(self);
  v->SetColor(TakeColor(HiddenIvar(self, "color"), color));
  return color;
}

VALUE GetTone(VALUE self) {
  Node(self);
  return HiddenIvar(self, "tone");
}

VALUE SetTone(VALUE self, VALUE tone) {
  if (OwnValueOfDisposed(self, "tone", tone)) return tone;
  CKvViewport* v = Node(self);
  v->SetTone(TakeTone(HiddenIvar(self, "tone"), tone));
  return tone;
}

}  // namespace

LiveList<ViewportRecord>& ViewportRecords() {
  static LiveList<ViewportRecord> list;
  return list;
}

VALUE ViewportClass() { return g_viewport_class; }

CKvViewport* ViewportNodeOf(VALUE viewport) {
  // CheckKind raises for anything that is not a Viewport; a disposed Viewport passes and yields
  // null, which Window and Tilemap initialize take as a node without a parent.
  CheckKind(viewport, g_viewport_class);
  return RecordOf(viewport)->viewport;
}

void RegisterViewport() {
  VALUE c = rb_define_class("Viewport", rb_cObject);
  rb_gc_register_mark_object(c);
  g_viewport_class = c;
  rb_define_alloc_func(c, Allocate);
  // The reset step disposes every viewport, and with it the contents of each.
  SetResetStep(ResetStep::kViewports, DisposeAllViewports);
  rb_define_method(c, "initialize", RUBY_METHOD_FUNC(Initialize), -1);
  RefuseCopies(c);
  rb_define_method(c, "dispose", RUBY_METHOD_FUNC(Dispose), 0);
  rb_define_method(c, "flash", RUBY_METHOD_FUNC(Flash), 2);
  rb_define_method(c, "update", RUBY_METHOD_FUNC(Update), 0);
  rb_define_method(c, "rect", RUBY_METHOD_FUNC(GetRect), 0);
  rb_define_method(c, "rect=", RUBY_METHOD_FUNC(SetRect), 1);
  rb_define_method(c, "visible", RUBY_METHOD_FUNC(GetVisible), 0);
  rb_define_method(c, "visible=", RUBY_METHOD_FUNC(SetVisible), 1);
  rb_define_method(c, "z", RUBY_METHOD_FUNC(GetZ), 0);
  rb_define_method(c, "z=", RUBY_METHOD_FUNC(SetZ), 1);
  rb_define_method(c, "ox", RUBY_METHOD_FUNC(GetOx), 0);
  rb_define_method(c, "ox=", RUBY_METHOD_FUNC(SetOx), 1);
  rb_define_method(c, "oy", RUBY_METHOD_FUNC(GetOy), 0);
  rb_define_method(c, "oy=", RUBY_METHOD_FUNC(SetOy), 1);
  rb_define_method(c, "color", RUBY_METHOD_FUNC(GetColor), 0);
  rb_define_method(c, "color=", RUBY_METHOD_FUNC(SetColor), 1);
  rb_define_method(c, "tone", RUBY_METHOD_FUNC(GetTone), 0);
  rb_define_method(c, "tone=", RUBY_METHOD_FUNC(SetTone), 1);
}

}  // namespace marl::graphics
