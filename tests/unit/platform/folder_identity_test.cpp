// When a recorded folder and the folder found now are one: the rule an undo stakes the user's
// drawings on, for every kind of disk it meets (a FUSE mount of a copy, another btrfs
// subvolume, the same disk back under another device number).
#include "platform/folder_identity.h"

#include <gtest/gtest.h>
#include <linux/magic.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace dravolint::platform {
namespace {

constexpr std::uint64_t kExt4 = EXT4_SUPER_MAGIC;
constexpr std::uint64_t kBtrfs = BTRFS_SUPER_MAGIC;
constexpr std::uint64_t kFuse = FUSE_SUPER_MAGIC;
constexpr std::uint64_t kVfat = MSDOS_SUPER_MAGIC;

FileSystemUuid uuid(std::uint8_t b) {
  FileSystemUuid u{};
  u.fill(b);
  return u;
}

// device:inode on a file system of `type`, with what else it tells.
FolderIdentity folder(dev_t device, ino_t inode, std::optional<std::uint64_t> type) {
  FolderIdentity id;
  id.id = FileId{device, inode};
  id.fs_type = type;
  id.inode_per_mount = type == kFuse || type == kVfat;
  return id;
}
FolderIdentity with_uuid(FolderIdentity id, std::uint8_t b) {
  id.fs_uuid = uuid(b);
  return id;
}
FolderIdentity with_subvolume(FolderIdentity id, std::uint64_t subvolume) {
  id.subvolume = subvolume;
  return id;
}
FolderIdentity with_generation(FolderIdentity id, std::uint32_t generation) {
  id.generation = generation;
  return id;
}

struct SameCase {
  const char* name;
  FolderIdentity recorded;
  FolderIdentity now;
  bool same;
};

void PrintTo(const SameCase& c, std::ostream* out) {
  *out << c.name;
}

class IsSameFolder : public ::testing::TestWithParam<SameCase> {};

TEST_P(IsSameFolder, TellsTheRecordedFolderFromAnyOther) {
  const SameCase& c = GetParam();
  EXPECT_EQ(is_same_folder(c.recorded, c.now), c.same);
}

const SameCase kCases[] = {
    {"same_mount_same_inode", folder(8, 100, kExt4), folder(8, 100, kExt4), true},
    {"same_mount_other_inode", folder(8, 100, kExt4), folder(8, 101, kExt4), false},
    {"remounted_disk_same_inode", with_uuid(folder(8, 100, kExt4), 1),
     with_uuid(folder(9, 100, kExt4), 1), true},
    {"remounted_disk_same_generation", with_generation(folder(8, 100, kExt4), 7),
     with_generation(folder(9, 100, kExt4), 7), true},
    {"another_disk_by_uuid", with_uuid(folder(8, 100, kExt4), 1),
     with_uuid(folder(9, 100, kExt4), 2), false},
    // A folder removed and made again may get its inode number back, never its generation.
    {"made_again_with_the_old_inode_number", with_generation(folder(8, 100, kExt4), 7),
     with_generation(folder(8, 100, kExt4), 8), false},
    // A FUSE mount of a copy (rclone, sshfs, GVFS) where an ext4 folder was.
    {"fuse_copy_where_ext4_was", folder(8, 100, kExt4), folder(40, 100, kFuse), false},
    {"fuse_copy_where_ext4_was_before_kinds_were_kept", folder(8, 100, std::nullopt),
     folder(40, 7, kFuse), false},
    {"ext4_where_fuse_was", folder(40, 100, kFuse), folder(8, 100, kExt4), false},
    // Both sides make their inodes up: nothing else tells, the level-by-level walk guards.
    {"vfat_stick_in_another_port", folder(40, 5, kVfat), folder(41, 9, kVfat), true},
    {"vfat_same_mount_other_inode", folder(40, 5, kVfat), folder(40, 9, kVfat), false},
    // Every btrfs subvolume's top folder is inode 256 of one file system.
    {"another_btrfs_subvolume", with_subvolume(with_uuid(folder(50, 256, kBtrfs), 3), 257),
     with_subvolume(with_uuid(folder(51, 256, kBtrfs), 3), 258), false},
    {"same_btrfs_subvolume_remounted", with_subvolume(with_uuid(folder(50, 256, kBtrfs), 3), 257),
     with_subvolume(with_uuid(folder(52, 256, kBtrfs), 3), 257), true},
};

INSTANTIATE_TEST_SUITE_P(Platform, IsSameFolder, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

FolderIdentity with_fsid(FolderIdentity id, std::uint64_t fsid) {
  id.fsid = fsid;
  return id;
}
FolderIdentity through_mount(FolderIdentity id, const char* mount) {
  id.mount = mount;
  return id;
}

// The text the journal keys folders by: equal exactly when nothing could tell the two apart.
struct TextCase {
  const char* name;
  FolderIdentity a;
  FolderIdentity b;
  bool equal;
};

void PrintTo(const TextCase& c, std::ostream* out) {
  *out << c.name;
}

class IdentityText : public ::testing::TestWithParam<TextCase> {};

TEST_P(IdentityText, IsEqualOnlyWhereTheFolderIsCertainlyTheSame) {
  const TextCase& c = GetParam();
  const std::string a = identity_text(c.a);
  const std::string b = identity_text(c.b);
  EXPECT_EQ(a == b, c.equal) << a << " / " << b;
  EXPECT_EQ(a.find('/'), std::string::npos);
}

const FolderIdentity kExt4Folder = with_generation(with_fsid(folder(10, 500, kExt4), 0xabc), 77);
const FolderIdentity kNamelessTop =
    through_mount(with_generation(folder(10, 2, kExt4), 0), "boot.41");

const TextCase kTexts[] = {
    // A disk that names itself: the device number it is mounted under does not count.
    {"remounted_disk_named_by_its_fsid", kExt4Folder,
     with_generation(with_fsid(folder(11, 500, kExt4), 0xabc), 77), true},
    {"remounted_disk_named_by_its_uuid", with_uuid(folder(10, 500, kExt4), 1),
     with_uuid(folder(12, 500, kExt4), 1), true},
    {"another_disk_same_numbers", kExt4Folder,
     with_generation(with_fsid(folder(10, 500, kExt4), 0xdef), 77), false},
    {"folder_made_anew_same_inode", kExt4Folder,
     with_generation(with_fsid(folder(10, 500, kExt4), 0xabc), 78), false},
    {"another_btrfs_subvolume", with_subvolume(with_uuid(folder(10, 256, kBtrfs), 3), 5),
     with_subvolume(with_uuid(folder(10, 256, kBtrfs), 3), 6), false},
    // A disk that does not name itself (its UUID cleared): known by its device number, which
    // a bind mount shares and a disk mounted again does not.
    {"nameless_disk_through_a_bind_mount",
     through_mount(with_generation(folder(10, 500, kExt4), 77), "boot.41"),
     through_mount(with_generation(folder(10, 500, kExt4), 77), "boot.42"), true},
    {"nameless_disk_on_another_device", with_generation(folder(10, 500, kExt4), 77),
     with_generation(folder(11, 500, kExt4), 77), false},
    // Its top folder is inode 2 with generation 0 on every such disk: only the very mount.
    {"nameless_top_folder_same_mount", kNamelessTop, kNamelessTop, true},
    {"another_nameless_disk_on_the_same_device", kNamelessTop,
     through_mount(with_generation(folder(10, 2, kExt4), 0), "boot.43"), false},
    // Inode numbers a file system makes up at each mount tell folders apart within it only.
    {"fat_folder_in_its_mount", through_mount(folder(20, 9, kVfat), "boot.50"),
     through_mount(folder(20, 9, kVfat), "boot.50"), true},
    {"fat_folder_after_a_remount", through_mount(folder(20, 9, kVfat), "boot.50"),
     through_mount(folder(20, 9, kVfat), "boot.51"), false},
};
INSTANTIATE_TEST_SUITE_P(Platform, IdentityText, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// What is read off a real folder: its kind, and the same answer twice.
TEST(FolderIdentity, AFolderIsItselfAndNotItsSibling) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "a");
  std::filesystem::create_directory(dir / "b");
  auto a = open_folder(dir / "a");
  auto b = open_folder(dir / "b");
  ASSERT_TRUE(a.ok() && b.ok());
  const FolderIdentity first = folder_identity(*a);
  EXPECT_TRUE(first.fs_type.has_value());
  EXPECT_TRUE(is_same_folder(first, folder_identity(*a)));
  EXPECT_FALSE(is_same_folder(first, folder_identity(*b)));
}

// Identities read through one DiskFacts are those read alone, folder by folder: on the disk
// first met and on another met after it (tmpfs keeps no UUID, so its text names the mount),
// for a folder held for reading and one held by an O_PATH descriptor.
TEST(DiskFacts, GiveTheIdentityEachFolderHasAlone) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "a/inner");
  std::vector<std::filesystem::path> places = {dir / "a", dir / "a/inner"};
  std::unique_ptr<testing::TempDir> other;
  if (std::filesystem::is_directory("/dev/shm")) {
    other = std::make_unique<testing::TempDir>("/dev/shm");
    std::filesystem::create_directory(*other / "b");
    places.push_back(*other / "b");
  }
  DiskFacts disks;
  for (const auto& place : places) {
    SCOPED_TRACE(place.string());
    auto by_path = open_folder(place);  // O_PATH
    ASSERT_TRUE(by_path.ok());
    auto parent = open_folder(place.parent_path());
    ASSERT_TRUE(parent.ok());
    auto readable = open_folders_beneath(*parent, {place.filename().string()}, false);
    ASSERT_TRUE(readable.ok());
    for (const OpenFolder* held : {&by_path.value(), &readable.value()}) {
      const FolderIdentity alone = folder_identity(*held);
      const FolderIdentity shared = disks.identity(*held);
      EXPECT_EQ(identity_text(shared), identity_text(alone));
      EXPECT_TRUE(is_same_folder(alone, shared));
      EXPECT_EQ(shared.fs_type, alone.fs_type);
      EXPECT_EQ(shared.generation, alone.generation);
      // ext4 keeps one for every folder, however it is held.
      if (alone.fs_type == kExt4) {
        EXPECT_TRUE(alone.generation.has_value());
      }
    }
  }
}

}  // namespace
}  // namespace dravolint::platform
