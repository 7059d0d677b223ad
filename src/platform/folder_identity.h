// platform/folder_identity.h: a folder told again after its disk is mounted anew.
//
// A FileId's device number is handed out at mount time: the same disk in another USB port,
// on another loop device or remounted over the network comes back under another one. What
// outlives a mount is the file system's kind, its own UUID (where it keeps one), the
// subvolume (btrfs) and, on most file systems, the inode number and its generation. A few
// make their inode numbers up at each mount (FAT, exFAT, FUSE, SMB); there nothing but the
// device number, for as long as the mount lasts, tells one folder from another.
//   const platform::FolderIdentity then = platform::folder_identity(folder);
//   ... unmount, mount elsewhere ...
//   if (!platform::is_same_folder(then, platform::folder_identity(again))) refuse();
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/fd.h"
#include "platform/fs.h"

namespace dravolint::platform {

using FileSystemUuid = std::array<std::uint8_t, 16>;

struct FolderIdentity {
  FileId id;  // device and inode as the folder is mounted now
  // The file system's own UUID; nullopt where it keeps none or the system does not say.
  std::optional<FileSystemUuid> fs_uuid;
  // The file system makes its inode numbers up at each mount.
  bool inode_per_mount = false;
  // The kind of file system (statfs's magic number); nullopt where it was not recorded.
  std::optional<std::uint64_t> fs_type;
  // The btrfs subvolume the folder lies in: every subvolume's top folder is inode 256 of one
  // file system, so only this tells two subvolumes apart.
  std::optional<std::uint64_t> subvolume;
  // The inode's generation, where the file system keeps one (ext4, btrfs, XFS): a folder
  // removed and made again may get the old inode number back, never the old generation.
  std::optional<std::uint32_t> generation;
  // statfs's f_fsid where the file system derives it from its own UUID (ext2/3/4 and btrfs,
  // per subvolume): the same disk gives the same value under any device number. nullopt
  // elsewhere, and where it is zero (a disk whose UUID was cleared).
  std::optional<std::uint64_t> fsid;
  // The mount the folder was reached through (statx's mount id, unique while the system
  // runs), with the boot it belongs to: where nothing on the disk names it, only this tells
  // the same disk from another mounted in its place.
  std::optional<std::string> mount;
  // Where the folder's mount makes its inode numbers up as it goes (FUSE over no block device:
  // SFTP, GVFS shares, bindfs), what the mount serves and the folder's path below it: the kind
  // of file system, the source as the system lists it, the path from the served root. Two
  // mounts of one export give one value, and a mount that numbers its files afresh keeps it.
  std::optional<std::string> served;
  bool operator==(const FolderIdentity&) const = default;
};

// The identity of the open folder. Never fails: what cannot be learnt stays unknown.
FolderIdentity folder_identity(const OpenFolder& folder);

// Identities of many folders, each disk's own part (its kind, UUID, fsid, subvolume) asked
// once: the first folder met on a device number is held open, so that the number names that
// very disk for as long as this lives. Keep one for one operation, not longer: a disk held
// cannot be unmounted.
//   platform::DiskFacts disks;
//   for (const OpenFolder& folder : held) ids.push_back(identity_text(disks.identity(folder)));
class DiskFacts {
 public:
  FolderIdentity identity(const OpenFolder& folder);

  // What the system lists of one mount (/proc/self/mountinfo): the kind, the source, the
  // folder of the served file system it shows, and where it is mounted.
  struct Mount {
    std::string kind;
    std::string source;
    std::string root;
    std::string point;
  };

 private:
  std::map<std::uint64_t, std::optional<Mount>> mounts_;  // by the system's mount id
  static constexpr std::size_t kDisks = 16;
  struct Disk {
    Fd held;
    FolderIdentity identity;
  };
  std::map<std::uint64_t, Disk> disks_;
};

// Whether `now` is the folder `recorded` was taken from, mounted the same way or anew:
// 1. another kind of file system, another file-system UUID or another btrfs subvolume (each
//    where both sides know it): another folder;
// 2. an inode generation known on both sides and different: another folder;
// 3. under the same device number (the same mount): the inodes are equal;
// 4. under another device number (a remount, or another file system): when both sides make
//    their inode numbers up, nothing is left to tell by and the folder is taken as the same
//    (every level below it is still reached without following a link); when only one side
//    does, they are two file systems; otherwise the inodes are equal.
bool is_same_folder(const FolderIdentity& recorded, const FolderIdentity& now);

// The folder as one short text with no '/', equal for two identities exactly when they name
// one folder for certain: "<disk>:<inode>:<generation>", the disk being "u<uuid>" or
// "f<fsid>" where the disk names itself (so a remount under another device number is the same
// disk), otherwise "d<device>" (so the same disk mounted again elsewhere is another folder:
// nothing tells it from another, and nothing is guessed); the generation
// "-" where the file system keeps none. The journal keys folders by it. A folder known by what
// its mount serves (FolderIdentity::served) is "s<served>:-:-", its '/', ':', '@' and '%'
// written as %2F, %3A, %40 and %25.
// (A folder with no generation on a disk that does not name itself adds the mount it was
// reached through: "d<device>@<mount>".)
std::string identity_text(const FolderIdentity& id);

}  // namespace dravolint::platform
