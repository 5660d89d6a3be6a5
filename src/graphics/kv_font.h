// CKvFont: the native record of a Font. It holds up to ten accepted face
// names in the order given, the size (a cell height in pixels), the weight
// (400 or 700), italic and the horizontal scale that squeezed text uses, and
// for each face name the face opened in those attributes. The faces are
// opened on first use after a change; every change marks the record stale,
// and the next use drops the open faces before opening new ones (glyphs stay
// in the font library's cache, so re-opening rasterises nothing).
//
// Text drawing (CKvSurface) takes characters face by face from this record:
// the first face that has a glyph for a character draws it.
//
// Squeezed text changes the horizontal scale back and forth at every draw
// (to 1 to measure, then down to the factor that fits); the faces of the
// last few scales are kept aside, so that going back to one opens nothing.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "font/face.h"
#include "font/font_library.h"

namespace marl::graphics {

class CKvFont {
 public:
  static constexpr int kMaxFaces = 10;
  static constexpr int kRegularWeight = 400;
  static constexpr int kBoldWeight = 700;

  // Names are accepted from, and faces opened in, the given library; with
  // none (no game running) no name is accepted and nothing draws.
  explicit CKvFont(std::shared_ptr<font::FontLibrary> library);
  CKvFont(const CKvFont&) = delete;
  CKvFont& operator=(const CKvFont&) = delete;

  // Empties the face list.
  void ClearNames();
  // Appends the name when the library lists it and fewer than ten are in
  // use; true when it was appended.
  bool AddName(const std::string& name);
  int name_count() const { return static_cast<int>(names_.size()); }
  const std::string& name(int i) const { return names_[static_cast<size_t>(i)]; }

  int size() const { return size_; }
  void SetSize(int size);
  int weight() const { return weight_; }
  void SetWeight(int weight);
  bool italic() const { return italic_; }
  void SetItalic(bool italic);
  double horizontal_scale() const { return scale_; }
  void SetHorizontalScale(double scale);
  bool stale() const { return stale_; }

  // Face i in the record's attributes, opened now if need be; null when i
  // names no face or the face cannot be opened. With a horizontal scale
  // other than 1 the face is narrowed to the average character width
  // trunc(size × scale × natural average width ÷ character height), as a
  // Windows font of that width.
  font::SizedFace* GetFace(int i);

  const std::shared_ptr<font::FontLibrary>& library() const { return library_; }

 private:
  void DropFaces();

  std::shared_ptr<font::FontLibrary> library_;
  std::vector<std::string> names_;
  int size_ = 24;
  int weight_ = kRegularWeight;
  bool italic_ = false;
  double scale_ = 1.0;
  bool stale_ = false;
  struct FaceSet {
    double scale = 1.0;
    std::array<std::shared_ptr<font::SizedFace>, kMaxFaces> faces;
    std::array<bool, kMaxFaces> tried{};  // opened (or failed to) since the last change
  };
  // The faces of the current scale first, then those of the scales set
  // before it while nothing else changed (squeezing uses five factors).
  static constexpr size_t kKeptScales = 5;
  std::vector<FaceSet> sets_;
};

}  // namespace marl::graphics
