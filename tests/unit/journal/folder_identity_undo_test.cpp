// A folder is what it is, not how it is reached: an undo knows each row's folder by its
// identity, so the same folder reached another way (renamed and renamed back, a link left at
// its old place, a bind mount) is the same folder, and a copy, or a folder made anew by the
// user, is another. Each case is a chain a project folder meets in an office.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "journal/history.h"
#include "support/journal_fixture.h"
#include "support/mounts.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;
namespace fs = std::filesystem;

struct Reach {
  const char* name;
  // Makes the folder "Job 12" reachable again after it was renamed to "Issued" (or not),
  // returns the path batches 2 and 3 reach it by, and undoes whatever it set up on return.
  std::function<std::string(const std::string& base, std::function<void()>& after)> issued;
  // What stands at "Job 12" when batch 1 is undone.
  std::function<void(const std::string& base)> back;
};

void PrintTo(const Reach& r, std::ostream* out) {
  *out << r.name;
}

class ReachedAnotherWay : public JournalCases<Reach> {};

// Batch 1 renames old-a to A-101 in "Job 12"; the folder is renamed "Issued"; batch 2 renames
// A-101 to A-101-GA and batch 3 old-b to A-101 there; the folder is reached as "Job 12" again.
// Undoing batch 1 must leave drawing B at A-101 and ask for batch 3 first.
TEST_P(ReachedAnotherWay, AnOlderUndoLeavesTheDrawingALaterBatchPutAtItsName) {
  const Reach& r = GetParam();
  const std::string base = tree_.path();
  const std::string job = base + "/Job 12";
  build_tree(base, {"Job 12/"});
  write_file(job + "/old-a.dwg", "drawing A");
  write_file(job + "/old-b.dwg", "drawing B");

  const ApplyResult one = rename({{job + "/old-a.dwg", "A-101.dwg"}});
  std::function<void()> after = [] {};
  const std::string second = r.issued(base, after);
  if (second.empty()) GTEST_SKIP() << "this machine does not let the test mount";
  const ApplyResult two = rename({{second + "/A-101.dwg", "A-101-GA.dwg"}});
  const ApplyResult three = rename({{second + "/old-b.dwg", "A-101.dwg"}});
  after();
  r.back(base);
  ASSERT_EQ(one.applied + two.applied + three.applied, 3u);

  auto preview = preview_undo(journal(), one.batch_id, 100);
  ASSERT_TRUE(preview.ok()) << preview.error().text;
  EXPECT_EQ(preview->restorable, 0);
  const ApplyResult refused = undo(one.batch_id);
  EXPECT_EQ(refused.applied, 0u);
  ASSERT_EQ(refused.not_done.size(), 1u);
  EXPECT_EQ(refused.not_done[0].reason, "later batch");
  EXPECT_EQ(refused.not_done[0].later_batch, three.batch_id);
  EXPECT_EQ(read_file(job + "/A-101.dwg"), "drawing B");
  EXPECT_EQ(read_file(job + "/A-101-GA.dwg"), "drawing A");

  // Newest first gives every drawing its first name back.
  EXPECT_EQ(undo(three.batch_id).applied, 1u);
  EXPECT_EQ(undo(two.batch_id).applied, 1u);
  EXPECT_EQ(undo(one.batch_id).applied, 1u);
  EXPECT_EQ(read_file(job + "/old-a.dwg"), "drawing A");
  EXPECT_EQ(read_file(job + "/old-b.dwg"), "drawing B");
}

INSTANTIATE_TEST_SUITE_P(
    Journal, ReachedAnotherWay,
    ::testing::Values(
        Reach{"renamed_and_back",
              [](const std::string& base, std::function<void()>&) {
                fs::rename(base + "/Job 12", base + "/Issued");
                return base + "/Issued";
              },
              [](const std::string& base) { fs::rename(base + "/Issued", base + "/Job 12"); }},
        Reach{"link_left_at_the_old_place",
              [](const std::string& base, std::function<void()>&) {
                fs::rename(base + "/Job 12", base + "/Issued");
                return base + "/Issued";
              },
              [](const std::string& base) {
                fs::create_directory_symlink("Issued", base + "/Job 12");
              }},
        Reach{"bind_mount",
              [](const std::string& base, std::function<void()>& after) -> std::string {
                fs::create_directory(base + "/mnt");
                auto mount = std::make_shared<Mount>(base + "/Job 12", base + "/mnt", "--bind");
                if (!mount->mounted()) return {};
                after = [mount] { mount->unmount(); };
                return base + "/mnt";
              },
              [](const std::string&) {}}),
    [](const auto& info) { return std::string(info.param.name); });

// "D/link/../x.dwg" names x.dwg beside the link's target, as the system reads it: the batch
// renames that file and no other, and says so by its real path.
TEST_F(JournalFixture, AClimbAfterALinkNamesTheFileTheSystemNames) {
  const std::string base = tree_.path();
  build_tree(base, {"D/", "E/sub/"});
  write_file(base + "/D/x.dwg", "D's drawing");
  write_file(base + "/E/x.dwg", "E's drawing");
  fs::create_directory_symlink(base + "/E/sub", base + "/D/link");

  const ApplyResult renamed = rename({{base + "/D/link/../x.dwg", "X-1.dwg"}});
  EXPECT_EQ(renamed.applied, 1u);
  EXPECT_EQ(read_file(base + "/D/x.dwg"), "D's drawing");
  EXPECT_EQ(read_file(base + "/E/X-1.dwg"), "E's drawing");

  const ApplyResult moved = move({{base + "/D/link/../X-1.dwg", base + "/D/link/../Arch/X-1.dwg"}});
  EXPECT_EQ(moved.applied + moved.skipped, 1u);
  EXPECT_EQ(read_file(base + "/D/x.dwg"), "D's drawing");
  EXPECT_FALSE(fs::exists(base + "/D/Arch"));
}

// Batch 1 renames old.dwg (drawing A) away; a colleague saves drawing C as old.dwg; batch 2
// renames it away. Batch 1's undo must not take old.dwg: batch 2 must go back to it.
TEST_F(JournalFixture, AnOlderUndoLeavesTheNameALaterBatchMustGoBackTo) {
  write_file(at("old.dwg"), "drawing A");
  const ApplyResult one = rename({{at("old.dwg"), "A-1.dwg"}});
  write_file(at("old.dwg"), "drawing C");
  const ApplyResult two = rename({{at("old.dwg"), "C-1.dwg"}});

  auto preview = preview_undo(journal(), one.batch_id, 100);
  ASSERT_TRUE(preview.ok());
  EXPECT_EQ(preview->restorable, 0);
  const ApplyResult refused = undo(one.batch_id);
  ASSERT_EQ(refused.not_done.size(), 1u);
  EXPECT_EQ(refused.not_done[0].later_batch, two.batch_id);
  EXPECT_EQ(undo(two.batch_id).applied, 1u);
  EXPECT_EQ(read_file(at("old.dwg")), "drawing C");
}

// A reorganisation empties Sheets (renamed there before) and removes it; the user makes
// Sheets again before undoing. The reorganisation's undo puts the sheets back into the user's
// folder, which is then the folder the renames knew: they are undone there, and the user's
// folder stays.
TEST_F(JournalFixture, TheRenamesOfAFolderTheUserMadeAgainAreUndoneThere) {
  build_tree(tree_.path(), {"Sheets/"});
  write_file(at("Sheets/s1.dwg"), "sheet 1");
  const ApplyResult renamed = rename({{at("Sheets/s1.dwg"), "A-101.dwg"}});
  const ApplyResult reorg = move({{at("Sheets/A-101.dwg"), at("Arch/A-101.dwg")}});
  ASSERT_EQ(renamed.applied + reorg.applied, 2u);
  ASSERT_FALSE(fs::exists(at("Sheets")));
  fs::create_directory(at("Sheets"));

  EXPECT_EQ(undo(reorg.batch_id).applied, 1u);
  auto preview = preview_undo(journal(), renamed.batch_id, 100);
  ASSERT_TRUE(preview.ok());
  EXPECT_EQ(preview->restorable, 1);
  EXPECT_EQ(undo(renamed.batch_id).applied, 1u);
  EXPECT_EQ(read_file(at("Sheets/s1.dwg")), "sheet 1");
  EXPECT_FALSE(fs::exists(at("Arch")));
}

// A reorganisation empties Sheets (renamed there before); its undo makes Sheets again but
// leaves one sheet, open in CAD. That sheet's row now names the Sheets standing: the rename
// batch waits for the reorganisation (not "missing"), and once the sheet is closed the two
// undos, newest first, put everything back.
TEST_F(JournalFixture, APartlyUndoneReorganisationsRowsKnowTheFolderItMadeAgain) {
  build_tree(tree_.path(), {"Sheets/"});
  write_file(at("Sheets/s1.dwg"), "sheet 1");
  write_file(at("Sheets/s2.dwg"), "sheet 2");
  const ApplyResult renamed = rename({{at("Sheets/s1.dwg"), "A-101.dwg"}});
  const ApplyResult reorg = move(
      {{at("Sheets/A-101.dwg"), at("Arch/A-101.dwg")}, {at("Sheets/s2.dwg"), at("Arch/s2.dwg")}});
  ASSERT_EQ(renamed.applied + reorg.applied, 3u);
  ASSERT_FALSE(fs::exists(at("Sheets")));
  write_file(at("Arch/A-101.dwl"), "open in CAD");

  const ApplyResult part = undo(reorg.batch_id);
  EXPECT_EQ(part.applied, 1u);
  ASSERT_EQ(part.not_done.size(), 1u);
  EXPECT_EQ(part.not_done[0].reason, "in use");
  const ApplyResult waits = undo(renamed.batch_id);
  EXPECT_EQ(waits.applied, 0u);
  ASSERT_EQ(waits.not_done.size(), 1u);
  EXPECT_EQ(waits.not_done[0].reason, "later batch");
  EXPECT_EQ(waits.not_done[0].later_batch, reorg.batch_id);

  fs::remove(at("Arch/A-101.dwl"));
  EXPECT_EQ(undo(reorg.batch_id).applied, 1u);
  EXPECT_EQ(undo(renamed.batch_id).applied, 1u);
  EXPECT_EQ(read_file(at("Sheets/s1.dwg")), "sheet 1");
  EXPECT_EQ(read_file(at("Sheets/s2.dwg")), "sheet 2");
  EXPECT_FALSE(fs::exists(at("Arch")));
}

// An archive empties Sheets/Sub and removes it; a reorganisation makes Sheets/Sub again for a
// sheet. That folder is the archive's removed one again (its undo puts the drawing back into
// it), yet undoing the reorganisation alone leaves the tree as it was before it: without
// Sheets/Sub. Undoing the archive then makes it again.
TEST_F(JournalFixture, AnUndoRemovesTheFolderItsBatchMadeWhereAnEarlierBatchHadRemovedOne) {
  build_tree(tree_.path(), {"Sheets/Sub/"});
  write_file(at("Sheets/Sub/A-102.dwg"), "sheet 102");
  write_file(at("Sheets/old-a.dwg"), "sheet a");
  const ApplyResult archived =
      move({{at("Sheets/Sub/A-102.dwg"), at("_archive/A-102.dwg")}}, kKindArchive);
  ASSERT_FALSE(fs::exists(at("Sheets/Sub")));
  const ApplyResult reorg = move({{at("Sheets/old-a.dwg"), at("Sheets/Sub/A-103.dwg")}});
  ASSERT_EQ(archived.applied + reorg.applied, 2u);

  EXPECT_EQ(undo(reorg.batch_id).applied, 1u);
  EXPECT_FALSE(fs::exists(at("Sheets/Sub")));
  EXPECT_EQ(undo(archived.batch_id).applied, 1u);
  EXPECT_EQ(read_file(at("Sheets/Sub/A-102.dwg")), "sheet 102");
  EXPECT_EQ(read_file(at("Sheets/old-a.dwg")), "sheet a");
  EXPECT_FALSE(fs::exists(at("_archive")));
}

// Batch 1 moves into Arch (made by it) and is undone (Arch goes); the user makes Arch; batch
// 2 moves into it. Undoing batch 2 leaves the user's Arch.
TEST_F(JournalFixture, AnUndoLeavesTheFolderTheUserMadeWhereAnUndoneBatchHadMadeOne) {
  write_file(at("a.dwg"), "a");
  const ApplyResult one = move({{at("a.dwg"), at("Arch/a.dwg")}});
  EXPECT_EQ(undo(one.batch_id).applied, 1u);
  ASSERT_FALSE(fs::exists(at("Arch")));
  fs::create_directory(at("Arch"));
  const ApplyResult two = move({{at("a.dwg"), at("Arch/a.dwg")}});
  EXPECT_EQ(undo(two.batch_id).applied, 1u);
  EXPECT_TRUE(fs::is_directory(at("Arch")));
}

// The batch's folder replaced by a copy of itself: the preview says no row can be undone, and
// the undo restores none, both for the same reason.
TEST_F(JournalFixture, APreviewAndItsUndoAgreeWhenTheFolderWasReplacedByACopy) {
  const std::string base = tree_.path();
  build_tree(base, {"Job/"});
  for (const char* name : {"a", "b", "c"}) write_file(base + "/Job/" + name + ".dwg", name);
  const ApplyResult renamed = rename({{base + "/Job/a.dwg", "A-1.dwg"},
                                      {base + "/Job/b.dwg", "B-1.dwg"},
                                      {base + "/Job/c.dwg", "C-1.dwg"}});
  ASSERT_EQ(renamed.applied, 3u);
  fs::copy(base + "/Job", base + "/Copy", fs::copy_options::recursive);
  fs::rename(base + "/Job", base + "/Old");
  fs::rename(base + "/Copy", base + "/Job");

  auto preview = preview_undo(journal(), renamed.batch_id, 100);
  ASSERT_TRUE(preview.ok());
  const ApplyResult undone = undo(renamed.batch_id);
  EXPECT_EQ(preview->restorable, static_cast<std::int64_t>(undone.applied));
  EXPECT_EQ(undone.applied, 0u);
  for (const records::HistoryRow& row : preview->rows) EXPECT_EQ(row.blocked, "outside folder");
  EXPECT_EQ(read_file(base + "/Job/A-1.dwg"), "a");
}

// A batch an earlier version wrote, which did not record the folders it made: its undo leaves
// an emptied folder rather than guess whose it is.
TEST_F(JournalFixture, AnOlderJournalsMoveBatchLeavesTheFoldersItCannotTellAreItsOwn) {
  write_file(at("a.dwg"), "a");
  const ApplyResult moved = move({{at("a.dwg"), at("Arch/a.dwg")}});
  ASSERT_EQ(moved.applied, 1u);
  {
    auto db = open_changelog(journal());
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(exec_sql(raw_db(*db),
                         "UPDATE batches SET made_kept=0; DELETE FROM made_dirs; "
                         "UPDATE renames SET old_at=NULL, new_at=NULL, old_place=NULL, "
                         "new_place=NULL;")
                    .ok());
  }
  EXPECT_EQ(undo(moved.batch_id).applied, 1u);
  EXPECT_EQ(read_file(at("a.dwg")), "a");
  EXPECT_TRUE(fs::is_directory(at("Arch")));
}

}  // namespace
}  // namespace dravolint::journal
