// support/journal_fixture.h: a folder of drawings and a journal in a data folder of its own,
// the ground of every test that applies, moves, undoes or settles a batch.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "journal/apply.h"
#include "journal/journal.h"
#include "journal/move.h"
#include "journal/sqlite.h"
#include "journal/undo.h"
#include "support/journal_probe.h"
#include "support/temp_dir.h"

namespace dravolint::testing {

// i as four digits ("0007"): file names that list in number order.
inline std::string number(int i) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d", i);
  return buffer;
}

class JournalFixture : public ::testing::Test {
 protected:
  std::string journal() const { return data_ / "changelog.sqlite"; }
  // A path in the tree.
  std::string at(const std::string& relative) const { return tree_ / relative; }

  // The batch's result; a refusal fails the test with the journal's text.
  records::ApplyResult rename(const std::vector<records::RenameItem>& items) {
    return expect_ok(journal::apply_rename_items(journal(), items));
  }
  records::ApplyResult move(const std::vector<records::MoveItem>& items,
                            std::string_view kind = journal::kKindReorg) {
    return expect_ok(journal::apply_move_batch(journal(), kind, tree_.path(), items));
  }
  records::ApplyResult undo(std::int64_t batch_id) {
    return expect_ok(journal::undo_batch(journal(), batch_id));
  }

  // A rename batch journalled as if applying had stopped with every row in `status`
  // ("pending", "in_progress", "done", "failed"); the files are not touched.
  std::int64_t journal_rows(const std::vector<std::pair<std::string, std::string>>& moves,
                            std::string_view status) {
    auto db = journal::open_changelog(journal());
    EXPECT_TRUE(db.ok()) << db.error().text;
    if (!db.ok()) return 0;
    std::vector<journal::PlannedRename> planned;
    for (const auto& [from, to] : moves) planned.push_back({at(from), at(to), 0});
    const auto id = journal::create_batch(*db, journal::kKindRename, tree_.path(), planned);
    EXPECT_TRUE(id.ok()) << id.error().text;
    if (!id.ok()) return 0;
    const std::string sql = "UPDATE renames SET status='" + std::string(status) +
                            "' WHERE batch_id=" + std::to_string(id.value());
    EXPECT_TRUE(journal::exec_sql(journal::raw_db(*db), sql.c_str()).ok());
    return id.value();
  }

  // Journals `planned` as one batch of `kind` and applies it in a child process that kills
  // itself with SIGKILL at the first (step, row) where `kill_here` holds, as a power cut
  // or a kill -9 would stop the program. Fails the test unless the child died that way.
  void apply_killed(std::string_view kind, const std::vector<journal::PlannedRename>& planned,
                    const std::function<bool(journal::ApplyStep, std::int64_t)>& kill_here) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto db = journal::open_changelog(journal());
      if (!db.ok()) ::_exit(2);
      auto id = journal::create_batch(*db, kind, tree_.path(), planned);
      if (!id.ok()) ::_exit(2);
      std::vector<std::string> messages;
      const bool moves = kind != journal::kKindRename;
      (void)journal::apply_batch(*db, id.value(), moves, messages,
                                 [&](journal::ApplyStep step, std::int64_t row) {
                                   if (kill_here(step, row)) ::kill(::getpid(), SIGKILL);
                                 });
      ::_exit(3);  // the kill point was never reached
    }
    expect_killed(pid);
  }

  // Undoes batch `batch_id` in a child process that kills itself with SIGKILL at the first
  // (step, row) where `kill_here` holds. Fails the test unless the child died that way.
  void undo_killed(std::int64_t batch_id,
                   const std::function<bool(journal::UndoStep, std::int64_t)>& kill_here) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      (void)journal::undo_batch(journal(), batch_id, [&](journal::UndoStep step, std::int64_t row) {
        if (kill_here(step, row)) ::kill(::getpid(), SIGKILL);
      });
      ::_exit(3);  // the kill point was never reached
    }
    expect_killed(pid);
  }

  // Waits for the child `pid` and fails the test unless SIGKILL ended it.
  static void expect_killed(pid_t pid) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "child ended otherwise: " << status;
  }

  TempDir tree_;
  TempDir data_;

 private:
  static records::ApplyResult expect_ok(const Result<records::ApplyResult>& result) {
    EXPECT_TRUE(result.ok()) << result.error().text;
    return result.ok() ? result.value() : records::ApplyResult{};
  }
};

// An undo that restored `restored` rows and left none (`reason` "") or one, for `reason`.
inline void expect_undone(const records::ApplyResult& undone, std::uint64_t restored,
                          const std::string& reason) {
  EXPECT_EQ(undone.applied, restored);
  if (reason.empty()) {
    EXPECT_TRUE(undone.not_done.empty());
  } else {
    ASSERT_EQ(undone.not_done.size(), 1u);
    EXPECT_EQ(undone.not_done[0].reason, reason);
  }
}

// The fixture for a table of cases: TEST_P(Name, ...) with GetParam().
template <typename Case>
class JournalCases : public JournalFixture, public ::testing::WithParamInterface<Case> {};

}  // namespace dravolint::testing
