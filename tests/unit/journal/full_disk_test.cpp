// The disk holding the data folder is full: History still lists and searches the batches of a
// journal that exists, every write says the disk is full in words that name the fix, and
// once space is freed the journal works as before. The disk is a small tmpfs, so this needs a
// machine that lets the test mount one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

  // Room for the journal of the batches a test makes, and little more.
  virtual std::string disk_size() const { return "512k"; }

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

// The data disk fills while an undo runs, after its moves of a group of files and before
// their marks are written. The answer says how many files came back and that undoing again
// finishes the batch; History says partly undone where any group's marks are in; the next
// undo, once space is freed, finishes it.
struct UndoStopCase {
  std::string name;
  std::size_t files;
  UndoStep fill_at;                            // the first time the undo reaches it
  std::string words;                           // how the answer begins
  std::optional<std::int64_t> history_undone;  // as History tells it after the stop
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

  if (c.history_undone) {
    auto listed = query_batches(journal());
    ASSERT_TRUE(listed.ok()) << listed.error().text;
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().status, "partial");
    EXPECT_EQ(listed->front().undone, *c.history_undone);
    EXPECT_EQ(listed->front().done, static_cast<std::int64_t>(c.files) - *c.history_undone);
  }

  free_space();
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
                     "Put back 10 of 10 files, then stopped. ", std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::journal
