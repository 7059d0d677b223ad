// Links swapped in for target folders while a move batch applies: no folder is made outside
// the root, no file leaves it, and undo gives back the folder as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "support/journal_fixture.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;

constexpr int kEarly = static_cast<int>(kRowsPerCommit);  // the first group of rows
constexpr int kLate = 88;                                 // rows of later groups

// The tree without the links the test itself planted, to compare with the tree before.
std::vector<std::string> without_links(std::vector<std::string> tree) {
  std::erase_if(tree, [](const std::string& entry) { return entry.find("->") != entry.npos; });
  return tree;
}

struct SwapCase {
  std::string name;
  std::string late_folder;  // where the rows after the first group go, relative to the root
  std::string swapped;      // the level, not yet made, that becomes a link
  std::string target;       // where the link points: "@out" the folder outside, "@in" one
                            // inside the root, else a name outside that does not exist
};

class LinkSwappedWhileApplying : public JournalCases<SwapCase> {
 protected:
  void SetUp() override {
    write_file(tree_ / "inner/keep.txt", "k");
    // The first group of rows goes to early/D1/, the later ones to the case's folder, which
    // does not exist until their group is applied.
    for (int i = 0; i < kEarly + kLate; ++i) {
      const std::string from = tree_ / ("src" + std::to_string(i % 5) + "/f" + number(i) + ".dwg");
      write_file(from, number(i));
      const std::string to =
          tree_ / ((i < kEarly ? std::string("early/D1") : GetParam().late_folder) + "/f" +
                   number(i) + ".dwg");
      planned_.push_back({from, to, 4});
    }
  }

  std::string link_target(const std::string& spec) const {
    if (spec == "@out") return outside_.path();
    if (spec == "@in") return tree_ / "inner";
    return outside_ / spec;  // a dangling link
  }

  TempDir outside_;
  std::vector<PlannedRename> planned_;
};

TEST_P(LinkSwappedWhileApplying, NothingIsMadeOrMovedOutsideAndUndoIsExact) {
  const SwapCase& c = GetParam();
  const auto before = list_tree(tree_.path());
  const std::string journal = this->journal();
  auto db = open_changelog(journal);
  ASSERT_TRUE(db.ok());
  auto id = create_batch(*db, kKindReorg, tree_.path(), planned_);
  ASSERT_TRUE(id.ok());

  std::vector<std::string> messages;
  bool swapped = false;
  auto counts = apply_batch(*db, id.value(), true, messages, [&](ApplyStep step, std::int64_t) {
    if (step != ApplyStep::after_chunk || swapped) return;
    swapped = true;
    ASSERT_EQ(::symlink(link_target(c.target).c_str(), (tree_ / c.swapped).c_str()), 0);
  });
  ASSERT_TRUE(counts.ok()) << counts.error().text;
  ASSERT_TRUE(swapped);

  EXPECT_TRUE(list_tree(outside_.path()).empty())
      << "made outside: " << list_tree(outside_.path())[0];
  EXPECT_EQ(list_tree(tree_ / "inner"), std::vector<std::string>{"keep.txt:1"});
  EXPECT_EQ(counts->moved, static_cast<std::uint64_t>(kEarly));
  EXPECT_EQ(counts->failed, static_cast<std::uint64_t>(kLate));
  ASSERT_EQ(messages.size(), static_cast<std::size_t>(kLate));
  EXPECT_EQ(messages[0], "skipped (target outside audited folder): " +
                             tree_ / (c.late_folder + "/f" + number(kEarly) + ".dwg"));
  db = Error{"closed"};
  ASSERT_EQ(::unlink((tree_ / c.swapped).c_str()), 0);  // the test's own link goes again

  auto undone = undo_batch(journal, id.value());
  ASSERT_TRUE(undone.ok()) << undone.error().text;
  EXPECT_TRUE(undone->messages.empty()) << undone->messages[0];
  EXPECT_EQ(list_tree(tree_.path()), before);
  EXPECT_TRUE(list_tree(outside_.path()).empty());
}

const SwapCase kSwapCases[] = {
    {"first_level_to_a_folder_outside", "late/sub", "late", "@out"},
    {"deeper_level_to_a_folder_outside", "early/D2/sub", "early/D2", "@out"},
    {"first_level_to_a_folder_inside", "late/sub", "late", "@in"},
    {"dangling_link", "late/sub", "late", "gone"},
};
INSTANTIATE_TEST_SUITE_P(Journal, LinkSwappedWhileApplying, ::testing::ValuesIn(kSwapCases),
                         [](const auto& info) { return info.param.name; });

// A second thread plants links in place of every target folder that does not exist yet, as
// fast as it can, from the moment the first file moves until the batch is done. Whichever
// wins each race, nothing is made or moved outside the root and undo is exact.
using LinksRacingAnApply = JournalFixture;

TEST_F(LinksRacingAnApply, NothingLeavesTheRootAndUndoIsExact) {
  constexpr int kFiles = 3000;
  constexpr int kFolders = 300;
  const TempDir& tree = tree_;
  TempDir outside;
  std::vector<PlannedRename> planned;
  for (int i = 0; i < kFiles; ++i) {
    const std::string from = tree / ("in/f" + number(i) + ".dwg");
    write_file(from, number(i));
    planned.push_back(
        {from, tree / ("to/" + number(i / (kFiles / kFolders)) + "/sub/f" + number(i) + ".dwg"),
         4});
  }
  write_file(tree / "to/.keep", "");
  const auto before = list_tree(tree.path());
  const std::string journal = this->journal();
  auto db = open_changelog(journal);
  ASSERT_TRUE(db.ok());
  auto id = create_batch(*db, kKindReorg, tree.path(), planned);
  ASSERT_TRUE(id.ok());

  std::atomic<bool> started{false};
  std::atomic<bool> done{false};
  std::thread planter([&] {
    while (!started.load()) std::this_thread::yield();
    while (!done.load()) {
      for (int k = kFolders - 1; k >= 0 && !done.load(); --k) {
        (void)::symlink(outside.path().c_str(), (tree / ("to/" + number(k))).c_str());
      }
    }
  });
  std::vector<std::string> messages;
  auto counts = apply_batch(*db, id.value(), true, messages, [&](ApplyStep step, std::int64_t) {
    if (step == ApplyStep::before_move) started.store(true);
  });
  done.store(true);
  started.store(true);
  planter.join();
  ASSERT_TRUE(counts.ok()) << counts.error().text;

  EXPECT_TRUE(list_tree(outside.path()).empty())
      << "made outside: " << list_tree(outside.path())[0];
  EXPECT_EQ(counts->moved + counts->failed, static_cast<std::uint64_t>(kFiles));
  db = Error{"closed"};
  auto undone = undo_batch(journal, id.value());
  ASSERT_TRUE(undone.ok()) << undone.error().text;
  EXPECT_TRUE(undone->messages.empty()) << undone->messages[0];
  EXPECT_EQ(without_links(list_tree(tree.path())), before);
  EXPECT_TRUE(list_tree(outside.path()).empty());
}

}  // namespace
}  // namespace dravolint::journal
