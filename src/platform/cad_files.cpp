#include "platform/cad_files.h"

#include <array>

#include "platform/path_text.h"
#include "text/unicode.h"

namespace dravolint::platform {
namespace {

bool ends_with_folded(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() &&
         text::ascii_iequals(name.substr(name.size() - suffix.size()), suffix);
}

}  // namespace

bool is_lock_or_autosave_name(std::string_view name) {
  if (name.size() >= 2 && name.substr(0, 2) == "~$") return true;
  return ends_with_folded(name, ".dwl") || ends_with_folded(name, ".dwl2") ||
         ends_with_folded(name, ".sv$");
}

std::vector<std::string> cad_lock_names(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kDrawings = {"dwg", "dxf", "dwt", "dws"};
  const std::string_view ext = extension_of(name);
  bool drawing = false;
  for (std::string_view d : kDrawings) drawing = drawing || text::ascii_iequals(ext, d);
  if (!drawing) return {};
  const std::string stem(name.substr(0, name.size() - ext.size() - 1));
  return {stem + ".dwl", stem + ".dwl2"};
}

}  // namespace dravolint::platform
