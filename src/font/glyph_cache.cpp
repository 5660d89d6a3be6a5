// The bounded least-recently-used glyph cache.
#include "font/glyph_cache.h"

namespace marl::font {

namespace {

// Per-entry bookkeeping beyond the glyph itself: the list node and the map
// slot, roughly.
constexpr size_t kEntryOverhead = sizeof(GlyphKey) * 2 + 64;

uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}

}  // namespace

size_t GlyphKeyHash::operator()(const GlyphKey& k) const {
  uint64_t h = k.character;
  h = Mix(h, k.face_id);
  h = Mix(h, static_cast<uint32_t>(k.cell_height));
  h = Mix(h, static_cast<uint32_t>(k.width));
  h = Mix(h, k.flags);
  return static_cast<size_t>(h);
}

GlyphCache::GlyphCache(size_t budget_bytes) : budget_(budget_bytes) {}

GlyphRef GlyphCache::Find(const GlyphKey& key) {
  auto it = map_.find(key);
  if (it == map_.end()) return nullptr;
  if (it->second != lru_.begin()) lru_.splice(lru_.begin(), lru_, it->second);
  return it->second->glyph;
}

GlyphRef GlyphCache::Insert(const GlyphKey& key, Glyph glyph) {
  ++inserts_;
  if (auto old = map_.find(key); old != map_.end()) {
    bytes_ -= old->second->bytes;
    lru_.erase(old->second);
    map_.erase(old);
  }
  const size_t bytes = glyph.MemoryBytes() + kEntryOverhead;
  lru_.push_front(Entry{key, std::make_shared<const Glyph>(std::move(glyph)), bytes});
  map_.emplace(key, lru_.begin());
  bytes_ += bytes;
  // The new entry itself is never dropped, even when it alone exceeds the
  // budget: the caller is about to use it. Glyphs dropped while still in
  // use elsewhere live on until their last user lets go.
  while (bytes_ > budget_ && lru_.size() > 1) {
    const Entry& last = lru_.back();
    bytes_ -= last.bytes;
    map_.erase(last.key);
    lru_.pop_back();
  }
  return lru_.front().glyph;
}

}  // namespace marl::font
