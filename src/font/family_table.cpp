// Enumerating fontconfig's faces and choosing a face by weight and slant.
#include "font/family_table.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <limits>

namespace marl::font {

namespace {

// Returns the first value of the object, or the fallback when the face has none. A face without
// FC_WIDTH, for example, gets FC_WIDTH_NORMAL, so Choose counts it as normal width and adds
// nothing to its score.
int IntegerOf(FcPattern* p, const char* object, int fallback) {
  int v = fallback;
  return FcPatternGetInteger(p, object, 0, &v) == FcResultMatch ? v : fallback;
}

// Returns the n-th string value, or an empty string when it is absent. The text is copied out, so
// it outlives the font set destroyed in FromConfig.
std::string StringOf(FcPattern* p, const char* object, int n) {
  FcChar8* s = nullptr;
  if (FcPatternGetString(p, object, n, &s) != FcResultMatch || s == nullptr) return std::string();
  return reinterpret_cast<const char*>(s);
}

}  // namespace

// An empty pattern lists every face of the configuration, carrying only the objects named here.
// When the pattern, the object set or the listing cannot be made, the table comes back empty.
// Everything fontconfig allocated is freed before returning; the table keeps only copies.
FamilyTable FamilyTable::FromConfig(FcConfig* config) {
  FamilyTable table;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH,
                                          FC_VARIABLE, static_cast<char*>(nullptr));
  FcFontSet* set = (pattern != nullptr && objects != nullptr) ? FcFontList(config, pattern, objects) : nullptr;
  if (set != nullptr) {
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* p = set->fonts[i];
      // A variable font is listed once as a whole and once per named
      // instance; the instances are the faces.
      FcBool variable = FcFalse;
      if (FcPatternGetBool(p, FC_VARIABLE, 0, &variable) == FcResultMatch && variable) continue;
      FaceInfo face;
      face.path = StringOf(p, FC_FILE, 0);
      // A face without a file cannot be opened later, so it never becomes a candidate.
      if (face.path.empty()) continue;
      face.index = IntegerOf(p, FC_INDEX, 0);
      face.weight = IntegerOf(p, FC_WEIGHT, FC_WEIGHT_REGULAR);
      face.slant = IntegerOf(p, FC_SLANT, FC_SLANT_ROMAN);
      face.width = IntegerOf(p, FC_WIDTH, FC_WIDTH_NORMAL);
      face.style = StringOf(p, FC_STYLE, 0);
      std::vector<std::string> families;
      // Reads family names until fontconfig has no more. Empty names are dropped, so a face whose
      // names are all empty is not added by AddFace.
      for (int n = 0;; ++n) {
        FcChar8* s = nullptr;
        if (FcPatternGetString(p, FC_FAMILY, n, &s) != FcResultMatch) break;
        if (s != nullptr && *s != 0) families.emplace_back(reinterpret_cast<const char*>(s));
      }
      table.AddFace(face, families);
    }
    FcFontSetDestroy(set);
  }
  if (objects != nullptr) FcObjectSetDestroy(objects);
  if (pattern != nullptr) FcPatternDestroy(pattern);
  return table;
}

// The face's position in faces_ goes into the list of each of its names. A face with no names is
// not stored at all, so every list in by_name_ holds at least one index.
void FamilyTable::AddFace(const FaceInfo& face, const std::vector<std::string>& families) {
  if (families.empty()) return;
  const size_t index = faces_.size();
  faces_.push_back(face);
  for (const std::string& name : families) {
    // try_emplace makes a list only for a new name, which is why names_ holds each name once, in
    // first-seen order.
    auto [it, added] = by_name_.try_emplace(name);
    if (added) names_.push_back(name);
    // A face that names its family twice is still one candidate.
    if (it->second.empty() || it->second.back() != index) it->second.push_back(index);
  }
}

// Worked example for bold, not italic (target 200): Regular (roman, width 100, weight 80) scores
// 120, Bold Condensed (width 75, weight 200) scores 25000, and Bold Italic scores 1000000. Regular
// wins and is then emboldened synthetically, because 80 is below FC_WEIGHT_DEMIBOLD.
FaceChoice FamilyTable::Choose(const std::string& family, bool bold, bool italic) const {
  FaceChoice choice;
  auto it = by_name_.find(family);
  if (it == by_name_.end()) return choice;
  // The slant matters most, then a normal width, then the nearest weight;
  // among equals the first enumerated wins.
  const int target = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
  // The first face always beats this start value, and a found name always has at least one face,
  // so choice.face is set before it is dereferenced below. The strict comparison keeps the earlier
  // face on ties.
  long best = std::numeric_limits<long>::max();
  for (size_t i : it->second) {
    const FaceInfo& f = faces_[i];
    const bool slanted = f.slant != FC_SLANT_ROMAN;
    const long score = (slanted != italic ? 1000000L : 0L) + std::labs(f.width - FC_WIDTH_NORMAL) * 1000L +
                       std::labs(f.weight - target);
    if (score < best) {
      best = score;
      choice.face = &f;
    }
  }
  choice.synthetic_bold = bold && choice.face->weight < FC_WEIGHT_DEMIBOLD;
  choice.synthetic_italic = italic && choice.face->slant == FC_SLANT_ROMAN;
  return choice;
}

}  // namespace marl::font
