// GlyphCache: rasterised glyphs kept for reuse, bounded in memory.
//
// A glyph is keyed by everything that shapes its pixels: the face file, the
// cell height, bold, italic, the width the face is narrowed to, and the
// character. Drawing the same text again therefore rasterises nothing. When
// the glyphs (and the negative answers for characters a face lacks) exceed the
// byte budget, the least recently used ones are dropped.
//
// One cache serves every face of a font library; it is used on one thread
// only (the interpreter's), like everything that draws text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

#include "font/glyph.h"

namespace marl::font {

struct GlyphKey {
  uint32_t face_id = 0;
  int32_t cell_height = 0;
  int32_t width = 0;
  uint32_t flags = 0;  // bit 0 bold, bit 1 italic
  char32_t character = 0;

  bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const;
};

class GlyphCache {
 public:
  explicit GlyphCache(size_t budget_bytes);
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  // The cached glyph, now the most recently used; null when absent.
  GlyphRef Find(const GlyphKey& key);
  // Stores the glyph (replacing one under the same key) as the most
  // recently used and drops the least recently used others while the total
  // exceeds the budget.
  GlyphRef Insert(const GlyphKey& key, Glyph glyph);

  size_t size() const { return map_.size(); }
  size_t bytes() const { return bytes_; }
  size_t budget() const { return budget_; }
  // Rasterisations so far (Inserts); the tests check that cached text costs none.
  uint64_t insert_count() const { return inserts_; }

 private:
  struct Entry {
    GlyphKey key;
    GlyphRef glyph;
    size_t bytes;
  };
  using List = std::list<Entry>;

  size_t budget_;
  size_t bytes_ = 0;
  uint64_t inserts_ = 0;
  List lru_;  // most recently used first
  std::unordered_map<GlyphKey, List::iterator, GlyphKeyHash> map_;
};

}  // namespace marl::font
