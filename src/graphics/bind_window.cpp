// The script class Window: a framed panel drawn from a window skin, showing
// a contents bitmap inside a 16-pixel margin with a blinking cursor, scroll
// arrows and a pause sign. Each method checks and converts its arguments
// and calls the engine window (kv_window.h).
#include "graphics/bind_window.h"

#include "graphics/bind_display.h"
#include "graphics/bind_viewport.h"
#include "graphics/game_host.h"
#include "graphics/kv_screen.h"
#include "graphics/kv_surface.h"
#include "graphics/kv_viewport.h"
#include "graphics/kv_window.h"
#include "script/bind_support.h"
#include "types/bind_values.h"

namespace marl::graphics {

namespace {

using script::CheckArgumentCount;
using script::ToInt32;

// delete on null does nothing, so DropWindow serves dispose, initialize, the collector's free, the
// reset step and viewport disposal alike, however often it is called.
void DropWindow(WindowRecord* rec) {
  delete rec->window;
  rec->window = nullptr;
}

// Same order as for viewports: the engine window, then removal from the live list so that no later
// ForEach visits freed memory, then the record.
void FreeWindow(void* p) {
  auto* rec = static_cast<WindowRecord*>(p);
  DropWindow(rec);
  WindowRecords().Remove(rec);
  ruby_xfree(rec);
}

size_t WindowMemsize(const void* p) {
  const auto* rec = static_cast<const WindowRecord*>(p);
  // A disposed window reports only its record.
  size_t size = sizeof(WindowRecord);
  if (const CKvWindow* w = rec->window) {
    size += sizeof(CKvWindow);
    // The back, frame and cursor surfaces each count with their pixel bytes when present; a null
    // surface adds nothing.
    for (const engine::CNxSurface* s : {w->back_surface(), w->frame_surface(), w->cursor_surface()}) {
      if (s != nullptr) size += s->PixelBytes();
    }
  }
  return size;
}

const rb_data_type_t kWindowType = {
    "Window", {nullptr, FreeWindow, WindowMemsize, nullptr, {nullptr}}, nullptr, nullptr, RUBY_TYPED_FREE_IMMEDIATELY};

// rb_check_typeddata raises TypeError for any object that is not a Window.
WindowRecord* RecordOf(VALUE self) { return static_cast<WindowRecord*>(rb_check_typeddata(self, &kWindowType)); }

// Getters that only read hidden variables still call this, so that they fail on a disposed window.
CKvWindow* Window(VALUE self) { return script::CheckNotDisposed(RecordOf(self)->window, "window"); }

// New objects start without an engine window but are listed at once, so a reset or a viewport's
// disposal before initialize reaches them harmlessly.
VALUE Allocate(VALUE klass) {
  WindowRecord* rec;
  VALUE obj = TypedData_Make_Struct(klass, WindowRecord, &kWindowType, rec);
  rec->window = nullptr;
  WindowRecords().Add(rec);
  return obj;
}

void DisposeAllWindows() { WindowRecords().ForEach([](WindowRecord* rec) { DropWindow(rec); }); }

// Run when a viewport is disposed: only windows whose engine parent is that viewport's node are
// dropped. A window made with an already disposed viewport has no parent and never matches.
void DisposeWindowsIn(engine::CNxSprite* viewport) {
  WindowRecords().ForEach([viewport](WindowRecord* rec) {
    if (rec->window != nullptr && rec->window->parent() == viewport) DropWindow(rec);
  });
}

// ---- Life ----

VALUE Initialize(int argc, VALUE* argv, VALUE self) {
  // At most one argument, an optional viewport; nil or none places the window on the screen, or on
  // nothing when no game host exists.
  CheckArgumentCount(argc, 0, 1);
  GameHost* host = CurrentGameHost();
  engine::CNxSprite* parent = host != nullptr ? host->screen() : nullptr;
  if (argc == 1 && !NIL_P(argv[0])) {
    // A disposed viewport gives a window without a parent: never drawn.
    parent = ViewportNodeOf(argv[0]);
    // The viewport variable is set only when a viewport is given.
    SetHiddenIvar(self, "viewport", argv[0]);
  }
  WindowRecord* rec = RecordOf(self);
  // Calling initialize again drops the previous engine window first.
  DropWindow(rec);
  rec->window = new CKvWindow(parent);
  // Scripts see nil for the skin and the contents at first, and cursor_rect starts as a default
  // Rect owned by this window.
  SetHiddenIvar(self, "windowskin", Qnil);
  SetHiddenIvar(self, "contents", Qnil);
  AttachOwnedRect(self, "cursor_rect", "cursor_rect=", types::Rect{});
  return self;
}

VALUE Dispose(VALUE self) {
  DropWindow(RecordOf(self));
  return Qnil;
}

VALUE IsDisposed(VALUE self) { return RecordOf(self)->window == nullptr ? Qtrue : Qfalse; }

VALUE GetViewport(VALUE self) {
  Window(self);
  return HiddenIvar(self, "viewport");
}

VALUE Update(VALUE self) {
  Window(self)->Update();
  return Qnil;
}

// ---- Skin and contents ----

VALUE GetWindowskin(VALUE self) {
  Window(self);
  return HiddenIvar(self, "windowskin");
}

VALUE SetWindowskin(VALUE self, VALUE bitmap) {
  CKvWindow* w = Window(self);
  CKvSurface* surface;
  // The engine surface changes only when TakeBitmap reports so; the argument is returned in either
  // case.
  if (TakeBitmap(self, "windowskin", bitmap, &surface)) w->SetWindowskin(surface);
  return bitmap;
}

VALUE GetContents(VALUE self) {
  Window(self);
  return HiddenIvar(self, "contents");
}

VALUE SetContents(VALUE self, VALUE bitmap) {
  CKvWindow* w = Window(self);
  CKvSurface* surface;
  // Same rule as windowskin=, under the hidden name "contents".
  if (TakeBitmap(self, "contents", bitmap, &surface)) w->SetContents(surface);
  return bitmap;
}

VALUE GetStretch(VALUE self) { return Window(self)->stretch() ? Qtrue : Qfalse; }

// Only true itself turns stretching on; every other value, truthy ones
// included, turns it off.
VALUE SetStretch(VALUE self, VALUE v) {
  Window(self)->SetStretch(v == Qtrue);
  return v;
}

// ---- Cursor ----

VALUE GetCursorRect(VALUE self) {
  Window(self);
  return HiddenIvar(self, "cursor_rect");
}

VALUE SetCursorRect(VALUE self, VALUE rect) {
  // The own rectangle keeps notifying a disposed window, which then does
  // nothing.
  if (RecordOf(self)->window == nullptr && rect == HiddenIvar(self, "cursor_rect")) return rect;
  CKvWindow* w = Window(self);
  // The values are copied into the own rectangle, which keeps its identity.
  const EdgeRect e = EdgesClamped(TakeRect(HiddenIvar(self, "cursor_rect"), rect));
  // The clamped edges go to the engine as left, top, right and bottom, not as x, y, width and
  // height.
  w->SetCursorRect(engine::NxRect{e.left, e.top, e.right, e.bottom});
  return rect;
}

VALUE GetActive(VALUE self) { return Window(self)->active() ? Qtrue : Qfalse; }

VALUE SetActive(VALUE self, VALUE v) {
  // Plain truthiness, unlike stretch=: any value but nil and false turns the window active.
  Window(self)->SetActive(RTEST(v));
  return v;
}

VALUE GetVisible(VALUE self) { return Window(self)->visible() ? Qtrue : Qfalse; }

VALUE SetVisible(VALUE self, VALUE v) {
  Window(self)->SetVisible(RTEST(v));
  return v;
}

VALUE GetPause(VALUE self) { return Window(self)->pause() ? Qtrue : Qfalse; }

VALUE SetPause(VALUE self, VALUE v) {
  Window(self)->SetPause(RTEST(v));
  return v;
}

// ---- Placement ----

VALUE GetX(VALUE self) { return INT2NUM(Window(self)->x()); }
// Each getter reads the engine window, so it raises once the window is disposed, like the setters.
VALUE GetY(VALUE self) { return INT2NUM(Window(self)->y()); }
VALUE GetWidth(VALUE self) { return INT2NUM(Window(self)->width()); }
VALUE GetHeight(VALUE self) { return INT2NUM(Window(self)->height()); }
VALUE GetZ(VALUE self) { return INT2NUM(Window(self)->z()); }
VALUE GetOx(VALUE self) { return INT2NUM(Window(self)->ox()); }
VALUE GetOy(VALUE self) { return INT2NUM(Window(self)->oy()); }

// The integer setters share their shape: the disposed check, the
// conversion, the engine call.
template <void (CKvWindow::*Set)(int32_t)>
VALUE SetInteger(VALUE self, VALUE v) {
  // The disposed check comes before the conversion, so a disposed window fails even when the value
  // could not be converted.
  CKvWindow* w = Window(self);
  (w->*Set)(ToInt32(v));
  return v;
}

// ---- Opacities ----

VALUE GetOpacity(VALUE self) { return INT2NUM(Window(self)->opacity()); }
VALUE GetBackOpacity(VALUE self) { return INT2NUM(Window(self)->back_opacity()); }
VALUE GetContentsOpacity(VALUE self) { return INT2NUM(Window(self)->contents_opacity()); }

// The same shape as SetInteger, but the value goes through ClampedOpacity first; the script gets
// back its own argument, not the clamped number.
template <void (CKvWindow::*Set)(int32_t)>
VALUE SetOpacityValue(VALUE self, VALUE v) {
  CKvWindow* w = Window(self);
  (w->*Set)(ClampedOpacity(v));
  return v;
}

}  // namespace

// A function-local static is built on first use, so the list exists whichever registration or
// allocation reaches it first.
LiveList<WindowRecord>& WindowRecords() {
  static LiveList<WindowRecord> list;
  return list;
}

void RegisterWindow() {
  VALUE c = rb_define_class("Window", rb_cObject);
  rb_gc_register_mark_object(c);
  rb_define_alloc_func(c, Allocate);
  SetResetStep(ResetStep::kWindows, DisposeAllWindows);
  // Disposing a viewport reaches its windows through DisposeWindowsIn, registered here under
  // kWindows.
  SetViewportMemberDisposal(ViewportMember::kWindows, DisposeWindowsIn);
  RefuseCopies(c);
  rb_define_method(c, "initialize", RUBY_METHOD_FUNC(Initialize), -1);
  rb_define_method(c, "dispose", RUBY_METHOD_FUNC(Dispose), 0);
  rb_define_method(c, "disposed?", RUBY_METHOD_FUNC(IsDisposed), 0);
  rb_define_method(c, "viewport", RUBY_METHOD_FUNC(GetViewport), 0);
  rb_define_method(c, "update", RUBY_METHOD_FUNC(Update), 0);
  rb_define_method(c, "windowskin", RUBY_METHOD_FUNC(GetWindowskin), 0);
  rb_define_method(c, "windowskin=", RUBY_METHOD_FUNC(SetWindowskin), 1);
  rb_define_method(c, "contents", RUBY_METHOD_FUNC(GetContents), 0);
  rb_define_method(c, "contents=", RUBY_METHOD_FUNC(SetContents), 1);
  rb_define_method(c, "stretch", RUBY_METHOD_FUNC(GetStretch), 0);
  rb_define_method(c, "stretch=", RUBY_METHOD_FUNC(SetStretch), 1);
  rb_define_method(c, "cursor_rect", RUBY_METHOD_FUNC(GetCursorRect), 0);
  rb_define_method(c, "cursor_rect=", RUBY_METHOD_FUNC(SetCursorRect), 1);
  rb_define_method(c, "active", RUBY_METHOD_FUNC(GetActive), 0);
  rb_define_method(c, "active=", RUBY_METHOD_FUNC(SetActive), 1);
  rb_define_method(c, "visible", RUBY_METHOD_FUNC(GetVisible), 0);
  rb_define_method(c, "visible=", RUBY_METHOD_FUNC(SetVisible), 1);
  rb_define_method(c, "pause", RUBY_METHOD_FUNC(GetPause), 0);
  rb_define_method(c, "pause=", RUBY_METHOD_FUNC(SetPause), 1);
  rb_define_method(c, "x", RUBY_METHOD_FUNC(GetX), 0);
  // Each integer property is one SetInteger instance bound to one engine setter, so a new property
  // needs a getter above and one more instance here.
  rb_define_method(c, "x=", RUBY_METHOD_FUNC(SetInteger<&CKvWindow::SetX>), 1);
  rb_define_method(c, "y", RUBY_METHOD_FUNC(GetY), 0);
  rb_define_method(c, "y=", RUBY_METHOD_FUNC(SetInteger<&CKvWindow::SetY>), 1);
  rb_define_method(c, "width", RUBY_METHOD_FUNC(GetWidth), 0);
  rb_define_method(c, "width=", RUBY_METHOD_FUNC(SetInteger<&CKvWindow::SetWidth>), 1);
  rb_define_method(c, "height", RUBY_METHOD_FUNC(GetHeight), 0);
  rb_define_method(c, "height=", RUBY_METHOD_FUNC(SetInteger<&CKvWindow::SetHeight>), 1);
  rb_define_method(c, "z", RUBY_METHOD_FUNC(GetZ), 0);
  rb_define_method(c, "z=", RUBY_METHOD_FUNC(SetInteger<&CKvWindow::SetZ>), 1);
  rb_define_method(c, "ox", RUBY_METHOD_FUNC(GetOx), 0);
  rb_define_method(c, "ox=", RUBY_METHOD_FUNC(SetInteger<&CKvWindow::SetOx>), 1);
  rb_define_method(c, "oy", RUBY_METHOD_FUNC(GetOy), 0);
  rb_define_method(c, "oy=", RUBY_METHOD_FUNC(SetInteger<&CKvWindow::SetOy>), 1);
  rb_define_method(c, "opacity", RUBY_METHOD_FUNC(GetOpacity), 0);
  // The three opacities use SetOpacityValue instead, so their values are clamped where the other
  // integers are not.
  rb_define_method(c, "opacity=", RUBY_METHOD_FUNC(SetOpacityValue<&CKvWindow::SetOpacity>), 1);
  rb_define_method(c, "back_opacity", RUBY_METHOD_FUNC(GetBackOpacity), 0);
  rb_define_method(c, "back_opacity=", RUBY_METHOD_FUNC(SetOpacityValue<&CKvWindow::SetBackOpacity>), 1);
  rb_define_method(c, "contents_opacity", RUBY_METHOD_FUNC(GetContentsOpacity), 0);
  rb_define_method(c, "contents_opacity=", RUBY_METHOD_FUNC(SetOpacityValue<&CKvWindow::SetContentsOpacity>), 1);
}

}  // namespace marl::graphics
