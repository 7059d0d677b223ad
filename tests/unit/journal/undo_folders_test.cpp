// Folders around an undo: the folders a user made stay, whatever a batch moved into them, and a
// folder a later batch emptied and its undo made again is still the folder an older batch
// changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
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

// Batch 1 moves In/a.dwg into Arch/ (which it makes), batch 2 moves it on to Final/ (and
// removes Arch/). Before batch 2's undo the user may make an empty Arch/ for new work, and the
// project may stand elsewhere during a first undo of batch 2 (refused: nothing is there) and
// then come back. Undone newest first, a.dwg goes back to In/, the folders the batches made
// go, and an Arch/ the user made stays, empty, as the user left it.
struct ArchAgainCase {
  std::string name;
  bool away_first;       // batch 2's undo is first asked while the project stands elsewhere
  bool user_makes_arch;  // the user makes an empty Arch/ before batch 2 is undone
};

void PrintTo(const ArchAgainCase& c, std::ostream* out) {
  *out << c.name;
}

using UserFolderAtARemovedOnesPath = JournalCases<ArchAgainCase>;

TEST_P(UserFolderAtARemovedOnesPath, StaysThroughEveryUndo) {
  const ArchAgainCase& c = GetParam();
  const std::string project = tree_ / "proj";
  build_tree(project, {"In/a.dwg"});
  const auto before = list_tree(project);
  auto moves = [&](const std::string& from, const std::string& to) {
    auto moved = apply_move_batch(journal(), kKindReorg, project,
                                  {{project + "/" + from, project + "/" + to}});
    EXPECT_TRUE(moved.ok()) << moved.error().text;
    if (!moved.ok()) return std::int64_t{0};
    EXPECT_EQ(moved->applied, 1u) << ::testing::PrintToString(moved->messages);
    return moved->batch_id;
  };
  const std::int64_t first = moves("In/a.dwg", "Arch/a.dwg");
  const std::int64_t second = moves("Arch/a.dwg", "Final/a.dwg");
  ASSERT_FALSE(std::filesystem::exists(project + "/Arch"));

  if (c.away_first) {
    const std::string away = tree_ / "proj-away";
    ASSERT_EQ(::rename(project.c_str(), away.c_str()), 0);
    const ApplyResult refused = undo(second);
    EXPECT_EQ(refused.applied, 0u);
    ASSERT_EQ(::rename(away.c_str(), project.c_str()), 0);
  }
  if (c.user_makes_arch) {
    ASSERT_EQ(::mkdir((project + "/Arch").c_str(), 0755), 0);
  }

  expect_undone(undo(second), 1, "");
  EXPECT_EQ(read_file(project + "/Arch/a.dwg"), "In/a.dwg");
  expect_undone(undo(first), 1, "");
  std::vector<std::string> expected = before;
  if (c.user_makes_arch) expected.push_back("Arch/");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(list_tree(project), expected);
}

const ArchAgainCase kArchAgain[] = {
    {"user_folder_after_an_undo_refused_while_away", true, true},
    {"user_folder", false, true},
    {"folder_the_undo_made_again_after_an_undo_refused_while_away", true, false},
    {"folder_the_undo_made_again", false, false},
};
INSTANTIATE_TEST_SUITE_P(Journal, UserFolderAtARemovedOnesPath, ::testing::ValuesIn(kArchAgain),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::journal
