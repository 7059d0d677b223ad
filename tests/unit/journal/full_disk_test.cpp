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
    const std::string mount = "mount -t tmpfs -o size=512k tmpfs '" + data_ + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "this machine does not allow mounts";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) (void)std::system(("umount '" + data_ + "'").c_str());
  }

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

}  // namespace
}  // namespace dravolint::journal
