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

bool reached_without_links(const std::string& folder, const std::string& resolved_root) {
  if (resolved_root.empty()) return false;
  std::optional<std::string> level = folder;
  while (level) {
    const auto parent = parent_folder(*level);
    auto resolved = platform::canonical_path(*level);
    if (resolved.ok()) {
      if (resolved.value() == resolved_root) return true;
      if (!lies_inside(resolved.value(), resolved_root) || !parent) return false;
      auto resolved_parent = platform::canonical_path(*parent);
      if (!resolved_parent.ok() ||
          resolved.value() != join_path(resolved_parent.value(), last_component(*level))) {
        return false;  // this level is a link
      }
    } else if (platform::is_present(*level)) {
      return false;  // there, but it does not resolve: a dangling or looping link
    }
    level = parent;
  }
  return false;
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
