// At the batch's folder another disk stands now: a FUSE mount of a copy (rclone, sshfs and GVFS
// are FUSE), or another btrfs subvolume. Its files have the batch's names but are not the
// batch's files: the undo refuses, moves nothing, and the batch stays to be undone where it
// was carried out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/journal_fixture.h"
#include "support/mounts.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;

const std::vector<std::string> kDrawings = {"a.dwg", "b.dwg"};

// Moves every drawing beneath `root` into "Arch/" as one reorganisation.
ApplyResult reorganise(const std::string& journal, const std::string& root) {
  std::vector<records::MoveItem> items;
  for (const std::string& name : kDrawings) {
    items.push_back({root + "/" + name, root + "/Arch/" + name});
  }
  auto applied = apply_move_batch(journal, kKindReorg, root, items);
  EXPECT_TRUE(applied.ok()) << applied.error().text;
  return applied.ok() ? applied.value() : ApplyResult{};
}

// What an undo answers that refuses every row because another folder stands at the root.
void expect_refused_whole(const ApplyResult& undone) {
  EXPECT_EQ(undone.applied, 0u);
  EXPECT_EQ(undone.skipped, kDrawings.size());
  for (const records::NotDone& row : undone.not_done) EXPECT_EQ(row.reason, "outside folder");
}

TEST_F(JournalFixture, AFuseMountOfACopyWhereTheBatchsFolderWasIsNotTheBatchsFolder) {
  if (!run_command("command -v bindfs")) GTEST_SKIP() << "bindfs is not installed";
  const std::string root = at("job");
  build_tree(root, kDrawings);
  const ApplyResult moved = reorganise(journal(), root);
  ASSERT_EQ(moved.applied, kDrawings.size());

  // The folder goes aside; a copy of it is mounted through FUSE at its path.
  std::filesystem::rename(root, at("job.held"));
  std::filesystem::copy(at("job.held"), at("copy"), std::filesystem::copy_options::recursive);
  std::filesystem::create_directory(root);
  if (!run_command("bindfs '" + at("copy") + "' '" + root + "'")) {
    GTEST_SKIP() << "this machine does not allow a FUSE mount";
  }
  const auto copy_before = list_tree(root);
  const ApplyResult refused = undo(moved.batch_id);
  const auto copy_after = list_tree(root);
  const bool unmounted = run_command("umount '" + root + "'").has_value();
  expect_refused_whole(refused);
  EXPECT_EQ(copy_after, copy_before);
  EXPECT_EQ(batch_status(journal(), moved.batch_id), "applied");

  // Back in its own folder, the batch is undone.
  ASSERT_TRUE(unmounted);
  std::filesystem::remove(root);
  std::filesystem::rename(at("job.held"), root);
  EXPECT_EQ(undo(moved.batch_id).applied, kDrawings.size());
  EXPECT_EQ(list_tree(root), (std::vector<std::string>{"a.dwg:5", "b.dwg:5"}));
}

TEST_F(JournalFixture, AnotherBtrfsSubvolumeWhereTheBatchsFolderWasIsNotTheBatchsFolder) {
  TempDir disk;
  const std::string image = disk / "disk.img";
  {
    std::FILE* made = std::fopen(image.c_str(), "w");
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(::ftruncate(::fileno(made), 160 << 20), 0);
    std::fclose(made);
  }
  if (!run_command("mkfs.btrfs -q -f '" + image + "'")) GTEST_SKIP() << "mkfs.btrfs is missing";
  LoopDevice loop(image);
  if (loop.device().empty()) GTEST_SKIP() << "this machine gives no loop device";
  const std::string mount_point = disk / "mnt";
  std::filesystem::create_directory(mount_point);
  Mount mounted(loop.device(), mount_point);
  if (!mounted.mounted()) GTEST_SKIP() << "this machine does not allow mounting a disk";

  // Two jobs, each a subvolume of its own: each one's top folder is inode 256.
  const std::string job = mount_point + "/job";
  const std::string other = mount_point + "/other";
  ASSERT_TRUE(run_command("btrfs -q subvolume create '" + job + "'"));
  ASSERT_TRUE(run_command("btrfs -q subvolume create '" + other + "'"));
  build_tree(job, kDrawings);
  const ApplyResult moved = reorganise(journal(), job);
  ASSERT_EQ(moved.applied, kDrawings.size());
  // The other job holds drawings at the paths the batch left its files at.
  build_tree(other, {"Arch/a.dwg", "Arch/b.dwg"});

  std::filesystem::rename(job, mount_point + "/job.held");
  std::filesystem::rename(other, job);
  const auto other_before = list_tree(job);
  expect_refused_whole(undo(moved.batch_id));
  EXPECT_EQ(list_tree(job), other_before);

  std::filesystem::rename(job, other);
  std::filesystem::rename(mount_point + "/job.held", job);
  EXPECT_EQ(undo(moved.batch_id).applied, kDrawings.size());
  EXPECT_EQ(list_tree(job), (std::vector<std::string>{"a.dwg:5", "b.dwg:5"}));
}

}  // namespace
}  // namespace dravolint::journal
