// The family names Windows games ask for, and the installed faces that stand
// in for them.
//
// Games name the faces of the machine they were written on: Arial, MS Gothic,
// 黑体 (SimHei, the runtime's default), and so on. Each such name has a list
// of candidate families, best first: faces with the same metrics where a free
// one exists (Liberation for Arial, Times New Roman and Courier New), else
// faces of the same script and kind. The first candidate that is installed
// is the name's face; a name none of whose candidates is installed stays
// unknown.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace marl::font {

struct AliasRule {
  std::string alias;                   // the Windows family name
  std::vector<std::string> candidates;  // installed families to use, best first
};

// Every rule, in a fixed order (Latin faces first, then Chinese, Japanese
// and Korean).
const std::vector<AliasRule>& AliasRules();

struct ResolvedAlias {
  std::string alias;
  std::string family;  // the installed family it stands for
};

// The aliases whose candidates include an installed family (installed tells
// which are), each with the first such family. Names that are themselves
// installed families are not aliased: the real face wins.
std::vector<ResolvedAlias> ResolveAliases(const std::function<bool(const std::string&)>& installed);

}  // namespace marl::font
