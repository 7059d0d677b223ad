#include "platform/link_move.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "platform/path_text.h"

namespace dravolint::platform {
namespace {

std::optional<FileId> followed_id(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// The file `target` (a link's relative text) reaches from `folder`, which may not stand yet:
// its missing levels are plain folders once made, holding nothing the link could mean, so a
// climb out of them is taken as text and any name inside them reaches nothing.
std::optional<FileId> reached_from(const std::string& folder, std::string_view target) {
  const auto lexical = normalize_lexically(folder);
  if (!lexical) return std::nullopt;
  std::string standing = *lexical;
  std::vector<std::string> missing;  // levels below `standing` a move would make
  while (!is_present(standing)) {
    const auto parent = parent_folder(standing);
    if (!parent) return std::nullopt;
    missing.emplace_back(last_component(standing));
    standing = *parent;
  }
  std::string path = standing;
  for (const std::string_view part : path_components(target)) {
    if (!missing.empty()) {
      if (part != "..") return std::nullopt;  // a name inside a folder not made yet
      missing.pop_back();
      continue;
    }
    path = join_path(path, part);  // ".." left to the system, which climbs as it will
  }
  if (!missing.empty()) return std::nullopt;  // the target is a folder the move makes
  return followed_id(path);
}

}  // namespace

LinkMove link_after_move(const std::string& path, const std::string& new_folder) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return LinkMove::not_a_link;
  std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
  const ssize_t got = ::readlink(path.c_str(), target.data(), target.size());
  if (got < 0 || static_cast<std::size_t>(got) >= target.size()) return LinkMove::leads_elsewhere;
  target.resize(static_cast<std::size_t>(got));
  if (target.starts_with('/')) return LinkMove::same_target;
  const auto folder = parent_folder(path);
  if (!folder) return LinkMove::leads_elsewhere;
  const auto here = normalize_lexically(*folder);
  const auto there = normalize_lexically(new_folder);
  if (here && there && *here == *there) return LinkMove::same_target;
  const auto now = followed_id(path);
  if (!now) return LinkMove::leads_elsewhere;
  const auto after = reached_from(new_folder, target);
  return after && *after == *now ? LinkMove::same_target : LinkMove::leads_elsewhere;
}

}  // namespace dravolint::platform
