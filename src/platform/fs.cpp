#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "text/unicode.h"

namespace dravolint::platform {
namespace {

struct DirClose {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirClose>;

struct FreeDeleter {
  void operator()(char* p) const noexcept { std::free(p); }
};

EntryType type_of_dirent(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryType::file;
    case DT_DIR:
      return EntryType::folder;
    case DT_LNK:
      return EntryType::link;
    default:
      return EntryType::other;
  }
}

EntryType type_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::file;
  if (S_ISDIR(mode)) return EntryType::folder;
  if (S_ISLNK(mode)) return EntryType::link;
  return EntryType::other;
}

bool is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Opens `path` as a folder listing. The descriptor is owned by the DIR from here on.
Result<DirPtr> open_listing(const std::string& path, FinalLink final_link, FileId* id) {
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  if (final_link == FinalLink::refuse) flags |= O_NOFOLLOW;
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return os_error(errno);
  if (id != nullptr) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::close(fd);
      return os_error(err);
    }
    *id = FileId{st.st_dev, st.st_ino};
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    ::close(fd);
    return os_error(err);
  }
  return DirPtr(dir);
}

}  // namespace

std::string os_error_text(int err) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be in `buffer`.
  const char* text = ::strerror_r(err, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(err) + ")";
}

Error os_error(int err) {
  return Error{os_error_text(err), err};
}

namespace {
std::atomic<std::uint64_t> g_listings_taken{0};
}  // namespace

std::uint64_t folder_listings_taken() {
  return g_listings_taken.load(std::memory_order_relaxed);
}

namespace {

// Reads the entries of the folder open as `fd`, each with its type as list_folder gives it,
// straight from getdents64: readdir would first have fdopendir ask two questions of the
// descriptor, two calls more for every folder a walk lists.
std::vector<DirEntry> read_entries(int fd) {
  std::vector<DirEntry> entries;
  alignas(dirent64) char buffer[32768];
  for (;;) {
    const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
    if (got <= 0) break;  // the end, or an entry the listing could not return
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (is_dot_or_dotdot(entry->d_name)) continue;
      EntryType kind = type_of_dirent(entry->d_type);
      if (entry->d_type == DT_UNKNOWN) {
        // Only some file systems leave the type out; ask about the entry itself, never
        // about what a link points to.
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        kind = type_of_mode(st.st_mode);
      }
      entries.push_back(DirEntry{entry->d_name, kind == EntryType::folder, kind});
    }
  }
  return entries;
}

}  // namespace

Result<FolderListing> list_folder(const std::string& path, FinalLink final_link) {
  auto listed = list_folder_open(path, final_link);
  if (!listed.ok()) return listed.error();
  return std::move(listed->listing);
}

Result<OpenListing> list_folder_open(const std::string& path, FinalLink final_link) {
  g_listings_taken.fetch_add(1, std::memory_order_relaxed);
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  if (final_link == FinalLink::refuse) flags |= O_NOFOLLOW;
  OpenListing listed;
  listed.folder = Fd(::open(path.c_str(), flags));
  if (!listed.folder.valid()) return os_error(errno);
  // One statx where fstat would tell the identity alone: the attributes come with it, so a
  // caller that asks the folder's flags next has them without a call of its own.
  struct statx sx {};
  if (::statx(listed.folder.get(), "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO, &sx) !=
      0) {
    return os_error(errno);
  }
  listed.listing.id = FileId{makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino};
  listed.attributes = sx.stx_attributes;
  listed.attributes_mask = sx.stx_attributes_mask;
  listed.listing.entries = read_entries(listed.folder.get());
  return listed;
}

Result<FolderListing> list_open_folder(const OpenFolder& folder) {
  g_listings_taken.fetch_add(1, std::memory_order_relaxed);
  // The held descriptor may be O_PATH, which cannot be listed: open the folder itself anew
  // from it, which names that very folder.
  const Fd listed(::openat(folder.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listed.valid()) return os_error(errno);
  return FolderListing{folder.id, read_entries(listed.get())};
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool takes_new_names(const std::string& path) {
  // Renaming in a folder takes the right to write it and to search it.
  if (::access(path.c_str(), W_OK | X_OK) != 0) {
    return errno != EACCES && errno != EPERM && errno != EROFS;
  }
  // An append-only folder passes every access check, root's too, yet refuses to let a name
  // go. A file system that keeps no such flags (tmpfs, many FUSE ones) answers ENOTTY here.
  Fd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
  int flags = 0;
  if (!folder.valid() || ::ioctl(folder.get(), FS_IOC_GETFLAGS, &flags) != 0) return true;
  return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) == 0;
}

bool is_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::optional<std::uint64_t> file_size_if_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<SizedFile> sized_file_if_file(const std::string& path) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
              STATX_TYPE | STATX_SIZE | STATX_INO | STATX_BTIME | STATX_MTIME, &sx) != 0) {
    return std::nullopt;
  }
  SizedFile file;
  file.own_size = sx.stx_size;
  file.modified_ns = std::int64_t{sx.stx_mtime.tv_sec} * 1'000'000'000 + sx.stx_mtime.tv_nsec;
  file.mark.id = FileId{static_cast<dev_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor)),
                        static_cast<ino_t>(sx.stx_ino)};
  if ((sx.stx_mask & STATX_BTIME) != 0) {
    file.mark.birth.born_ns =
        std::int64_t{sx.stx_btime.tv_sec} * 1'000'000'000 + sx.stx_btime.tv_nsec;
  }
  if (S_ISLNK(sx.stx_mode)) {
    const auto size = file_size_if_file(path);  // what the link leads to, as is_file
    if (!size) return std::nullopt;
    file.size = *size;
    return file;
  }
  if (S_ISDIR(sx.stx_mode)) return std::nullopt;
  file.size = sx.stx_size;
  return file;
}

bool is_present(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

namespace {

// The mark of `name` beneath `at` (AT_FDCWD for a path), never following a link.
std::optional<FileMark> mark_at(int at, const char* name) {
  struct statx sx {};
  if (::statx(at, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_BTIME,
              &sx) != 0) {
    return std::nullopt;
  }
  FileMark mark;
  mark.id = FileId{static_cast<dev_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor)),
                   static_cast<ino_t>(sx.stx_ino)};
  if ((sx.stx_mask & STATX_BTIME) != 0) {
    mark.birth.born_ns = std::int64_t{sx.stx_btime.tv_sec} * 1'000'000'000 + sx.stx_btime.tv_nsec;
  }
  // A file system without handles (EOPNOTSUPP), or with one longer than the room here, leaves
  // the handle unknown.
  union {
    struct file_handle head;
    char room[sizeof(struct file_handle) + MAX_HANDLE_SZ];
  } handle{};
  handle.head.handle_bytes = MAX_HANDLE_SZ;
  int mount_id = 0;
  if (::name_to_handle_at(at, name, &handle.head, &mount_id, 0) == 0) {
    const int type = handle.head.handle_type;
    mark.birth.handle.assign(reinterpret_cast<const char*>(&type), sizeof type);
    mark.birth.handle.append(reinterpret_cast<const char*>(handle.head.f_handle),
                             handle.head.handle_bytes);
  }
  return mark;
}

}  // namespace

bool may_be_same_birth(const FileBirth& a, const FileBirth& b) {
  if (a.born_ns && b.born_ns && *a.born_ns != *b.born_ns) return false;
  return a.handle.empty() || b.handle.empty() || a.handle == b.handle;
}

std::optional<FileMark> file_mark(const std::string& path) {
  return mark_at(AT_FDCWD, path.c_str());
}

std::optional<FileId> file_id(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

Result<FileInfo> file_info(const std::string& path) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT,
              STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx) != 0) {
    return os_error(errno);
  }
  FileInfo info;
  info.size = sx.stx_size;
  info.modified = sx.stx_mtime.tv_sec;
  info.created = (sx.stx_mask & STATX_BTIME) != 0 ? sx.stx_btime.tv_sec : 0;
  info.is_regular = S_ISREG(sx.stx_mode);
  return info;
}

std::uint64_t file_size_or_zero(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

namespace {

using AtCall = int (*)(int from_dir, const char* from, int to_dir, const char* to);

int system_rename_no_replace(int from_dir, const char* from, int to_dir, const char* to) {
  return ::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE);
}

// Never follows a link in the source's place (no AT_SYMLINK_FOLLOW): the link itself moves.
int system_link(int from_dir, const char* from, int to_dir, const char* to) {
  return ::linkat(from_dir, from, to_dir, to, 0);
}

std::atomic<AtCall> g_rename_no_replace{system_rename_no_replace};
std::atomic<AtCall> g_link{system_link};

// `from` (in `from_dir`) renamed to `to` (in `to_dir`), never replacing anything.
Status rename_without_replacing(int from_dir, const char* from, int to_dir, const char* to) {
  if (g_rename_no_replace.load()(from_dir, from, to_dir, to) == 0) return Ok{};
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return os_error(errno);
  // A file system without RENAME_NOREPLACE (FUSE passes no rename flags on): a hard link
  // fails on an existing target too, so link + unlink keeps the promise.
  if (g_link.load()(from_dir, from, to_dir, to) != 0) {
    // Without hard links as well (exFAT and FAT through FUSE), every rename there may replace
    // a file that appears at the new name meanwhile: that is refused, in so many words,
    // rather than risked or called read-only.
    if (errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP) {
      return Error{
          "this disk can\u2019t rename a file without the risk of replacing another of "
          "the same name",
          kNoSafeRename};
    }
    return os_error(errno);
  }
  if (::unlinkat(from_dir, from, 0) != 0) {
    const int err = errno;
    ::unlinkat(to_dir, to, 0);  // a failed move must leave the file at its old path only
    return os_error(err);
  }
  return Ok{};
}

}  // namespace

void set_no_replace_calls(NoReplaceCalls calls) {
  g_rename_no_replace.store(calls.rename_no_replace ? calls.rename_no_replace
                                                    : system_rename_no_replace);
  g_link.store(calls.link ? calls.link : system_link);
}

Status rename_no_replace(const std::string& from, const std::string& to) {
  return rename_without_replacing(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

Status make_folders(const std::string& path, mode_t mode) {
  if (path.empty()) return os_error(ENOENT);
  if (is_folder(path)) return Ok{};  // the usual case: one call instead of one per level
  std::string prefix;
  prefix.reserve(path.size());
  std::size_t pos = 0;
  while (pos <= path.size()) {
    const std::size_t slash = path.find('/', pos);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    prefix.assign(path, 0, end);
    pos = end + 1;
    if (prefix.empty() || end == 0) continue;  // the leading "/" of an absolute path
    if (::mkdir(prefix.c_str(), mode) == 0) continue;
    const int err = errno;
    if (err == EEXIST && is_folder(prefix)) continue;
    return os_error(err == EEXIST ? ENOTDIR : err);
  }
  return Ok{};
}

Status make_data_folder(const std::string& path) {
  if (Status made = make_folders(path, 0700); !made.ok()) {
    return Error{"create data dir: " + made.error().text, made.error().os_errno};
  }
  return Ok{};
}

Result<OpenFolder> open_folder(const std::string& path) {
  Fd fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return os_error(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return os_error(errno);
  return OpenFolder{std::move(fd), FileId{st.st_dev, st.st_ino}};
}

Result<OpenFolder> open_folders_beneath(const OpenFolder& base,
                                        const std::vector<std::string>& levels, bool make_missing,
                                        mode_t mode) {
  // Not O_PATH: with it O_NOFOLLOW opens a link itself instead of refusing it with ELOOP.
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int at = base.fd.get();
  Fd current;
  FileId id = base.id;
  for (const std::string& level : levels) {
    if (level.empty() || level == "." || level == ".." || level.find('/') != std::string::npos) {
      return os_error(EINVAL);
    }
    Fd next(::openat(at, level.c_str(), kFlags));
    if (!next.valid() && errno == ENOENT && make_missing) {
      if (::mkdirat(at, level.c_str(), mode) != 0 && errno != EEXIST) return os_error(errno);
      next = Fd(::openat(at, level.c_str(), kFlags));
    }
    if (!next.valid()) {
      // With O_DIRECTORY a link is refused as ENOTDIR; it is told apart here so that the
      // caller can say a link was met, not a file.
      const int err = errno;
      struct stat link {};
      if (err == ENOTDIR && ::fstatat(at, level.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(link.st_mode)) {
        return os_error(ELOOP);
      }
      return os_error(err);
    }
    struct stat st {};
    if (::fstat(next.get(), &st) != 0) return os_error(errno);
    if (!S_ISDIR(st.st_mode)) return os_error(ENOTDIR);
    id = FileId{st.st_dev, st.st_ino};
    current = std::move(next);
    at = current.get();
  }
  if (!current.valid()) {
    current = Fd(::fcntl(base.fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!current.valid()) return os_error(errno);
  }
  return OpenFolder{std::move(current), id};
}

bool is_present_in(const OpenFolder& folder, const std::string& name) {
  struct stat st {};
  return ::fstatat(folder.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool is_regular_file_in(const OpenFolder& folder, const std::string& name) {
  struct stat st {};
  return ::fstatat(folder.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode);
}

std::optional<FileId> file_id_in(const OpenFolder& folder, const std::string& name) {
  struct stat st {};
  if (::fstatat(folder.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

std::optional<FileMark> file_mark_in(const OpenFolder& folder, const std::string& name) {
  return mark_at(folder.fd.get(), name.c_str());
}

namespace {

constexpr unsigned kLinksMask =
    STATX_TYPE | STATX_NLINK | STATX_INO | STATX_BTIME | STATX_SIZE | STATX_MTIME;

FileLinks links_of(const struct statx& sx);

}  // namespace

std::optional<FileLinks> file_links_in(const OpenFolder& folder, const std::string& name) {
  struct statx sx {};
  if (::statx(folder.fd.get(), name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
              kLinksMask, &sx) != 0) {
    return std::nullopt;
  }
  return links_of(sx);
}

std::optional<FileLinks> file_links_fresh_in(const OpenFolder& folder, const std::string& name) {
  struct statx sx {};
  const Fd file(::openat(folder.fd.get(), name.c_str(),
                         O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (file.valid()) {
    if (::statx(file.get(), "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, kLinksMask, &sx) != 0) {
      return std::nullopt;
    }
    return links_of(sx);
  }
  if (errno == ENOENT) return std::nullopt;
  if (::statx(folder.fd.get(), name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, kLinksMask,
              &sx) != 0) {
    return std::nullopt;
  }
  return links_of(sx);
}

namespace {

FileLinks links_of(const struct statx& sx) {
  FileLinks links;
  links.size = sx.stx_size;
  links.modified_ns = std::int64_t{sx.stx_mtime.tv_sec} * 1'000'000'000 + sx.stx_mtime.tv_nsec;
  links.mark.id = FileId{static_cast<dev_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor)),
                         static_cast<ino_t>(sx.stx_ino)};
  if ((sx.stx_mask & STATX_BTIME) != 0) {
    links.mark.birth.born_ns =
        std::int64_t{sx.stx_btime.tv_sec} * 1'000'000'000 + sx.stx_btime.tv_nsec;
  }
  links.links = sx.stx_nlink;
  links.is_regular = S_ISREG(sx.stx_mode);
  return links;
}

}  // namespace

bool folder_takes_new_names(const OpenFolder& folder, int* why) {
  // Renaming in a folder takes the right to write it and to search it.
  if (::faccessat(folder.fd.get(), ".", W_OK | X_OK, 0) == 0) return true;
  const int err = errno;
  if (err != EACCES && err != EPERM && err != EROFS) return true;
  if (why != nullptr) *why = err;
  return false;
}

Status remove_second_link_in(const OpenFolder& folder, const std::string& name, FileId file) {
  const auto links = file_links_in(folder, name);
  if (!links || !links->is_regular || links->links < 2 || links->mark.id != file) {
    return os_error(EEXIST);
  }
  if (::unlinkat(folder.fd.get(), name.c_str(), 0) != 0) return os_error(errno);
  return Ok{};
}

Status remove_file_name_in(const OpenFolder& folder, const std::string& name) {
  const auto links = file_links_in(folder, name);
  if (!links || !links->is_regular) return os_error(EEXIST);
  if (::unlinkat(folder.fd.get(), name.c_str(), 0) != 0) return os_error(errno);
  return Ok{};
}

std::optional<FileId> folder_id_in(const OpenFolder& folder, const std::string& name) {
  struct stat st {};
  if (::fstatat(folder.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(st.st_mode)) {
    return std::nullopt;
  }
  return FileId{st.st_dev, st.st_ino};
}

bool folder_lists_name_in(const OpenFolder& folder, std::string_view name) {
  // The held descriptor may be O_PATH, which cannot be listed: open the folder itself anew
  // from it, which names that very folder.
  const int fd = ::openat(folder.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* opened = ::fdopendir(fd);
  if (opened == nullptr) {
    ::close(fd);
    return false;
  }
  DirPtr dir(opened);
  for (;;) {
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) return false;
    if (name == entry->d_name) return true;
  }
}

Status rename_no_replace_at(const OpenFolder& from_folder, const std::string& from_name,
                            const OpenFolder& to_folder, const std::string& to_name) {
  return rename_without_replacing(from_folder.fd.get(), from_name.c_str(), to_folder.fd.get(),
                                  to_name.c_str());
}

namespace {

// Whether the open folder lists `a` and whether it lists `b` (bytes compared), in one pass.
std::pair<bool, bool> folder_lists_names_in(const OpenFolder& folder, std::string_view a,
                                            std::string_view b) {
  std::pair<bool, bool> listed{false, false};
  const int fd = ::openat(folder.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return listed;
  DIR* opened = ::fdopendir(fd);
  if (opened == nullptr) {
    ::close(fd);
    return listed;
  }
  DirPtr dir(opened);
  while (const dirent* entry = ::readdir(dir.get())) {
    if (a == entry->d_name) listed.first = true;
    if (b == entry->d_name) listed.second = true;
  }
  return listed;
}

bool same_facts(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_mode == b.st_mode && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

bool is_other_case_of_same_entry(const OpenFolder& folder, const std::string& from_name,
                                 const std::string& to_name) {
  if (from_name == to_name) return false;
  // The target is nearly always absent: then nothing is lower-cased or listed.
  struct stat to {};
  if (::fstatat(folder.fd.get(), to_name.c_str(), &to, AT_SYMLINK_NOFOLLOW) != 0) return false;
  struct stat from {};
  if (::fstatat(folder.fd.get(), from_name.c_str(), &from, AT_SYMLINK_NOFOLLOW) != 0) return false;
  const bool one_inode = from.st_dev == to.st_dev && from.st_ino == to.st_ino;
  if (!one_inode && !same_facts(from, to)) return false;
  if (text::to_lower(from_name) != text::to_lower(to_name)) return false;
  // A name the folder does not list, yet that answers, is the disk matching it to an entry
  // regardless of case; only one entry can match, and the folder lists the other name, which
  // does. Both names listed are two entries (hard links, or two files).
  const auto [lists_from, lists_to] = folder_lists_names_in(folder, from_name, to_name);
  return lists_from != lists_to;
}

Status rename_same_file_at(const OpenFolder& folder, const std::string& from_name,
                           const std::string& to_name) {
  const auto source = file_id_in(folder, from_name);
  if (!source) return os_error(ENOENT);
  const auto target = file_id_in(folder, to_name);
  if (!target) return rename_no_replace_at(folder, from_name, folder, to_name);
  // Only when the target name is the source itself may a plain rename run: it then
  // replaces nothing but the file's own spelling.
  if (!is_other_case_of_same_entry(folder, from_name, to_name)) return os_error(EEXIST);
  const int at = folder.fd.get();
  if (::renameat(at, from_name.c_str(), at, to_name.c_str()) != 0) return os_error(errno);
  return Ok{};
}

Status remove_empty_folder_in(const OpenFolder& folder, const std::string& name) {
  if (::unlinkat(folder.fd.get(), name.c_str(), AT_REMOVEDIR) != 0) return os_error(errno);
  return Ok{};
}

Status remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return os_error(errno);
  return Ok{};
}

namespace {

std::optional<FileId> id_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// Removes every entry of the open folder `at` but its folders, and gives the name of the
// first folder it meets (nothing once the folder holds none).
Result<std::optional<std::string>> empty_all_but_folders(int at) {
  const int fd = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  DIR* raw = ::fdopendir(fd);
  if (raw == nullptr) {
    const int err = errno;
    ::close(fd);
    return os_error(err);
  }
  const DirPtr dir(raw);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return os_error(errno);
      return std::optional<std::string>();
    }
    if (is_dot_or_dotdot(entry->d_name)) continue;
    bool folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(at, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;
        return os_error(errno);
      }
      folder = S_ISDIR(st.st_mode);
    }
    if (folder) return std::optional<std::string>(entry->d_name);
    if (::unlinkat(at, entry->d_name, 0) != 0 && errno != ENOENT) return os_error(errno);
  }
}

}  // namespace

Status remove_tree(const std::string& path) {
  Fd here(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!here.valid()) {
    if (errno == ENOENT) return Ok{};
    // A link (or a file) stands in the folder's place: the name goes, never what it leads to.
    if (errno == ELOOP || errno == ENOTDIR) return remove_file(path);
    return os_error(errno);
  }
  // The levels entered below `path`: each one's name and the identity of the level above it,
  // which ".." must lead back to.
  struct Level {
    std::string name;
    FileId parent;
  };
  std::vector<Level> entered;
  for (;;) {
    auto folder = empty_all_but_folders(here.get());
    if (!folder.ok()) return folder.error();
    if (*folder) {
      const std::optional<FileId> parent = id_of(here.get());
      if (!parent) return os_error(errno);
      Fd down(::openat(here.get(), (*folder)->c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!down.valid()) return os_error(errno);
      entered.push_back(Level{std::move(**folder), *parent});
      here = std::move(down);
      continue;
    }
    if (entered.empty()) break;
    Fd up(::openat(here.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!up.valid()) return os_error(errno);
    if (id_of(up.get()) != entered.back().parent) return os_error(ESTALE);  // moved meanwhile
    here = std::move(up);
    if (::unlinkat(here.get(), entered.back().name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
      return os_error(errno);
    entered.pop_back();
  }
  here.close_now();
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return os_error(errno);
  return Ok{};
}

bool folder_lists_name(const std::string& folder, std::string_view name) {
  auto dir = open_listing(folder, FinalLink::follow, nullptr);
  if (!dir.ok()) return false;
  for (;;) {
    const dirent* entry = ::readdir(dir->get());
    if (entry == nullptr) return false;
    if (name == entry->d_name) return true;
  }
}

bool folder_is_empty(const std::string& path) {
  auto dir = open_listing(path, FinalLink::refuse, nullptr);
  if (!dir.ok()) return false;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir->get());
    if (entry == nullptr) return errno == 0;  // an error reading counts as not empty
    if (!is_dot_or_dotdot(entry->d_name)) return false;
  }
}

Result<std::string> canonical_path(const std::string& path) {
  std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
  if (!resolved) return os_error(errno);
  return std::string(resolved.get());
}

}  // namespace dravolint::platform
