#include "journal/file_ops.h"

#include <algorithm>
#include <cerrno>
#include <set>

#include "platform/fs.h"
#include "platform/path_text.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::journal {

bool is_case_change_of_same_file(const std::string& from, const std::string& to) {
  if (from == to) return false;
  // Identity first: the target is nearly always absent, and then no text is lower-cased.
  const auto b = platform::file_id(to);
  if (!b) return false;
  const auto a = platform::file_id(from);
  if (!a || *a != *b || text::to_lower(from) != text::to_lower(to)) return false;
  // One inode under two names that the folder lists side by side is two hard links, not one
  // name spelled two ways: renaming one onto the other would do nothing and report success.
  // A file system that ignores case lists only the spelling it keeps.
  const auto folder = parent_folder(to);
  return !(folder && platform::folder_lists_name(*folder, last_component(from)) &&
           platform::folder_lists_name(*folder, last_component(to)));
}

Status move_file(const std::string& from, const std::string& to) {
  if (is_case_change_of_same_file(from, to)) return platform::rename_same_file(from, to);
  return platform::rename_no_replace(from, to);
}

std::string canonical_or_written(const std::string& path) {
  auto resolved = platform::canonical_path(path);
  return resolved.ok() ? resolved.value() : path;
}

FoldersBeneathRoot::FoldersBeneathRoot(const std::string& root)
    : lexical_root_(normalize_lexically(root)), root_(platform::open_folder(root)) {}

Result<const platform::OpenFolder*> FoldersBeneathRoot::open(const std::string& folder, bool make) {
  const auto lexical = normalize_lexically(folder);
  if (!lexical_root_ || !lexical ||
      (*lexical != *lexical_root_ && !lies_inside(*lexical, *lexical_root_))) {
    return platform::os_error(ELOOP);
  }
  if (auto found = open_.find(*lexical); found != open_.end()) return &found->second;
  if (!root_.ok()) return root_.error();
  std::vector<std::string> levels;
  const auto root_parts = platform::path_components(*lexical_root_);
  const auto parts = platform::path_components(*lexical);
  for (std::size_t i = root_parts.size(); i < parts.size(); ++i) levels.emplace_back(parts[i]);
  auto opened = platform::open_folders_beneath(root_.value(), levels, make);
  if (!opened.ok()) return opened.error();
  // Rows come folder by folder, so a few folders held open serve nearly every row while the
  // descriptors in use stay bounded.
  if (open_.size() >= kHeldOpen) open_.clear();
  return &open_.emplace(*lexical, std::move(opened.value())).first->second;
}

std::vector<std::string> folders_to_tidy(const std::string& root,
                                         const std::vector<std::string>& folders) {
  const std::string resolved_root = canonical_or_written(root);
  std::set<std::string> seen;
  std::vector<std::string> candidates;
  for (const std::string& start : folders) {
    std::optional<std::string> folder = start;
    while (folder) {
      const std::string resolved = canonical_or_written(*folder);
      // Containment by resolved form: a link inside the root that leads elsewhere must not
      // let the climb reach folders outside it.
      if (resolved == resolved_root || !lies_inside(resolved, resolved_root)) break;
      if (seen.insert(*folder).second) candidates.push_back(*folder);
      folder = parent_folder(*folder);
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return candidates;
}

}  // namespace dravolint::journal
