// What History and the report are told of a batch: every file the apply was asked for and
// refused (before anything moved, or when its turn came) is kept with its reason, and an undo
// preview says, before the user confirms, which rows the undo can restore now.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "journal/history.h"
#include "records/journal.h"
#include "support/journal_fixture.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::RefusalCount;

records::BatchSummary summary_of(const std::string& journal, std::int64_t batch_id) {
  auto batches = query_batches(journal);
  EXPECT_TRUE(batches.ok()) << batches.error().text;
  if (batches.ok()) {
    for (const records::BatchSummary& batch : batches.value()) {
      if (batch.id == batch_id) return batch;
    }
  }
  ADD_FAILURE() << "no batch " << batch_id;
  return {};
}

TEST_F(JournalFixture, ARenameBatchCountsEveryFileItRefusedWithItsReason) {
  build_tree(tree_.path(), {"a.dwg", "b.dwg", "c.dwg", "B-1.dwg", "d.dwg"});
  const records::ApplyResult applied = rename({
      {at("a.dwg"), "A-1.dwg"},
      {at("gone.dwg"), "G-1.dwg"},  // missing since the scan
      {at("b.dwg"), "B-1.dwg"},     // the name is taken
      {at("c.dwg"), "C:1.dwg"},     // a name Windows can't open
      {at("d.dwg"), "D-1.dwg"},
  });
  ASSERT_EQ(applied.applied, 2u);
  ASSERT_EQ(applied.skipped, 3u);
  const records::BatchSummary batch = summary_of(journal(), applied.batch_id);
  EXPECT_EQ(batch.count, 5);
  EXPECT_EQ(batch.done, 2);
  EXPECT_EQ(batch.refused, 3);
  EXPECT_EQ(batch.refusals,
            (std::vector<RefusalCount>{{"invalid name", 1}, {"missing", 1}, {"name taken", 1}}));
  // The rows stand in the order asked, the refused ones with their reasons.
  EXPECT_EQ(query_rows(journal(),
                       "SELECT status || ':' || COALESCE(reason, '') FROM renames "
                       "ORDER BY id"),
            (std::vector<std::string>{"done:", "failed:missing", "failed:name taken",
                                      "failed:invalid name", "done:"}));
  // Undone, the refused rows stay refused and the batch is rolled back.
  EXPECT_EQ(undo(applied.batch_id).applied, 2u);
  EXPECT_EQ(batch_status(journal(), applied.batch_id), "rolledback");
}

TEST_F(JournalFixture, AMoveBatchCountsRefusalsBeforeAndDuringItsMoves) {
  build_tree(tree_.path(), {"in/a.dwg", "in/b.dwg", "out/b.dwg"});
  const records::ApplyResult applied = move({
      {at("in/a.dwg"), at("out/a.dwg")},
      {at("in/b.dwg"), at("out/b.dwg")},  // taken before anything moves
      {at("in/x.dwg"), at("out/x.dwg")},  // missing
  });
  ASSERT_EQ(applied.applied, 1u);
  EXPECT_EQ(summary_of(journal(), applied.batch_id).refusals,
            (std::vector<RefusalCount>{{"missing", 1}, {"name taken", 1}}));
}

TEST_F(JournalFixture, AnApplyThatChangesNothingWritesNoBatch) {
  const records::ApplyResult applied = rename({{at("gone.dwg"), "G-1.dwg"}});
  EXPECT_EQ(applied.batch_id, 0);
  EXPECT_EQ(applied.skipped, 1u);
  EXPECT_EQ(query_rows(journal(), "SELECT count(*) FROM batches"), std::vector<std::string>{"0"});
}

TEST_F(JournalFixture, TheUndoPreviewMarksWhatTheUndoCannotRestoreAndCountsTheRest) {
  build_tree(tree_.path(), {"a.dwg", "b.dwg", "c.dwg", "d.dwg"});
  const records::ApplyResult first = rename({{at("a.dwg"), "A-1.dwg"},
                                             {at("b.dwg"), "B-1.dwg"},
                                             {at("c.dwg"), "C-1.dwg"},
                                             {at("d.dwg"), "D-1.dwg"}});
  ASSERT_EQ(first.applied, 4u);
  // A later batch renames A-1 on; a colleague saves a new b.dwg; C-1 is deleted.
  const records::ApplyResult later = rename({{at("A-1.dwg"), "A-1-GA.dwg"}});
  ASSERT_EQ(later.applied, 1u);
  write_file(at("b.dwg"), "a colleague's");
  std::filesystem::remove(at("C-1.dwg"));

  // Every row the undo leaves comes first, even past the cap, newest first; then the rest.
  auto preview = preview_undo(journal(), first.batch_id, 2);
  ASSERT_TRUE(preview.ok()) << preview.error().text;
  EXPECT_EQ(preview->restorable, 1);  // only D-1 → d.dwg, shown or not
  EXPECT_EQ(preview->total, 4);
  ASSERT_EQ(preview->rows.size(), 3u);
  EXPECT_EQ(preview->rows[0].blocked, "missing");
  EXPECT_EQ(preview->rows[1].blocked, "name taken");
  EXPECT_EQ(preview->rows[2].blocked, "later batch");
  EXPECT_EQ(preview->rows[2].later_batch, later.batch_id);
  EXPECT_TRUE(preview->truncated);
  auto all = preview_undo(journal(), first.batch_id, 10);
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->rows.size(), 4u);
  EXPECT_EQ(all->rows[3].blocked, "");
  EXPECT_EQ(all->rows[3].new_path, at("D-1.dwg"));
  EXPECT_FALSE(all->truncated);

  // What the preview said is what the undo does.
  const records::ApplyResult undone = undo(first.batch_id);
  EXPECT_EQ(undone.applied, 1u);
  EXPECT_EQ(undone.skipped, 3u);
  // The preview's answer carries the count and what blocks each row.
  const std::string json = records::serialize_search_result(all.value());
  EXPECT_NE(json.find("\"restorable\":1"), std::string::npos) << json;
  EXPECT_NE(json.find("\"blocked\":\"name taken\""), std::string::npos) << json;
}

// A drawing opened in CAD since the batch is marked before the user confirms, and nothing of
// the batch reads as undone while the undo could restore none of it.
TEST_F(JournalFixture, ThePreviewMarksADrawingOpenInCad) {
  build_tree(tree_.path(), {"a.dwg"});
  const records::ApplyResult applied = rename({{at("a.dwg"), "A-1.dwg"}});
  write_file(at("A-1.dwl"), "held by CAD");
  auto preview = preview_undo(journal(), applied.batch_id, 10);
  ASSERT_TRUE(preview.ok()) << preview.error().text;
  EXPECT_EQ(preview->restorable, 0);
  ASSERT_EQ(preview->rows.size(), 1u);
  EXPECT_EQ(preview->rows[0].blocked, "in use");
  EXPECT_EQ(undo(applied.batch_id).applied, 0u);
  EXPECT_EQ(summary_of(journal(), applied.batch_id).undone, 0);
  std::filesystem::remove(at("A-1.dwl"));
  EXPECT_EQ(undo(applied.batch_id).applied, 1u);
  EXPECT_EQ(batch_status(journal(), applied.batch_id), "rolledback");
}

TEST_F(JournalFixture, AnApplysRefusalsNameNoLaterBatch) {
  build_tree(tree_.path(), {"a.dwg", "B-1.dwg", "b.dwg"});
  const records::ApplyResult applied = rename({{at("a.dwg"), "A-1.dwg"}, {at("b.dwg"), "B-1.dwg"}});
  const std::string json = records::serialize_apply_result(applied);
  EXPECT_EQ(json.find("later_batch"), std::string::npos) << json;
  EXPECT_NE(json.find("\"reason\":\"name taken\""), std::string::npos) << json;
}

}  // namespace
}  // namespace dravolint::journal
