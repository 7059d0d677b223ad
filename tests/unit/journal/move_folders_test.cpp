#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "journal/move.h"
#include "support/journal_fixture.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;

// A reorganisation whose moves are refused (the hook takes each refused source out of reach
// just before it moves, as a locked folder refuses it): the folders the batch made for those
// files stay empty and must go again; a folder that was there before, or that a moved file
// went into, stays.
struct MadeFolderCase {
  std::string name;
  std::vector<std::string> tree;
  std::vector<std::pair<std::string, std::string>> moves;
  std::vector<std::string> refused;  // sources whose move fails
  std::vector<std::string> after;
  std::string status;
};

using MadeFolders = JournalCases<MadeFolderCase>;

TEST_P(MadeFolders, NoFolderIsLeftThatNothingMovedInto) {
  const MadeFolderCase& c = GetParam();
  build_tree(tree_.path(), c.tree);
  std::vector<records::MoveItem> items;
  for (const auto& [from, to] : c.moves) items.push_back({at(from), at(to)});
  std::vector<std::string> refused;
  for (const std::string& source : c.refused) refused.push_back(at(source));
  auto result = apply_move_batch(
      journal(), kKindReorg, tree_.path(), items, [&](ApplyStep step, std::int64_t row) {
        if (step != ApplyStep::before_move) return;
        const std::string& source = items[static_cast<std::size_t>(row - 1)].old_path;
        for (const std::string& r : refused) {
          if (r == source) {
            ASSERT_EQ(std::rename(r.c_str(), (r + ".held").c_str()), 0);
          }
        }
      });
  ASSERT_TRUE(result.ok()) << result.error().text;
  EXPECT_EQ(result->applied, c.moves.size() - c.refused.size());
  EXPECT_EQ(list_tree(tree_.path()), c.after);
  EXPECT_EQ(batch_status(journal(), result->batch_id), c.status);
  // The undo of a batch that moved nothing has nothing to remove, and leaves the tree.
  const auto before_undo = list_tree(tree_.path());
  (void)undo(result->batch_id);
  if (c.status == "notapplied") {
    EXPECT_EQ(list_tree(tree_.path()), before_undo);
  }
}

const MadeFolderCase kMadeFolders[] = {
    {"nothing_moved",
     {"Locked/a.dwg", "Locked/b.dwg"},
     {{"Locked/a.dwg", "By discipline/Arch/Level 0/a.dwg"},
      {"Locked/b.dwg", "By discipline/Arch/Level 1/b.dwg"}},
     {"Locked/a.dwg", "Locked/b.dwg"},
     {"Locked/", "Locked/a.dwg.held:12", "Locked/b.dwg.held:12"},
     "notapplied"},
    {"a_folder_that_was_there_before_stays",
     {"Locked/a.dwg", "By discipline/"},
     {{"Locked/a.dwg", "By discipline/Arch/Level 0/a.dwg"}},
     {"Locked/a.dwg"},
     {"By discipline/", "Locked/", "Locked/a.dwg.held:12"},
     "notapplied"},
    {"only_the_refused_files_folders_go",
     {"Locked/a.dwg", "Free/b.dwg"},
     {{"Locked/a.dwg", "By discipline/Arch/Level 0/a.dwg"},
      {"Free/b.dwg", "By discipline/Arch/Level 1/b.dwg"}},
     {"Locked/a.dwg"},
     {"By discipline/", "By discipline/Arch/", "By discipline/Arch/Level 1/",
      "By discipline/Arch/Level 1/b.dwg:10", "Locked/", "Locked/a.dwg.held:12"},
     "applied"},
};
INSTANTIATE_TEST_SUITE_P(Engine, MadeFolders, ::testing::ValuesIn(kMadeFolders),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::journal
