// An undo whose journal stops taking its marks once every file is back (the disk refuses a sync,
// or a write, of the commit that marks them): History must not go on offering to put back
// files that are back. The next opener that can write settles the marks by what the disk
// shows, by the proof the undo itself asks, and makes the undo's end (the folders the batch
// made go), so the batch reads undone without a second undo; one still reading it while the
// journal's writer holds it sees it partly undone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/process_lock.h"
#include "support/journal_fixture.h"
#include "support/sqlite_file_layer.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;

// A layer in front of SQLite's own file system layer, made the default in a forked child
// before the journal is opened: once armed, every sync (or every write) of the journal's files
// fails as a disk in trouble fails it.
namespace refusing {

enum class Refuse { nothing, syncs, writes };

Refuse refusing = Refuse::nothing;

int refusing_write(sqlite3_file* real, const void* d, int n, sqlite3_int64 o) {
  if (refusing == Refuse::writes) return SQLITE_FULL;
  return real->pMethods->xWrite(real, d, n, o);
}
int refusing_sync(sqlite3_file* real, int flags) {
  if (refusing == Refuse::syncs) return SQLITE_IOERR_FSYNC;
  return real->pMethods->xSync(real, flags);
}

// In a forked child only: the layer becomes the default, refusing nothing yet.
void install() {
  dravolint::testing::file_layer::install("dravolint-refusing", refusing_write, refusing_sync);
}

}  // namespace refusing

using refusing::Refuse;

struct RefusedCase {
  std::string name;
  std::string_view kind;  // a rename batch, or a move batch that made folders
  Refuse refuse;
  // A file put back is replaced, after the undo stopped, by another saved under its old name:
  // not the batch's file, so its row still stands.
  bool one_replaced;
};

const RefusedCase kRefusedCases[] = {
    {"rename_sync_refused", kKindRename, Refuse::syncs, false},
    {"move_sync_refused", kKindReorg, Refuse::syncs, false},
    {"move_write_refused", kKindReorg, Refuse::writes, false},
    {"move_one_file_replaced_since", kKindReorg, Refuse::writes, true},
};

constexpr int kFiles = 6;

using RefusedUndoMarks = JournalCases<RefusedCase>;

TEST_P(RefusedUndoMarks, AreSettledByTheNextWriterWithoutASecondUndo) {
  const RefusedCase& c = GetParam();
  std::vector<records::RenameItem> renames;
  std::vector<records::MoveItem> moves;
  for (int i = 1; i <= kFiles; ++i) {
    const std::string name = "plan " + number(i) + ".DWG";
    write_file(at(name), "file " + number(i));
    renames.push_back({at(name), "A-" + number(i) + ".dwg"});
    moves.push_back(
        {at(name), at("Sheets/G" + std::to_string(i % 2) + "/A-" + number(i) + ".dwg")});
  }
  const auto before = list_tree(tree_.path());
  const records::ApplyResult applied = c.kind == kKindRename ? rename(renames) : move(moves);
  ASSERT_EQ(applied.applied, static_cast<std::uint64_t>(kFiles));

  // The undo, in a child whose journal refuses from the first file put back on: every file goes
  // back, and then its marks cannot be committed.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    refusing::install();
    auto undone = undo_batch(journal(), applied.batch_id, [&](UndoStep step, std::int64_t) {
      if (step == UndoStep::after_move) refusing::refusing = c.refuse;
    });
    const std::string stopped = "Put back " + std::to_string(kFiles) + " of " +
                                std::to_string(kFiles) + " files, then stopped.";
    ::_exit(!undone.ok() && undone.error().text.starts_with(stopped) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the undo did not stop after putting every file back: " << status;
  std::int64_t standing = 0;
  if (c.one_replaced) {
    ASSERT_EQ(std::remove(at("plan 0001.DWG").c_str()), 0);
    write_file(at("plan 0001.DWG"), "file 0001");
    standing = 1;
  }

  {
    // While a writer holds the journal, a reader settles nothing: the batch reads partly
    // undone, never as one whose changes all stand.
    auto writer = platform::ProcessLock::take(journal() + ".lock", std::chrono::seconds(0), {});
    ASSERT_TRUE(writer.ok() && writer->has_value());
    auto held = query_batches(journal());
    ASSERT_TRUE(held.ok()) << held.error().text;
    EXPECT_EQ(held->front().status, "partial");
  }
  auto listed = query_batches(journal());
  ASSERT_TRUE(listed.ok()) << listed.error().text;
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().status, standing == 0 ? "rolledback" : "partial");
  EXPECT_EQ(listed->front().done, standing);
  EXPECT_EQ(listed->front().undone, kFiles - standing);
  auto preview = preview_undo(journal(), applied.batch_id, kHistorySearchCap);
  ASSERT_TRUE(preview.ok()) << preview.error().text;
  EXPECT_EQ(preview->total, standing);
  EXPECT_EQ(preview->restorable, 0);
  if (standing == 0) {
    // The undo's end is made too: the folders the batch made are gone.
    EXPECT_EQ(list_tree(tree_.path()), before);
  }
  // Undoing it again finds nothing left to put back.
  auto again = undo_batch(journal(), applied.batch_id);
  ASSERT_TRUE(again.ok()) << again.error().text;
  EXPECT_EQ(again->applied, 0u);
}
INSTANTIATE_TEST_SUITE_P(Journal, RefusedUndoMarks, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::journal
