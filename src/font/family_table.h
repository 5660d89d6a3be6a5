// FamilyTable: the installed faces as fontconfig knows them, grouped by
// family name.
//
// Every family name of every face counts, localised names included (a
// Chinese face is listed under its English and its Chinese names), in the
// order fontconfig enumerates them, each name once. A name selects its faces
// by exact, case-sensitive comparison. Among a family's faces, the one that
// best fits a weight and slant is chosen; bold or italic that the family has
// no face for is then made synthetically from the face chosen.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

typedef struct _FcConfig FcConfig;

namespace marl::font {

struct FaceInfo {
  std::string path;
  long index = 0;      // face index within the file (collections, named instances)
  int weight = 80;     // fontconfig weight: 80 regular, 200 bold
  int slant = 0;       // fontconfig slant: 0 roman, 100 italic, 110 oblique
  int width = 100;     // fontconfig width: 100 normal
  std::string style;
};

// The face chosen for a family name and style, and what must be made
// synthetically.
struct FaceChoice {
  const FaceInfo* face = nullptr;
  bool synthetic_bold = false;
  bool synthetic_italic = false;
};

class FamilyTable {
 public:
  // Every face of the configuration (its system and application fonts).
  static FamilyTable FromConfig(FcConfig* config);

  const std::vector<std::string>& names() const { return names_; }
  const std::vector<FaceInfo>& faces() const { return faces_; }
  bool Contains(const std::string& family) const { return by_name_.count(family) != 0; }
  // The face of the family that fits bold and italic best; no face when the
  // family is unknown.
  FaceChoice Choose(const std::string& family, bool bold, bool italic) const;

  // Adds a face under the given family names; for tests and FromConfig.
  void AddFace(const FaceInfo& face, const std::vector<std::string>& families);

 private:
  std::vector<std::string> names_;
  std::vector<FaceInfo> faces_;
  std::unordered_map<std::string, std::vector<size_t>> by_name_;
};

}  // namespace marl::font
