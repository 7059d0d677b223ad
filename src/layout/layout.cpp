/*
 * Supplies the built-in layouts and the rules that make text usable as one folder name.
 * check_folder_name does the cleaning, and validate_layout runs it on a layout's fallback and
 * literal segments, refusing any that clean to nothing or exceed kMaxFolderNameBytes.
 */
#include "layout/layout.h"

#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::layout {
namespace {

// The nine characters listed here plus whatever text::is_control accepts; check_folder_name drops
// each refused code point and does not replace it.
bool is_refused_in_folder_name(char32_t cp) {
  switch (cp) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      return true;
    default:
      return text::is_control(cp);
  }
}

// Removes every leading and trailing dot, however many: "..a.b.." gives "a.b".
std::string_view trim_dots(std::string_view s) {
  while (!s.empty() && s.front() == '.') s.remove_prefix(1);
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  return s;
}

}  // namespace

std::string default_layout_fallback() {
  return "Unsorted";
}

records::Layout file_type_layout() {
  return records::Layout{"By file type", {records::Segment::Ext{}}, default_layout_fallback()};
}

records::LayoutStore builtin_layout_store() {
  records::LayoutStore store;
  store.active = "By file type";
  store.layouts.push_back(file_type_layout());
  store.layouts.push_back(
      records::Layout{"By discipline, then project (example)",
                      {records::Segment::Field{"Discipline"}, records::Segment::Field{"Project"}},
                      default_layout_fallback()});
  return store;
}

std::string check_folder_name(std::string_view name) {
  std::string kept;
  kept.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const text::CodePoint cp = text::decode_at(name, i);
    // A byte that is not UTF-8 would make a folder whose name no page can show or send back.
    if (cp.valid && !is_refused_in_folder_name(cp.value)) kept.append(name.substr(i, cp.length));
    i += cp.length;
  }
  // White space is trimmed both before and after the dots go, because each pass can expose what
  // the other removes: "  .x. " gives "x", and ". x" also gives "x".
  std::string_view s = text::trim_white_space(kept);
  s = text::trim_white_space(trim_dots(s));
  if (s == "." || s == "..") return {};
  // Copied out because s is a view into kept, which ends with this call.
  return std::string(s);
}

Status validate_layout(const records::Layout& layout) {
  if (text::trim_white_space(layout.name).empty()) return Error{"a layout needs a name"};
  if (layout.segments.empty()) return Error{"a layout needs at least one folder segment"};
  // Both length errors measure and quote the cleaned name, the one a folder would actually get; a
  // literal that cleans to nothing is quoted as written. A 256-byte cleaned name fails, while 255
  // passes.
  const std::string fallback = check_folder_name(layout.fallback);
  if (fallback.empty()) return Error{"the fallback folder name is invalid"};
  // A folder name no disk can make would refuse every move into it: said when saved, not
  // found out file by file when applied.
  if (fallback.size() > kMaxFolderNameBytes)
    return Error{"the fallback folder name '" + fallback +
                 "' is too long: a folder name is at most " + std::to_string(kMaxFolderNameBytes) +
                 " bytes"};
  for (const records::Segment& segment : layout.segments) {
    const auto* literal = segment.get_if<records::Segment::Literal>();
    if (literal == nullptr) continue;
    const std::string cleaned = check_folder_name(literal->value);
    if (cleaned.empty())
      return Error{"folder name '" + literal->value + "' is not a valid folder name"};
    if (cleaned.size() > kMaxFolderNameBytes)
      return Error{"folder name '" + cleaned + "' is too long: a folder name is at most " +
                   std::to_string(kMaxFolderNameBytes) + " bytes"};
  }
  return Ok{};
}

}  // namespace dravolint::layout
