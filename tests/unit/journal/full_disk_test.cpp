// The disk holding the data folder is full: History still lists and searches the batches of a
// journal that exists, every write says the disk is full in words that name the fix, and
// once space is freed the journal works as before. The disk is a small tmpfs, so this needs a
// machine that lets the test mount one.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/journal_fixture.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;

class FullDataDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a disk needs root, which this run lacks";
    data_ = base_ / "data";
    ASSERT_TRUE(std::filesystem::create_directory(data_));
    const std::string mount =
        "mount -t tmpfs -o size=" + disk_size() + " tmpfs '" + data_ + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "this machine does not allow mounts";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) (void)std::system(("umount '" + data_ + "'").c_str());
  }

  // Room for the journal of the batches a test makes, and little more: a new journal's tables
  // and indexes, a page each, twice over while its log holds them, then the batches' pages.
  virtual std::string disk_size() const { return "640k"; }

  std::string journal() const { return data_ + "/changelog.sqlite"; }

  // Fills the data disk to its last byte.
  void fill() {
    std::FILE* filler = std::fopen(filler_path().c_str(), "w");
    ASSERT_NE(filler, nullptr);
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
           std::fflush(filler) == 0) {
    }
    std::fclose(filler);
    // What is left below a block goes too.
    std::FILE* tail = std::fopen((filler_path() + "-tail").c_str(), "w");
    if (tail != nullptr) {
      while (std::fputc('x', tail) != EOF && std::fflush(tail) == 0) {
      }
      std::fclose(tail);
    }
  }
  void free_space() {
    std::filesystem::remove(filler_path());
    std::filesystem::remove(filler_path() + "-tail");
  }
  std::string filler_path() const { return data_ + "/filler"; }

  records::ApplyResult rename(const std::string& from, const std::string& to) {
    auto applied = apply_rename_items(journal(), {{tree_ / from, to}});
    EXPECT_TRUE(applied.ok()) << applied.error().text;
    return applied.ok() ? applied.value() : records::ApplyResult{};
  }

  TempDir base_;
  TempDir tree_;
  std::string data_;
  bool mounted_ = false;
};

TEST_F(FullDataDisk, HistoryReadsAndEveryWriteSaysTheDiskIsFull) {
  build_tree(tree_.path(), {"a.dwg", "b.dwg", "c.dwg"});
  rename("a.dwg", "A-1.dwg");
  const std::int64_t undone = rename("b.dwg", "B-1.dwg").batch_id;
  ASSERT_EQ(undo_batch(journal(), undone)->applied, 1u);
  auto listed = query_batches(journal());
  ASSERT_TRUE(listed.ok()) << listed.error().text;
  ASSERT_EQ(listed->size(), 2u);
  auto found = search_history(journal(), records::SearchFilters{}, kHistorySearchCap);
  ASSERT_TRUE(found.ok()) << found.error().text;
  const auto tree = list_tree(tree_.path());

  fill();
  auto listed_full = query_batches(journal());
  ASSERT_TRUE(listed_full.ok()) << listed_full.error().text;
  EXPECT_EQ(listed_full.value(), listed.value());
  auto found_full = search_history(journal(), records::SearchFilters{}, kHistorySearchCap);
  ASSERT_TRUE(found_full.ok()) << found_full.error().text;
  EXPECT_EQ(found_full.value(), found.value());

  const std::string full_words = "The disk holding Dravolint's data folder (" + data_ +
                                 ") is full: free some space on it, then try again (";
  auto applied = apply_rename_items(journal(), {{tree_ / "c.dwg", "C-1.dwg"}});
  ASSERT_FALSE(applied.ok());
  EXPECT_TRUE(applied.error().text.starts_with(full_words)) << applied.error().text;
  auto undoing = undo_batch(journal(), listed->back().id);
  ASSERT_FALSE(undoing.ok());
  EXPECT_TRUE(undoing.error().text.starts_with(full_words)) << undoing.error().text;
  EXPECT_EQ(list_tree(tree_.path()), tree);

  free_space();
  EXPECT_EQ(rename("c.dwg", "C-1.dwg").applied, 1u);
  auto listed_after = query_batches(journal());
  ASSERT_TRUE(listed_after.ok()) << listed_after.error().text;
  EXPECT_EQ(listed_after->size(), 3u);
}

// The data disk fills while an apply runs. The answer is an error that says how many files
// moved and which batch puts them back; History never calls the batch planned or one that
// changed nothing: underway while the disk is full, stopped once an opener can write, each
// file never tried saying so; and it is undone like an applied batch.
struct ApplyStopCase {
  std::string name;
  int files;
  ApplyStep fill_at;  // the first time the apply reaches it at or after fill_row
  std::int64_t fill_row;
  std::string words;  // how the answer begins
  std::int64_t moved;
};

class ApplyOnAFillingDisk : public FullDataDisk,
                            public ::testing::WithParamInterface<ApplyStopCase> {
 protected:
  std::string disk_size() const override { return "16m"; }
};

TEST_P(ApplyOnAFillingDisk, SaysHowFarItGotAndTheBatchReadsStopped) {
  const ApplyStopCase& c = GetParam();
  std::vector<std::string> names;
  std::vector<records::RenameItem> items;
  for (int i = 1; i <= c.files; ++i) {
    names.push_back("plan " + std::to_string(i) + ".DWG");
    items.push_back({tree_ / names.back(), "A-" + std::to_string(i) + ".dwg"});
  }
  build_tree(tree_.path(), names);
  const auto before = list_tree(tree_.path());

  bool filled = false;
  auto stopped = apply_rename_items(journal(), items, [&](ApplyStep step, std::int64_t row) {
    if (step != c.fill_at || row < c.fill_row || filled) return;
    fill();
    filled = true;
  });
  ASSERT_TRUE(filled);
  ASSERT_FALSE(stopped.ok());
  EXPECT_TRUE(stopped.error().text.starts_with(
      c.words + "The disk holding Dravolint's data folder (" + data_ + ") is full"))
      << stopped.error().text;
  EXPECT_TRUE(stopped.error().text.ends_with(" The " + std::to_string(c.moved) +
                                             " renamed files can be put back: undo batch #1 "
                                             "in History."))
      << stopped.error().text;

  auto full = query_batches(journal());
  ASSERT_TRUE(full.ok()) << full.error().text;
  ASSERT_EQ(full->size(), 1u);
  EXPECT_EQ(full->front().status, "underway");
  // Not settled yet: the rows whose move was under way are counted apart, so the list says
  // how many files at most were changed, never more done than were.
  EXPECT_LE(full->front().done, c.moved);
  EXPECT_GE(full->front().done + full->front().in_progress, c.moved);

  free_space();
  auto settled = query_batches(journal());
  ASSERT_TRUE(settled.ok()) << settled.error().text;
  EXPECT_EQ(settled->front().status, "stopped");
  EXPECT_EQ(settled->front().done, c.moved);
  const std::int64_t not_tried = c.files - c.moved;
  EXPECT_EQ(settled->front().refused, not_tried);
  std::vector<records::RefusalCount> refusals;
  if (not_tried > 0) refusals.push_back({"stopped", not_tried});
  EXPECT_EQ(settled->front().refusals, refusals);

  auto undone = undo_batch(journal(), 1);
  ASSERT_TRUE(undone.ok()) << undone.error().text;
  EXPECT_EQ(undone->applied, static_cast<std::uint64_t>(c.moved));
  EXPECT_EQ(list_tree(tree_.path()), before);
  EXPECT_EQ(query_batches(journal())->front().status, "rolledback");
}

static_assert(kRowsPerCommit == 512);
INSTANTIATE_TEST_SUITE_P(
    Journal, ApplyOnAFillingDisk,
    ::testing::Values(
        // The marks of the only group find no room: every file moved, none marked done.
        ApplyStopCase{"after_the_first_move", 10, ApplyStep::after_move, 1,
                      "Renamed 10 of 10 files, then stopped. ", 10},
        // The second group cannot be begun: its files were never tried.
        ApplyStopCase{"between_groups", 600, ApplyStep::after_chunk, 512,
                      "Renamed 512 of 600 files, then stopped. ", 512}),
    [](const auto& info) { return info.param.name; });

// The data disk fills while an undo runs, after its moves of a group of files and before
// their marks are written. The answer says how many files came back and that undoing again
// finishes the batch; History says partly undone, never that the change stands, even before
// the marks the failed commit lost are in; the next opener that can write, once space is
// freed, makes them; and undoing again finishes the batch.
struct UndoStopCase {
  std::string name;
  std::size_t files;
  UndoStep fill_at;             // the first time the undo reaches it
  std::string words;            // how the answer begins
  std::int64_t history_undone;  // as History tells it while the disk is full
};

class UndoOnAFillingDisk : public FullDataDisk, public ::testing::WithParamInterface<UndoStopCase> {
 protected:
  std::string disk_size() const override { return "16m"; }
};

TEST_P(UndoOnAFillingDisk, SaysHowManyFilesCameBackAndFinishesWhenUndoneAgain) {
  const UndoStopCase& c = GetParam();
  std::vector<std::string> names;
  std::vector<records::RenameItem> items;
  for (std::size_t i = 1; i <= c.files; ++i) {
    names.push_back("p" + std::to_string(i) + ".dwg");
    items.push_back({tree_ / names.back(), "P-" + std::to_string(i) + ".dwg"});
  }
  build_tree(tree_.path(), names);
  const auto before = list_tree(tree_.path());
  auto applied = apply_rename_items(journal(), items);
  ASSERT_TRUE(applied.ok()) << applied.error().text;
  ASSERT_EQ(applied->applied, c.files);
  const std::int64_t id = applied->batch_id;

  bool filled = false;
  auto stopped = undo_batch(journal(), id, [&](UndoStep step, std::int64_t) {
    if (step != c.fill_at || filled) return;
    fill();
    filled = true;
  });
  ASSERT_TRUE(filled);
  ASSERT_FALSE(stopped.ok());
  EXPECT_TRUE(stopped.error().text.starts_with(
      c.words + "The disk holding Dravolint's data folder (" + data_ + ") is full"))
      << stopped.error().text;
  EXPECT_TRUE(stopped.error().text.ends_with(" Undo this batch again in History to finish it."))
      << stopped.error().text;
  EXPECT_EQ(list_tree(tree_.path()), before);  // every file came back before the stop

  {
    // Partly undone, as far as its marks are in; or, where the opener found room to settle
    // what the failed commit lost, undone.
    auto listed = query_batches(journal());
    ASSERT_TRUE(listed.ok()) << listed.error().text;
    ASSERT_EQ(listed->size(), 1u);
    const records::BatchSummary& batch = listed->front();
    if (batch.status == "partial") {
      EXPECT_EQ(batch.undone, c.history_undone);
    } else {
      EXPECT_EQ(batch.status, "rolledback");
      EXPECT_EQ(batch.undone, static_cast<std::int64_t>(c.files));
    }
    EXPECT_EQ(batch.done + batch.undone, static_cast<std::int64_t>(c.files));
  }

  free_space();
  {
    auto listed = query_batches(journal());
    ASSERT_TRUE(listed.ok()) << listed.error().text;
    EXPECT_EQ(listed->front().status, "rolledback");
    EXPECT_EQ(listed->front().undone, static_cast<std::int64_t>(c.files));
    EXPECT_EQ(listed->front().done, 0);
  }
  auto finished = undo_batch(journal(), id);
  ASSERT_TRUE(finished.ok()) << finished.error().text;
  EXPECT_EQ(finished->skipped, 0u);
  EXPECT_EQ(list_tree(tree_.path()), before);
  auto listed = query_batches(journal());
  ASSERT_TRUE(listed.ok()) << listed.error().text;
  EXPECT_EQ(listed->front().status, "rolledback");
  EXPECT_EQ(listed->front().undone, static_cast<std::int64_t>(c.files));
}

static_assert(kRowsPerCommit == 512);
INSTANTIATE_TEST_SUITE_P(
    Journal, UndoOnAFillingDisk,
    ::testing::Values(
        // The second group's marks find no room: the first group's are in, and say so.
        UndoStopCase{"in_the_second_group", kRowsPerCommit + 3, UndoStep::after_chunk,
                     "Put back 515 of 515 files, then stopped. ", 512},
        // The only group's marks find no room: nothing of the undo is in the journal yet.
        UndoStopCase{"in_the_only_group", 10, UndoStep::after_move,
                     "Put back 10 of 10 files, then stopped. ", 0}),
    [](const auto& info) { return info.param.name; });

// Another connection holds the journal open all along (the page reading History while
// batches run, a second window): the last one to close it, which would fold the log back into
// the journal and remove it, never comes. The log must still not grow with every commit until
// the small disk holding it is full: 3,000 renames, their undo stopped by the disk filled to
// its last 64 KB, then undone again once the filler is gone, finishes.
class LogOnASmallDisk : public FullDataDisk {
 protected:
  std::string disk_size() const override { return "8m"; }

  // Fills the disk, then gives `room` bytes of it back.
  void fill_leaving(std::uintmax_t room) {
    fill();
    std::filesystem::remove(filler_path() + "-tail");
    const std::uintmax_t size = std::filesystem::file_size(filler_path());
    std::filesystem::resize_file(filler_path(), size > room ? size - room : 0);
  }
};

TEST_F(LogOnASmallDisk, AnUndoStoppedByAFullDiskFinishesOnceRoomIsBack) {
  constexpr int kFiles = 3000;
  std::vector<std::string> names;
  std::vector<records::RenameItem> items;
  for (int i = 1; i <= kFiles; ++i) {
    names.push_back("Project 2024 - General Arrangement plan " + std::to_string(i) + ".DWG");
    items.push_back({tree_ / names.back(), "PRJ-2024-GA-" + std::to_string(i) + ".dwg"});
  }
  build_tree(tree_.path(), names);
  const auto before = list_tree(tree_.path());
  ASSERT_TRUE(query_batches(journal()).ok());  // the journal, made
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(journal().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  auto stays_open = std::unique_ptr<sqlite3, int (*)(sqlite3*)>(reader, sqlite3_close);
  // A first read joins the log's users; none is in progress after it.
  ASSERT_EQ(sqlite3_exec(reader, "SELECT count(*) FROM batches", nullptr, nullptr, nullptr),
            SQLITE_OK);

  auto applied = apply_rename_items(journal(), items);
  ASSERT_TRUE(applied.ok()) << applied.error().text;
  ASSERT_EQ(applied->applied, static_cast<std::uint64_t>(kFiles));
  bool filled = false;
  auto stopped = undo_batch(journal(), applied->batch_id, [&](UndoStep step, std::int64_t) {
    if (step != UndoStep::after_chunk || filled) return;
    fill_leaving(64 * 1024);
    filled = true;
  });
  ASSERT_TRUE(filled);
  ASSERT_FALSE(stopped.ok());
  EXPECT_TRUE(stopped.error().text.starts_with("Put back ")) << stopped.error().text;

  free_space();
  auto finished = undo_batch(journal(), applied->batch_id);
  ASSERT_TRUE(finished.ok()) << finished.error().text;
  EXPECT_EQ(finished->skipped, 0u);
  EXPECT_EQ(list_tree(tree_.path()), before);
  EXPECT_EQ(query_batches(journal())->front().status, "rolledback");
}

}  // namespace
}  // namespace dravolint::journal
