// A batch whose writer died is settled against the disk as soon as a process can tell the
// writer is gone, so a later batch over the same files is never taken for the earlier one.
#include "journal/recover.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "journal/apply.h"
#include "journal/keys.h"
#include "platform/fs.h"
#include "support/journal_fixture.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;

std::int64_t count_of(const std::string& journal, const std::string& where) {
  return std::stoll(query_rows(journal, "SELECT count(*) FROM renames WHERE " + where).at(0));
}

// Each in-doubt row of a dead writer's batch, by where its file is when the journal is
// next opened. Rows that are done already are left as they are; a row whose file never moved
// was never tried. A batch with rows in progress or done (an earlier version wrote no underway
// mark) is stopped; one without, whose every file is where it was planned from, changed
// nothing and is not applied.
struct SettleCase {
  std::string name;
  std::vector<std::string> tree;  // the row moved old.dwg to new.dwg
  std::string status_before;
  std::string status_after;
  std::string batch_after;
  std::string reason_after = {};  // a failed row's: "stopped" where never tried
};

using Settle = JournalCases<SettleCase>;

TEST_P(Settle, FollowsWhereTheFileIs) {
  const SettleCase& c = GetParam();
  build_tree(tree_.path(), c.tree);
  {
    auto db = open_changelog(journal());
    ASSERT_TRUE(db.ok());
    const std::int64_t id =
        create_batch(*db, kKindRename, tree_.path(), {{at("old.dwg"), at("new.dwg"), 7}}).value();
    ASSERT_TRUE(exec_sql(raw_db(*db), ("UPDATE renames SET status='" + c.status_before +
                                       "' WHERE batch_id=" + std::to_string(id))
                                          .c_str())
                    .ok());
    // The writer is alive while it holds the journal: another opener settles nothing.
    ASSERT_TRUE(open_changelog(journal()).ok());
    EXPECT_EQ(row_statuses(journal(), id), std::vector<std::string>{c.status_before});
  }
  ASSERT_TRUE(open_changelog(journal()).ok());
  EXPECT_EQ(row_statuses(journal(), 1), std::vector<std::string>{c.status_after});
  EXPECT_EQ(batch_status(journal(), 1), c.batch_after);
  if (c.status_after == "failed") {
    EXPECT_EQ(query_rows(journal(), "SELECT COALESCE(reason, '') FROM renames WHERE batch_id=1"),
              std::vector<std::string>{c.reason_after});
  }
  EXPECT_EQ(list_tree(tree_.path()).size(), c.tree.size()) << "settling moved a file";
}

const SettleCase kSettleCases[] = {
    {"moved", {"new.dwg"}, "in_progress", "done", "stopped"},
    {"not_moved", {"old.dwg"}, "in_progress", "failed", "notapplied", "stopped"},
    {"both_missing", {"other.dwg"}, "in_progress", "failed", "stopped"},
    {"both_present", {"old.dwg", "new.dwg"}, "in_progress", "failed", "stopped"},
    {"dangling_link_at_new_path",
     {"old.dwg", "new.dwg->nowhere"},
     "in_progress",
     "failed",
     "stopped"},
    {"done_stays_done", {"old.dwg"}, "done", "done", "stopped"},
    // Every apply marks a row in progress before its file moves: a batch left planned with its
    // rows pending stopped before its first move, and changed nothing.
    {"pending_never_tried", {"old.dwg"}, "pending", "failed", "notapplied", "stopped"},
    {"refused_rows_only", {"old.dwg"}, "failed", "failed", "notapplied"},
};
INSTANTIATE_TEST_SUITE_P(Engine, Settle, ::testing::ValuesIn(kSettleCases),
                         [](const auto& info) { return info.param.name; });

// A reorganisation killed at its first move, the folders for it made, then the folders as a
// colleague may leave them before the next command: as they were, or removed and one made
// again at the same path. Nothing of the batch moved, so it settles not applied whatever stands
// there, and no undo removes a folder: the journal cannot tell the batch's empty folder from
// a colleague's made since.
struct MadeThenKilledCase {
  std::string name;
  bool colleague_remakes;  // Sub/Deep and Sub removed, then a new Sub made
  std::vector<std::string> after;
};

using MadeThenKilled = JournalCases<MadeThenKilledCase>;

TEST_P(MadeThenKilled, SettlesNotAppliedAndNoUndoRemovesAFolder) {
  const MadeThenKilledCase& c = GetParam();
  std::vector<PlannedRename> planned;
  for (const char* name : {"a.dwg", "b.dwg"}) {
    const std::string old_path = at(std::string("In/") + name);
    write_file(old_path, name);
    const auto sized = platform::sized_file_if_file(old_path);
    ASSERT_TRUE(sized);
    planned.push_back({old_path,
                       at(std::string("Sub/Deep/") + name),
                       sized->size,
                       {},
                       file_id_text(*sized, birth_clock_ns())});
  }
  // Killed at the very moment of its first move, its folder made.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto db = open_changelog(journal());
    if (!db.ok()) ::_exit(2);
    auto id = create_batch(*db, kKindReorg, tree_.path(), planned);
    if (!id.ok()) ::_exit(2);
    std::vector<std::string> messages;
    (void)apply_batch(*db, id.value(), true, messages, {}, nullptr, {},
                      [](const std::string&, const platform::OpenFolder&,
                         const std::string&) -> std::optional<MoveRefused> {
                        ::kill(::getpid(), SIGKILL);
                        return std::nullopt;
                      });
    ::_exit(3);
  }
  expect_killed(pid);
  ASSERT_TRUE(platform::is_present(at("Sub/Deep"))) << "the kill came before the folders";
  if (c.colleague_remakes) {
    ASSERT_EQ(::rmdir(at("Sub/Deep").c_str()), 0);
    ASSERT_EQ(::rmdir(at("Sub").c_str()), 0);
    ASSERT_EQ(::mkdir(at("Sub").c_str(), 0755), 0);
  }

  ASSERT_TRUE(open_changelog(journal()).ok());
  EXPECT_EQ(batch_status(journal(), 1), "notapplied");
  (void)undo(1);
  EXPECT_EQ(batch_status(journal(), 1), "notapplied");
  EXPECT_EQ(list_tree(tree_.path()), c.after);
}

const MadeThenKilledCase kMadeThenKilledCases[] = {
    {"folders_standing", false, {"In/", "In/a.dwg:5", "In/b.dwg:5", "Sub/", "Sub/Deep/"}},
    {"a_colleagues_folder_made_at_the_path", true, {"In/", "In/a.dwg:5", "In/b.dwg:5", "Sub/"}},
};
INSTANTIATE_TEST_SUITE_P(Engine, MadeThenKilled, ::testing::ValuesIn(kMadeThenKilledCases),
                         [](const auto& info) { return info.param.name; });

TEST(SettledStatus, Table) {
  EXPECT_EQ(settled_status(true, false), kRowDone);
  EXPECT_EQ(settled_status(false, true), kRowPending);
  EXPECT_EQ(settled_status(false, false), kRowFailed);
  EXPECT_EQ(settled_status(true, true), kRowFailed);
}

// An apply of three renames killed before its third move (the first two moved, all three rows
// still in progress), then colleagues save drawings under old names (CAD writes a new file and
// renames it over the name). The settle counts every file the batch moved, whatever stands at
// its old name since; the undo puts back what it can, refuses the taken names, and the batch
// reads undone only once no file of it stays moved. An undo that puts nothing back leaves the
// batch stopped, as its files are.
struct SavedAtOldNameCase {
  std::string name;
  std::vector<int> saved;  // the sheets saved anew under their old names after the kill
  std::vector<std::string> settled;
  std::uint64_t put_back;
  std::vector<std::string> refused;
  std::string batch_after;
};

using StoppedThenSavedAtOldName = JournalCases<SavedAtOldNameCase>;

TEST_P(StoppedThenSavedAtOldName, MovedFilesStayCountedAndTheUndoSaysWhatItLeaves) {
  const SavedAtOldNameCase& c = GetParam();
  std::vector<PlannedRename> planned;
  for (int i = 1; i <= 3; ++i) {
    const std::string old_path = at("p" + std::to_string(i) + ".dwg");
    write_file(old_path, "drawing " + std::to_string(i));
    const auto sized = platform::sized_file_if_file(old_path);
    ASSERT_TRUE(sized);
    planned.push_back({old_path,
                       at("A-" + std::to_string(i) + ".dwg"),
                       sized->size,
                       {},
                       file_id_text(*sized, birth_clock_ns())});
  }
  apply_killed(kKindRename, planned, [](ApplyStep step, std::int64_t row) {
    return step == ApplyStep::before_move && row == 3;
  });
  for (const int i : c.saved) {
    const std::string old_path = at("p" + std::to_string(i) + ".dwg");
    write_file(old_path + ".tmp", "colleague's " + std::to_string(i));
    ASSERT_EQ(std::rename((old_path + ".tmp").c_str(), old_path.c_str()), 0);
  }

  ASSERT_TRUE(open_changelog(journal()).ok());
  EXPECT_EQ(row_statuses(journal(), 1), c.settled);
  EXPECT_EQ(batch_status(journal(), 1), "stopped");

  const records::ApplyResult undone = undo(1);
  EXPECT_EQ(undone.applied, c.put_back);
  std::vector<std::string> refused;
  for (const auto& left : undone.not_done) refused.push_back(left.reason);
  EXPECT_EQ(refused, c.refused);
  EXPECT_EQ(batch_status(journal(), 1), c.batch_after);
  // Every drawing is still somewhere: a refused one under the name the batch gave it.
  for (const int i : c.saved) {
    EXPECT_EQ(read_file(at("A-" + std::to_string(i) + ".dwg")), "drawing " + std::to_string(i));
    EXPECT_EQ(read_file(at("p" + std::to_string(i) + ".dwg")), "colleague's " + std::to_string(i));
  }
}

const SavedAtOldNameCase kSavedAtOldNameCases[] = {
    {"none_saved", {}, {"done", "done", "failed"}, 2, {}, "rolledback"},
    {"first_saved", {1}, {"done", "done", "failed"}, 1, {"name taken"}, "partial"},
    {"both_saved", {1, 2}, {"done", "done", "failed"}, 0, {"name taken", "name taken"}, "stopped"},
};
INSTANTIATE_TEST_SUITE_P(Engine, StoppedThenSavedAtOldName,
                         ::testing::ValuesIn(kSavedAtOldNameCases),
                         [](const auto& info) { return info.param.name; });

// An applied batch whose undo is refused for every file stays applied: nothing of it is back.
TEST_F(JournalFixture, AnUndoThatPutsNothingBackLeavesTheBatchApplied) {
  write_file(at("p1.dwg"), "drawing 1");
  const records::ApplyResult applied = rename({{at("p1.dwg"), "A-1.dwg"}});
  ASSERT_EQ(applied.applied, 1u);
  write_file(at("p1.dwg.tmp"), "colleague's 1");
  ASSERT_EQ(std::rename(at("p1.dwg.tmp").c_str(), at("p1.dwg").c_str()), 0);
  expect_undone(undo(applied.batch_id), 0, "name taken");
  EXPECT_EQ(batch_status(journal(), applied.batch_id), "applied");
}

// An apply of 3,000 files killed at a point, then the remainder applied as a second batch,
// then the first batch undone: the second batch's files stay where it put them.
struct KillPoint {
  std::string name;
  ApplyStep step;
  std::int64_t row;
  std::int64_t moved;  // files the first batch really moved before the kill
};

constexpr std::int64_t kGroup = static_cast<std::int64_t>(kRowsPerCommit);
// More than two groups of rows: room for every kill point below, and a second batch that
// still spans groups. More files would only cost time.
constexpr int kFiles = 2 * kGroup + 44;

using KilledThenSecondBatch = JournalCases<KillPoint>;

TEST_P(KilledThenSecondBatch, UndoOfTheFirstNeverRevertsTheSecond) {
  const KillPoint& k = GetParam();
  const std::string journal = this->journal();
  std::vector<PlannedRename> planned;
  std::vector<records::RenameItem> items;
  for (int i = 1; i <= kFiles; ++i) {
    const std::string old_name = "plan " + number(i) + ".DWG";
    write_file(at(old_name), std::to_string(i));
    planned.push_back({at(old_name), at("A-" + number(i) + ".dwg"), 1});
    items.push_back({at(old_name), "A-" + number(i) + ".dwg"});
  }
  apply_killed(kKindRename, planned,
               [&](ApplyStep step, std::int64_t row) { return step == k.step && row == k.row; });

  // The next apply opens the journal first: the dead writer's rows are settled by then.
  auto second = apply_rename_items(journal, items);
  ASSERT_TRUE(second.ok()) << second.error().text;
  EXPECT_EQ(second->batch_id, 2);
  EXPECT_EQ(static_cast<std::int64_t>(second->applied), kFiles - k.moved);
  EXPECT_EQ(count_of(journal, "batch_id=1 AND status='done'"), k.moved);
  EXPECT_EQ(count_of(journal, "batch_id=1 AND status='in_progress'"), 0);
  EXPECT_EQ(count_of(journal, "batch_id=1 AND status='pending'"), 0);
  EXPECT_EQ(count_of(journal, "batch_id=1 AND status='failed' AND reason='stopped'"),
            kFiles - k.moved);
  // Killed before its first move, the batch changed nothing: not applied, nothing to undo.
  EXPECT_EQ(batch_status(journal, 1), k.moved > 0 ? "stopped" : "notapplied");

  auto undone = undo_batch(journal, 1);
  ASSERT_TRUE(undone.ok()) << undone.error().text;
  EXPECT_EQ(static_cast<std::int64_t>(undone->applied), k.moved);
  EXPECT_EQ(undone->skipped, 0u);
  EXPECT_EQ(batch_status(journal, 1), k.moved > 0 ? "rolledback" : "notapplied");
  EXPECT_EQ(batch_status(journal, 2), "applied");
  EXPECT_EQ(count_of(journal, "batch_id=2 AND status='done'"), kFiles - k.moved);
  // Files 1..moved are back under their old names; every other file is where batch 2 put it.
  int reverted = 0;
  for (const std::string& entry : list_tree(tree_.path())) {
    if (entry.rfind("plan ", 0) == 0) ++reverted;
  }
  EXPECT_EQ(reverted, k.moved);
  for (int i = static_cast<int>(k.moved) + 1; i <= kFiles; i += 97) {
    EXPECT_EQ(read_file(at("A-" + number(i) + ".dwg")), std::to_string(i));
  }
}

const KillPoint kKillPoints[] = {
    {"before_any_move", ApplyStep::before_move, 1, 0},
    {"after_the_first_move", ApplyStep::after_move, 1, 1},
    {"mid_group", ApplyStep::after_move, kGroup + 72, kGroup + 72},
    {"between_groups", ApplyStep::after_chunk, kGroup, kGroup},
};
INSTANTIATE_TEST_SUITE_P(Engine, KilledThenSecondBatch, ::testing::ValuesIn(kKillPoints),
                         [](const auto& info) { return info.param.name; });

// An apply that moved no file, however it ended, leaves a batch History reads as not applied,
// never as planned (still to be carried out, which nothing ever does) nor as stopped part-way
// with something to undo; one that moved a file reads stopped. Each batch is read as History
// reads it, after its writer is gone.
enum class Ending {
  killed_once_journalled,  // the batch is in the journal; no row is in progress yet
  killed_before_the_first_move,
  journal_taken_before_the_first_move,  // another program holds the journal: the apply fails
  killed_after_the_first_move,
  every_file_refused,  // both new names taken: the apply ends with nothing moved
};

struct NothingMovedCase {
  std::string name;
  Ending ending;
  std::string status;
  std::int64_t done;
  std::vector<records::RefusalCount> refusals;
};

const NothingMovedCase kNothingMoved[] = {
    {"killed_once_journalled", Ending::killed_once_journalled, "notapplied", 0, {{"stopped", 2}}},
    {"killed_before_the_first_move",
     Ending::killed_before_the_first_move,
     "notapplied",
     0,
     {{"stopped", 2}}},
    {"journal_taken_before_the_first_move",
     Ending::journal_taken_before_the_first_move,
     "notapplied",
     0,
     {{"stopped", 2}}},
    {"killed_after_the_first_move",
     Ending::killed_after_the_first_move,
     "stopped",
     1,
     {{"stopped", 1}}},
    {"every_file_refused", Ending::every_file_refused, "notapplied", 0, {{"name taken", 2}}},
};

class NothingMoved : public JournalCases<NothingMovedCase> {
 protected:
  // Applies a.dwg -> A.dwg and b.dwg -> B.dwg, ending as `ending` says.
  void apply_ending(Ending ending) {
    const std::vector<PlannedRename> planned = {{at("a.dwg"), at("A.dwg"), 1},
                                                {at("b.dwg"), at("B.dwg"), 1}};
    const auto kill_at = [this, &planned](ApplyStep at_step) {
      apply_killed(kKindRename, planned, [at_step](ApplyStep step, std::int64_t row) {
        return step == at_step && row == 1;
      });
    };
    switch (ending) {
      case Ending::killed_once_journalled: {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
          auto db = open_changelog(journal());
          if (db.ok() && create_batch(*db, kKindRename, tree_.path(), planned).ok()) {
            ::kill(::getpid(), SIGKILL);
          }
          ::_exit(2);
        }
        expect_killed(pid);
        return;
      }
      case Ending::killed_before_the_first_move:
        return kill_at(ApplyStep::before_move);
      case Ending::killed_after_the_first_move:
        return kill_at(ApplyStep::after_move);
      case Ending::journal_taken_before_the_first_move:
      case Ending::every_file_refused: {
        const bool taken = ending == Ending::journal_taken_before_the_first_move;
        if (!taken) {
          write_file(at("A.dwg"), "taken");
          write_file(at("B.dwg"), "taken");
        }
        auto db = open_changelog(journal());
        ASSERT_TRUE(db.ok());
        const std::int64_t id = create_batch(*db, kKindRename, tree_.path(), planned).value();
        auto other = open_changelog(journal());
        ASSERT_TRUE(other.ok());
        if (taken) {
          ASSERT_TRUE(exec_sql(raw_db(*other), "BEGIN EXCLUSIVE").ok());
        }
        std::vector<std::string> messages;
        auto counts = apply_batch(*db, id, false, messages);
        if (taken) {
          ASSERT_FALSE(counts.ok());
          ASSERT_TRUE(exec_sql(raw_db(*other), "ROLLBACK").ok());
        } else {
          ASSERT_TRUE(counts.ok()) << counts.error().text;
          ASSERT_EQ(counts->moved, 0u);
        }
        return;
      }
    }
  }
};

TEST_P(NothingMoved, ReadsNotAppliedNeverPlanned) {
  const NothingMovedCase& c = GetParam();
  write_file(at("a.dwg"), "a");
  write_file(at("b.dwg"), "b");
  apply_ending(c.ending);
  if (HasFatalFailure()) return;
  auto listed = query_batches(journal());
  ASSERT_TRUE(listed.ok()) << listed.error().text;
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().status, c.status);
  EXPECT_EQ(listed->front().done, c.done);
  EXPECT_EQ(listed->front().refusals, c.refusals);
  // An undo puts back exactly what moved, and a batch that changed nothing stays not applied.
  auto undone = undo_batch(journal(), listed->front().id);
  ASSERT_TRUE(undone.ok()) << undone.error().text;
  EXPECT_EQ(static_cast<std::int64_t>(undone->applied), c.done);
  EXPECT_EQ(batch_status(journal(), listed->front().id), c.done > 0 ? "rolledback" : "notapplied");
  EXPECT_EQ(read_file(at("a.dwg")), "a");
  EXPECT_EQ(read_file(at("b.dwg")), "b");
}
INSTANTIATE_TEST_SUITE_P(Engine, NothingMoved, ::testing::ValuesIn(kNothingMoved),
                         [](const auto& info) { return info.param.name; });

// A child that journals a batch with its row in_progress and keeps the journal open, as a
// writer in the middle of its work does, until it is killed or exits on its own.
class LiveWriter {
 public:
  LiveWriter(const std::string& journal, const std::string& from, const std::string& to,
             std::chrono::milliseconds exit_after) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      auto db = open_changelog(journal);
      if (!db.ok()) ::_exit(2);
      auto id = create_batch(*db, kKindRename, "/", {{from, to, 1}});
      if (!id.ok() || !exec_sql(raw_db(*db), "UPDATE renames SET status='in_progress'").ok()) {
        ::_exit(2);
      }
      (void)::write(ready[1], "x", 1);
      if (exit_after.count() > 0) {
        // Time is what is tested here: a writer that ends well inside the wait a second
        // writer grants before it refuses (kApplyLockBusy after seconds).
        ::usleep(static_cast<useconds_t>(exit_after.count() * 1000));
        ::_exit(0);
      }
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1) pid_ = -1;
    ::close(ready[0]);
  }
  ~LiveWriter() {
    if (pid_ > 0) kill();
  }
  bool running() const { return pid_ > 0; }
  void kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  void wait() {
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

using ApplyLock = JournalFixture;

TEST_F(ApplyLock, ASecondWriterIsRefusedWhileTheFirstLivesAndItsRowsAreSettledOnceItDies) {
  const std::string journal = this->journal();
  build_tree(tree_.path(), {"x.dwg", "y.dwg"});
  LiveWriter writer(journal, at("x.dwg"), at("X.dwg"), std::chrono::milliseconds(0));
  ASSERT_TRUE(writer.running());

  // Readers go on; the living writer's row is not theirs to settle.
  ASSERT_TRUE(open_changelog(journal).ok());
  EXPECT_EQ(row_statuses(journal, 1), std::vector<std::string>{"in_progress"});

  const auto started = std::chrono::steady_clock::now();
  auto refused = apply_rename_items(journal, {{at("y.dwg"), "Y.dwg"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, kApplyLockBusy);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  auto undo_refused = undo_batch(journal, 1);
  ASSERT_FALSE(undo_refused.ok());
  EXPECT_EQ(undo_refused.error().text, kApplyLockBusy);
  EXPECT_EQ(query_rows(journal, "SELECT count(*) FROM batches"), std::vector<std::string>{"1"});
  EXPECT_EQ(list_tree(tree_.path()), (std::vector<std::string>{"x.dwg:5", "y.dwg:5"}));

  writer.kill();  // kill -9: the kernel drops its lock
  ASSERT_TRUE(open_changelog(journal).ok());
  EXPECT_EQ(row_statuses(journal, 1), std::vector<std::string>{"failed"});
  auto applied = apply_rename_items(journal, {{at("y.dwg"), "Y.dwg"}});
  ASSERT_TRUE(applied.ok()) << applied.error().text;
  EXPECT_EQ(applied->applied, 1u);
}

// Any program may take the lock file's lock (a backup tool that locks what it copies): the
// refusal says the lock is held, never that Dravolint holds it, and nothing changes.
TEST_F(ApplyLock, AnotherProgramsHoldIsRefusedInWordsThatDoNotNameItsHolder) {
  const std::string journal = this->journal();
  build_tree(tree_.path(), {"y.dwg"});
  ASSERT_TRUE(open_changelog(journal).ok());
  const int held = ::open((journal + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  auto refused = apply_rename_items(journal, {{at("y.dwg"), "Y.dwg"}});
  ::close(held);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().text.find("another program is holding the change journal's lock"),
            std::string::npos)
      << refused.error().text;
  EXPECT_EQ(refused.error().text.find("is applying or undoing"), std::string::npos);
  EXPECT_EQ(list_tree(tree_.path()), std::vector<std::string>{"y.dwg:5"});
}

TEST_F(ApplyLock, ASecondWriterWaitsForAFirstThatFinishesSoon) {
  const std::string journal = this->journal();
  build_tree(tree_.path(), {"y.dwg"});
  LiveWriter writer(journal, at("gone.dwg"), at("Gone.dwg"), std::chrono::milliseconds(300));
  ASSERT_TRUE(writer.running());
  auto applied = apply_rename_items(journal, {{at("y.dwg"), "Y.dwg"}});
  ASSERT_TRUE(applied.ok()) << applied.error().text;
  EXPECT_EQ(applied->applied, 1u);
  writer.wait();
  // The first writer left without finishing: its row was settled before the second batch.
  EXPECT_EQ(row_statuses(journal, 1), std::vector<std::string>{"failed"});
}

// One process may hold the journal on several connections at once (the window's command
// lane and a job, or an apply that opens it twice): it never waits for itself.
TEST_F(ApplyLock, OneProcessHoldsItOnTwoConnectionsWithoutWaiting) {
  const std::string journal = this->journal();
  auto first = open_changelog(journal);
  auto second = open_changelog(journal);
  ASSERT_TRUE(first.ok() && second.ok());
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(create_batch(*first, kKindRename, tree_.path(), {{at("a"), at("A"), 1}}).ok());
  ASSERT_TRUE(create_batch(*second, kKindRename, tree_.path(), {{at("b"), at("B"), 1}}).ok());
  auto undone = undo_batch(journal, 1);
  ASSERT_TRUE(undone.ok()) << undone.error().text;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

}  // namespace
}  // namespace dravolint::journal
