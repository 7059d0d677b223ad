// text/join.h: texts joined with a separator, the one way the program writes a list.
//   text::join(allowed, ", ")  // {"A", "B"} gives "A, B"; an empty list gives ""
#pragma once
#include <string>
#include <string_view>

namespace dravolint::text {

// Every item of `items` (strings or string views) in order, `separator` between each two.
template <typename Items>
std::string join(const Items& items, std::string_view separator) {
  std::string out;
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += separator;
    first = false;
    out += item;
  }
  return out;
}

}  // namespace dravolint::text
