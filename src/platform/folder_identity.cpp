#include "platform/folder_identity.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cstring>

#include "platform/fd.h"

namespace dravolint::platform {
namespace {

// FS_IOC_GETFSUUID (Linux 6.8): the UUID the file system keeps in its superblock. Declared
// here because older kernel headers lack it; an older kernel answers ENOTTY.
struct FsUuid2 {
  std::uint8_t len;
  std::uint8_t uuid[16];
};
constexpr unsigned long kGetFsUuid = _IOR(0x15, 0, FsUuid2);

std::optional<FileSystemUuid> file_system_uuid(const OpenFolder& folder) {
  // The folder may be held by an O_PATH descriptor, which takes no ioctl.
  const Fd readable(::openat(folder.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable.valid()) return std::nullopt;
  FsUuid2 got{};
  if (::ioctl(readable.get(), kGetFsUuid, &got) != 0 || got.len != sizeof(FileSystemUuid)) {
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
bool makes_inodes_per_mount(const OpenFolder& folder) {
  struct statfs fs {};
  if (::fstatfs(folder.fd.get(), &fs) != 0) return false;
  constexpr unsigned long kCifs = 0xFF534D42;
  constexpr unsigned long kSmb2 = 0xFE534D42;
  switch (static_cast<unsigned long>(fs.f_type)) {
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

}  // namespace

FolderIdentity folder_identity(const OpenFolder& folder) {
  return FolderIdentity{folder.id, file_system_uuid(folder), makes_inodes_per_mount(folder)};
}

bool is_same_folder(const FolderIdentity& recorded, const FolderIdentity& now) {
  if (recorded.fs_uuid && now.fs_uuid && *recorded.fs_uuid != *now.fs_uuid) return false;
  if (recorded.id.device == now.id.device) return recorded.id.inode == now.id.inode;
  if (recorded.inode_per_mount || now.inode_per_mount) return true;
  return recorded.id.inode == now.id.inode;
}

}  // namespace dravolint::platform
