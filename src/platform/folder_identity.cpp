#include "platform/folder_identity.h"

#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/btrfs_tree.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd.h"
#include "platform/file_read.h"

namespace dravolint::platform {
namespace {

// FS_IOC_GETFSUUID (Linux 6.8): the UUID the file system keeps in its superblock. Declared
// here because older kernel headers lack it; an older kernel answers ENOTTY.
struct FsUuid2 {
  std::uint8_t len;
  std::uint8_t uuid[16];
};
constexpr unsigned long kGetFsUuid = _IOR(0x15, 0, FsUuid2);

std::optional<FileSystemUuid> file_system_uuid(int readable) {
  FsUuid2 got{};
  if (::ioctl(readable, kGetFsUuid, &got) != 0 || got.len != sizeof(FileSystemUuid)) {
    return std::nullopt;
  }
  FileSystemUuid uuid{};
  std::memcpy(uuid.data(), got.uuid, uuid.size());
  // An all-zero UUID is one the file system never set: it names nothing.
  if (std::all_of(uuid.begin(), uuid.end(), [](std::uint8_t b) { return b == 0; })) {
    return std::nullopt;
  }
  return uuid;
}

// File systems whose inode numbers are made up when a file is first met after mounting
// (FAT and exFAT have none on disk; FUSE and SMB number what their server or program names).
bool makes_inodes_per_mount(std::uint64_t fs_type) {
  constexpr unsigned long kCifs = 0xFF534D42;
  constexpr unsigned long kSmb2 = 0xFE534D42;
  switch (static_cast<unsigned long>(fs_type)) {
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case FUSE_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case kCifs:
    case kSmb2:
      return true;
    default:
      return false;
  }
}

// The btrfs subvolume holding the folder: the tree id the file system answers for the
// subvolume's own top inode, which needs no privilege to ask.
std::optional<std::uint64_t> btrfs_subvolume(int readable) {
  btrfs_ioctl_ino_lookup_args args{};
  args.treeid = 0;
  args.objectid = BTRFS_FIRST_FREE_OBJECTID;
  if (::ioctl(readable, BTRFS_IOC_INO_LOOKUP, &args) != 0) return std::nullopt;
  return args.treeid;
}

// f_fsid where the file system derives it from its UUID; XFS derives it from the device
// number and tmpfs and FUSE leave it zero or make it up, so only these are trusted.
std::optional<std::uint64_t> uuid_fsid(const struct statfs& fs) {
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case BTRFS_SUPER_MAGIC:
      break;
    default:
      return std::nullopt;
  }
  std::uint64_t value = 0;
  static_assert(sizeof(fs.f_fsid) == sizeof(value));
  std::memcpy(&value, &fs.f_fsid, sizeof value);
  if (value == 0) return std::nullopt;
  return value;
}

// The boot this system runs in: mount ids start again at each boot.
const std::string& boot_id() {
  static const std::string id = [] {
    auto text = read_regular_file("/proc/sys/kernel/random/boot_id", 64);
    std::string kept;
    if (text.ok()) {
      for (const char ch : text.value()) {
        if (std::isxdigit(static_cast<unsigned char>(ch)) != 0) kept += ch;
      }
    }
    return kept.empty() ? std::string("0") : kept.substr(0, 12);
  }();
  return id;
}

// statx's unique mount id (Linux 6.8): never given to another mount while the system runs.
// Declared here because older headers lack it; an older kernel leaves it out of the mask.
constexpr unsigned kStatxMountIdUnique = 0x00004000U;

std::optional<std::string> mount_of(int fd) {
  struct statx info {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kStatxMountIdUnique | STATX_BTIME,
              &info) == 0 &&
      (info.stx_mask & kStatxMountIdUnique) != 0) {
    return boot_id() + ".u" + std::to_string(static_cast<unsigned long long>(info.stx_mnt_id));
  }
  // An older kernel's mount id is given again to the next mount once this one is gone. The
  // folder's birth time, where the file system keeps one, still tells two disks' top folders
  // apart (each was made when its disk was).
  info = {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID | STATX_BTIME, &info) !=
          0 ||
      (info.stx_mask & STATX_MNT_ID) == 0) {
    return std::nullopt;
  }
  std::string mount =
      boot_id() + "." + std::to_string(static_cast<unsigned long long>(info.stx_mnt_id));
  if ((info.stx_mask & STATX_BTIME) != 0 &&
      (info.stx_btime.tv_sec != 0 || info.stx_btime.tv_nsec != 0)) {
    mount += ".b" + std::to_string(static_cast<long long>(info.stx_btime.tv_sec)) + "." +
             std::to_string(info.stx_btime.tv_nsec);
  }
  return mount;
}

// A field of /proc/self/mountinfo with the system's escapes (\\ooo) read back.
std::string unescaped(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

// The mount `mount_id` as /proc/self/mountinfo lists it; nullopt where it is not listed.
std::optional<DiskFacts::Mount> listed_mount(std::uint64_t mount_id) {
  auto table = read_regular_file("/proc/self/mountinfo", std::size_t{16} << 20);
  if (!table.ok()) return std::nullopt;
  const std::string& text = table.value();
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    std::vector<std::string_view> fields;
    for (std::size_t from = 0; from <= line.size();) {
      std::size_t space = line.find(' ', from);
      if (space == std::string_view::npos) space = line.size();
      fields.push_back(line.substr(from, space - from));
      from = space + 1;
    }
    std::uint64_t id = 0;
    if (fields.size() < 10 ||
        std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), id).ec !=
            std::errc() ||
        id != mount_id) {
      continue;
    }
    // Optional fields run up to a lone "-"; the kind and the source follow it.
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 2 >= fields.size()) return std::nullopt;
    return DiskFacts::Mount{unescaped(fields[dash + 1]), unescaped(fields[dash + 2]),
                            unescaped(fields[3]), unescaped(fields[4])};
  }
  return std::nullopt;
}

// The system's mount id of the open folder (the one /proc/self/mountinfo lists).
std::optional<std::uint64_t> listed_mount_id(int fd) {
  struct statx info {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &info) != 0 ||
      (info.stx_mask & STATX_MNT_ID) == 0) {
    return std::nullopt;
  }
  return info.stx_mnt_id;
}

// What `mount` serves at the open folder: "<kind>|<source>|<path below the served root>";
// nullopt where the folder's path cannot be read (it was removed) or lies outside the mount.
std::optional<std::string> served_at(int fd, const DiskFacts::Mount& mount) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::string path(4096, '\0');
  const ssize_t length = ::readlink(link, path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return std::nullopt;
  path.resize(static_cast<std::size_t>(length));
  if (path.empty() || path[0] != '/') return std::nullopt;  // " (deleted)" and the like
  std::string_view below(path);
  if (mount.point != "/") {
    if (!below.starts_with(mount.point) ||
        (below.size() > mount.point.size() && below[mount.point.size()] != '/')) {
      return std::nullopt;
    }
    below.remove_prefix(mount.point.size());
  }
  std::string served = mount.root == "/" ? std::string() : mount.root;
  served.append(below);
  if (served.empty()) served = "/";
  return mount.kind + "|" + mount.source + "|" + served;
}

// A FUSE mount over no block device makes its numbers up as it goes; one over a block device
// (exFAT through FUSE) reads a disk, and its source (the device) names no disk for certain.
bool serves_by_path(const DiskFacts::Mount& mount) {
  return (mount.kind == "fuse" || mount.kind.starts_with("fuse.")) &&
         !mount.source.starts_with("/dev/");
}

template <typename T>
bool differ(const std::optional<T>& a, const std::optional<T>& b) {
  return a && b && *a != *b;
}

}  // namespace

namespace {

// What the folder's disk says of itself: the same for every folder on one device number, for
// as long as that disk is mounted there.
void read_disk(const OpenFolder& folder, int readable, FolderIdentity& identity) {
  struct statfs fs {};
  if (::fstatfs(folder.fd.get(), &fs) == 0) {
    identity.fs_type = static_cast<std::uint64_t>(fs.f_type);
    identity.inode_per_mount = makes_inodes_per_mount(*identity.fs_type);
    identity.fsid = uuid_fsid(fs);
  }
  if (readable >= 0) {
    identity.fs_uuid = file_system_uuid(readable);
    if (identity.fs_type == BTRFS_SUPER_MAGIC) identity.subvolume = btrfs_subvolume(readable);
  }
}

// Whether identity_text needs the mount the folder was reached through: only where neither
// the disk nor the folder's generation names it.
bool needs_mount(const FolderIdentity& identity) {
  const bool disk_named = (identity.fs_uuid || identity.fsid) && !identity.inode_per_mount;
  return !disk_named && (!identity.generation || *identity.generation == 0);
}

// The folder's identity, its disk's part taken from `disk` where given (a folder on the same
// device number, whose disk is held mounted there).
FolderIdentity identity_of(const OpenFolder& folder, const FolderIdentity* disk,
                           std::map<std::uint64_t, std::optional<DiskFacts::Mount>>* mounts) {
  FolderIdentity identity{folder.id, std::nullopt, false, {}, {}, {}, {}, {}, {}};
  // Held folders are mostly open for reading; the root may be held by an O_PATH descriptor,
  // which takes no ioctl, and is then opened for reading once here.
  Fd reopened;
  int readable = folder.fd.get();
  int generation = 0;
  int asked = ::ioctl(readable, FS_IOC_GETVERSION, &generation);
  if (asked != 0 && errno == EBADF) {
    reopened = Fd(::openat(folder.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    readable = reopened.valid() ? reopened.get() : -1;
    asked = readable >= 0 ? ::ioctl(readable, FS_IOC_GETVERSION, &generation) : -1;
  }
  if (disk != nullptr) {
    identity.fs_uuid = disk->fs_uuid;
    identity.inode_per_mount = disk->inode_per_mount;
    identity.fs_type = disk->fs_type;
    identity.subvolume = disk->subvolume;
    identity.fsid = disk->fsid;
  } else {
    read_disk(folder, readable, identity);
  }
  // Made-up inode numbers come with made-up generations.
  if (!identity.inode_per_mount && asked == 0) {
    identity.generation = static_cast<std::uint32_t>(generation);
  }
  if (identity.inode_per_mount && identity.fs_type == FUSE_SUPER_MAGIC) {
    if (const auto id = listed_mount_id(folder.fd.get())) {
      std::optional<DiskFacts::Mount> listed;
      if (mounts == nullptr) {
        listed = listed_mount(*id);
      } else if (const auto known = mounts->find(*id); known != mounts->end()) {
        listed = known->second;
      } else {
        listed = listed_mount(*id);
        if (mounts->size() > 64) mounts->clear();  // what it holds stays bounded
        mounts->emplace(*id, listed);
      }
      if (listed && serves_by_path(*listed)) identity.served = served_at(folder.fd.get(), *listed);
    }
  }
  if (!identity.served && needs_mount(identity)) identity.mount = mount_of(folder.fd.get());
  return identity;
}

}  // namespace

FolderIdentity folder_identity(const OpenFolder& folder) {
  return identity_of(folder, nullptr, nullptr);
}

FolderIdentity DiskFacts::identity(const OpenFolder& folder) {
  const auto known = disks_.find(folder.id.device);
  if (known != disks_.end()) return identity_of(folder, &known->second.identity, &mounts_);
  FolderIdentity identity = identity_of(folder, nullptr, &mounts_);
  if (disks_.size() < kDisks) {
    // Held so that the device number names this disk for as long as its facts are used.
    Fd held(::fcntl(folder.fd.get(), F_DUPFD_CLOEXEC, 0));
    if (held.valid()) disks_.emplace(folder.id.device, Disk{std::move(held), identity});
  }
  return identity;
}

bool is_same_folder(const FolderIdentity& recorded, const FolderIdentity& now) {
  if (recorded.served && now.served) return *recorded.served == *now.served;
  if (differ(recorded.fs_type, now.fs_type) || differ(recorded.fs_uuid, now.fs_uuid) ||
      differ(recorded.subvolume, now.subvolume) || differ(recorded.generation, now.generation)) {
    return false;
  }
  if (recorded.id.device == now.id.device) return recorded.id.inode == now.id.inode;
  if (recorded.inode_per_mount && now.inode_per_mount) return true;
  if (recorded.inode_per_mount || now.inode_per_mount) return false;
  return recorded.id.inode == now.id.inode;
}

std::string identity_text(const FolderIdentity& id) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  if (id.served) {
    // Known by its place alone: the numbers the mount gives it tell nothing.
    text = "s";
    for (const char ch : *id.served) {
      if (ch == '/' || ch == ':' || ch == '@' || ch == '%') {
        text += '%';
        text += static_cast<char>(std::toupper(static_cast<unsigned char>(kHex[(ch >> 4) & 0xF])));
        text += static_cast<char>(std::toupper(static_cast<unsigned char>(kHex[ch & 0xF])));
      } else {
        text += ch;
      }
    }
    return text + ":-:-";
  }
  if (id.fs_uuid && !id.inode_per_mount) {
    text = "u";
    for (const std::uint8_t byte : *id.fs_uuid) {
      text += kHex[byte >> 4];
      text += kHex[byte & 0xF];
    }
    if (id.subvolume) text += "." + std::to_string(*id.subvolume);
  } else if (id.fsid && !id.inode_per_mount) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(*id.fsid));
    text = std::string("f") + hex;
  } else {
    // A disk that does not name itself is known by its device number, which a bind mount of
    // it shares. Where the folder has no generation either (a disk's top folder, a file system
    // that keeps none), another disk on the same device number could hold the very same
    // numbers: then only the mount it was reached through is the folder, never a guess.
    text = "d" + std::to_string(static_cast<unsigned long long>(id.id.device));
    if (!id.generation || *id.generation == 0) text += "@" + id.mount.value_or(std::string("?"));
  }
  text += ":" + std::to_string(static_cast<unsigned long long>(id.id.inode)) + ":";
  text += id.generation ? std::to_string(*id.generation) : std::string("-");
  return text;
}

}  // namespace dravolint::platform
