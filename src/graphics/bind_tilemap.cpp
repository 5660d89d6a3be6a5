// The script classes Tilemap, a scrolling map of tiles drawn from a tileset
// and seven autotiles with priorities and flashing cells, and
// TilemapAutotiles, the object behind Tilemap#autotiles through which
// scripts set the autotile slots. Each method checks and converts its
// arguments and calls the engine tilemap (kv_tilemap.h).
#include "graphics/bind_tilemap.h"

#include "graphics/bind_display.h"
#include "graphics/bind_viewport.h"
#include "graphics/game_host.h"
#include "graphics/kv_screen.h"
#include "graphics/kv_surface.h"
#include "graphics/kv_tilemap.h"
#include "graphics/kv_viewport.h"
#include "script/bind_support.h"
#include "types/bind_values.h"

namespace marl::graphics {

namespace {

using script::CheckArgumentCount;
using script::CheckKind;
using script::ToInt32;

VALUE g_autotiles_class = Qnil;

// ---- Records ----

void DropTilemap(TilemapRecord* rec) {
  delete rec->tilemap;
  rec->tilemap = nullptr;
}

void FreeTilemap(void* p) {
  auto* rec = static_cast<TilemapRecord*>(p);
  DropTilemap(rec);
  TilemapRecords().Remove(rec);
  ruby_xfree(rec);
}

size_t TilemapMemsize(const void* p) {
  const auto* rec = static_cast<const TilemapRecord*>(p);
  // The engine tilemap and its tile class table.
  return sizeof(TilemapRecord) + (rec->tilemap != nullptr ? sizeof(CKvTilemap) + 65536 : 0);
}

const rb_data_type_t kTilemapType = {"Tilemap",
                                     {nullptr, FreeTilemap, TilemapMemsize, nullptr, {nullptr}},
                                     nullptr,
                                     nullptr,
                                     RUBY_TYPED_FREE_IMMEDIATELY};

TilemapRecord* RecordOf(VALUE self) { return static_cast<TilemapRecord*>(rb_check_typeddata(self, &kTilemapType)); }

CKvTilemap* Tilemap(VALUE self) { return script::CheckNotDisposed(RecordOf(self)->tilemap, "tilemap"); }

// A TilemapAutotiles refers to its Tilemap object, whose record says
// whether the engine tilemap still exists.
struct AutotilesRecord {
  VALUE tilemap;
};

void MarkAutotiles(void* p) { rb_gc_mark(static_cast<AutotilesRecord*>(p)->tilemap); }
void FreeAutotiles(void* p) { ruby_xfree(p); }
size_t AutotilesMemsize(const void*) { return sizeof(AutotilesRecord); }

const rb_data_type_t kAutotilesType = {"TilemapAutotiles",
                                       {MarkAutotiles, FreeAutotiles, AutotilesMemsize, nullptr, {nullptr}},
                                       nullptr,
                                       nullptr,
                                       RUBY_TYPED_FREE_IMMEDIATELY};

VALUE Allocate(VALUE klass) {
  TilemapRecord* rec;
  VALUE obj = TypedData_Make_Struct(klass, TilemapRecord, &kTilemapType, rec);
  rec->tilemap = nullptr;
  TilemapRecords().Add(rec);
  return obj;
}

void DisposeAllTilemaps() { TilemapRecords().ForEach([](TilemapRecord* rec) { DropTilemap(rec); }); }

void DisposeTilemapsIn(engine::CNxSprite* viewport) {
  TilemapRecords().ForEach([viewport](TilemapRecord* rec) {
    if (rec->tilemap != nullptr && rec->tilemap->parent() == viewport) DropTilemap(rec);
  });
}

VALUE NewAutotiles(VALUE tilemap) {
  AutotilesRecord* rec;
  VALUE obj = TypedData_Make_Struct(g_autotiles_class, AutotilesRecord, &kAutotilesType, rec);
  rec->tilemap = tilemap;
  return obj;
}

// ---- Life ----

VALUE Initialize(int argc, VALUE* argv, VALUE self) {
  CheckArgumentCount(argc, 0, 1);
  GameHost* host = CurrentGameHost();
  engine::CNxSprite* parent = host != nullptr ? host->screen() : nullptr;
  if (argc == 1 && !NIL_P(argv[0])) {
    // A disposed viewport gives a tilemap without a parent: never drawn.
    parent = ViewportNodeOf(argv[0]);
    SetHiddenIvar(self, "viewport", argv[0]);
  }
  TilemapRecord* rec = RecordOf(self);
  DropTilemap(rec);
  // The engine starts with the shared blank surface in every slot while
  // the script sees nil.
  rec->tilemap = new CKvTilemap(parent, host != nullptr ? host->empty_surface() : nullptr);
  for (const char* name : {"tileset", "map_data", "flash_data", "priorities"}) SetHiddenIvar(self, name, Qnil);
  SetHiddenIvar(self, "autotiles", NewAutotiles(self));
  return self;
}

VALUE Dispose(VALUE self) {
  DropTilemap(RecordOf(self));
  return Qnil;
}

VALUE IsDisposed(VALUE self) { return RecordOf(self)->tilemap == nullptr ? Qtrue : Qfalse; }

VALUE GetViewport(VALUE self) {
  Tilemap(self);
  return HiddenIvar(self, "viewport");
}

VALUE Update(VALUE self) {
  Tilemap(self)->Update();
  return Qnil;
}

// ---- Bitmaps ----

VALUE GetTileset(VALUE self) {
  Tilemap(self);
  return HiddenIvar(self, "tileset");
}

VALUE SetTileset(VALUE self, VALUE bitmap) {
  CKvTilemap* t = Tilemap(self);
  CKvSurface* surface;
  if (TakeBitmap(self, "tileset", bitmap, &surface)) t->SetTileset(surface);
  return bitmap;
}

// Answers also on a disposed tilemap.
VALUE GetAutotiles(VALUE self) { return HiddenIvar(self, "autotiles"); }

// ---- Tables ----

VALUE GetMapData(VALUE self) {
  Tilemap(self);
  return HiddenIvar(self, "map_data");
}

// map_data= and priorities= take no nil: the current value again (nil
// included, before anything was set) does nothing, anything else must be a
// Table.
VALUE SetMapData(VALUE self, VALUE table) {
  CKvTilemap* t = Tilemap(self);
  if (table == HiddenIvar(self, "map_data")) return table;
  CheckKind(table, types::TableClass());
  SetHiddenIvar(self, "map_data", table);
  t->SetMapData(types::TableOrNull(table));
  return table;
}

VALUE GetPriorities(VALUE self) {
  Tilemap(self);
  return HiddenIvar(self, "priorities");
}

VALUE SetPriorities(VALUE self, VALUE table) {
  CKvTilemap* t = Tilemap(self);
  if (table == HiddenIvar(self, "priorities")) return table;
  CheckKind(table, types::TableClass());
  SetHiddenIvar(self, "priorities", table);
  t->SetPriorities(types::TableOrNull(table));
  return table;
}

VALUE GetFlashData(VALUE self) {
  Tilemap(self);
  return HiddenIvar(self, "flash_data");
}

// Nil is always stored and passed on: no flash.
VALUE SetFlashData(VALUE self, VALUE table) {
  CKvTilemap* t = Tilemap(self);
  if (NIL_P(table)) {
    SetHiddenIvar(self, "flash_data", Qnil);
    t->SetFlashData(nullptr);
    return table;
  }
  if (table == HiddenIvar(self, "flash_data")) return table;
  CheckKind(table, types::TableClass());
  SetHiddenIvar(self, "flash_data", table);
  t->SetFlashData(types::TableOrNull(table));
  return table;
}

// ---- Flags and origin ----

VALUE GetVisible(VALUE self) { return Tilemap(self)->visible() ? Qtrue : Qfalse; }

VALUE SetVisible(VALUE self, VALUE v) {
  Tilemap(self)->SetVisible(RTEST(v));
  return v;
}

VALUE GetOx(VALUE self) { return INT2NUM(Tilemap(self)->ox()); }
VALUE GetOy(VALUE self) { return INT2NUM(Tilemap(self)->oy()); }

VALUE SetOx(VALUE self, VALUE v) {
  CKvTilemap* t = Tilemap(self);
  t->SetOx(ToInt32(v));
  return v;
}

VALUE SetOy(VALUE self, VALUE v) {
  CKvTilemap* t = Tilemap(self);
  t->SetOy(ToInt32(v));
  return v;
}

// ---- TilemapAutotiles ----

AutotilesRecord* AutotilesOf(VALUE self) {
  return static_cast<AutotilesRecord*>(rb_check_typeddata(self, &kAutotilesType));
}

// The slot an index names, or -1 for any other index (Integers of any size;
// other values go through the integer conversion, which raises for what is
// not a number).
int SlotOf(VALUE index) {
  if (RB_TYPE_P(index, T_BIGNUM)) return -1;
  const long i = NUM2LONG(index);
  return i >= 0 && i < CKvTilemap::kAutotiles ? static_cast<int>(i) : -1;
}

// The hidden variable of a slot (0..6): "at0" to "at6".
void SlotName(int slot, char (&name)[4]) {
  name[0] = 'a';
  name[1] = 't';
  name[2] = static_cast<char>('0' + slot);
  name[3] = '\0';
}

VALUE GetAutotile(VALUE self, VALUE index) {
  const VALUE tilemap = AutotilesOf(self)->tilemap;
  Tilemap(tilemap);
  const int slot = SlotOf(index);
  if (slot < 0) return Qnil;
  char name[4];
  SlotName(slot, name);
  return HiddenIvar(self, name);
}

VALUE SetAutotile(VALUE self, VALUE index, VALUE bitmap) {
  const VALUE tilemap = AutotilesOf(self)->tilemap;
  CKvTilemap* t = Tilemap(tilemap);
  const int slot = SlotOf(index);
  if (slot < 0) return Qnil;
  char name[4];
  SlotName(slot, name);
  CKvSurface* surface;
  if (TakeBitmap(self, name, bitmap, &surface)) t->SetAutotile(slot, surface);
  return bitmap;
}

}  // namespace

LiveList<TilemapRecord>& TilemapRecords() {
  static LiveList<TilemapRecord> list;
  return list;
}

void RegisterTilemap() {
  VALUE c = rb_define_class("Tilemap", rb_cObject);
  rb_gc_register_mark_object(c);
  rb_define_alloc_func(c, Allocate);
  SetResetStep(ResetStep::kTilemaps, DisposeAllTilemaps);
  SetViewportMemberDisposal(ViewportMember::kTilemaps, DisposeTilemapsIn);
  // A Table the collector frees may still be read by a tilemap the script
  // dropped at the same time, which stays on screen until it is freed too.
  types::SetTableFreeHook(CKvTilemap::ReleaseTable);
  RefuseCopies(c);
  rb_define_method(c, "initialize", RUBY_METHOD_FUNC(Initialize), -1);
  rb_define_method(c, "dispose", RUBY_METHOD_FUNC(Dispose), 0);
  rb_define_method(c, "disposed?", RUBY_METHOD_FUNC(IsDisposed), 0);
  rb_define_method(c, "viewport", RUBY_METHOD_FUNC(GetViewport), 0);
  rb_define_method(c, "update", RUBY_METHOD_FUNC(Update), 0);
  rb_define_method(c, "tileset", RUBY_METHOD_FUNC(GetTileset), 0);
  rb_define_method(c, "tileset=", RUBY_METHOD_FUNC(SetTileset), 1);
  rb_define_method(c, "autotiles", RUBY_METHOD_FUNC(GetAutotiles), 0);
  rb_define_method(c, "map_data", RUBY_METHOD_FUNC(GetMapData), 0);
  rb_define_method(c, "map_data=", RUBY_METHOD_FUNC(SetMapData), 1);
  rb_define_method(c, "flash_data", RUBY_METHOD_FUNC(GetFlashData), 0);
  rb_define_method(c, "flash_data=", RUBY_METHOD_FUNC(SetFlashData), 1);
  rb_define_method(c, "priorities", RUBY_METHOD_FUNC(GetPriorities), 0);
  rb_define_method(c, "priorities=", RUBY_METHOD_FUNC(SetPriorities), 1);
  rb_define_method(c, "visible", RUBY_METHOD_FUNC(GetVisible), 0);
  rb_define_method(c, "visible=", RUBY_METHOD_FUNC(SetVisible), 1);
  rb_define_method(c, "ox", RUBY_METHOD_FUNC(GetOx), 0);
  rb_define_method(c, "ox=", RUBY_METHOD_FUNC(SetOx), 1);
  rb_define_method(c, "oy", RUBY_METHOD_FUNC(GetOy), 0);
  rb_define_method(c, "oy=", RUBY_METHOD_FUNC(SetOy), 1);

  VALUE a = rb_define_class("TilemapAutotiles", rb_cObject);
  rb_gc_register_mark_object(a);
  g_autotiles_class = a;
  // Made only by Tilemap#initialize.
  rb_undef_alloc_func(a);
  rb_define_method(a, "[]", RUBY_METHOD_FUNC(GetAutotile), 1);
  rb_define_method(a, "[]=", RUBY_METHOD_FUNC(SetAutotile), 2);
}

}  // namespace marl::graphics
