// What every apply, renames, reorganisation and archive alike, refuses of a batch the page
// would never send but a command straight to the core may: a name its target folder holds in
// another letter case or Unicode spelling, a hidden source, a file or folder the system
// holds, a folder name no disk can make. Each is refused with the dry run's reason, and
// nothing moves.
#include <gtest/gtest.h>
#include <linux/fs.h>

#include <filesystem>
#include <map>
#include <optional>

#include "journal/history.h"
#include "support/journal_fixture.h"
#include "support/read_only_folder.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;
using records::NotDone;

// One item sent straight to the core, in its own folder below the root, with the files that
// stand there first. `reason` is "" for an item carried out.
struct ItemCase {
  std::string name;
  std::vector<std::string> tree;  // below the case's folder
  std::string_view kind;          // kKindRename, kKindReorg or kKindArchive
  std::string from;               // below the case's folder
  std::string to;                 // a rename's new name, or a move's target below the folder
  std::string reason;
};

class ItemRules : public JournalFixture {
 protected:
  // Sends the case's one item; checks what the core answers and that every file the case
  // began with still stands, the source where it was unless it moved.
  void check(const ItemCase& c, std::size_t index) {
    SCOPED_TRACE(c.name);
    const std::string base = "case" + std::to_string(index) + "/";
    std::vector<std::string> tree;
    for (const std::string& entry : c.tree) tree.push_back(base + entry);
    build_tree(tree_.path(), tree);
    ApplyResult result;
    if (c.kind == kKindRename) {
      result = rename({{at(base + c.from), c.to}});
    } else {
      // The case's own root, so that its hidden folders lie below it.
      auto moved = apply_move_batch(journal(), c.kind, tree_ / (base + "root"),
                                    {{at(base + c.from), at(base + c.to)}});
      ASSERT_TRUE(moved.ok()) << moved.error().text;
      result = moved.value();
    }
    if (c.reason.empty()) {
      EXPECT_EQ(result.applied, 1u);
      EXPECT_TRUE(result.not_done.empty());
    } else {
      EXPECT_EQ(result.applied, 0u);
      EXPECT_EQ(result.not_done, (std::vector<NotDone>{{at(base + c.from), c.reason}}));
    }
    const std::string moved_to =
        c.kind == kKindRename
            ? at(base + std::filesystem::path(c.from).parent_path().string() + "/" + c.to)
            : at(base + c.to);
    for (const std::string& entry : c.tree) {
      if (entry.ends_with('/')) continue;
      const bool gone = c.reason.empty() && entry == c.from;
      EXPECT_EQ(std::filesystem::exists(at(base + entry)), !gone || at(base + entry) == moved_to)
          << entry;
    }
    if (c.reason.empty()) {
      EXPECT_TRUE(std::filesystem::exists(moved_to)) << moved_to;
    }
  }
};

// A colleague's drawing saved since the scan under the name in another letter case, or in
// the other Unicode spelling, keeps its name: on the share Windows users open, the two are
// one name. A file's own change of case is no twin.
TEST_F(ItemRules, ANameHeldInAnotherCaseOrSpellingIsTakenInEveryBatchKind) {
  const std::string cafe_nfd = "Cafe\xCC\x81";  // as a Mac writes it
  const std::string cafe_nfc = "Caf\xC3\xA9";
  const std::vector<ItemCase> cases = {
      {"rename beside a case twin",
       {"root/In/Road Plan.DWG", "root/In/ROAD-PLAN.dwg"},
       kKindRename,
       "root/In/Road Plan.DWG",
       "road-plan.dwg",
       "name taken"},
      {"rename beside an accent twin",
       {"root/In/cafe.dwg", "root/In/" + cafe_nfd + ".dwg"},
       kKindRename,
       "root/In/cafe.dwg",
       cafe_nfc + ".dwg",
       "name taken"},
      {"rename beside a twin in both",
       {"root/In/cafe.dwg", "root/In/" + cafe_nfd + ".DWG"},
       kKindRename,
       "root/In/cafe.dwg",
       "caf\xC3\xA9.dwg",
       "name taken"},
      {"rename of a file's own case",
       {"root/In/Road-Plan.DWG"},
       kKindRename,
       "root/In/Road-Plan.DWG",
       "road-plan.dwg",
       ""},
      {"reorg beside a case twin",
       {"root/In/site-plan.dwg", "root/Arch/SITE-PLAN.dwg"},
       kKindReorg,
       "root/In/site-plan.dwg",
       "root/Arch/site-plan.dwg",
       "name taken"},
      {"reorg of a file's own case in place",
       {"root/Arch/SITE-PLAN.dwg"},
       kKindReorg,
       "root/Arch/SITE-PLAN.dwg",
       "root/Arch/site-plan.dwg",
       ""},
      {"archive beside a case twin",
       {"root/In/plan.dwg", "root/_archive/In/PLAN.dwg"},
       kKindArchive,
       "root/In/plan.dwg",
       "root/_archive/In/plan.dwg",
       "name taken"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) check(cases[i], i);
}

// A hidden file, or a file of a hidden folder below the root, is no drawing any scan showed
// (".git/config.dwg"): nothing is done to it. A root in a hidden folder is the user's choice.
TEST_F(ItemRules, AHiddenSourceIsRefusedInEveryBatchKind) {
  const std::vector<ItemCase> cases = {
      {"rename of a hidden file",
       {"root/In/.plan.dwg"},
       kKindRename,
       "root/In/.plan.dwg",
       "plan.dwg",
       "hidden name"},
      {"reorg of a hidden folder's file",
       {"root/.git/config.dwg"},
       kKindReorg,
       "root/.git/config.dwg",
       "root/Arch/config.dwg",
       "hidden name"},
      {"reorg of a hidden file",
       {"root/In/.plan.dwg"},
       kKindReorg,
       "root/In/.plan.dwg",
       "root/Arch/plan.dwg",
       "hidden name"},
      {"archive of a deeper hidden folder's file",
       {"root/In/.old/a.dwg"},
       kKindArchive,
       "root/In/.old/a.dwg",
       "root/_archive/a.dwg",
       "hidden name"},
      {"rename in a hidden folder above",
       {"root/.jobs/In/plan.dwg"},
       kKindRename,
       "root/.jobs/In/plan.dwg",
       "PLAN.dwg",
       ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) check(cases[i], i);
  // Below a root in a hidden folder, only the names below the root count.
  build_tree(tree_.path(), {".projects/Job/a.dwg"});
  auto inside = apply_move_batch(journal(), kKindArchive, at(".projects/Job"),
                                 {{at(".projects/Job/a.dwg"), at(".projects/Job/_archive/a.dwg")}});
  ASSERT_TRUE(inside.ok()) << inside.error().text;
  EXPECT_EQ(inside->applied, 1u);
}

// A folder layout may name a folder no disk can make: each move into it is refused as too
// long, not as a folder that could not be made.
TEST_F(ItemRules, AFolderNamePastWhatADiskTakesIsTooLong) {
  const std::string long_name(256, 'L');
  const std::vector<ItemCase> cases = {
      {"reorg into a folder name too long",
       {"root/In/a.dwg"},
       kKindReorg,
       "root/In/a.dwg",
       "root/" + long_name + "/a.dwg",
       "name too long"},
      {"reorg into the longest name a disk takes",
       {"root/In/a.dwg"},
       kKindReorg,
       "root/In/a.dwg",
       "root/" + long_name.substr(1) + "/a.dwg",
       ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) check(cases[i], i);
}

// A file the system holds (an issued sheet made immutable or append-only) is refused for
// itself, by the core's words too, and never as a folder that can't be written: its folder
// takes every other rename.
TEST_F(ItemRules, AFileTheSystemHoldsIsRefusedAsHeldNotAsItsFolder) {
  struct HeldCase {
    std::string_view kind;
    int flag;
    std::string words;
  };
  const HeldCase cases[] = {
      {kKindRename, FS_IMMUTABLE_FL, "immutable"},
      {kKindRename, FS_APPEND_FL, "append-only"},
      {kKindReorg, FS_IMMUTABLE_FL, "immutable"},
      {kKindArchive, FS_APPEND_FL, "append-only"},
  };
  int n = 0;
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.words);
    const std::string folder = "held" + std::to_string(n++);
    build_tree(tree_.path(), {folder + "/a.dwg", folder + "/b.dwg"});
    SystemHeldFile held(at(folder + "/a.dwg"), c.flag);
    if (!held.held()) GTEST_SKIP() << "no right here (or no file system) to hold a file";
    const bool renaming = c.kind == kKindRename;
    const ApplyResult result =
        renaming ? rename({{at(folder + "/a.dwg"), "A.dwg"}, {at(folder + "/b.dwg"), "B.dwg"}})
                 : move({{at(folder + "/a.dwg"), at(folder + "/Out/a.dwg")},
                         {at(folder + "/b.dwg"), at(folder + "/Out/b.dwg")}},
                        c.kind);
    EXPECT_EQ(result.applied, 1u);
    EXPECT_EQ(result.not_done, (std::vector<NotDone>{{at(folder + "/a.dwg"), "held by system"}}));
    EXPECT_EQ(result.messages, (std::vector<std::string>{"skipped (held by the system: " + c.words +
                                                         "): " + at(folder + "/a.dwg")}));
    EXPECT_TRUE(std::filesystem::exists(at(folder + "/a.dwg")));
  }
}

// A folder made append-only since the dry run takes a file in, and then lets no name in it
// go: no undo could ever put the file back. The apply refuses the move as the dry run would
// have, whether the folder is the target's own or the one its new folder would be made in.
TEST_F(ItemRules, AMoveIntoAFolderTheSystemHoldsIsRefusedAsReadOnly) {
  struct FolderCase {
    std::string name;
    std::string target;  // below the tree; "Arch/" is held
  };
  const FolderCase cases[] = {
      {"into the held folder", "Arch/a.dwg"},
      {"into a folder to be made in it", "Arch/Level 1/b.dwg"},
  };
  build_tree(tree_.path(), {"In/a.dwg", "In/b.dwg", "Arch/"});
  AppendOnlyFolder arch(at("Arch"));
  if (!arch.supported()) GTEST_SKIP() << "no file system here (or no right) to hold a folder";
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string from = at("In/" + std::string(std::filesystem::path(c.target).filename()));
    const ApplyResult result = move({{from, at(c.target)}});
    EXPECT_EQ(result.applied, 0u);
    EXPECT_EQ(result.not_done, (std::vector<NotDone>{{from, "read-only"}}));
    EXPECT_TRUE(std::filesystem::exists(from));
  }
  EXPECT_EQ(list_tree(at("Arch")), std::vector<std::string>{});
}

// A renamed file the system holds since (an issued sheet an administrator locked): its undo
// is refused for the file itself, and the preview says so before, never promising it.
TEST_F(ItemRules, AnUndoOfAFileTheSystemHoldsIsRefusedAsHeldAndThePreviewSaysSo) {
  struct HeldCase {
    int flag;
    std::string words;
  };
  const HeldCase cases[] = {{FS_IMMUTABLE_FL, "immutable"}, {FS_APPEND_FL, "append-only"}};
  int n = 0;
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(c.words);
    const std::string folder = "undo" + std::to_string(n++);
    build_tree(tree_.path(), {folder + "/a.dwg", folder + "/b.dwg"});
    const ApplyResult applied =
        rename({{at(folder + "/a.dwg"), "A.dwg"}, {at(folder + "/b.dwg"), "B.dwg"}});
    ASSERT_EQ(applied.applied, 2u);
    SystemHeldFile held(at(folder + "/A.dwg"), c.flag);
    if (!held.held()) GTEST_SKIP() << "no right here (or no file system) to hold a file";
    auto preview = preview_undo(journal(), applied.batch_id, 500);
    ASSERT_TRUE(preview.ok()) << preview.error().text;
    EXPECT_EQ(preview->restorable, std::optional<std::int64_t>(1));
    std::map<std::string, std::string> blocked;
    for (const auto& row : preview->rows) blocked[row.new_path] = row.blocked;
    EXPECT_EQ(blocked,
              (std::map<std::string, std::string>{{at(folder + "/A.dwg"), "held by system"},
                                                  {at(folder + "/B.dwg"), ""}}));
    const ApplyResult undone = undo(applied.batch_id);
    EXPECT_EQ(undone.applied, 1u);
    EXPECT_EQ(undone.not_done, (std::vector<NotDone>{{at(folder + "/a.dwg"), "held by system"}}));
    EXPECT_EQ(undone.messages, (std::vector<std::string>{"undo skipped (held by the system: " +
                                                         c.words + "): " + at(folder + "/A.dwg")}));
    EXPECT_TRUE(std::filesystem::exists(at(folder + "/A.dwg")));
  }
}

// A folder the system holds append-only lets no name in it go: a rename in it is refused as
// the scan marks it before the confirm ("read-only"), in words that say why.
TEST_F(ItemRules, ARenameInAnAppendOnlyFolderIsRefusedAsTheScanMarksIt) {
  build_tree(tree_.path(), {"Job/a.dwg"});
  AppendOnlyFolder job(at("Job"));
  if (!job.supported()) GTEST_SKIP() << "no file system here (or no right) to hold a folder";
  const ApplyResult result = rename({{at("Job/a.dwg"), "A.dwg"}});
  EXPECT_EQ(result.applied, 0u);
  EXPECT_EQ(result.not_done, (std::vector<NotDone>{{at("Job/a.dwg"), "read-only"}}));
  EXPECT_EQ(result.messages,
            (std::vector<std::string>{
                "skipped (folder can't be written, held by the system: append-only): " +
                at("Job/a.dwg")}));
  EXPECT_TRUE(std::filesystem::exists(at("Job/a.dwg")));
}

}  // namespace
}  // namespace dravolint::journal
