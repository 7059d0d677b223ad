// layout/place.h: where a layout puts one file, read from its name alone.
//
// The stem is cut at the standard's separator (its first character only; empty pieces
// count) and the pieces go to the standard's fields by position, a date field taking as
// many pieces as its pattern spans. The name is not evaluated: a name that does not comply
// still gets values for as many fields as its pieces reach. Folder levels are joined with
// "/" wherever they become text.
//   auto folders = layout::destination_folder("P1-2024-05-01-A101.dwg", layout, ruleset);
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "records/layout.h"
#include "records/ruleset.h"

namespace dravolint::layout {

// The number of pieces `text` falls into at every occurrence of the first character of
// `separator` (empty pieces count): at least 1, and 1 when the separator is empty.
std::size_t count_parts(std::string_view text, std::string_view separator);

// The character that rejoins the pieces of a date spanning several pieces: the first
// White_Space, "-", "_" or separator character in `pattern`. Empty when the pattern spans
// one piece or holds none of them.
std::string date_inner_delimiter(std::string_view pattern, std::string_view separator);

// A layout and a standard prepared once for placing many names.
class Placer {
 public:
  Placer(records::Layout layout, const records::Ruleset& ruleset);
  // The destination folder's components, outermost first (possibly none).
  std::vector<std::string> destination_folder(std::string_view file_name) const;

 private:
  struct FieldSlot {
    std::string name;             // trimmed; empty ones take pieces but record nothing
    std::size_t span = 1;         // pieces the field takes
    std::string inner_delimiter;  // joins a date's pieces
  };
  records::Layout layout_;
  std::string separator_first_;  // the separator's first code point, UTF-8
  std::vector<FieldSlot> fields_;
  std::string fallback_;  // the layout's fallback, cleaned; empty adds no level
};

// Placer(layout, ruleset).destination_folder(file_name).
std::vector<std::string> destination_folder(std::string_view file_name,
                                            const records::Layout& layout,
                                            const records::Ruleset& ruleset);

// Folder components joined with "/"; empty for none.
std::string folder_text(const std::vector<std::string>& components);

// The file's folder relative to `root` as text ("/" between levels, bad bytes as U+FFFD):
// "(root)" when it lies directly in the root or has no folder, the folder's full text when
// it does not lie under the root. Compared component by component, letter case counting.
std::string relative_folder_text(std::string_view root, std::string_view path);

}  // namespace dravolint::layout
