// Two disks that do not name themselves (their UUIDs cleared), mounted one after the other at
// the same place: the top folder of each is inode 2 with generation 0, so nothing on them
// tells one folder from the other. A batch carried out at the first one's top folder is never
// undone on the second: the file there is not the batch's, so the undo refuses, and nothing on
// the second disk moves. Back on the first disk, the file's own identity (its inode and its
// birth) tells it is the batch's, and the rename is undone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "journal/history.h"
#include "support/journal_fixture.h"
#include "support/mounts.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;

TEST_F(JournalFixture, AnotherNamelessDiskMountedWhereTheBatchsDiskWasIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a disk needs root, which this run lacks";
  TempDir disks;
  const std::string first_image = disks / "first.img";
  const std::string second_image = disks / "second.img";
  if (!make_ext4_image(first_image, 16) || !make_ext4_image(second_image, 16)) {
    GTEST_SKIP() << "mkfs.ext4 is not available";
  }
  for (const std::string& image : {first_image, second_image}) {
    if (!run_command("tune2fs -U clear '" + image + "'"))
      GTEST_SKIP() << "tune2fs is not available";
  }
  const std::string at_mount = disks / "mnt";
  std::filesystem::create_directory(at_mount);

  LoopDevice first(first_image);
  LoopDevice second(second_image);
  if (first.device().empty() || second.device().empty()) {
    GTEST_SKIP() << "this machine gives no loop device";
  }
  std::optional<Mount> mounted;
  mounted.emplace(first.device(), at_mount);
  if (!mounted->mounted()) GTEST_SKIP() << "this machine does not allow mounting a disk";
  write_file(at_mount + "/old-a.dwg", "first disk's drawing");
  const ApplyResult renamed = rename({{at_mount + "/old-a.dwg", "A-101.dwg"}});
  ASSERT_EQ(renamed.applied, 1u);
  ASSERT_TRUE(mounted->unmount());

  mounted.emplace(second.device(), at_mount);
  ASSERT_TRUE(mounted->mounted());
  write_file(at_mount + "/A-101.dwg", "second disk's drawing");

  auto preview = preview_undo(journal(), renamed.batch_id, 10);
  ASSERT_TRUE(preview.ok()) << preview.error().text;
  EXPECT_EQ(preview->restorable, 0);
  const ApplyResult refused = undo(renamed.batch_id);
  EXPECT_EQ(refused.applied, 0u);
  ASSERT_EQ(refused.not_done.size(), 1u);
  EXPECT_EQ(refused.not_done[0].reason, "outside folder");
  EXPECT_EQ(read_file(at_mount + "/A-101.dwg"), "second disk's drawing");
  EXPECT_FALSE(std::filesystem::exists(at_mount + "/old-a.dwg"));
  ASSERT_TRUE(mounted->unmount());

  // The batch's own disk mounted again: its top folder tells nothing, but the file there is
  // the very file the batch renamed.
  mounted.emplace(first.device(), at_mount);
  ASSERT_TRUE(mounted->mounted());
  EXPECT_EQ(undo(renamed.batch_id).applied, 1u);
  EXPECT_EQ(read_file(at_mount + "/old-a.dwg"), "first disk's drawing");
  EXPECT_FALSE(std::filesystem::exists(at_mount + "/A-101.dwg"));
  mounted.reset();
}

}  // namespace
}  // namespace dravolint::journal
