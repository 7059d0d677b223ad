// A drawing open in CAD, and the lock and autosave files themselves, stay where they are
// through every kind of batch.
#include <gtest/gtest.h>

#include "platform/fs.h"
#include "support/journal_fixture.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;
using records::NotDone;

std::string open_in_cad(const std::string& lock) {
  return " \u2014 open in CAD: \u201c" + lock +
         "\u201d is beside it; if nobody has it open, delete that file and try again";
}

struct HeldCase {
  std::string_view kind;  // kKindRename, kKindReorg or kKindArchive
  std::string drawing;
  std::string lock;
};

class HeldOpen : public JournalCases<HeldCase> {
 protected:
  // Renames each file to "X-<name>", or moves it into "Sorted/" (or "_archive/"), with the
  // hook as given.
  ApplyResult apply(std::string_view kind, const std::vector<std::string>& names,
                    const ApplyHook& hook = {}) {
    Result<ApplyResult> result = Error{"unset"};
    if (kind == kKindRename) {
      std::vector<records::RenameItem> items;
      for (const std::string& n : names) items.push_back({at(n), "X-" + n});
      result = apply_rename_items(journal(), items, hook);
    } else {
      const std::string folder = kind == kKindArchive ? "_archive/" : "Sorted/";
      std::vector<records::MoveItem> items;
      for (const std::string& n : names) items.push_back({at(n), at(folder + n)});
      result = apply_move_batch(journal(), kind, tree_.path(), items, hook);
    }
    EXPECT_TRUE(result.ok()) << result.error().text;
    return result.ok() ? result.value() : ApplyResult{};
  }
  std::string moved_to(std::string_view kind, const std::string& name) {
    if (kind == kKindRename) return "X-" + name;
    return std::string(kind == kKindArchive ? "_archive/" : "Sorted/") + name;
  }
};

TEST_P(HeldOpen, ADrawingWithItsLockBesideItIsRefusedAsInUse) {
  const HeldCase& c = GetParam();
  build_tree(tree_.path(), {c.drawing, c.lock, "free.dwg"});
  const ApplyResult result = apply(c.kind, {c.drawing, "free.dwg"});
  EXPECT_EQ(result.applied, 1u);
  EXPECT_EQ(result.skipped, 1u);
  EXPECT_EQ(result.messages,
            std::vector<std::string>{"skipped (in use): " + at(c.drawing) + open_in_cad(c.lock)});
  // The page names the lock from the answer itself.
  EXPECT_EQ(result.not_done, (std::vector<NotDone>{{at(c.drawing), "in use", 0, c.lock}}));
  EXPECT_EQ(read_file(at(c.drawing)), c.drawing);  // left where CAD has it open
  EXPECT_EQ(read_file(at(c.lock)), c.lock);
  EXPECT_EQ(read_file(at(moved_to(c.kind, "free.dwg"))), "free.dwg");
}

TEST_P(HeldOpen, ALockThatAppearsAfterThePreviewIsSeenAtTheMove) {
  const HeldCase& c = GetParam();
  build_tree(tree_.path(), {"free.dwg", c.drawing});
  // The drawing is opened in CAD while the batch is under way, after every item was checked.
  const ApplyResult result = apply(c.kind, {"free.dwg", c.drawing}, [&](ApplyStep step, auto) {
    if (step == ApplyStep::before_move) write_file(at(c.lock), "lock");
  });
  EXPECT_EQ(result.applied, 1u);
  EXPECT_EQ(result.not_done, (std::vector<NotDone>{{at(c.drawing), "in use", 0, c.lock}}));
  EXPECT_EQ(read_file(at(c.drawing)), c.drawing);
}

INSTANTIATE_TEST_SUITE_P(EveryBatchKind, HeldOpen,
                         ::testing::Values(HeldCase{kKindRename, "site plan.dwg", "site plan.dwl"},
                                           HeldCase{kKindRename, "site plan.dwg", "site plan.dwl2"},
                                           HeldCase{kKindReorg, "Level 1.DWG", "Level 1.dwl"},
                                           HeldCase{kKindReorg, "section.dxf", "section.dwl2"},
                                           HeldCase{kKindArchive, "site plan (1).dwg",
                                                    "site plan (1).dwl"},
                                           HeldCase{kKindArchive, "template.dwt", "template.dwl2"},
                                           // A Windows user on a share served from Linux opens
                                           // "plan.dwg" for "Plan.dwg": the lock stands in the case
                                           // CAD was given, and is named as it stands.
                                           HeldCase{kKindRename, "Plan.dwg", "plan.dwl"},
                                           HeldCase{kKindRename, "Plan.dwg", "PLAN.dwl2"},
                                           HeldCase{kKindReorg, "Plan.dwg", "Plan.DWL"},
                                           HeldCase{kKindReorg, "Plan.dwg", "PLAN.dwl2"},
                                           HeldCase{kKindArchive, "Plan.dwg", "plan.dwl"},
                                           HeldCase{kKindArchive, "Plan.dwg", "Plan.DWL"}));

// Only a file is a lock: a folder, or a link, of a lock's name beside a drawing holds nothing.
// The link leads to a file that stays, so that it is no link the move would leave behind.
TEST_F(HeldOpen, AFolderOrALinkNamedLikeALockDoesNotHoldTheDrawing) {
  for (std::string_view kind : {kKindRename, kKindReorg, kKindArchive}) {
    SCOPED_TRACE(std::string(kind));
    const std::string k(kind);
    build_tree(tree_.path(),
               {k + " Plan.dwg", k + " Plan.dwl/", k + " Plan.dwl/inside.dwg", k + " Site.dwg",
                k + " Other.dwg", k + " Site.dwl2->" + k + " Other.dwg"});
    const ApplyResult result = apply(kind, {k + " Plan.dwg", k + " Site.dwg"});
    EXPECT_EQ(result.applied, 2u);
    EXPECT_EQ(result.not_done, std::vector<NotDone>{});
    EXPECT_EQ(read_file(at(moved_to(kind, k + " Plan.dwg"))), k + " Plan.dwg");
    EXPECT_EQ(read_file(at(moved_to(kind, k + " Site.dwg"))), k + " Site.dwg");
  }
}

// However many drawings a batch moves from a folder, finding their locks in any letter case
// lists that folder once.
TEST_F(HeldOpen, LocksInAnyCaseCostOneListingPerFolder) {
  std::vector<std::uint64_t> listings;
  for (int files : {2, 40}) {
    SCOPED_TRACE(files);
    const std::string folder = "n" + std::to_string(files) + "/";
    std::vector<std::string> names;
    for (int i = 0; i < files; ++i) names.push_back(folder + "d" + number(i) + ".dwg");
    build_tree(tree_.path(), names);
    build_tree(tree_.path(), {folder + "Open.dwg", folder + "OPEN.DWL"});
    std::vector<records::RenameItem> items;
    for (const std::string& n : names) items.push_back({at(n), "X" + n.substr(folder.size())});
    items.push_back({at(folder + "Open.dwg"), "X-Open.dwg"});
    const std::uint64_t before = platform::folder_listings_taken();
    const ApplyResult result = rename(items);
    listings.push_back(platform::folder_listings_taken() - before);
    EXPECT_EQ(result.applied, static_cast<std::uint64_t>(files));
    EXPECT_EQ(result.not_done,
              (std::vector<NotDone>{{at(folder + "Open.dwg"), "in use", 0, "OPEN.DWL"}}));
  }
  EXPECT_EQ(listings[0], listings[1]);
}

TEST_F(HeldOpen, LockAndAutosaveFilesAreNeverRenamedOrMoved) {
  for (std::string_view kind : {kKindRename, kKindReorg, kKindArchive}) {
    SCOPED_TRACE(std::string(kind));
    const std::string k(kind);
    const std::vector<std::string> held = {k + " plan.dwl", k + " plan.DWL2", k + " plan_1_2.sv$",
                                           "~$" + k + " report.docx"};
    build_tree(tree_.path(), held);
    const ApplyResult result = apply(kind, held);
    EXPECT_EQ(result.applied, 0u);
    ASSERT_EQ(result.not_done.size(), held.size());
    for (std::size_t i = 0; i < held.size(); ++i) {
      EXPECT_EQ(result.not_done[i], (NotDone{at(held[i]), "in use"}));
      EXPECT_EQ(read_file(at(held[i])), held[i]);
    }
  }
}

TEST_F(HeldOpen, AnUndoLeavesADrawingOpenedSinceUnderItsName) {
  build_tree(tree_.path(), {"a.dwg", "b.dwg"});
  const ApplyResult applied = apply(kKindRename, {"a.dwg", "b.dwg"});
  ASSERT_EQ(applied.applied, 2u);
  write_file(at("X-a.dwl"), "lock");  // X-a.dwg is opened in CAD after the batch
  const ApplyResult undone = undo(applied.batch_id);
  EXPECT_EQ(undone.applied, 1u);
  EXPECT_EQ(undone.messages, std::vector<std::string>{"undo skipped (in use): " + at("X-a.dwg") +
                                                      open_in_cad("X-a.dwl")});
  ASSERT_EQ(undone.not_done.size(), 1u);
  EXPECT_EQ(undone.not_done[0].lock_file, "X-a.dwl");
  EXPECT_EQ(read_file(at("X-a.dwg")), "a.dwg");
  EXPECT_EQ(read_file(at("b.dwg")), "b.dwg");
}

// A drawing opened since the batch, its lock in whatever case CAD was given the name.
class HeldOpenAtUndo : public JournalCases<std::string> {};

TEST_P(HeldOpenAtUndo, AnUndoLeavesADrawingOpenedSinceInAnyCaseUnderItsName) {
  const std::string& lock = GetParam();
  build_tree(tree_.path(), {"Site/a.dwg", "Site/b.dwg"});
  const ApplyResult applied = move(
      {{at("Site/a.dwg"), at("Sorted/A-Plan.dwg")}, {at("Site/b.dwg"), at("Sorted/B-Plan.dwg")}});
  ASSERT_EQ(applied.applied, 2u);
  write_file(at("Sorted/" + lock), "lock");
  const ApplyResult undone = undo(applied.batch_id);
  EXPECT_EQ(undone.applied, 1u);
  EXPECT_EQ(undone.messages, std::vector<std::string>{"undo skipped (in use): " +
                                                      at("Sorted/A-Plan.dwg") + open_in_cad(lock)});
  EXPECT_EQ(undone.not_done, (std::vector<NotDone>{{at("Site/a.dwg"), "in use", 0, lock}}));
  EXPECT_EQ(read_file(at("Sorted/A-Plan.dwg")), "Site/a.dwg");
  EXPECT_EQ(read_file(at("Site/b.dwg")), "Site/b.dwg");
}

INSTANTIATE_TEST_SUITE_P(LockCases, HeldOpenAtUndo,
                         ::testing::Values("A-Plan.dwl", "a-plan.dwl", "A-PLAN.DWL2",
                                           "a-Plan.Dwl"));

TEST_F(HeldOpen, AFileThatIsNotADrawingIsNotHeldByADrawingsLock) {
  // plan.dwl guards plan.dwg (not here); the PDF and the sheet list beside it are free.
  build_tree(tree_.path(), {"plan.pdf", "plan.dwl", "plan-sheets.dwg"});
  const ApplyResult result = apply(kKindRename, {"plan.pdf", "plan-sheets.dwg"});
  EXPECT_EQ(result.applied, 2u);
  EXPECT_EQ(read_file(at("X-plan.pdf")), "plan.pdf");
  EXPECT_EQ(read_file(at("X-plan-sheets.dwg")), "plan-sheets.dwg");
}

}  // namespace
}  // namespace dravolint::journal
