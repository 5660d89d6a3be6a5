// The native font record.
#include "graphics/kv_font.h"

#include <cmath>

namespace marl::graphics {

CKvFont::CKvFont(std::shared_ptr<font::FontLibrary> library) : library_(std::move(library)) {}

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
  if (scale != scale_) stale_ = true;
  scale_ = scale;
}

void CKvFont::DropFaces() {
  for (auto& f : faces_) f.reset();
  tried_.fill(false);
}

font::SizedFace* CKvFont::GetFace(int i) {
  if (i < 0 || i >= name_count() || !library_) return nullptr;
  if (stale_) {
    DropFaces();
    stale_ = false;
  }
  const auto slot = static_cast<size_t>(i);
  if (tried_[slot]) return faces_[slot].get();
  tried_[slot] = true;
  font::FaceStyle style;
  style.cell_height = size_;
  style.bold = weight_ >= kBoldWeight;
  style.italic = italic_;
  std::unique_ptr<font::SizedFace> face = library_->OpenFace(names_[slot], style);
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
  faces_[slot] = std::move(face);
  return faces_[slot].get();
}

}  // namespace marl::graphics
