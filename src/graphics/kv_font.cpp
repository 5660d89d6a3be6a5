// The native font record.
#include "graphics/kv_font.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace marl::graphics {

CKvFont::CKvFont(std::shared_ptr<font::FontLibrary> library) : library_(std::move(library)) { DropFaces(); }

void CKvFont::ClearNames() {
  names_.clear();
  stale_ = true;
}

bool CKvFont::AddName(const std::string& name) {
  if (!library_ || names_.size() >= kMaxFaces || !library_->Contains(name)) return false;
  names_.push_back(name);
  stale_ = true;
  return true;
}

void CKvFont::SetSize(int size) {
  if (size != size_) stale_ = true;
  size_ = size;
}

void CKvFont::SetWeight(int weight) {
  if (weight != weight_) stale_ = true;
  weight_ = weight;
}

void CKvFont::SetItalic(bool italic) {
  if (italic != italic_) stale_ = true;
  italic_ = italic;
}

void CKvFont::SetHorizontalScale(double scale) {
  if (scale == scale_) return;
  scale_ = scale;
  if (stale_) return;  // everything open goes at the next use anyway
  // The set of this scale, if kept, becomes the current one; else a new
  // empty set does, the oldest going when too many are kept.
  auto kept = std::find_if(sets_.begin(), sets_.end(), [scale](const FaceSet& set) { return set.scale == scale; });
  if (kept == sets_.end()) {
    if (sets_.size() >= kKeptScales) sets_.pop_back();
    FaceSet fresh;
    fresh.scale = scale;
    sets_.insert(sets_.begin(), std::move(fresh));
  } else {
    std::rotate(sets_.begin(), kept, kept + 1);
  }
}

void CKvFont::DropFaces() {
  sets_.clear();
  FaceSet fresh;
  fresh.scale = scale_;
  sets_.push_back(std::move(fresh));
}

font::SizedFace* CKvFont::GetFace(int i) {
  if (i < 0 || i >= name_count() || !library_) return nullptr;
  if (stale_) {
    DropFaces();
    stale_ = false;
  }
  const auto slot = static_cast<size_t>(i);
  FaceSet& current = sets_.front();
  if (current.tried[slot]) return current.faces[slot].get();
  current.tried[slot] = true;
  font::FaceStyle style;
  style.cell_height = size_;
  style.bold = weight_ >= kBoldWeight;
  style.italic = italic_;
  std::shared_ptr<font::SizedFace> face = library_->OpenFace(names_[slot], style);
  if (face && scale_ != 1.0) {
    // Windows narrows a font by its average character width: the natural
    // face's average width scaled, over its height. A width that truncates
    // to 0 means the natural width, as it does there.
    const double width = std::trunc(size_ * scale_ * face->average_width() / face->height());
    if (width >= 1.0) {
      style.width = width > 65536.0 ? 65536 : static_cast<int>(width);
      face = library_->OpenFace(names_[slot], style);
    }
  }
  current.faces[slot] = std::move(face);
  return current.faces[slot].get();
}

}  // namespace marl::graphics
