// support/path_spelling.h: one path below a tree written several ways that all reach the
// same file: as named, through a link to the tree, with "/./" before the file name, or with
// "D/../D" for its first folder. A batch spelled one way and a later batch spelled another
// name the same files with different texts.
//   const Spelled spell(tree.path(), link);
//   spell.path(Spelling::dot, "Sheets/A-101.dwg");  // "<tree>/Sheets/./A-101.dwg"
#pragma once
#include <string>
#include <utility>

namespace dravolint::testing {

enum class Spelling { plain, link, dot, up_down };

inline const char* spelling_name(Spelling s) {
  switch (s) {
    case Spelling::plain:
      return "plain";
    case Spelling::link:
      return "link";
    case Spelling::dot:
      return "D/./";
    case Spelling::up_down:
      return "D/../D";
  }
  return "?";
}

class Spelled {
 public:
  // `tree` is the folder as named, `link` a link to it (made outside the tree).
  Spelled(std::string tree, std::string link) : tree_(std::move(tree)), link_(std::move(link)) {}

  // `rel` (below the tree, "/"-separated) spelled `s`. A path without a folder has no "D" to
  // repeat: up_down then spells it as named.
  std::string path(Spelling s, const std::string& rel) const {
    const auto slash = rel.rfind('/');
    switch (s) {
      case Spelling::plain:
        return tree_ + "/" + rel;
      case Spelling::link:
        return link_ + "/" + rel;
      case Spelling::dot:
        if (slash == std::string::npos) return tree_ + "/./" + rel;
        return tree_ + "/" + rel.substr(0, slash) + "/./" + rel.substr(slash + 1);
      case Spelling::up_down:
        if (slash == std::string::npos) return tree_ + "/" + rel;
        return tree_ + "/" + rel.substr(0, rel.find('/')) + "/../" + rel;
    }
    return tree_ + "/" + rel;
  }

  // The tree itself spelled `s`, as a move batch's root that goes with its paths.
  std::string root(Spelling s) const {
    if (s == Spelling::link) return link_;
    if (s == Spelling::dot) return tree_ + "/.";
    return tree_;
  }

 private:
  std::string tree_;
  std::string link_;
};

}  // namespace dravolint::testing
