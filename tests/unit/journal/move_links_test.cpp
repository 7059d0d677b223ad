// Links swapped in for target folders while a move batch applies: no folder is made outside
// the root, no file leaves it, and undo gives back the folder as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ostream>
#include <thread>

#include "journal/history.h"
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

// A link a move batch carried reads its relative target from the folder it stands in. Where,
// put back in its old folder, it would lead to another file or to nothing (the user filed
// the drawing elsewhere since), the undo and its preview leave it where it is, as the apply
// leaves such a link; where it still leads to its file, it goes back. The link is
// proj/In/x.dwg -> "../../Store/x.dwg": from In/ it reaches Store/x.dwg beside the project,
// from Out/Deep/ the project's own Store/x.dwg, one file under two names while the batch runs.
struct LinkUndoCase {
  std::string name;
  bool absolute;      // the link's target written as an absolute path
  bool filed_inside;  // the outer name goes: the drawing is filed in the project's Store/ only
  std::string blocked;
};

void PrintTo(const LinkUndoCase& c, std::ostream* out) {
  *out << c.name;
}

using LinkPutBack = JournalCases<LinkUndoCase>;

TEST_P(LinkPutBack, GoesBackOnlyWhereItStillLeadsToItsFile) {
  const LinkUndoCase& c = GetParam();
  const std::string project = tree_ / "proj";
  write_file(tree_ / "proj/Store/x.dwg", "drawing");
  write_file(tree_ / "proj/In/keep.dwg", "k");
  ASSERT_EQ(::mkdir((tree_ / "Store").c_str(), 0755), 0);
  ASSERT_EQ(::link((tree_ / "proj/Store/x.dwg").c_str(), (tree_ / "Store/x.dwg").c_str()), 0);
  const std::string target = c.absolute ? tree_ / "proj/Store/x.dwg" : "../../Store/x.dwg";
  ASSERT_EQ(::symlink(target.c_str(), (tree_ / "proj/In/x.dwg").c_str()), 0);
  auto moved = apply_move_batch(journal(), kKindReorg, project,
                                {{tree_ / "proj/In/x.dwg", tree_ / "proj/Out/Deep/x.dwg"}});
  ASSERT_TRUE(moved.ok()) << moved.error().text;
  ASSERT_EQ(moved->applied, 1u) << ::testing::PrintToString(moved->messages);
  if (c.filed_inside) {
    ASSERT_EQ(::unlink((tree_ / "Store/x.dwg").c_str()), 0);
  }

  auto preview = preview_undo(journal(), moved->batch_id, 10);
  ASSERT_TRUE(preview.ok()) << preview.error().text;
  ASSERT_EQ(preview->rows.size(), 1u);
  EXPECT_EQ(preview->rows[0].blocked, c.blocked);
  EXPECT_EQ(preview->restorable, c.blocked.empty() ? 1 : 0);

  auto undone = undo_batch(journal(), moved->batch_id);
  ASSERT_TRUE(undone.ok()) << undone.error().text;
  expect_undone(*undone, c.blocked.empty() ? 1 : 0, c.blocked);
  const std::string left = c.blocked.empty() ? "proj/In/x.dwg" : "proj/Out/Deep/x.dwg";
  const std::string gone = c.blocked.empty() ? "proj/Out/Deep/x.dwg" : "proj/In/x.dwg";
  char written[256] = {};
  ASSERT_GT(::readlink((tree_ / left).c_str(), written, sizeof written - 1), 0)
      << "no link at " << left;
  EXPECT_EQ(std::string(written), target);
  EXPECT_EQ(read_file(tree_ / left), "drawing") << "the link leads nowhere at " << left;
  struct stat st {};
  EXPECT_NE(::lstat((tree_ / gone).c_str(), &st), 0) << gone;
}

const LinkUndoCase kLinkUndoCases[] = {
    {"relative_link_that_would_lead_nowhere", false, true, "link target"},
    {"relative_link_that_still_leads_to_its_file", false, false, ""},
    {"absolute_link", true, true, ""},
};
INSTANTIATE_TEST_SUITE_P(Journal, LinkPutBack, ::testing::ValuesIn(kLinkUndoCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::journal
