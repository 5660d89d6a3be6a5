// The script class Table: a grid of signed 16-bit cells of one, two or
// three dimensions (table.h), read and written cell by cell by scripts and
// serialised whole by Marshal. Table#[] sits in the hottest loops of game
// scripts (map passability), so it converts its indices with the inline
// fast path and does no more than the checks it must.
#include "script/bind_support.h"
#include "types/bind_values.h"
#include "types/register.h"

#include <new>

namespace marl::types {

namespace {

VALUE g_table_class = Qnil;
void (*g_free_hook)(const Table*) = nullptr;

void FreeTable(void* p) {
  if (g_free_hook != nullptr) g_free_hook(static_cast<const Table*>(p));
  static_cast<Table*>(p)->~Table();
  ruby_xfree(p);
}

size_t TableSize(const void* p) {
  return sizeof(Table) + static_cast<const Table*>(p)->CellCount() * sizeof(int16_t);
}

// The record holds no Ruby values, so there is nothing to mark.
const rb_data_type_t kTableType = {
    "Table", {nullptr, FreeTable, TableSize, nullptr, {nullptr}}, nullptr, nullptr, RUBY_TYPED_FREE_IMMEDIATELY};

// The record starts as an empty table: xcalloc's zeros are exactly the
// state the default constructor gives.
VALUE Allocate(VALUE klass) {
  Table* rec;
  VALUE obj = TypedData_Make_Struct(klass, Table, &kTableType, rec);
  new (rec) Table();
  return obj;
}

// Turns a failed table operation into the script's error. Sizes that
// cannot be allocated raise the interpreter's memory error; damaged
// serialised data raises ArgumentError as Marshal does for its own.
void RaiseFor(Table::Status status, int32_t x, int32_t y, int32_t z) {
  switch (status) {
    case Table::Status::kOk:
      return;
    case Table::Status::kTooLarge:
      rb_raise(rb_eNoMemError, "table of %d x %d x %d cells is too large", x, y, z);
    case Table::Status::kNoMemory:
      rb_raise(rb_eNoMemError, "failed to allocate memory for a table of %d x %d x %d cells", x, y, z);
    case Table::Status::kTooShort:
      rb_raise(rb_eArgError, "marshal data too short");
  }
}

// Tells the collector about cell memory that it did not allocate, so that
// scripts making many large tables still trigger collections.
void AccountCells(const Table* t) {
  if (t->count() > 0) rb_gc_adjust_memory_usage(static_cast<ssize_t>(t->count()) * 2);
}

// The common part of initialize and resize: (xsize [, ysize [, zsize]]).
// (Frames that a conversion error unwinds hold no arrays: the interpreter
// unwinds with a longjmp that AddressSanitizer cannot follow.)
template <Table::Status (Table::*Op)(int32_t, int32_t, int32_t, int32_t)>
VALUE Reshape(int argc, VALUE* argv, VALUE self) {
  script::CheckArgumentCount(argc, 1, 3);
  const int32_t x = script::ToInt32(argv[0]);
  const int32_t y = argc >= 2 ? script::ToInt32(argv[1]) : 1;
  const int32_t z = argc >= 3 ? script::ToInt32(argv[2]) : 1;
  Table* t = GetTable(self);
  const Table::Status status = (t->*Op)(argc, x, y, z);
  RaiseFor(status, x, y, z);
  AccountCells(t);
  return self;
}

VALUE InitializeCopy(VALUE self, VALUE other) {
  if (!script::CheckCopySource(self, other)) return self;
  Table* t = GetTable(self);
  const Table* from = GetTable(other);
  RaiseFor(t->CopyFrom(*from), from->xsize(), from->ysize(), from->zsize());
  AccountCells(t);
  return self;
}

VALUE Dump(VALUE self, VALUE) {
  const Table* t = GetTable(self);
  VALUE str = rb_str_new(nullptr, static_cast<long>(t->SerializedSize()));
  t->Serialize(reinterpret_cast<uint8_t*>(RSTRING_PTR(str)));
  return str;
}

VALUE Load(VALUE klass, VALUE str) {
  StringValue(str);
  VALUE obj = rb_obj_alloc(klass);
  Table* t = GetTable(obj);
  const Table::Status status = t->Load(reinterpret_cast<const uint8_t*>(RSTRING_PTR(str)),
                                       static_cast<size_t>(RSTRING_LEN(str)));
  RB_GC_GUARD(str);
  RaiseFor(status, 0, 0, 0);
  AccountCells(t);
  return obj;
}

// Three coordinates, the ones the table's dimensions do not take being 0.
struct Coordinates {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
};

// Converts every index in order (a conversion may run script code through
// to_int), keeping the first three. Returned by value: the frames a
// conversion error unwinds hold no address-taken locals.
Coordinates Indices(int count, const VALUE* argv) {
  Coordinates c;
  for (int i = 0; i < count; ++i) {
    const int32_t v = script::ToInt32(argv[i]);
    if (i == 0) c.x = v;
    else if (i == 1) c.y = v;
    else if (i == 2) c.z = v;
  }
  return c;
}

// Table#[] in full: any receiver the checked accessor accepts, indices of
// any kind (converted in order, raising as NUM2INT does). Kept out of line
// so that the fast path below stays free of register saves.
[[gnu::noinline]] VALUE ArefGeneral(int argc, VALUE* argv, VALUE self) {
  const Table* t = GetTable(self);
  if (argc != t->dimensions()) script::RaiseArgumentCount(t->dimensions(), argc);
  const Coordinates c = Indices(argc, argv);
  const int16_t* cell = t->At(c.x, c.y, c.z);
  return cell ? INT2FIX(*cell) : Qnil;
}

// A Fixnum index inside 0 .. size-1, the only kind the fast path takes (a
// single unsigned comparison also refuses negative indices); -1 otherwise.
inline long IndexInside(VALUE v, int32_t size) {
  if (!RB_FIXNUM_P(v)) return -1;
  const unsigned long n = static_cast<unsigned long>(RB_FIX2LONG(v));
  return n < static_cast<unsigned long>(size) ? static_cast<long>(n) : -1;
}

// Table#[] runs per cell in scripts' hottest loops. The common case (a
// receiver whose data type is exactly Table's and which has a cell for
// every coordinate inside its sizes, as many Fixnum indices as the table
// has dimensions, each inside its size) is answered here without calls.
// Everything else takes the general path, which gives nil for indices
// outside the table or its cells and raises the errors. Such a table has
// every size at least 1, so the indices that are not given (0) lie inside.
VALUE Aref(int argc, VALUE* argv, VALUE self) {
  if (RB_TYPE_P(self, RUBY_T_DATA) && RTYPEDDATA_P(self) && RTYPEDDATA_TYPE(self) == &kTableType) {
    const Table* t = static_cast<const Table*>(RTYPEDDATA_DATA(self));
    long x = 0, y = 0, z = 0;
    bool fast = argc == t->dimensions() && t->HasEveryCell();
    switch (fast ? argc : 0) {
      case 3:
        z = IndexInside(argv[2], t->zsize());
        [[fallthrough]];
      case 2:
        y = IndexInside(argv[1], t->ysize());
        [[fallthrough]];
      case 1:
        x = IndexInside(argv[0], t->xsize());
        fast = (x | y | z) >= 0;
        break;
      default:
        fast = false;
    }
    if (fast) {
      const long xs = t->xsize();
      const long ys = t->ysize();
      return INT2FIX(t->cells()[x + xs * (y + ys * z)]);
    }
  }
  return ArefGeneral(argc, argv, self);
}

VALUE Aset(int argc, VALUE* argv, VALUE self) {
  Table* t = GetTable(self);
  const long expected = static_cast<long>(t->dimensions()) + 1;
  if (argc != expected) script::RaiseArgumentCount(expected, argc);
  const Coordinates c = Indices(argc - 1, argv);
  if (!t->At(c.x, c.y, c.z)) return Qnil;
  const int16_t v = static_cast<int16_t>(static_cast<uint16_t>(script::ToInt32(argv[argc - 1])));
  // The value's conversion may have run script code that resized the table,
  // so the cell is looked up again.
  int16_t* cell = t->At(c.x, c.y, c.z);
  if (!cell) return Qnil;
  *cell = v;
  return INT2FIX(v);
}

VALUE XSize(VALUE self) { return INT2NUM(GetTable(self)->xsize()); }
VALUE YSize(VALUE self) { return INT2NUM(GetTable(self)->ysize()); }
VALUE ZSize(VALUE self) { return INT2NUM(GetTable(self)->zsize()); }

}  // namespace

VALUE TableClass() { return g_table_class; }

Table* GetTable(VALUE value) { return static_cast<Table*>(rb_check_typeddata(value, &kTableType)); }

Table* TableOrNull(VALUE value) {
  if (!rb_typeddata_is_kind_of(value, &kTableType)) return nullptr;
  return static_cast<Table*>(RTYPEDDATA_DATA(value));
}

void SetTableFreeHook(void (*hook)(const Table* table)) { g_free_hook = hook; }

void RegisterTable() {
  VALUE c = rb_define_class("Table", rb_cObject);
  rb_gc_register_mark_object(c);
  g_table_class = c;
  rb_define_alloc_func(c, Allocate);
  rb_define_method(c, "initialize", RUBY_METHOD_FUNC(Reshape<&Table::Init>), -1);
  rb_define_method(c, "initialize_copy", RUBY_METHOD_FUNC(InitializeCopy), 1);
  rb_define_method(c, "resize", RUBY_METHOD_FUNC(Reshape<&Table::Resize>), -1);
  rb_define_method(c, "_dump", RUBY_METHOD_FUNC(Dump), 1);
  rb_define_singleton_method(c, "_load", RUBY_METHOD_FUNC(Load), 1);
  rb_define_method(c, "[]", RUBY_METHOD_FUNC(Aref), -1);
  rb_define_method(c, "[]=", RUBY_METHOD_FUNC(Aset), -1);
  rb_define_method(c, "xsize", RUBY_METHOD_FUNC(XSize), 0);
  rb_define_method(c, "ysize", RUBY_METHOD_FUNC(YSize), 0);
  rb_define_method(c, "zsize", RUBY_METHOD_FUNC(ZSize), 0);
}

}  // namespace marl::types
