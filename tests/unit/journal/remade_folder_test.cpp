// The program's own history never locks a batch: a folder that a later batch removed and that
// the program made again (an undo bringing it back, a move into it) is still the folder the
// earlier batches changed, on a disk that hands out new inode numbers (tmpfs) as on one that
// may hand the old one back (ext4). And an undo removes only the folders its batch made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/journal_fixture.h"
#include "support/mounts.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;

// Every file beneath `root` with its bytes, and every folder (ending in "/"): the tree byte
// for byte.
std::map<std::string, std::string> contents(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = std::filesystem::relative(entry.path(), root).string();
    tree[entry.is_directory() ? relative + "/" : relative] =
        entry.is_directory() ? "" : read_file(entry.path().string());
  }
  return tree;
}

// Where the drawings lie: the machine's own temporary disk, a tmpfs, or an ext4 disk.
enum class Disk { temporary, tmpfs, ext4 };

struct Chain {
  const char* name;
  Disk disk;
};

void PrintTo(const Chain& c, std::ostream* out) {
  *out << c.name;
}

class RemadeFolder : public JournalCases<Chain> {
 protected:
  // The folder the drawings lie beneath, on the case's disk; nullopt (and the reason in
  // skip_) when this machine cannot give that disk.
  std::optional<std::string> job() {
    const Chain& c = GetParam();
    if (c.disk == Disk::temporary) return at("job");
    const std::string mount_point = disk_ / "mnt";
    std::filesystem::create_directory(mount_point);
    if (c.disk == Disk::tmpfs) {
      mount_ = std::make_unique<Mount>("tmpfs", mount_point, "-t tmpfs");
    } else {
      const std::string image = disk_ / "disk.img";
      if (!make_ext4_image(image, 16)) {
        skip_ = "mkfs.ext4 is not available";
        return std::nullopt;
      }
      loop_ = std::make_unique<LoopDevice>(image);
      if (loop_->device().empty()) {
        skip_ = "this machine gives no loop device";
        return std::nullopt;
      }
      mount_ = std::make_unique<Mount>(loop_->device(), mount_point);
    }
    if (!mount_->mounted()) {
      skip_ = "this machine does not allow mounting a disk";
      return std::nullopt;
    }
    return mount_point + "/job";
  }

  ApplyResult reorg(const std::string& root, const std::vector<records::MoveItem>& items) {
    auto applied = apply_move_batch(journal(), kKindReorg, root, items);
    EXPECT_TRUE(applied.ok()) << applied.error().text;
    return applied.ok() ? applied.value() : ApplyResult{};
  }

  void TearDown() override {
    mount_.reset();
    loop_.reset();
  }

  std::string skip_;

 private:
  TempDir disk_;
  std::unique_ptr<LoopDevice> loop_;
  std::unique_ptr<Mount> mount_;
};

TEST_P(RemadeFolder, EveryBatchIsUndoneNewestFirstAfterItsFolderWasRemovedAndMadeAgain) {
  const auto root = job();
  if (!root) GTEST_SKIP() << skip_;
  build_tree(*root, {"Sheets/plan 0.DWG", "Sheets/plan 1.DWG", "Keep/", "Notes/readme.txt"});
  const auto before = contents(*root);
  const std::string sheets = *root + "/Sheets";

  // 1: renamed in Sheets; 2: moved into Arch, which empties Sheets (removed); 3: moved back
  // into Sheets, which the move makes again, emptying Arch (removed).
  const ApplyResult renamed =
      rename({{sheets + "/plan 0.DWG", "A-100.dwg"}, {sheets + "/plan 1.DWG", "A-101.dwg"}});
  ASSERT_EQ(renamed.applied, 2u);
  const ApplyResult to_arch = reorg(*root, {{sheets + "/A-100.dwg", *root + "/Arch/A-100.dwg"},
                                            {sheets + "/A-101.dwg", *root + "/Arch/A-101.dwg"}});
  ASSERT_EQ(to_arch.applied, 2u);
  ASSERT_FALSE(std::filesystem::exists(sheets));
  const ApplyResult back = reorg(*root, {{*root + "/Arch/A-100.dwg", sheets + "/A-100.dwg"},
                                         {*root + "/Arch/A-101.dwg", sheets + "/A-101.dwg"}});
  ASSERT_EQ(back.applied, 2u);

  for (const ApplyResult* batch : {&back, &to_arch, &renamed}) {
    const ApplyResult undone = undo(batch->batch_id);
    EXPECT_EQ(undone.applied, 2u) << "batch " << batch->batch_id;
    EXPECT_TRUE(undone.not_done.empty()) << "batch " << batch->batch_id << ": "
                                         << (undone.messages.empty() ? "" : undone.messages[0]);
    EXPECT_EQ(batch_status(journal(), batch->batch_id), "rolledback");
  }
  EXPECT_EQ(contents(*root), before);
}

TEST_P(RemadeFolder, ARenameIsUndoneAfterALaterMoveEmptiedItsFolderAndThatMoveWasUndone) {
  const auto root = job();
  if (!root) GTEST_SKIP() << skip_;
  build_tree(*root, {"Sheets/plan 0.DWG"});
  const auto before = contents(*root);
  const std::string sheets = *root + "/Sheets";
  const ApplyResult renamed = rename({{sheets + "/plan 0.DWG", "A-100.dwg"}});
  const ApplyResult moved = reorg(*root, {{sheets + "/A-100.dwg", *root + "/Arch/A-100.dwg"}});
  ASSERT_EQ(moved.applied, 1u);

  EXPECT_EQ(undo(moved.batch_id).applied, 1u);
  // Undone twice over: the second time nothing is left, and the folder stays the batch's.
  EXPECT_EQ(undo(moved.batch_id).applied, 0u);
  const ApplyResult undone = undo(renamed.batch_id);
  EXPECT_EQ(undone, (ApplyResult{renamed.batch_id, 1, 0, {}}));
  EXPECT_EQ(contents(*root), before);
}

const Chain kChains[] = {
    {"temporary_disk", Disk::temporary},
    {"tmpfs", Disk::tmpfs},
    {"ext4", Disk::ext4},
};
INSTANTIATE_TEST_SUITE_P(Journal, RemadeFolder, ::testing::ValuesIn(kChains),
                         [](const auto& info) { return std::string(info.param.name); });

// An undo removes the folders its batch made, when empty, and no other: a folder the user had
// made (empty, as an office template leaves it) stays, and so does one that only a refused
// row pointed at.
TEST_F(JournalFixture, UndoRemovesOnlyTheFoldersItsBatchMade) {
  build_tree(tree_.path(),
             {"in/a.dwg", "in/b.dwg", "in/c.dwg", "Arch/Level 1/", "Mine/", "Mine/x.dwg"});
  write_file(at("Mine/taken.dwg"), "someone else's");
  const auto before = contents(tree_.path());
  const ApplyResult moved =
      move({{at("in/a.dwg"), at("Arch/Level 1/a.dwg")},
            {at("in/b.dwg"), at("New/Deeper/b.dwg")},
            {at("in/c.dwg"), at("Mine/taken.dwg")}});  // refused: the name is taken
  ASSERT_EQ(moved.applied, 2u);
  ASSERT_EQ(moved.skipped, 1u);
  // The user empties a folder of theirs after the batch.
  std::filesystem::remove(at("Mine/x.dwg"));
  std::filesystem::remove(at("Mine/taken.dwg"));

  EXPECT_EQ(undo(moved.batch_id).applied, 2u);
  auto expected = before;
  expected.erase("Mine/x.dwg");
  expected.erase("Mine/taken.dwg");
  EXPECT_EQ(contents(tree_.path()), expected);  // Arch/Level 1/ and Mine/ stay; New/ goes
}

}  // namespace
}  // namespace dravolint::journal
