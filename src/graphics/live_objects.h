// The live-object lists of the game graphics classes, and what ties a
// bitmap to the objects that show it.
//
// Record lists: one per Ruby class, of the native records of all its Ruby
// objects from allocation to collection, disposed or not, in the order they
// were made. A reset disposes every object on them (DisposeAllGameObjects).
// Engine lists: one per engine class that shows bitmaps, of its live engine
// objects; a bitmap's change notice and its disposal reach the objects that
// show it through them.
//
// Where the classes that do not exist yet join in:
//   - a class with a record list defines its list (LiveList<XRecord>) beside
//     its binding and registers its dispose-all step with SetResetStep; a
//     class whose objects can live in a viewport also registers how it
//     disposes the objects in one (SetViewportMemberDisposal);
//   - an engine class that shows bitmaps keeps its engine list beside its
//     engine code and registers BitmapDisplay hooks with SetBitmapDisplay:
//     sprites and planes a `changed` hook (mark every object showing the
//     surface as changed over its whole area) and a `release` hook (show no
//     bitmap); windows and tilemaps a `release` hook only (clear their
//     contents, skin, tileset or autotile slots).
// An engine class whose objects live in viewports also follows their
// scrolling and effects: AddViewportFollower (kv_viewport.h).
// The hooks also run when the garbage collector frees a bitmap: they must not
// call into Ruby. Everything here is used on the interpreter's thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace marl::engine {
class CNxSprite;
class CNxSurface;
}

namespace marl::graphics {

// A list of pointers in insertion order. ForEach visits by index, so entries
// appended during a visit are visited too and removals are not allowed then.
template <class T>
class LiveList {
 public:
  void Add(T* item) { items_.push_back(item); }
  // Removes every entry equal to item.
  void Remove(T* item) { items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end()); }
  bool Contains(const T* item) const { return std::find(items_.begin(), items_.end(), item) != items_.end(); }
  size_t size() const { return items_.size(); }
  template <class Fn>
  void ForEach(Fn fn) const {
    for (size_t i = 0; i < items_.size(); ++i) fn(items_[i]);
  }

 private:
  std::vector<T*> items_;
};

// ---- Reset disposal ----

// The steps of the reset, in the order they run.
enum class ResetStep { kBitmaps, kViewports, kSprites, kTilemaps, kPlanes, kWindows, kCount };
// Installs the dispose-all operation of a class (null removes it).
void SetResetStep(ResetStep step, void (*dispose_all)());
// Disposes every live game object, class by class in the reset order:
// bitmaps, viewports (each with the objects in it), sprites, tilemaps,
// planes, windows. Records stay on their lists as disposed objects.
void DisposeAllGameObjects();

// ---- Objects in a viewport ----

// The classes whose objects can live in a viewport, in the order a viewport
// disposes them.
enum class ViewportMember { kSprites, kTilemaps, kPlanes, kWindows, kCount };
// Installs how a class disposes its objects whose parent is the given
// viewport node (destroying each engine object and clearing its record).
void SetViewportMemberDisposal(ViewportMember kind, void (*dispose_in)(engine::CNxSprite* viewport));
// Disposes every object in the viewport: sprites, tilemaps, planes, windows.
void DisposeObjectsInViewport(engine::CNxSprite* viewport);

// ---- Objects that show bitmaps ----

struct BitmapDisplay {
  // Marks every object of the kind that shows the surface as changed; null
  // for kinds that are not told of changes (windows, tilemaps).
  void (*changed)(engine::CNxSurface* surface) = nullptr;
  // Makes every object of the kind that shows the surface let go of it.
  void (*release)(engine::CNxSurface* surface) = nullptr;
  // Told of every write to the surface's pixels, with or without a change
  // notice, by kinds that keep pictures made from it (tilemaps); null for
  // the others.
  void (*written)(engine::CNxSurface* surface) = nullptr;
};
enum class DisplayKind { kSprites, kPlanes, kWindows, kTilemaps, kCount };
void SetBitmapDisplay(DisplayKind kind, const BitmapDisplay& display);

// The bitmap's change notice: sprites and planes showing the surface are
// marked as changed (and the written hooks run).
void NotifyBitmapChanged(engine::CNxSurface* surface);
// A write to the bitmap's pixels that gives no change notice (set_pixel):
// only the written hooks run.
void NotifyBitmapWritten(engine::CNxSurface* surface);
// Before a bitmap's surface is destroyed: every object showing it lets go.
void ReleaseBitmapFromDisplays(engine::CNxSurface* surface);

}  // namespace marl::graphics
