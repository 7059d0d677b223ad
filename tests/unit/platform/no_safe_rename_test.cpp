// A disk that can rename only by replacing (no RENAME_NOREPLACE, no hard links: exFAT through
// FUSE) refuses every rename in words that say so, and leaves both names as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/fs.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

namespace dravolint::platform {
namespace {

using dravolint::testing::build_tree;
using dravolint::testing::LoopDevice;
using dravolint::testing::Mount;
using dravolint::testing::read_file;
using dravolint::testing::run_command;
using dravolint::testing::TempDir;

constexpr const char* kNoSafeRenameText =
    "this disk can\u2019t rename a file without the risk of replacing another of the same name";

int g_link_errno = 0;

int refuse_flag(int, const char*, int, const char*) {
  errno = EINVAL;  // what FUSE answers a rename that carries RENAME_NOREPLACE
  return -1;
}

int refuse_link(int, const char*, int, const char*) {
  errno = g_link_errno;
  return -1;
}

// The system's own calls again when the test ends, however it ends.
struct FakeDisk {
  explicit FakeDisk(int link_errno) {
    g_link_errno = link_errno;
    set_no_replace_calls({refuse_flag, refuse_link});
  }
  ~FakeDisk() { set_no_replace_calls({}); }
};

OpenFolder opened(const std::string& path) {
  auto folder = open_folder(path);
  EXPECT_TRUE(folder.ok()) << folder.error().text;
  return std::move(folder.value());
}

struct LinkCase {
  const char* name;
  int link_errno;  // what linkat answers after the flag was refused
  int refused;     // the error number the rename is refused with
};

class NoReplaceFallback : public ::testing::TestWithParam<LinkCase> {};

TEST_P(NoReplaceFallback, IsRefusedForWhatTheDiskLacks) {
  const LinkCase& c = GetParam();
  TempDir dir;
  build_tree(dir.path(), {"a.dwg", "taken.dwg"});
  const FakeDisk disk(c.link_errno);
  const OpenFolder folder = opened(dir.path());
  const Status at = rename_no_replace_at(folder, "a.dwg", folder, "A-101.dwg");
  const Status by_path = rename_no_replace(dir / "a.dwg", dir / "A-101.dwg");
  for (const Status* refused : {&at, &by_path}) {
    ASSERT_FALSE(refused->ok());
    EXPECT_EQ(refused->error().os_errno, c.refused);
    if (c.refused == kNoSafeRename) {
      EXPECT_EQ(refused->error().text, kNoSafeRenameText);
    }
  }
  EXPECT_EQ(read_file(dir / "a.dwg"), "a.dwg");
  EXPECT_FALSE(is_present(dir / "A-101.dwg"));
}

INSTANTIATE_TEST_SUITE_P(Fs, NoReplaceFallback,
                         ::testing::Values(LinkCase{"no_hard_links", EPERM, kNoSafeRename},
                                           LinkCase{"link_not_implemented", ENOSYS, kNoSafeRename},
                                           LinkCase{"link_not_supported", EOPNOTSUPP,
                                                    kNoSafeRename},
                                           // A folder the user may not write to stays read-only.
                                           LinkCase{"folder_not_writable", EACCES, EACCES},
                                           LinkCase{"disk_read_only", EROFS, EROFS}),
                         [](const auto& info) { return std::string(info.param.name); });

// The real thing where the machine allows it: an exFAT disk through exfat-fuse, on a loop
// device.
TEST(NoReplaceOnExfat, EveryRenameIsRefusedAsUnsafeNotReadOnly) {
  TempDir dir;
  const std::string image = dir / "exfat.img";
  const std::string at = dir / "disk";
  ASSERT_EQ(::mkdir(at.c_str(), 0755), 0);
  if (::geteuid() != 0 || !run_command("truncate -s 16M '" + image + "'") ||
      !run_command("mkfs.exfat '" + image + "'")) {
    GTEST_SKIP() << "needs root and mkfs.exfat (exfatprogs)";
  }
  const LoopDevice loop(image);
  if (loop.device().empty()) GTEST_SKIP() << "no loop device";
  Mount disk(loop.device(), at, "-t exfat-fuse");
  if (!disk.mounted()) GTEST_SKIP() << "exfat-fuse could not mount (exfat-fuse, /dev/fuse)";
  build_tree(at, {"Job/a.dwg", "Job/b.dwg"});
  const OpenFolder folder = opened(at + "/Job");
  const Status renamed = rename_no_replace_at(folder, "a.dwg", folder, "A-101.dwg");
  ASSERT_FALSE(renamed.ok());
  EXPECT_EQ(renamed.error().os_errno, kNoSafeRename);
  EXPECT_EQ(renamed.error().text, kNoSafeRenameText);
  EXPECT_EQ(read_file(at + "/Job/a.dwg"), "Job/a.dwg");
  EXPECT_FALSE(is_present(at + "/Job/A-101.dwg"));
  // Onto a name that is taken, nothing is replaced either.
  EXPECT_FALSE(rename_no_replace(at + "/Job/a.dwg", at + "/Job/b.dwg").ok());
  EXPECT_EQ(read_file(at + "/Job/b.dwg"), "Job/b.dwg");
}

}  // namespace
}  // namespace dravolint::platform
