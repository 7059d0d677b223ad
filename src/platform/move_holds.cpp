#include "platform/move_holds.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/fs.h"
#include "platform/path_text.h"

namespace dravolint::platform {

bool is_held_by_system(const std::string& path) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_TYPE,
              &sx) != 0)
    return false;
  const std::uint64_t held = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  return (sx.stx_attributes & sx.stx_attributes_mask & held) != 0;
}

std::optional<MoveHold> MoveHolds::of(const std::string& path, const std::string& new_path) {
  const std::string folder = parent_folder(path).value_or("/");
  const std::string name(last_component(path));
  if (!cad_lock_names(name).empty()) {
    auto listed = locks_.find(folder);
    if (listed == locks_.end()) {
      ListedLocks locks;
      if (auto listing = list_folder(folder, FinalLink::follow); listing.ok()) {
        locks = ListedLocks(listing->entries);
      }
      listed = locks_.emplace(folder, std::move(locks)).first;
    }
    if (const std::vector<std::string> held = listed->second.of(name); !held.empty()) {
      return MoveHold{"in use", held.front()};
    }
  }
  if (is_held_by_system(path) || !takes_names(folder) ||
      !takes_names(nearest_present(parent_folder(new_path).value_or("/")))) {
    return MoveHold{"read-only", ""};
  }
  return std::nullopt;
}

bool MoveHolds::takes_names(const std::string& folder) {
  auto [it, fresh] = takes_.try_emplace(folder, true);
  if (fresh) it->second = takes_new_names(folder);
  return it->second;
}

std::string MoveHolds::nearest_present(std::string folder) {
  while (!is_folder(folder)) {
    std::optional<std::string> up = parent_folder(folder);
    if (!up || *up == folder) break;
    folder = std::move(*up);
  }
  return folder;
}

}  // namespace dravolint::platform
