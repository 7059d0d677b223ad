#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "journal/history.h"
#include "journal/undo.h"
#include "support/journal_fixture.h"
#include "support/path_spelling.h"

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
  EXPECT_EQ(batch_status(journal(), ids[0]), "applied");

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

// Renames over the same names, each batch spelling the folder its own way (through a link to
// the tree, "Sheets/./", "Sheets/../Sheets"). A later batch's claim is on the files and the
// folder, whatever text named them: the first batch's undo waits for it, and never takes, or
// counts as its own, the file a later batch put at one of its names.
struct SpelledOrderCase {
  std::string name;
  std::vector<std::string> tree;
  std::vector<Spelling> spellings;                                        // one per batch
  std::vector<std::vector<std::pair<std::string, std::string>>> batches;  // from, new name
  int later;  // the batch (from 1) the first batch's row waits for
};
void PrintTo(const SpelledOrderCase& c, std::ostream* out) {
  *out << c.name;
}

class UndoOrderSpelled : public JournalCases<SpelledOrderCase> {
 protected:
  UndoOrderSpelled() { std::filesystem::create_symlink(tree_.path(), link_); }
  TempDir outside_;
  std::string link_ = outside_ / "tree-link";
};

TEST_P(UndoOrderSpelled, AnOlderBatchLeavesWhatALaterOneChangedAndNewestFirstRestoresAll) {
  const SpelledOrderCase& c = GetParam();
  build_tree(tree_.path(), c.tree);
  const auto before = list_tree(tree_.path());
  const Spelled spell(tree_.path(), link_);
  std::vector<std::int64_t> ids;
  for (std::size_t i = 0; i < c.batches.size(); ++i) {
    std::vector<records::RenameItem> items;
    for (const auto& [from, to] : c.batches[i]) {
      items.push_back({spell.path(c.spellings[i], from), to});
    }
    const ApplyResult applied = rename(items);
    ASSERT_EQ(applied.applied, items.size()) << ::testing::PrintToString(applied.messages);
    ids.push_back(applied.batch_id);
  }
  const auto applied = list_tree(tree_.path());
  std::vector<std::string> contents;
  for (const std::string& entry : applied) {
    contents.push_back(read_file(at(entry.substr(0, entry.rfind(':')))));
  }

  const ApplyResult refused = undo(ids[0]);
  EXPECT_EQ(refused.applied, 0u) << "the first batch's undo moved a later batch's file";
  ASSERT_EQ(refused.not_done.size(), 1u)
      << "the first batch's row was taken as restored (" << refused.applied << " moved)";
  EXPECT_EQ(refused.not_done[0].reason, "later batch");
  EXPECT_EQ(refused.not_done[0].later_batch, ids[c.later - 1]);
  EXPECT_EQ(list_tree(tree_.path()), applied);
  for (std::size_t i = 0; i < applied.size(); ++i) {
    EXPECT_EQ(read_file(at(applied[i].substr(0, applied[i].rfind(':')))), contents[i])
        << applied[i];
  }
  EXPECT_EQ(batch_status(journal(), ids[0]), "applied");

  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    const ApplyResult undone = undo(*id);
    EXPECT_EQ(undone.skipped, 0u) << *id << ": " << ::testing::PrintToString(undone.messages);
    EXPECT_EQ(batch_status(journal(), *id), "rolledback");
  }
  EXPECT_EQ(list_tree(tree_.path()), before);
  for (const std::string& entry : c.tree) EXPECT_EQ(read_file(at(entry)), entry);
}

// Batch 2 moves the file on, batch 3 puts another drawing at the name batch 1 gave.
const std::vector<std::vector<std::pair<std::string, std::string>>> kNameReused = {
    {{"Sheets/old-a.dwg", "A-101.dwg"}},
    {{"Sheets/A-101.dwg", "A-101-GA.dwg"}},
    {{"Sheets/old-b.dwg", "A-101.dwg"}}};
const std::vector<std::string> kOldAB = {"Sheets/old-a.dwg", "Sheets/old-b.dwg"};

const SpelledOrderCase kSpelledOrders[] = {
    {"later_batches_through_a_link",
     kOldAB,
     {Spelling::plain, Spelling::link, Spelling::link},
     kNameReused,
     3},
    {"later_batches_with_dot",
     kOldAB,
     {Spelling::plain, Spelling::dot, Spelling::dot},
     kNameReused,
     3},
    {"later_batches_with_up_and_down",
     kOldAB,
     {Spelling::plain, Spelling::up_down, Spelling::up_down},
     kNameReused,
     3},
    {"each_batch_its_own_way",
     kOldAB,
     {Spelling::link, Spelling::plain, Spelling::dot},
     kNameReused,
     3},
    // Batch 2 moves the file on and gives its old name to another drawing: batch 1's file is
    // neither where batch 1 put it nor at its old name, which holds the other drawing.
    {"old_name_taken_through_a_link",
     {"Sheets/a.dwg", "Sheets/x.dwg"},
     {Spelling::plain, Spelling::link},
     {{{"Sheets/a.dwg", "b.dwg"}}, {{"Sheets/b.dwg", "c.dwg"}, {"Sheets/x.dwg", "a.dwg"}}},
     2},
};
INSTANTIATE_TEST_SUITE_P(Engine, UndoOrderSpelled, ::testing::ValuesIn(kSpelledOrders),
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
