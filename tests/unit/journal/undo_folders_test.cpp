// Folders around an undo: the folders a user made stay, whatever a batch moved into them, and a
// folder a later batch emptied and its undo made again is still the folder an older batch
// changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/journal_fixture.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;

// A move batch puts a file into, or below, an empty folder the user made before it. The undo
// takes the file back and removes the folders the batch made, never the user's.
struct UserFolderCase {
  std::string name;
  std::string_view kind;
  std::vector<std::string> tree;
  std::string from;
  std::string to;
};

void PrintTo(const UserFolderCase& c, std::ostream* out) {
  *out << c.name;
}

using UserFolderKept = JournalCases<UserFolderCase>;

TEST_P(UserFolderKept, TheUndoRemovesOnlyWhatTheBatchMade) {
  const UserFolderCase& c = GetParam();
  build_tree(tree_.path(), c.tree);
  const auto before = list_tree(tree_.path());
  const ApplyResult moved = move({{at(c.from), at(c.to)}}, c.kind);
  ASSERT_EQ(moved.applied, 1u) << ::testing::PrintToString(moved.messages);

  const ApplyResult undone = undo(moved.batch_id);
  EXPECT_EQ(undone.applied, 1u);
  EXPECT_EQ(undone.skipped, 0u) << ::testing::PrintToString(undone.messages);
  EXPECT_EQ(list_tree(tree_.path()), before);
}

const UserFolderCase kUserFolders[] = {
    {"the_target_folder",
     kKindReorg,
     {"Sheets/a.dwg", "Sheets/b.dwg", "Arch/"},
     "Sheets/a.dwg",
     "Arch/a.dwg"},
    {"the_target_folders_parent",
     kKindReorg,
     {"Sheets/a.dwg", "Sheets/b.dwg", "Arch/"},
     "Sheets/a.dwg",
     "Arch/2024/a.dwg"},
    {"nested_empty_folders",
     kKindReorg,
     {"Sheets/a.dwg", "Sheets/b.dwg", "Empty/Inner/"},
     "Sheets/a.dwg",
     "Empty/Inner/a.dwg"},
    {"the_archive_folder",
     kKindArchive,
     {"Sheets/a.dwg", "Sheets/b.dwg", "_archive/"},
     "Sheets/a.dwg",
     "_archive/Sheets/a.dwg"},
};
INSTANTIATE_TEST_SUITE_P(Journal, UserFolderKept, ::testing::ValuesIn(kUserFolders),
                         [](const auto& info) { return info.param.name; });

// A rename in Sheets, then a move batch that takes every file out of Sheets (which it
// prunes), undone newest first: the move's undo makes Sheets again, and the rename's undo
// must still find its files there.
using FolderMadeAgain = JournalCases<std::string_view>;

TEST_P(FolderMadeAgain, AnOlderRenameIsUndoneInIt) {
  build_tree(tree_.path(), {"Sheets/old-a.dwg", "Sheets/A-100.dwg"});
  const auto before = list_tree(tree_.path());
  const ApplyResult renamed = rename({{at("Sheets/old-a.dwg"), "A-101.dwg"}});
  ASSERT_EQ(renamed.applied, 1u) << ::testing::PrintToString(renamed.messages);
  const std::string to = GetParam() == kKindArchive ? "_archive/Sheets/" : "Arch/";
  const ApplyResult moved = move({{at("Sheets/A-101.dwg"), at(to + "A-101.dwg")},
                                  {at("Sheets/A-100.dwg"), at(to + "A-100.dwg")}},
                                 GetParam());
  ASSERT_EQ(moved.applied, 2u) << ::testing::PrintToString(moved.messages);
  ASSERT_FALSE(std::filesystem::exists(at("Sheets")));

  const ApplyResult moved_back = undo(moved.batch_id);
  EXPECT_EQ(moved_back.applied, 2u) << ::testing::PrintToString(moved_back.messages);
  ASSERT_TRUE(std::filesystem::is_directory(at("Sheets")));
  const ApplyResult renamed_back = undo(renamed.batch_id);
  EXPECT_EQ(renamed_back.applied, 1u);
  EXPECT_EQ(renamed_back.skipped, 0u) << ::testing::PrintToString(renamed_back.messages);
  EXPECT_EQ(list_tree(tree_.path()), before);
  EXPECT_EQ(read_file(at("Sheets/old-a.dwg")), "Sheets/old-a.dwg");
  EXPECT_EQ(batch_status(journal(), renamed.batch_id), "rolledback");
}

INSTANTIATE_TEST_SUITE_P(Journal, FolderMadeAgain, ::testing::Values(kKindReorg, kKindArchive),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace dravolint::journal
