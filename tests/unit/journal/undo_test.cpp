#include "journal/undo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "journal/apply.h"
#include "journal/sqlite.h"
#include "support/journal_fixture.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;

using Undo = JournalFixture;

// Counts the statements that set rows' statuses on every connection this process opens while
// it lives (the undo opens its own).
class StatusStatementsAnywhere {
 public:
  StatusStatementsAnywhere() {
    count_ = 0;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&StatusStatementsAnywhere::opened));
  }
  ~StatusStatementsAnywhere() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&StatusStatementsAnywhere::opened));
  }
  std::size_t count() const { return count_; }

 private:
  static int opened(sqlite3* db, const char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &StatusStatementsAnywhere::seen, nullptr);
    return SQLITE_OK;
  }
  static int seen(unsigned, void*, void* stmt, void*) {
    const std::string sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    if (sql.find("renames SET status") != std::string::npos) ++count_;
    return 0;
  }
  static inline std::size_t count_ = 0;
};

// The rows a group put back are marked a run of them at a time, not one each: a row left
// (its file gone, or its old name taken) breaks a run, and stays as it was.
TEST_F(Undo, AGroupsRowsPutBackAreMarkedARunAtATime) {
  const int files = static_cast<int>(kRowsPerCommit) + 30;
  std::vector<std::string> names;
  std::vector<records::RenameItem> items;
  for (int i = 0; i < files; ++i) names.push_back("f" + number(i) + ".dwg");
  build_tree(tree_.path(), names);
  for (int i = 0; i < files; ++i) items.push_back({at(names[i]), "g" + number(i) + ".dwg"});
  const ApplyResult applied = rename(items);
  ASSERT_EQ(applied.applied, static_cast<std::size_t>(files));
  // Newest first: the first group runs from the last row down to the 31st, the second holds
  // the first 30. Left: the 100th (its file gone) and the 10th (its old name taken).
  std::remove(at("g" + number(99) + ".dwg").c_str());
  write_file(at(names[9]), "saved since");
  std::size_t statements = 0;
  ApplyResult undone;
  {
    const StatusStatementsAnywhere counted;
    undone = undo(applied.batch_id);
    statements = counted.count();
  }
  EXPECT_EQ(undone.applied, static_cast<std::size_t>(files - 2));
  std::vector<std::string> expected(static_cast<std::size_t>(files), "rolledback");
  expected[99] = "done";
  expected[9] = "done";
  EXPECT_EQ(row_statuses(journal(), applied.batch_id), expected);
  // Two runs in each group.
  EXPECT_EQ(statements, 4u);
}

TEST_F(Undo, ARenameBatchInTheRootGoesBackAndTheRootStays) {
  build_tree(tree_.path(), {"a.dwg", "b.dwg", "untouched.dwg"});
  const auto before = list_tree(tree_.path());
  const ApplyResult applied = rename({{at("a.dwg"), "A-1.dwg"}, {at("b.dwg"), "B-1.dwg"}});
  ASSERT_EQ(applied.applied, 2u);
  EXPECT_EQ(undo(applied.batch_id), (ApplyResult{applied.batch_id, 2, 0, {}}));
  EXPECT_EQ(list_tree(tree_.path()), before);
  EXPECT_EQ(row_statuses(journal(), applied.batch_id),
            (std::vector<std::string>{"rolledback", "rolledback"}));
  EXPECT_EQ(batch_status(journal(), applied.batch_id), "rolledback");
}

TEST_F(Undo, UndoingTwiceMovesNothingTheSecondTime) {
  build_tree(tree_.path(), {"a.dwg"});
  const ApplyResult applied = rename({{at("a.dwg"), "A-1.dwg"}});
  EXPECT_EQ(undo(applied.batch_id).applied, 1u);
  EXPECT_EQ(undo(applied.batch_id), (ApplyResult{applied.batch_id, 0, 0, {}}));
  EXPECT_EQ(batch_status(journal(), applied.batch_id), "rolledback");
  EXPECT_EQ(list_tree(tree_.path()), std::vector<std::string>{"a.dwg:5"});
}

TEST_F(Undo, ACaseOnlyRenameGoesBack) {
  write_file(at("plan.DWG"), "plan");
  const ApplyResult applied = rename({{at("plan.DWG"), "plan.dwg"}});
  ASSERT_EQ(applied.applied, 1u);
  EXPECT_EQ(undo(applied.batch_id), (ApplyResult{applied.batch_id, 1, 0, {}}));
  EXPECT_EQ(list_tree(tree_.path()), std::vector<std::string>{"plan.DWG:4"});
}

TEST_F(Undo, AnUnknownBatchIsAnErrorThatNamesIt) {
  build_tree(tree_.path(), {"a.dwg"});
  const ApplyResult applied = rename({{at("a.dwg"), "A-1.dwg"}});
  const auto unknown = undo_batch(journal(), applied.batch_id + 4242);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().text,
            "No batch " + std::to_string(applied.batch_id + 4242) + " in the journal");
  // The batch the journal holds is untouched by it.
  EXPECT_EQ(batch_status(journal(), applied.batch_id), "applied");
  EXPECT_EQ(list_tree(tree_.path()), std::vector<std::string>{"A-1.dwg:5"});
}

// The preview of an undo refuses an id the journal never gave as the undo does, rather than
// answer that such a batch has nothing left to put back; a batch that is there, even one
// that changed nothing, is previewed.
TEST_F(Undo, ItsPreviewRefusesAnUnknownBatchInTheUndosWords) {
  build_tree(tree_.path(), {"a.dwg", "b.dwg"});
  const ApplyResult applied = rename({{at("a.dwg"), "A-1.dwg"}});
  // A batch every row of which was refused: nothing of it moved.
  const std::int64_t refused = journal_rows({{"b.dwg", "B-1.dwg"}}, "failed");
  const struct {
    std::int64_t id;
    bool known;
  } cases[] = {{applied.batch_id, true},
               {refused, true},
               {refused + 1, false},
               {0, false},
               {-applied.batch_id, false}};
  for (const auto& c : cases) {
    auto preview = preview_undo(journal(), c.id, kHistorySearchCap);
    if (c.known) {
      ASSERT_TRUE(preview.ok()) << c.id << ": " << preview.error().text;
      EXPECT_EQ(preview->restorable, c.id == applied.batch_id ? 1 : 0) << c.id;
      continue;
    }
    auto undone = undo_batch(journal(), c.id);
    ASSERT_FALSE(preview.ok()) << c.id;
    ASSERT_FALSE(undone.ok()) << c.id;
    EXPECT_EQ(preview.error().text, "No batch " + std::to_string(c.id) + " in the journal");
    EXPECT_EQ(preview.error().text, undone.error().text);
  }
  // Nothing was undone by any of it.
  EXPECT_EQ(batch_status(journal(), applied.batch_id), "applied");
  EXPECT_EQ(batch_status(journal(), refused), "notapplied");
  EXPECT_EQ(list_tree(tree_.path()), (std::vector<std::string>{"A-1.dwg:5", "b.dwg:5"}));
}

// Its writer gone, a batch no row of which moved changed nothing (journal/recover.h): there is
// nothing to undo, and it stays not applied.
TEST_F(Undo, ABatchWhoseRowsAllFailedIsNotAppliedAndStaysSo) {
  build_tree(tree_.path(), {"a.dwg"});
  const std::int64_t id = journal_rows({{"a.dwg", "A.dwg"}}, "failed");
  EXPECT_EQ(undo(id), (ApplyResult{id, 0, 0, {}}));
  EXPECT_EQ(batch_status(journal(), id), "notapplied");
  EXPECT_EQ(row_statuses(journal(), id), std::vector<std::string>{"failed"});
}

// The decision table: where each file is decides what happens to its row.
struct DecisionCase {
  std::string name;
  std::vector<std::string> tree;  // before the undo; the row moved old.dwg to new.dwg
  std::string row_status;         // "done" or "in_progress"
  std::vector<std::string> after;
  std::uint64_t applied;
  std::string message;  // empty: none; else followed by the path it names
  std::string message_path;
  std::string reason;  // the row's keyword in not_done
  std::string row_after;
  std::string batch_after;
};

using UndoDecision = JournalCases<DecisionCase>;

TEST_P(UndoDecision, FollowsWhereTheFilesAre) {
  const DecisionCase& c = GetParam();
  build_tree(tree_.path(), c.tree);
  const std::int64_t id = journal_rows({{"old.dwg", "new.dwg"}}, c.row_status);
  const ApplyResult result = undo(id);
  EXPECT_EQ(result.applied, c.applied);
  if (c.message.empty()) {
    EXPECT_EQ(result.skipped, 0u);
    EXPECT_TRUE(result.messages.empty());
    EXPECT_TRUE(result.not_done.empty());
  } else {
    EXPECT_EQ(result.skipped, 1u);
    EXPECT_EQ(result.messages, std::vector<std::string>{c.message + at(c.message_path)});
    EXPECT_EQ(result.not_done, (std::vector<records::NotDone>{{at("old.dwg"), c.reason, 0}}));
  }
  EXPECT_EQ(list_tree(tree_.path()), c.after);
  EXPECT_EQ(row_statuses(journal(), id), std::vector<std::string>{c.row_after});
  EXPECT_EQ(batch_status(journal(), id), c.batch_after);
}

const DecisionCase kDecisions[] = {
    {"moved_back", {"new.dwg"}, "done", {"old.dwg:7"}, 1, "", "", "", "rolledback", "rolledback"},
    {"interrupted_after_move",
     {"new.dwg"},
     "in_progress",
     {"old.dwg:7"},
     1,
     "",
     "",
     "",
     "rolledback",
     "rolledback"},
    // A dead writer's row whose file never moved is settled as never tried (failed, its
    // apply stopped) when the journal is next opened, before undo reads it: undo has nothing
    // of it to move back, and the batch, which changed nothing, is not applied.
    {"interrupted_before_move",
     {"old.dwg"},
     "in_progress",
     {"old.dwg:7"},
     0,
     "",
     "",
     "",
     "failed",
     "notapplied"},
    {"both_present",
     {"old.dwg", "new.dwg"},
     "done",
     {"new.dwg:7", "old.dwg:7"},
     0,
     "undo skipped (another file has the original name): ",
     "old.dwg",
     "name taken",
     "done",
     "stopped"},
    {"neither_present",
     {"other.dwg"},
     "done",
     {"other.dwg:9"},
     0,
     "undo skipped (the file is no longer where the batch put it): ",
     "new.dwg",
     "missing",
     "done",
     "stopped"},
    // A dangling link at the old path still holds the name: renaming onto it would replace it.
    {"dangling_link_at_old_path",
     {"new.dwg", "old.dwg->nowhere"},
     "done",
     {"new.dwg:7", "old.dwg->nowhere"},
     0,
     "undo skipped (another file has the original name): ",
     "old.dwg",
     "name taken",
     "done",
     "stopped"},
};
INSTANTIATE_TEST_SUITE_P(Engine, UndoDecision, ::testing::ValuesIn(kDecisions),
                         [](const auto& info) { return info.param.name; });

TEST_F(Undo, AnInterruptedPlannedBatchIsUndone) {
  build_tree(tree_.path(), {"a.dwg", "b.dwg", "c.dwg"});
  const auto before = list_tree(tree_.path());
  auto db = open_changelog(journal());
  const std::int64_t id = create_batch(*db, kKindRename, tree_.path(),
                                       {{at("a.dwg"), at("A.dwg"), 5},
                                        {at("b.dwg"), at("B.dwg"), 5},
                                        {at("c.dwg"), at("C.dwg"), 5}})
                              .value();
  // a moved and done, b moved but still in_progress, c never reached.
  ASSERT_EQ(std::rename(at("a.dwg").c_str(), at("A.dwg").c_str()), 0);
  ASSERT_EQ(std::rename(at("b.dwg").c_str(), at("B.dwg").c_str()), 0);
  ASSERT_TRUE(exec_sql(raw_db(*db),
                       "UPDATE renames SET status='done' WHERE id=1;"
                       "UPDATE renames SET status='in_progress' WHERE id=2;")
                  .ok());
  ASSERT_EQ(batch_status(journal(), id), "planned");
  EXPECT_EQ(undo(id), (ApplyResult{id, 2, 0, {}}));
  EXPECT_EQ(list_tree(tree_.path()), before);
  EXPECT_EQ(row_statuses(journal(), id),
            (std::vector<std::string>{"rolledback", "rolledback", "pending"}));
}

TEST_F(Undo, AMissingOldFolderIsMadeAgain) {
  build_tree(tree_.path(), {"gone/"});
  const std::int64_t id = journal_rows({{"gone/deeper/x.dwg", "x.dwg"}}, "done");
  write_file(at("x.dwg"), "x");
  EXPECT_EQ(undo(id).applied, 1u);
  EXPECT_EQ(read_file(at("gone/deeper/x.dwg")), "x");
}

TEST_F(Undo, AReorganisationIsUndoneWithItsPrunedFoldersAndNewFoldersRemoved) {
  build_tree(tree_.path(), {"A/x.dwg", "keep/y.dwg"});
  const auto before = list_tree(tree_.path());
  auto moved = apply_move_batch(
      journal(), kKindReorg, tree_.path(),
      {{at("A/x.dwg"), at("Disc/Proj/x.dwg")}, {at("keep/y.dwg"), at("keep/sub/y.dwg")}});
  ASSERT_TRUE(moved.ok()) << moved.error().text;
  ASSERT_EQ(moved->applied, 2u);
  ASSERT_EQ(list_tree(tree_.path()),
            (std::vector<std::string>{"Disc/", "Disc/Proj/", "Disc/Proj/x.dwg:7", "keep/",
                                      "keep/sub/", "keep/sub/y.dwg:10"}));
  EXPECT_EQ(undo(moved->batch_id), (ApplyResult{moved->batch_id, 2, 0, {}}));
  EXPECT_EQ(list_tree(tree_.path()), before);
  EXPECT_TRUE(::access(tree_.path().c_str(), F_OK) == 0);
}

TEST_F(Undo, AFolderThatHoldsAnotherFileStays) {
  build_tree(tree_.path(), {"A/x.dwg"});
  auto moved =
      apply_move_batch(journal(), kKindReorg, tree_.path(), {{at("A/x.dwg"), at("Disc/x.dwg")}});
  ASSERT_TRUE(moved.ok());
  write_file(at("Disc/arrived-later.dwg"), "later");
  EXPECT_EQ(undo(moved->batch_id).applied, 1u);
  EXPECT_EQ(list_tree(tree_.path()),
            (std::vector<std::string>{"A/", "A/x.dwg:7", "Disc/", "Disc/arrived-later.dwg:5"}));
}

// A reorganisation moved A/B/x.dwg to Disc/x.dwg and pruned A/B and A. Before the undo,
// something is planted in the tree; the undo must never put a file, or make a folder,
// anywhere a link leads, and says which rows it left.
struct PlantedCase {
  std::string name;
  std::string link;     // path under the tree that becomes a link
  std::string target;   // where it points: "OUT" is a folder outside the tree
  std::string message;  // the undo's one message, the tree path after the colon
};

using UndoThroughALink = JournalCases<PlantedCase>;

TEST_P(UndoThroughALink, NeverCrossesItAndTheBatchSaysSo) {
  const PlantedCase& c = GetParam();
  TempDir outside;
  build_tree(tree_.path(), {"A/B/x.dwg", "Other/"});
  auto moved =
      apply_move_batch(journal(), kKindReorg, tree_.path(), {{at("A/B/x.dwg"), at("Disc/x.dwg")}});
  ASSERT_TRUE(moved.ok()) << moved.error().text;
  ASSERT_EQ(moved->applied, 1u);
  ASSERT_EQ(list_tree(tree_.path()), (std::vector<std::string>{"Disc/", "Disc/x.dwg:9", "Other/"}));

  if (c.link == "Disc") {
    // The moved file's folder itself now leads outside, where a file of the same name waits.
    ASSERT_EQ(std::rename(at("Disc").c_str(), at("Moved").c_str()), 0);
    write_file(outside / "x.dwg", "foreign");
  }
  const std::string target = c.target == "OUT" ? outside.path() : at(c.target);
  ASSERT_EQ(::symlink(target.c_str(), at(c.link).c_str()), 0);
  const auto tree_before = list_tree(tree_.path());
  const auto outside_before = list_tree(outside.path());

  const ApplyResult undone = undo(moved->batch_id);
  EXPECT_EQ(undone.applied, 0u);
  EXPECT_EQ(undone.skipped, 1u);
  EXPECT_EQ(undone.messages, std::vector<std::string>{
                                 c.message + at(c.link == "Disc" ? "Disc/x.dwg" : "A/B/x.dwg")});
  EXPECT_EQ(list_tree(outside.path()), outside_before);
  const auto tree_after = tree_before;
  // Where the pruned folders could be made again, inside the root through real folders,
  // they go again: nothing moved back into them.
  EXPECT_EQ(list_tree(tree_.path()), tree_after);
  EXPECT_EQ(batch_status(journal(), moved->batch_id), "applied");
  EXPECT_EQ(row_statuses(journal(), moved->batch_id), std::vector<std::string>{"done"});
}

const PlantedCase kPlanted[] = {
    {"pruned_folder_links_outside", "A", "OUT",
     "undo skipped (original path outside audited folder): "},
    {"pruned_folder_links_inside_the_root", "A", "Other",
     "undo skipped (original path outside audited folder): "},
    {"pruned_folder_is_a_dangling_link", "A", "nowhere",
     "undo skipped (original path outside audited folder): "},
    {"current_folder_links_outside", "Disc", "OUT",
     "undo skipped (current path outside audited folder): "},
};
INSTANTIATE_TEST_SUITE_P(Engine, UndoThroughALink, ::testing::ValuesIn(kPlanted),
                         [](const auto& info) { return info.param.name; });

TEST_F(Undo, PrunedFoldersAreMadeAgainThroughRealFoldersOnly) {
  build_tree(tree_.path(), {"A/B/x.dwg", "A/B/y.dwg"});
  auto moved =
      apply_move_batch(journal(), kKindReorg, tree_.path(),
                       {{at("A/B/x.dwg"), at("D/x.dwg")}, {at("A/B/y.dwg"), at("D/y.dwg")}});
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(undo(moved->batch_id), (ApplyResult{moved->batch_id, 2, 0, {}}));
  EXPECT_EQ(list_tree(tree_.path()),
            (std::vector<std::string>{"A/", "A/B/", "A/B/x.dwg:9", "A/B/y.dwg:9"}));
}

TEST_F(Undo, AJournalThatCannotBeOpenedIsReported) {
  write_file(data_ / "file", "");
  auto result = undo_batch(data_ / "file/changelog.sqlite", 1);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text, "create data dir: Not a directory (os error 20)");
}

}  // namespace
}  // namespace dravolint::journal
