/*
 * Answers, from statx flags and access checks, whether the system or a folder's rights would
 * refuse a rename before one is tried. hold_of, hold_at and says_holds wrap statx, asked either
 * from a folder descriptor or from the working directory. FolderRenameFacts holds one folder open
 * as an O_PATH descriptor, so each file's question goes by name alone, and falls back to asking by
 * path when that open fails. MoveHolds::of checks a CAD lock first, then the file's own hold, then
 * both folders, keeping each folder's answers in its maps.
 */
#include "platform/move_holds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/fs.h"
#include "platform/path_text.h"

namespace dravolint::platform {

namespace {

// A flag counts only where the attributes mask says the disk reports it. Immutable is tested
// first, so a file carrying both flags reads as immutable.
SystemHold hold_of(const struct statx& sx) {
  const std::uint64_t known = sx.stx_attributes_mask;
  if ((sx.stx_attributes & known & STATX_ATTR_IMMUTABLE) != 0) return SystemHold::immutable;
  if ((sx.stx_attributes & known & STATX_ATTR_APPEND) != 0) return SystemHold::append_only;
  return SystemHold::none;
}

// A failed statx (the entry gone, the folder not searchable) answers none. AT_SYMLINK_NOFOLLOW is
// always added, so a link is judged itself.
SystemHold hold_at(int dir, const char* name, int flags) {
  struct statx sx {};
  if (::statx(dir, name, flags | AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_TYPE, &sx) != 0)
    return SystemHold::none;
  return hold_of(sx);
}

}  // namespace

SystemHold system_hold(const std::string& path) {
  return hold_at(AT_FDCWD, path.c_str(), 0);
}

SystemHold system_hold_in(const OpenFolder& folder, const std::string& name) {
  // A held folder may be an O_PATH descriptor: statx reads it all the same.
  return hold_at(folder.fd.get(), name.c_str(), name.empty() ? AT_EMPTY_PATH : 0);
}

namespace {

// Only the mask is read, that is, whether the disk reports either hold at all. A failed statx
// answers true, so the caller goes on to ask each file rather than assume no holds.
bool says_holds(int dir, const char* path, int flags) {
  struct statx sx {};
  if (::statx(dir, path, flags | AT_STATX_SYNC_AS_STAT, STATX_TYPE, &sx) != 0)
    return true;  // not known: asked of each file
  return (sx.stx_attributes_mask & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0;
}

}  // namespace

bool keeps_system_holds(const OpenFolder& folder) {
  return says_holds(folder.fd.get(), "", AT_EMPTY_PATH);
}

bool keeps_system_holds(const std::string& path) {
  return says_holds(AT_FDCWD, path.c_str(), 0);
}

std::string_view system_hold_text(SystemHold hold) {
  switch (hold) {
    case SystemHold::immutable:
      return "immutable";
    case SystemHold::append_only:
      return "append-only";
    case SystemHold::none:
      break;
  }
  return {};
}

bool is_held_by_system(const std::string& path) {
  return system_hold(path) != SystemHold::none;
}

FolderRenameFacts::FolderRenameFacts(const std::string& path) {
  // Two questions of the descriptor, neither walking the path again: may this process rename
  // here, and one statx for both the folder's own flags and whether its disk keeps such flags
  // at all.
  folder_ = Fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  // folder_ stays invalid here, so holds() later asks each file by path as well.
  if (!folder_.valid()) {
    takes_new_names_ = platform::takes_new_names(path);
    keeps_system_holds_ = platform::keeps_system_holds(path);
    return;
  }
  struct statx sx {};
  const bool said =
      ::statx(folder_.get(), "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_TYPE, &sx) == 0;
  ask(path, said, sx.stx_attributes, sx.stx_attributes_mask);
}

FolderRenameFacts::FolderRenameFacts(const std::string& path, Fd folder, std::uint64_t attributes,
                                     std::uint64_t attributes_mask)
    : folder_(std::move(folder)) {
  // The path constructor's result is assigned to this object, and its descriptor (if any) becomes
  // folder_.
  if (!folder_.valid()) {
    *this = FolderRenameFacts(path);
    return;
  }
  ask(path, /*said=*/true, attributes, attributes_mask);
}

void FolderRenameFacts::ask(const std::string& path, bool said, std::uint64_t attributes,
                            std::uint64_t attributes_mask) {
  // Renaming in a folder takes the right to write it and to search it.
  const bool may_write = ::faccessat(folder_.get(), ".", W_OK | X_OK, 0) == 0;
  // errno is read at once, before any other call can overwrite it.
  const int refused = may_write ? 0 : errno;
  constexpr std::uint64_t kHolds = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  keeps_system_holds_ = !said || (attributes_mask & kHolds) != 0;  // unknown: asked
  if (!may_write) {
    // Only a refused permission or a read-only disk means no new names. Any other error, EIO say,
    // counts as takes names and leaves the verdict to the apply.
    takes_new_names_ = refused != EACCES && refused != EPERM && refused != EROFS;
  } else if (said && (attributes_mask & kHolds) == kHolds) {
    // An append-only folder passes every access check, root's too, yet lets no name go.
    takes_new_names_ = (attributes & kHolds) == 0;
  } else {
    takes_new_names_ = platform::takes_new_names(path);  // its flags asked as ioctl flags
  }
}

bool FolderRenameFacts::holds(const std::string& path) const {
  if (!folder_.valid()) return is_held_by_system(path);
  // rfind gives npos with no '/', and npos + 1 wraps to 0. "/jobs/A/plan.dwg" gives "plan.dwg".
  const char* name = path.c_str() + (path.rfind('/') + 1);  // the whole path when no '/'
  return hold_at(folder_.get(), name, 0) != SystemHold::none;
}

std::optional<MoveHold> MoveHolds::of(const std::string& path, const std::string& new_path) {
  const std::string folder = parent_folder(path).value_or("/");
  const std::string name(last_component(path));
  // Names for which cad_lock_names gives nothing skip the lock check and never cause a listing.
  if (!cad_lock_names(name).empty()) {
    auto listed = locks_.find(folder);
    if (listed == locks_.end()) {
      ListedLocks locks;
      // A folder that cannot be listed is stored with no locks, so it is not listed again.
      if (auto listing = list_folder(folder, FinalLink::follow); listing.ok()) {
        locks = ListedLocks(listing->entries);
      }
      listed = locks_.emplace(folder, std::move(locks)).first;
    }
    if (const std::vector<std::string> held = listed->second.of(name); !held.empty()) {
      // Only the first lock found is reported.
      return MoveHold{"in use", held.front()};
    }
  }
  if (is_held_by_system(path)) return MoveHold{"held by system", ""};
  // The destination folder may not exist yet. For "/jobs/dwg/new/plan.dwg" where only /jobs
  // exists, /jobs is asked.
  if (!takes_names(folder) ||
      !takes_names(nearest_present(parent_folder(new_path).value_or("/")))) {
    return MoveHold{"read-only", ""};
  }
  return std::nullopt;
}

bool MoveHolds::takes_names(const std::string& folder) {
  // The placeholder true is replaced by the disk's answer only on first insertion. Later calls
  // reuse it.
  auto [it, fresh] = takes_.try_emplace(folder, true);
  if (fresh) it->second = takes_new_names(folder);
  return it->second;
}

std::string MoveHolds::nearest_present(std::string folder) {
  // The climb stops at "/" or at a path without '/', whose parent is nullopt, and returns the last
  // folder tried.
  while (!is_folder(folder)) {
    std::optional<std::string> up = parent_folder(folder);
    if (!up || *up == folder) break;
    folder = std::move(*up);
  }
  return folder;
}

}  // namespace dravolint::platform
