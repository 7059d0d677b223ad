// A folder that files come from swapped for a link to a folder outside the root, holding
// files of the same names, while a batch is applied or undone: no file outside moves or is
// renamed, none comes into the root, the rows met through the link are skipped, and an undo
// once the folder is back restores the tree exactly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/journal_fixture.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;

// The batch's files, relative to the root: the first row, then four in a deeper folder.
const std::vector<std::string> kSources = {"a/first.dwg", "a/src/f1.dwg", "a/src/f2.dwg",
                                           "a/src/f3.dwg", "a/src/f4.dwg"};

// Where a batch of `kind` puts a source, relative to the root.
std::string target_of(std::string_view kind, const std::string& source) {
  if (kind == kKindRename) {
    const std::size_t slash = source.rfind('/');
    return source.substr(0, slash + 1) + "new-" + source.substr(slash + 1);
  }
  if (kind == kKindReorg) return "dest/" + source.substr(2);  // a/src/f1.dwg -> dest/src/f1.dwg
  return "_archive/" + source;
}

struct SwapCase {
  std::string name;
  std::string_view kind;
  std::string swapped;      // the folder, relative to the root, that becomes a link
  std::uint64_t applied;    // rows moved before the folder is put back
  bool later_rows_skipped;  // the rows after the first are met through the link
};
void PrintTo(const SwapCase& c, std::ostream* out) {
  *out << c.name;
}

class SwappedFolder : public JournalCases<SwapCase> {
 protected:
  void SetUp() override {
    build_tree(tree_.path(), kSources);
    before_ = list_tree(tree_.path());
  }

  // Outside, a file of the same name at the path of each file the batch takes: its source
  // while applying, its target while undoing. Their size, 8, is none of the batch's files'.
  void fill_outside(bool targets) {
    for (const std::string& source : kSources) {
      write_file(outside_ / (targets ? target_of(GetParam().kind, source) : source), "outside!");
    }
    outside_before_ = list_tree(outside_.path());
  }

  // `relative` (a folder of the root) moves aside and a link to the same path outside takes
  // its place; put_back() undoes that.
  void swap(const std::string& relative) {
    swapped_ = relative;
    ASSERT_EQ(std::rename(at(relative).c_str(), at("held").c_str()), 0);
    ASSERT_EQ(::symlink((outside_ / relative).c_str(), at(relative).c_str()), 0);
  }
  void put_back() {
    ASSERT_EQ(::unlink(at(swapped_).c_str()), 0);
    ASSERT_EQ(std::rename(at("held").c_str(), at(swapped_).c_str()), 0);
  }

  Result<ApplyResult> apply(const ApplyHook& hook) {
    const std::string_view kind = GetParam().kind;
    if (kind == kKindRename) {
      std::vector<records::RenameItem> items;
      for (const std::string& source : kSources) {
        items.push_back({at(source), "new-" + source.substr(source.rfind('/') + 1)});
      }
      return apply_rename_items(journal(), items, hook);
    }
    std::vector<records::MoveItem> items;
    for (const std::string& source : kSources) {
      items.push_back({at(source), at(target_of(kind, source))});
    }
    return apply_move_batch(journal(), kind, tree_.path(), items, hook);
  }

  // Swaps `relative` right after the first file of the batch has moved.
  ApplyHook swap_after_first_move(const std::string& relative) {
    return [this, relative](ApplyStep step, std::int64_t) {
      if (step == ApplyStep::after_move && swapped_.empty()) swap(relative);
    };
  }

  TempDir outside_;
  std::vector<std::string> before_;
  std::vector<std::string> outside_before_;
  std::string swapped_;
};

TEST_P(SwappedFolder, WhileApplyingNothingOutsideMovesAndUndoIsExact) {
  const SwapCase& c = GetParam();
  fill_outside(false);
  auto applied = apply(swap_after_first_move(c.swapped));
  ASSERT_TRUE(applied.ok()) << applied.error().text;
  ASSERT_FALSE(swapped_.empty());

  EXPECT_EQ(list_tree(outside_.path()), outside_before_);
  EXPECT_EQ(applied->applied, c.applied);
  std::vector<std::string> skipped;
  if (c.later_rows_skipped) {
    for (std::size_t i = 1; i < kSources.size(); ++i) {
      skipped.push_back("skipped (source outside audited folder): " + at(kSources[i]));
    }
  }
  EXPECT_EQ(applied->messages, skipped);
  EXPECT_EQ(applied->skipped, skipped.size());

  put_back();
  // No file of the outside folder came into the root: every file there is one of ours.
  for (const std::string& entry : list_tree(tree_.path())) {
    EXPECT_FALSE(entry.ends_with(":8")) << "came in from outside: " << entry;
  }
  EXPECT_EQ(undo(applied->batch_id), (ApplyResult{applied->batch_id, c.applied, 0, {}}));
  EXPECT_EQ(list_tree(tree_.path()), before_);
  EXPECT_EQ(list_tree(outside_.path()), outside_before_);
}

// The folder holding the batch's current files (a/src's counterpart) is swapped right after
// the undo has moved the first file back, the newest row's.
class SwappedFolderWhileUndoing : public SwappedFolder {};

TEST_P(SwappedFolderWhileUndoing, NothingOutsideMovesAndTheNextUndoEndsTheWork) {
  const SwapCase& c = GetParam();
  fill_outside(true);
  auto applied = apply({});
  ASSERT_TRUE(applied.ok()) << applied.error().text;
  ASSERT_EQ(applied->applied, kSources.size());
  const std::string moved = target_of(c.kind, kSources[1]);
  const std::string current = moved.substr(0, moved.rfind('/'));

  auto undone = undo_batch(journal(), applied->batch_id, [&](UndoStep step, std::int64_t) {
    if (step == UndoStep::after_move && swapped_.empty()) swap(current);
  });
  ASSERT_TRUE(undone.ok()) << undone.error().text;
  ASSERT_FALSE(swapped_.empty());
  EXPECT_EQ(list_tree(outside_.path()), outside_before_);
  // Newest first: f4 went back before the swap, f3..f1 are met through the link, and the
  // first row's file, outside the swapped folder, goes back.
  std::vector<std::string> skipped;
  for (std::size_t i = kSources.size() - 2; i >= 1; --i) {
    skipped.push_back("undo skipped (current path outside audited folder): " +
                      at(target_of(c.kind, kSources[i])));
  }
  EXPECT_EQ(undone->messages, skipped);
  EXPECT_EQ(undone->applied, 2u);
  EXPECT_EQ(undone->skipped, skipped.size());
  EXPECT_EQ(batch_status(journal(), applied->batch_id), "partial");

  put_back();
  EXPECT_EQ(undo(applied->batch_id), (ApplyResult{applied->batch_id, 3, 0, {}}));
  EXPECT_EQ(list_tree(tree_.path()), before_);
  EXPECT_EQ(list_tree(outside_.path()), outside_before_);
  EXPECT_EQ(batch_status(journal(), applied->batch_id), "rolledback");
}

const SwapCase kSwaps[] = {
    {"rename_source_folder", kKindRename, "a/src", 1, true},
    // The folder that holds every file of a rename batch is its root, held open from the
    // start: the renames end in that very folder, wherever it now is, and touch nothing else.
    {"rename_batch_root_folder", kKindRename, "a", 5, false},
    {"reorg_source_folder", kKindReorg, "a/src", 1, true},
    {"reorg_source_ancestor", kKindReorg, "a", 1, true},
    {"archive_source_folder", kKindArchive, "a/src", 1, true},
    {"archive_source_ancestor", kKindArchive, "a", 1, true},
};
INSTANTIATE_TEST_SUITE_P(Journal, SwappedFolder, ::testing::ValuesIn(kSwaps),
                         [](const auto& info) { return info.param.name; });

// Only the kind counts here: the swapped folder is the one holding the moved files.
const SwapCase kUndoSwaps[] = {
    {"rename", kKindRename, "", 0, false},
    {"reorg", kKindReorg, "", 0, false},
    {"archive", kKindArchive, "", 0, false},
};
INSTANTIATE_TEST_SUITE_P(Journal, SwappedFolderWhileUndoing, ::testing::ValuesIn(kUndoSwaps),
                         [](const auto& info) { return info.param.name; });

// The folders a batch leaves empty are removed afterwards. A folder on the way swapped, right
// before a removal, for a link to an outside tree whose folder of the same name is empty too
// must not have that outside folder removed: the folders are reached from the root like the
// files.
class EmptiedFolderSwapped : public JournalFixture {
 protected:
  // `relative` moves aside and a link to outside_/relative takes its place; outside, the
  // empty folder `empty` (relative to the outside tree) waits.
  void swap(const std::string& relative, const std::string& empty) {
    ASSERT_TRUE(std::filesystem::create_directories(outside_ / empty));
    ASSERT_EQ(std::rename(at(relative).c_str(), at("held").c_str()), 0);
    ASSERT_EQ(::symlink((outside_ / relative).c_str(), at(relative).c_str()), 0);
  }
  TempDir outside_;
};

TEST_F(EmptiedFolderSwapped, AfterTheMovesNoOutsideFolderIsRemoved) {
  build_tree(tree_.path(), {"a/src/only.dwg"});
  bool swapped = false;
  auto applied = apply_move_batch(journal(), kKindReorg, tree_.path(),
                                  {{at("a/src/only.dwg"), at("dest/only.dwg")}},
                                  [&](ApplyStep step, std::int64_t) {
                                    if (step != ApplyStep::before_tidy || swapped) return;
                                    swapped = true;
                                    swap("a", "a/src");
                                  });
  ASSERT_TRUE(applied.ok()) << applied.error().text;
  ASSERT_TRUE(swapped);
  EXPECT_EQ(applied->applied, 1u);
  EXPECT_TRUE(std::filesystem::is_directory(outside_ / "a/src"));
}

TEST_F(EmptiedFolderSwapped, AfterAnUndoNoOutsideFolderIsRemoved) {
  build_tree(tree_.path(), {"only.dwg"});
  const ApplyResult applied = move({{at("only.dwg"), at("dest/sub/only.dwg")}});
  ASSERT_EQ(applied.applied, 1u);
  bool swapped = false;
  auto undone = undo_batch(journal(), applied.batch_id, [&](UndoStep step, std::int64_t) {
    if (step != UndoStep::before_tidy || swapped) return;
    swapped = true;
    swap("dest", "dest/sub");
  });
  ASSERT_TRUE(undone.ok()) << undone.error().text;
  ASSERT_TRUE(swapped);
  EXPECT_EQ(undone->applied, 1u);
  EXPECT_TRUE(std::filesystem::is_directory(outside_ / "dest/sub"));
}

// Between a batch and its undo, the folder it was carried out beneath is swapped for a link to
// an outside folder holding files of the same names: the undo moves nothing there, and once
// the folder is back it restores the batch exactly.
struct RootSwapCase {
  std::string name;
  std::string_view kind;
};
void PrintTo(const RootSwapCase& c, std::ostream* out) {
  *out << c.name;
}

class RootSwappedBeforeUndo : public JournalCases<RootSwapCase> {};

TEST_P(RootSwappedBeforeUndo, TheUndoActsOnNothingOutside) {
  const RootSwapCase& c = GetParam();
  TempDir outside;
  // A rename batch is carried out beneath the folder holding its files, "job"; a move batch
  // beneath its root, "job" too here.
  build_tree(tree_.path(), {"job/a.dwg", "job/b.dwg"});
  const std::string root = at("job");
  ApplyResult applied;
  if (c.kind == kKindRename) {
    applied = rename({{at("job/a.dwg"), "A-1.dwg"}, {at("job/b.dwg"), "B-1.dwg"}});
  } else {
    auto moved = apply_move_batch(
        journal(), c.kind, root,
        {{at("job/a.dwg"), at("job/x/a.dwg")}, {at("job/b.dwg"), at("job/x/b.dwg")}});
    ASSERT_TRUE(moved.ok()) << moved.error().text;
    applied = moved.value();
  }
  ASSERT_EQ(applied.applied, 2u);
  const auto before = list_tree(tree_.path());
  // Outside, files at the batch's targets and at its sources.
  build_tree(outside.path(), {"x/", "A-1.dwg", "B-1.dwg", "x/a.dwg", "x/b.dwg"});
  const auto outside_before = list_tree(outside.path());
  ASSERT_EQ(std::rename(root.c_str(), at("held").c_str()), 0);
  ASSERT_EQ(::symlink(outside.path().c_str(), root.c_str()), 0);

  const ApplyResult undone = undo(applied.batch_id);
  EXPECT_EQ(undone.applied, 0u);
  EXPECT_EQ(undone.skipped, 2u);
  EXPECT_EQ(list_tree(outside.path()), outside_before);
  EXPECT_EQ(batch_status(journal(), applied.batch_id), "applied");

  ASSERT_EQ(::unlink(root.c_str()), 0);
  ASSERT_EQ(std::rename(at("held").c_str(), root.c_str()), 0);
  EXPECT_EQ(list_tree(tree_.path()), before);
  EXPECT_EQ(undo(applied.batch_id).applied, 2u);
  EXPECT_EQ(list_tree(tree_.path()),
            (std::vector<std::string>{"job/", "job/a.dwg:9", "job/b.dwg:9"}));
}

const RootSwapCase kRootSwaps[] = {{"rename", kKindRename}, {"reorg", kKindReorg}};
INSTANTIATE_TEST_SUITE_P(Journal, RootSwappedBeforeUndo, ::testing::ValuesIn(kRootSwaps),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::journal
