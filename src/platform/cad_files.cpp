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

bool is_cad_lock_name(std::string_view name) {
  return ends_with_folded(name, ".dwl") || ends_with_folded(name, ".dwl2");
}

// A name as two spellings of it are compared: composed, then lower-cased.
std::string folded(std::string_view name) {
  return text::to_lower(text::to_nfc(name));
}

}  // namespace

bool is_lock_or_autosave_name(std::string_view name) {
  if (name.size() >= 2 && name.substr(0, 2) == "~$") return true;
  return is_cad_lock_name(name) || ends_with_folded(name, ".sv$");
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

ListedLocks::ListedLocks(const std::vector<DirEntry>& entries) {
  for (const DirEntry& entry : entries) {
    if (entry.kind == EntryType::file && is_cad_lock_name(entry.name)) {
      locks_.emplace(folded(entry.name), entry.name);
    }
  }
}

std::vector<std::string> ListedLocks::of(std::string_view name) const {
  std::vector<std::string> found;
  if (locks_.empty()) return found;  // the usual case: no lock in the folder
  for (const std::string& lock : cad_lock_names(name)) {
    const auto [first, last] = locks_.equal_range(folded(lock));
    for (auto it = first; it != last; ++it) found.push_back(it->second);
  }
  return found;
}

std::optional<std::string> CadLocks::beside(const OpenFolder& folder, std::string_view name) {
  const std::vector<std::string> locks = cad_lock_names(name);
  if (locks.empty()) return std::nullopt;
  // The usual spelling, asked now: CAD may have opened the drawing since the listing.
  for (const std::string& lock : locks) {
    if (is_regular_file_in(folder, lock)) return lock;
  }
  auto listed = listed_.find(folder.id);
  if (listed == listed_.end()) {
    auto listing = list_open_folder(folder);
    listed =
        listed_.emplace(folder.id, listing.ok() ? ListedLocks(listing->entries) : ListedLocks())
            .first;
  }
  for (const std::string& lock : listed->second.of(name)) {
    // Still there, and still a file: a lock deleted since the listing holds nothing.
    if (is_regular_file_in(folder, lock)) return lock;
  }
  return std::nullopt;
}

}  // namespace dravolint::platform
