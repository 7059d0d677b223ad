// A drawing opened in CAD while a long batch or its undo is under way stays where it is, its
// lock in whatever letter case CAD wrote it, and looking again costs no listing per move.
#include <gtest/gtest.h>

#include "platform/fs.h"
#include "support/journal_fixture.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;
using records::NotDone;

struct MidwayCase {
  std::string name;
  std::string_view kind;  // kKindRename, kKindReorg or kKindArchive
  bool at_undo = false;   // the lock appears while the batch is undone, not applied
};

class HeldOpenMidway : public JournalCases<MidwayCase> {
 protected:
  // Where drawing `name` stands once the batch is applied.
  std::string moved(std::string_view kind, const std::string& name) const {
    if (kind == kKindRename) return "X-" + name;
    return std::string(kind == kKindArchive ? "_archive/" : "Sorted/") + name;
  }

  struct Run {
    ApplyResult result;
    std::uint64_t listings = 0;  // folders listed while the batch ran (or was undone)
  };

  // Applies (or applies, then undoes) a batch of `files` drawings of the folder `sub`; once
  // `lock_after` of its files have moved, CAD opens drawing number `opened` and writes `lock`
  // beside it (as `lock` is spelled, in the folder the drawing stands in at that time).
  Run run(const MidwayCase& c, const std::string& sub, int files, int lock_after, int opened,
          const std::string& lock) {
    const std::string base = tree_ / sub;
    std::vector<std::string> names;
    for (int i = 0; i < files; ++i) names.push_back("Plan " + number(i) + ".dwg");
    build_tree(base, names);
    auto at = [&](const std::string& relative) { return base + "/" + relative; };
    std::string lock_path;
    int moves = 0;
    auto midway = [&] {
      if (++moves == lock_after && !lock_path.empty()) write_file(lock_path, "lock");
    };
    std::vector<records::RenameItem> renames;
    std::vector<records::MoveItem> items;
    for (const std::string& n : names) {
      renames.push_back({at(n), "X-" + n});
      items.push_back({at(n), at(moved(c.kind, n))});
    }
    const std::string drawing = names[static_cast<std::size_t>(opened)];
    const std::string held_in = c.at_undo ? moved(c.kind, drawing) : drawing;
    const auto slash = held_in.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : held_in.substr(0, slash + 1);
    if (!c.at_undo) lock_path = at(folder + lock);

    Run run;
    std::uint64_t before = platform::folder_listings_taken();
    Result<ApplyResult> applied =
        c.kind == kKindRename
            ? apply_rename_items(journal(), renames,
                                 [&](ApplyStep step, auto) {
                                   if (step == ApplyStep::before_move) midway();
                                 })
            : apply_move_batch(journal(), c.kind, base, items, [&](ApplyStep step, auto) {
                if (step == ApplyStep::before_move) midway();
              });
    EXPECT_TRUE(applied.ok()) << applied.error().text;
    if (!applied.ok()) return run;
    run.result = applied.value();
    run.listings = platform::folder_listings_taken() - before;
    if (!c.at_undo) return run;

    lock_path = at(folder + lock);
    moves = 0;
    before = platform::folder_listings_taken();
    Result<ApplyResult> undone = undo_batch(journal(), applied->batch_id, [&](UndoStep step, auto) {
      if (step == UndoStep::after_move) midway();
    });
    EXPECT_TRUE(undone.ok()) << undone.error().text;
    if (!undone.ok()) return run;
    run.result = undone.value();
    run.listings = platform::folder_listings_taken() - before;
    return run;
  }
};

TEST_P(HeldOpenMidway, ALockInAnotherCaseWrittenMidBatchKeepsItsDrawing) {
  const MidwayCase& c = GetParam();
  const std::string drawing = "Plan 0150.dwg";
  const std::string held = c.at_undo ? moved(c.kind, drawing) : drawing;
  const std::string lock = c.at_undo && c.kind == kKindRename ? "X-PLAN 0150.DWL" : "PLAN 0150.DWL";
  const Run r = run(c, "job", 300, 50, 150, lock);
  EXPECT_EQ(r.result.applied, 299u);
  ASSERT_EQ(r.result.not_done.size(), 1u);
  EXPECT_EQ(r.result.not_done[0].reason, "in use");
  EXPECT_EQ(r.result.not_done[0].lock_file, lock);
  EXPECT_EQ(read_file(at("job/" + held)), drawing);  // where CAD has it open
}

// The folder changes at every move of the batch itself; finding the lock costs the same
// listings for 300 drawings as for 30.
TEST_P(HeldOpenMidway, LookingAgainListsNoFolderPerMove) {
  const MidwayCase& c = GetParam();
  std::vector<std::uint64_t> listings;
  for (int files : {30, 300}) {
    SCOPED_TRACE(files);
    // Opened once a quarter of the files have moved; undone or applied at the half.
    const int opened = files / 2;
    const std::string lock = std::string(c.at_undo && c.kind == kKindRename ? "x-" : "") + "plan " +
                             number(opened) + ".dwl2";
    const Run r = run(c, "n" + std::to_string(files), files, files / 4, opened, lock);
    EXPECT_EQ(r.result.applied, static_cast<std::uint64_t>(files - 1));
    ASSERT_EQ(r.result.not_done.size(), 1u);
    EXPECT_EQ(r.result.not_done[0].lock_file, lock);
    listings.push_back(r.listings);
  }
  EXPECT_EQ(listings[0], listings[1]);
}

INSTANTIATE_TEST_SUITE_P(EveryBatchKind, HeldOpenMidway,
                         ::testing::Values(MidwayCase{"apply_renames", kKindRename},
                                           MidwayCase{"apply_reorg", kKindReorg},
                                           MidwayCase{"archive", kKindArchive},
                                           MidwayCase{"undo_renames", kKindRename, true},
                                           MidwayCase{"undo_reorg", kKindReorg, true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::journal
