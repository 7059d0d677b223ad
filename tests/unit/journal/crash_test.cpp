// A batch interrupted at any point, by a kill or by a journal it can no longer write, is
// undone exactly: the folder afterwards is the folder before, file for file and byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

#include "platform/fs.h"
#include "support/journal_fixture.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;

// A disk whose no-replace rename answers EINVAL (FUSE, NFS) moves a file by a hard link at
// its new name, then the unlink of its old one. Armed, the n-th link made kills the process
// right after it: the instant between the two.
long links_left = 0;
int refuse_no_replace(int, const char*, int, const char*) {
  errno = EINVAL;
  return -1;
}
int link_then_maybe_die(int from_dir, const char* from, int to_dir, const char* to) {
  const int made = ::linkat(from_dir, from, to_dir, to, 0);
  if (made == 0 && links_left > 0 && --links_left == 0) ::kill(::getpid(), SIGKILL);
  return made;
}

constexpr int kGroup = static_cast<int>(kRowsPerCommit);
constexpr int kFiles = 2 * kGroup + 44;  // more than two groups of rows

struct KillCase {
  std::string name;
  ApplyStep step;
  std::int64_t row;  // the row id at which the process dies
  bool moves;        // a move batch (new folders) rather than renames in place
};

class KilledApply : public JournalCases<KillCase> {
 protected:
  void SetUp() override {
    for (int i = 1; i <= kFiles; ++i) {
      const std::string folder = GetParam().moves ? "from" + std::to_string(i % 3) + "/" : "";
      write_file(tree_ / (folder + "plan " + number(i) + ".DWG"), std::string(i, 'x'));
      const std::string target = GetParam().moves
                                     ? "to/D" + std::to_string(i % 4) + "/A-" + number(i) + ".dwg"
                                     : "A-" + number(i) + ".dwg";
      planned_.push_back({tree_ / (folder + "plan " + number(i) + ".DWG"), tree_ / target,
                          static_cast<std::uint64_t>(i)});
    }
  }

  // Applies the batch in a child process that kills itself at the case's point.
  void apply_in_child_and_kill() {
    const KillCase& c = GetParam();
    apply_killed(c.moves ? kKindReorg : kKindRename, planned_,
                 [&](ApplyStep step, std::int64_t row) { return step == c.step && row == c.row; });
  }

  std::vector<PlannedRename> planned_;
};

TEST_P(KilledApply, UndoRestoresTheFolderExactly) {
  const auto before = list_tree(tree_.path());
  apply_in_child_and_kill();
  const std::string journal = this->journal();
  ASSERT_NE(list_tree(tree_.path()), before) << "the kill came before anything moved";
  // Files moved: the batch never reads as planned or as one that changed nothing. Underway
  // until an opener that can write settles it; then stopped, every file the disk shows moved
  // done, every other never tried.
  EXPECT_EQ(batch_status(journal, 1), "underway");
  auto listed = query_batches(journal);
  ASSERT_TRUE(listed.ok()) << listed.error().text;
  EXPECT_EQ(listed->front().status, "stopped");
  EXPECT_GT(listed->front().done, 0);
  EXPECT_EQ(listed->front().done + listed->front().refused, kFiles);
  EXPECT_EQ(query_rows(journal,
                       "SELECT count(*) FROM renames WHERE status IN ('pending','in_progress') "
                       "OR (status='failed' AND reason IS NOT 'stopped')"),
            std::vector<std::string>{"0"});

  auto undone = undo_batch(journal, 1);
  ASSERT_TRUE(undone.ok()) << undone.error().text;
  EXPECT_EQ(undone->skipped, 0u);
  EXPECT_TRUE(undone->messages.empty());
  EXPECT_EQ(list_tree(tree_.path()), before);
  EXPECT_EQ(batch_status(journal, 1), "rolledback");
  EXPECT_EQ(query_rows(journal,
                       "SELECT count(*) FROM renames WHERE status IN "
                       "('done','in_progress')"),
            std::vector<std::string>{"0"});
}

const KillCase kKillCases[] = {
    {"after_first_move", ApplyStep::after_move, 1, false},
    {"before_a_move_in_the_second_group", ApplyStep::before_move, kGroup + 72, false},
    {"after_a_move_in_the_second_group", ApplyStep::after_move, kGroup + 72, false},
    {"between_groups_of_rows", ApplyStep::after_chunk, kGroup, false},
    {"after_the_last_move", ApplyStep::after_move, kFiles, false},
    {"before_the_batch_is_marked_applied", ApplyStep::after_chunk, kFiles, false},
    {"move_batch_after_a_move", ApplyStep::after_move, kGroup / 2, true},
    {"move_batch_before_a_move", ApplyStep::before_move, 2 * kGroup + 1, true},
    {"move_batch_between_groups", ApplyStep::after_chunk, 2 * kGroup, true},
};
INSTANTIATE_TEST_SUITE_P(Engine, KilledApply, ::testing::ValuesIn(kKillCases),
                         [](const auto& info) { return info.param.name; });

struct TwoKillsCase {
  std::string name;
  ApplyStep apply_step;
  std::int64_t apply_row;  // the row at which the apply dies
  UndoStep undo_step;
  std::int64_t undo_row;  // the row at which the first undo dies
};

// A move batch whose apply is killed, then its undo killed too, then undone again: every
// file is back and every folder the batch made is gone, whichever run restored its rows.
using KilledApplyThenKilledUndo = JournalCases<TwoKillsCase>;

TEST_P(KilledApplyThenKilledUndo, TheLastUndoRestoresTheFolderExactly) {
  const TwoKillsCase& c = GetParam();
  std::vector<PlannedRename> planned;
  for (int i = 1; i <= kFiles; ++i) {
    const std::string from = at("from" + std::to_string(i % 3) + "/p" + number(i) + ".dwg");
    write_file(from, number(i));
    // Ten rows to a folder, so most folders hold rows of one group only.
    planned.push_back({from, at("to/G" + number(i / 10) + "/A-" + number(i) + ".dwg"), 4});
  }
  const auto before = list_tree(tree_.path());

  apply_killed(kKindReorg, planned, [&](ApplyStep step, std::int64_t row) {
    return step == c.apply_step && row == c.apply_row;
  });
  undo_killed(
      1, [&](UndoStep step, std::int64_t row) { return step == c.undo_step && row == c.undo_row; });
  ASSERT_NE(list_tree(tree_.path()), before) << "the first undo was not cut short";

  const records::ApplyResult undone = undo(1);
  EXPECT_TRUE(undone.messages.empty()) << undone.messages[0];
  EXPECT_EQ(list_tree(tree_.path()), before);
  EXPECT_EQ(batch_status(journal(), 1), "rolledback");
}

const TwoKillsCase kTwoKillsCases[] = {
    // Every row restored and durably marked; the undo dies before it tidies any folder.
    {"apply_done_undo_killed_before_tidying", ApplyStep::after_move, kFiles, UndoStep::after_chunk,
     1},
    // The undo's first group is durably rolledback; the later groups are not yet restored.
    {"apply_killed_in_third_group_undo_after_its_first_group", ApplyStep::after_move,
     2 * kGroup + 10, UndoStep::after_chunk, kGroup + 11},
    // A file is back, its group's marks not yet committed.
    {"apply_killed_between_groups_undo_after_a_move", ApplyStep::after_chunk, 2 * kGroup,
     UndoStep::after_move, kGroup + 5},
};
INSTANTIATE_TEST_SUITE_P(Journal, KilledApplyThenKilledUndo, ::testing::ValuesIn(kTwoKillsCases),
                         [](const auto& info) { return info.param.name; });

using KilledBeforeAnyMove = JournalFixture;

TEST_F(KilledBeforeAnyMove, UndoMovesNothingAndClosesTheBatch) {
  write_file(at("a.dwg"), "a");
  const auto before = list_tree(tree_.path());
  apply_killed(kKindRename, {{at("a.dwg"), at("A.dwg"), 1}},
               [](ApplyStep step, std::int64_t) { return step == ApplyStep::before_move; });
  EXPECT_EQ(row_statuses(journal(), 1), std::vector<std::string>{"in_progress"});
  EXPECT_EQ(undo(1), (records::ApplyResult{1, 0, 0, {}}));
  EXPECT_EQ(list_tree(tree_.path()), before);
}

using LockedJournal = JournalFixture;

TEST_F(LockedJournal, AnApplyThatCannotWriteStopsAndIsUndoneExactly) {
  std::vector<PlannedRename> planned;
  for (int i = 1; i <= kFiles; ++i) {
    write_file(at("p" + number(i) + ".dwg"), std::string(i, 'y'));
    planned.push_back({at("p" + number(i) + ".dwg"), at("P-" + number(i) + ".dwg"), 0});
  }
  const auto before = list_tree(tree_.path());
  const std::string journal = this->journal();
  auto db = open_changelog(journal);
  ASSERT_TRUE(db.ok());
  const std::int64_t id = create_batch(*db, kKindRename, tree_.path(), planned).value();

  // Another program takes the journal's write lock once the first group of rows is done.
  auto other = open_changelog(journal);
  ASSERT_TRUE(other.ok());
  bool locked = false;
  std::vector<std::string> messages;
  auto counts = apply_batch(*db, id, false, messages, [&](ApplyStep step, std::int64_t) {
    if (step == ApplyStep::after_chunk && !locked) {
      locked = exec_sql(raw_db(*other), "BEGIN EXCLUSIVE").ok();
    }
  });
  ASSERT_TRUE(locked);
  ASSERT_FALSE(counts.ok());
  // The words say how far it got, why it stopped and that the batch can be undone.
  static_assert(kRowsPerCommit == 512 && kFiles == 1068);
  EXPECT_EQ(counts.error().text,
            "Renamed 512 of 1,068 files, then stopped. Another program has the change journal "
            "open and locked: close it, then try again (database is locked). The 512 renamed "
            "files can be put back: undo batch #1 in History.");
  ASSERT_EQ(id, 1);
  ASSERT_TRUE(exec_sql(raw_db(*other), "ROLLBACK").ok());
  other = Error{"closed"};
  db = Error{"closed"};

  // Not planned: underway, then stopped once a writer settles it, the files never tried so.
  EXPECT_EQ(batch_status(journal, id), "underway");
  auto listed = query_batches(journal);
  ASSERT_TRUE(listed.ok()) << listed.error().text;
  EXPECT_EQ(listed->front().status, "stopped");
  EXPECT_EQ(listed->front().done, static_cast<std::int64_t>(kRowsPerCommit));
  EXPECT_EQ(listed->front().refusals,
            (std::vector<records::RefusalCount>{{"stopped", kFiles - kGroup}}));
  auto undone = undo_batch(journal, id);
  ASSERT_TRUE(undone.ok()) << undone.error().text;
  EXPECT_EQ(undone->applied, kRowsPerCommit);
  EXPECT_EQ(list_tree(tree_.path()), before);
}

// Another program holds the journal from before the apply's first move: nothing moves, and
// the batch, which the apply could not mark, reads as not applied with every file not tried,
// never as planned work. Its files are found by the history's "not applied" filter.
TEST_F(LockedJournal, AnApplyLockedOutBeforeItsFirstMoveReadsNotApplied) {
  std::vector<PlannedRename> planned;
  for (const char* name : {"a", "b", "c"}) {
    write_file(at(std::string(name) + ".dwg"), name);
    planned.push_back({at(std::string(name) + ".dwg"), at(std::string(name) + "-X.dwg"), 0});
  }
  const auto before = list_tree(tree_.path());
  const std::string journal = this->journal();
  {
    auto db = open_changelog(journal);
    ASSERT_TRUE(db.ok());
    const std::int64_t id = create_batch(*db, kKindRename, tree_.path(), planned).value();
    auto other = open_changelog(journal);
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(exec_sql(raw_db(*other), "BEGIN EXCLUSIVE").ok());
    std::vector<std::string> messages;
    auto counts = apply_batch(*db, id, false, messages);
    ASSERT_FALSE(counts.ok());
    EXPECT_EQ(counts.error().text,
              "Another program has the change journal open and locked: close it, then try again "
              "(database is locked).");
    ASSERT_TRUE(exec_sql(raw_db(*other), "ROLLBACK").ok());
  }
  EXPECT_EQ(list_tree(tree_.path()), before);
  auto listed = query_batches(journal);
  ASSERT_TRUE(listed.ok()) << listed.error().text;
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().status, "notapplied");
  EXPECT_EQ(listed->front().refused, 3);
  EXPECT_EQ(listed->front().refusals, (std::vector<records::RefusalCount>{{"stopped", 3}}));
  records::SearchFilters not_applied;
  not_applied.status = "notapplied";
  auto found = search_history(journal, not_applied, 500);
  ASSERT_TRUE(found.ok()) << found.error().text;
  EXPECT_EQ(found->total, 3);
  for (const records::HistoryRow& row : found->rows) EXPECT_EQ(row.batch_status, "notapplied");
}

// An undo on a disk that moves by link and unlink, killed between the two for one file: the
// next holder of the apply lock finishes that move (the file goes back under its old name
// alone) and marks every file the undo put back, in whichever group it died; the batch then
// reads partly undone, and the next undo finishes it.
struct LinkedUndoKillCase {
  std::string name;
  long link;  // the undo's link after which it dies
};

using UndoKilledBetweenLinkAndUnlink = JournalCases<LinkedUndoKillCase>;

TEST_P(UndoKilledBetweenLinkAndUnlink, TheNextWriterFinishesTheMoveAndMarksWhatCameBack) {
  const LinkedUndoKillCase& c = GetParam();
  constexpr int kLinkedFiles = kGroup + 88;
  std::vector<records::RenameItem> items;
  for (int i = 1; i <= kLinkedFiles; ++i) {
    write_file(at("plan " + number(i) + ".DWG"), number(i));
    items.push_back({at("plan " + number(i) + ".DWG"), "A-" + number(i) + ".dwg"});
  }
  const auto before = list_tree(tree_.path());
  auto applied = apply_rename_items(journal(), items);
  ASSERT_TRUE(applied.ok()) << applied.error().text;
  ASSERT_EQ(applied->applied, static_cast<std::uint64_t>(kLinkedFiles));

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    platform::set_no_replace_calls({refuse_no_replace, link_then_maybe_die});
    links_left = c.link;
    (void)undo_batch(journal(), applied->batch_id);
    ::_exit(3);  // the kill point was never reached
  }
  expect_killed(pid);

  {  // any writer: it holds the apply lock before it writes
    auto writer = open_changelog(journal());
    ASSERT_TRUE(writer.ok()) << writer.error().text;
    ASSERT_TRUE(hold_apply_lock(*writer).ok());
  }
  int under_both = 0;
  for (int i = 1; i <= kLinkedFiles; ++i) {
    under_both += platform::is_present(at("plan " + number(i) + ".DWG")) &&
                  platform::is_present(at("A-" + number(i) + ".dwg"));
  }
  EXPECT_EQ(under_both, 0);
  auto listed = query_batches(journal());
  ASSERT_TRUE(listed.ok()) << listed.error().text;
  EXPECT_EQ(listed->front().status, "partial");
  EXPECT_EQ(listed->front().undone, c.link);
  EXPECT_EQ(listed->front().done, kLinkedFiles - c.link);

  const records::ApplyResult undone = undo(applied->batch_id);
  EXPECT_EQ(undone.skipped, 0u);
  EXPECT_EQ(list_tree(tree_.path()), before);
  EXPECT_EQ(batch_status(journal(), applied->batch_id), "rolledback");
}

const LinkedUndoKillCase kLinkedUndoKillCases[] = {
    {"in_the_first_group", 40},
    // The first group's marks are in: the batch is partly undone already when it dies.
    {"in_a_later_group", 560},
};
INSTANTIATE_TEST_SUITE_P(Journal, UndoKilledBetweenLinkAndUnlink,
                         ::testing::ValuesIn(kLinkedUndoKillCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::journal
