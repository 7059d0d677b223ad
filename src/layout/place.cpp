/*
 * Works out the folders a file belongs in from its name alone. A Placer first records, for each
 * ruleset field, its trimmed name and how many separator-cut pieces it spans. destination_folder
 * then cuts the file's stem into pieces and hands them to the fields from left to right. It turns
 * each layout segment into one cleaned folder name, falling back to the layout's fallback.
 * folder_text and relative_folder_text render folder paths as text for display.
 */
#include "layout/place.h"

#include <span>

#include "layout/layout.h"
#include "platform/path_text.h"
#include "rules/compile.h"
#include "text/join.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::layout {
namespace {

// Cuts at every occurrence of `cut` (one whole code point); empty pieces are kept.
std::vector<std::string_view> split_pieces(std::string_view s, std::string_view cut) {
  // Steps one code point at a time, so the cut is found only at code-point boundaries: "A_B__C"
  // cut by "_" gives A, B, an empty piece and C. An empty cut leaves s whole.
  std::vector<std::string_view> pieces;
  if (cut.empty()) {
    pieces.push_back(s);
    return pieces;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t length = text::decode_at(s, i).length;
    if (s.compare(i, length, cut) == 0 && length == cut.size()) {
      pieces.push_back(s.substr(start, i - start));
      start = i + length;
    }
    i += length;
  }
  pieces.push_back(s.substr(start));
  return pieces;
}

}  // namespace

std::size_t count_parts(std::string_view text, std::string_view separator) {
  // "YYYY_MM_DD" with separator "_" gives 3, so a date in that pattern takes three pieces of a
  // file name.
  return split_pieces(text, rules::first_character(separator)).size();
}

std::string date_inner_delimiter(std::string_view pattern, std::string_view separator) {
  if (count_parts(pattern, separator) <= 1) return {};
  return rules::first_part_cut(pattern, separator);
}

Placer::Placer(records::Layout layout, const records::Ruleset& ruleset)
    : layout_(std::move(layout)),
      separator_first_(rules::first_character(ruleset.separator)),
      fallback_(check_folder_name(layout_.fallback)) {
  fields_.reserve(ruleset.fields.size());
  for (const records::Field& field : ruleset.fields) {
    // Every field spans one piece with no inner delimiter unless it is a date.
    FieldSlot slot{std::string(text::trim_white_space(field.name)), 1, {}};
    if (const auto* date = field.kind.get_if<records::FieldKind::Date>()) {
      slot.span = count_parts(date->pattern, ruleset.separator);
      slot.inner_delimiter = date_inner_delimiter(date->pattern, ruleset.separator);
    }
    fields_.push_back(std::move(slot));
  }
}

std::vector<std::string> Placer::destination_folder(std::string_view file_name) const {
  std::string_view stem = file_name;
  std::string ext;
  // dot > 0 keeps a leading dot in the stem: ".bashrc" has no extension, while "a.tar.gz" has stem
  // "a.tar" and extension "gz", lowercased.
  if (const std::size_t dot = file_name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    stem = file_name.substr(0, dot);
    ext = text::to_lower(file_name.substr(dot + 1));
  }

  const std::vector<std::string_view> pieces = split_pieces(stem, separator_first_);
  std::vector<std::pair<std::string_view, std::string>> values;  // (trimmed field name, value)
  std::size_t cursor = 0;
  for (const FieldSlot& field : fields_) {
    // cursor never passes pieces.size(), so this subtraction cannot wrap. The first field with too
    // few pieces left stops the walk, and that field and every later one get no value; leftover
    // pieces are ignored.
    if (pieces.size() - cursor < field.span) break;
    // With fields Discipline, a YYYY_MM_DD date and Project and separator "_", the stem
    // "EL_2024_05_01_Tower" gives Discipline EL, then 2024, 05 and 01 joined by inner_delimiter,
    // then Project Tower.
    std::string value(pieces[cursor]);
    for (std::size_t k = 1; k < field.span; ++k) {
      value += field.inner_delimiter;
      value += pieces[cursor + k];
    }
    cursor += field.span;
    // A field whose name trims to empty still takes its pieces but yields no value.
    if (!field.name.empty()) values.emplace_back(field.name, std::move(value));
  }

  std::vector<std::string> folders;
  for (const records::Segment& segment : layout_.segments) {
    std::string raw;
    if (const auto* literal = segment.get_if<records::Segment::Literal>()) {
      raw = std::string(text::trim_white_space(literal->value));
    } else if (const auto* field = segment.get_if<records::Segment::Field>()) {
      for (const auto& [name, value] : values) {
        // Names match case-insensitively in ASCII; when names repeat, the first field's value
        // wins.
        if (text::ascii_iequals(name, field->name)) {
          raw = value;
          break;
        }
      }
    } else {
      raw = ext;
    }
    std::string folder = check_folder_name(raw);
    // A segment whose text cleans to nothing uses the fallback; if that is empty too, the segment
    // adds no folder, so the result can hold fewer folders than segments.
    if (folder.empty()) folder = fallback_;
    if (!folder.empty()) folders.push_back(std::move(folder));
  }
  return folders;
}

std::vector<std::string> destination_folder(std::string_view file_name,
                                            const records::Layout& layout,
                                            const records::Ruleset& ruleset) {
  // Builds a new Placer on each call; a caller placing many files can build one Placer and reuse
  // it.
  return Placer(layout, ruleset).destination_folder(file_name);
}

std::string folder_text(const std::vector<std::string>& components) {
  std::string out;
  for (const std::string& component : components) {
    if (!out.empty()) out += '/';
    out += component;
  }
  return out;
}

std::string relative_folder_text(std::string_view root, std::string_view path) {
  const std::optional<std::string> parent = platform::parent_folder(path);
  // A path with no parent folder reads as the root.
  if (!parent) return "(root)";
  const std::vector<std::string_view> root_parts = platform::path_components(root);
  const std::vector<std::string_view> parent_parts = platform::path_components(*parent);
  // The root's components must be a prefix of the parent's, and the leading '/' is compared on its
  // own, so an absolute and a relative path with the same components never count as one under the
  // other.
  const bool under = parent_parts.size() >= root_parts.size() &&
                     std::equal(root_parts.begin(), root_parts.end(), parent_parts.begin()) &&
                     (root.starts_with('/') == parent->starts_with('/'));
  // Outside the root the whole parent is shown. Below it only the components past the root's are
  // shown, so parent components data, in, a, b under root data, in give "a/b".
  if (!under) return text::lossy_utf8(*parent);
  if (parent_parts.size() == root_parts.size()) return "(root)";
  const auto below_root = std::span(parent_parts).subspan(root_parts.size());
  return text::lossy_utf8(text::join(below_root, "/"));
}

}  // namespace dravolint::layout
