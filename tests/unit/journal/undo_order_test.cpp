#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "journal/history.h"
#include "journal/undo.h"
#include "support/journal_fixture.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;
using records::NotDone;

// Three batches over the same names, applied in order, then undone in any order. A row
// whose file a later batch moved away, or whose name a later batch took, waits for that
// batch's undo: its undo must never take the later batch's file.
struct OrderCase {
  std::string name;
  std::string kind;  // "rename" or "reorg"
  std::vector<std::string> tree;
  std::vector<std::vector<std::pair<std::string, std::string>>> batches;  // from, to
  std::string first_path;    // the current path of batch 1's row, named when it is left
  std::int64_t first_later;  // the batch that holds it
};

class UndoOrder : public JournalCases<OrderCase> {
 protected:
  std::int64_t apply(const std::vector<std::pair<std::string, std::string>>& moves) {
    ApplyResult result;
    if (GetParam().kind == "rename") {
      std::vector<records::RenameItem> items;
      for (const auto& [from, to] : moves) items.push_back({at(from), to});
      result = rename(items);
    } else {
      std::vector<records::MoveItem> items;
      for (const auto& [from, to] : moves) items.push_back({at(from), at(to)});
      result = move(items);
    }
    EXPECT_EQ(result.applied, moves.size()) << ::testing::PrintToString(result.messages);
    return result.batch_id;
  }
};

TEST_P(UndoOrder, AnOlderBatchLeavesWhatALaterOneChangedAndNewestFirstRestoresAll) {
  const OrderCase& c = GetParam();
  build_tree(tree_.path(), c.tree);
  const auto before = list_tree(tree_.path());
  std::vector<std::string> contents;
  for (const std::string& entry : c.tree) contents.push_back(read_file(at(entry)));
  std::vector<std::int64_t> ids;
  for (const auto& batch : c.batches) ids.push_back(apply(batch));
  const auto applied = list_tree(tree_.path());

  // The undo preview marks the row before anyone confirms.
  auto preview = preview_undo(journal(), ids[0], kHistorySearchCap);
  ASSERT_TRUE(preview.ok()) << preview.error().text;
  ASSERT_EQ(preview->rows.size(), 1u);
  EXPECT_EQ(preview->rows[0].later_batch, ids[c.first_later - 1]);

  const ApplyResult refused = undo(ids[0]);
  const std::string later = std::to_string(ids[c.first_later - 1]);
  EXPECT_EQ(refused.applied, 0u);
  EXPECT_EQ(refused.skipped, 1u);
  EXPECT_EQ(refused.messages,
            std::vector<std::string>{"undo skipped (changed by a later batch (#" + later +
                                     "): undo that one first): " + at(c.first_path)});
  EXPECT_EQ(
      refused.not_done,
      (std::vector<NotDone>{{at(c.batches[0][0].first), "later batch", ids[c.first_later - 1]}}));
  EXPECT_EQ(list_tree(tree_.path()), applied);
  EXPECT_EQ(batch_status(journal(), ids[0]), "partial");

  // Newest first, every batch goes back whole, and the folder is as it was.
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    const ApplyResult undone = undo(*id);
    EXPECT_EQ(undone.skipped, 0u) << ::testing::PrintToString(undone.messages);
    EXPECT_TRUE(undone.not_done.empty());
    EXPECT_EQ(batch_status(journal(), *id), "rolledback");
  }
  EXPECT_EQ(list_tree(tree_.path()), before);
  for (std::size_t i = 0; i < c.tree.size(); ++i) {
    EXPECT_EQ(read_file(at(c.tree[i])), contents[i]) << c.tree[i];
  }
}

const OrderCase kOrders[] = {
    // Batch 2 moves the file on, batch 3 puts another drawing at the name batch 1 gave.
    {"rename_name_reused_by_a_later_batch",
     "rename",
     {"old-a.dwg", "old-b.dwg"},
     {{{"old-a.dwg", "A-101.dwg"}}, {{"A-101.dwg", "A-101-GA.dwg"}}, {{"old-b.dwg", "A-101.dwg"}}},
     "A-101.dwg",
     3},
    {"rename_moved_on_by_a_later_batch",
     "rename",
     {"old-a.dwg", "other.dwg"},
     {{{"old-a.dwg", "A-101.dwg"}}, {{"A-101.dwg", "A-101-GA.dwg"}}, {{"other.dwg", "B.dwg"}}},
     "A-101.dwg",
     2},
    // A later batch took the name the file would go back to.
    {"rename_old_name_taken_by_a_later_batch",
     "rename",
     {"a.dwg", "c.dwg", "x.dwg"},
     {{{"a.dwg", "b.dwg"}}, {{"c.dwg", "a.dwg"}}, {{"x.dwg", "y.dwg"}}},
     "b.dwg",
     2},
    {"reorganisation_folder_reused_by_a_later_batch",
     "reorg",
     {"Old/plan.dwg", "Incoming/plan.dwg"},
     {{{"Old/plan.dwg", "Arch/plan.dwg"}},
      {{"Arch/plan.dwg", "Superseded/plan.dwg"}},
      {{"Incoming/plan.dwg", "Arch/plan.dwg"}}},
     "Arch/plan.dwg",
     3},
    {"reorganisation_old_folder_taken_by_a_later_batch",
     "reorg",
     {"Old/plan.dwg", "Incoming/plan.dwg", "Misc/x.dwg"},
     {{{"Old/plan.dwg", "Arch/plan.dwg"}},
      {{"Incoming/plan.dwg", "Old/plan.dwg"}},
      {{"Misc/x.dwg", "Misc/Sub/x.dwg"}}},
     "Arch/plan.dwg",
     2},
};
INSTANTIATE_TEST_SUITE_P(Engine, UndoOrder, ::testing::ValuesIn(kOrders),
                         [](const auto& info) { return info.param.name; });

TEST_F(JournalFixture, ALaterBatchThatWasUndoneHoldsNothing) {
  build_tree(tree_.path(), {"a.dwg"});
  const std::int64_t first = rename({{at("a.dwg"), "b.dwg"}}).batch_id;
  const std::int64_t second = rename({{at("b.dwg"), "c.dwg"}}).batch_id;
  ASSERT_EQ(undo(second).applied, 1u);
  auto preview = preview_undo(journal(), first, kHistorySearchCap);
  ASSERT_TRUE(preview.ok());
  ASSERT_EQ(preview->rows.size(), 1u);
  EXPECT_EQ(preview->rows[0].later_batch, 0);
  EXPECT_EQ(undo(first), (ApplyResult{first, 1, 0, {}}));
  EXPECT_EQ(list_tree(tree_.path()), std::vector<std::string>{"a.dwg:5"});
}

}  // namespace
}  // namespace dravolint::journal
