// What an undo notes of folders, and whose identity a folder keeps. A note written before a
// folder is made stands only where the folder was made: a refused undo, a make that died
// before it happened, a folder made and removed again leave nothing that later hands the
// batch's identity to a folder the user made. A folder the user renamed away keeps its
// identity wherever it went. Two people's batches over one tree each undo in full, whatever
// folders the other's batch removed and its undo made again. Folders deeper than the system
// takes a whole path go with the undo, as the apply made them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/journal_fixture.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;
namespace fs = std::filesystem;

// A rename batch refused while its project was moved away; a new project in its place, whose
// reorganisation makes Sheets again; a new A-100.dwg saved there. The old batch's undo must
// not take the new project's drawing for its own.
TEST_F(JournalFixture, ARefusedUndoLeavesNoNoteThatTakesANewProjectsFolder) {
  write_file(at("Proj/Sheets/plan.DWG"), "drawing A");
  const ApplyResult renamed = rename({{at("Proj/Sheets/plan.DWG"), "A-100.dwg"}});
  ASSERT_EQ(renamed.applied, 1u);
  fs::create_directory(at("Archive"));
  fs::rename(at("Proj"), at("Archive/Proj"));
  const ApplyResult refused = undo(renamed.batch_id);
  EXPECT_EQ(refused.applied, 0u);
  EXPECT_EQ(refused.skipped, 1u);

  write_file(at("Proj/Incoming/cover.dwg"), "cover");
  auto reorg = apply_move_batch(journal(), kKindReorg, at("Proj"),
                                {{at("Proj/Incoming/cover.dwg"), at("Proj/Sheets/cover.dwg")}});
  ASSERT_TRUE(reorg.ok()) << reorg.error().text;
  ASSERT_EQ(reorg->applied, 1u);
  write_file(at("Proj/Sheets/A-100.dwg"), "the new project's A-100");

  const ApplyResult again = undo(renamed.batch_id);
  EXPECT_EQ(again.applied, 0u);
  EXPECT_EQ(read_file(at("Proj/Sheets/A-100.dwg")), "the new project's A-100");
  EXPECT_FALSE(fs::exists(at("Proj/Sheets/plan.DWG")));
  EXPECT_EQ(read_file(at("Archive/Proj/Sheets/A-100.dwg")), "drawing A");
}

// Batch 1 moves In/a.dwg into Arch (made by it), batch 2 on into Final (Arch removed). Batch
// 2's undo is about to make Arch again when something stops it; then, where the case says so,
// the user makes an empty Arch of their own. Both undos then run: the drawing is back in In,
// and Arch stands exactly where it is the user's.
enum class Stop {
  project_away,        // the project is moved away: the make fails; moved back after
  killed_before_make,  // the process dies after the note, before the make
  killed_after_make,   // the process dies right after the make, before the hand-over
  made_and_removed,    // the make succeeds, the drawing is open in CAD: Arch goes again
};

struct StopCase {
  const char* name;
  Stop stop;
  bool users_arch;  // the user makes an empty Arch before the undos
};

void PrintTo(const StopCase& c, std::ostream* out) {
  *out << c.name;
}

class InterruptedRemake : public JournalCases<StopCase> {
 protected:
  std::string project(const std::string& relative = {}) const {
    return relative.empty() ? at("P") : at("P/" + relative);
  }
  ApplyResult reorg(const std::vector<records::MoveItem>& items) {
    auto applied = apply_move_batch(journal(), kKindReorg, project(), items);
    EXPECT_TRUE(applied.ok()) << applied.error().text;
    return applied.ok() ? applied.value() : ApplyResult{};
  }
};

TEST_P(InterruptedRemake, TheUsersFolderStaysAndTheUndosOwnGoes) {
  const StopCase& c = GetParam();
  write_file(project("In/a.dwg"), "drawing a");
  const auto before = list_tree(project());
  const ApplyResult one = reorg({{project("In/a.dwg"), project("Arch/a.dwg")}});
  const ApplyResult two = reorg({{project("Arch/a.dwg"), project("Final/a.dwg")}});
  ASSERT_EQ(one.applied + two.applied, 2u);
  ASSERT_FALSE(fs::exists(project("Arch")));

  switch (c.stop) {
    case Stop::project_away: {
      fs::rename(project(), at("Away"));
      const ApplyResult refused = undo(two.batch_id);
      EXPECT_EQ(refused.applied, 0u);
      fs::rename(at("Away"), project());
      break;
    }
    case Stop::killed_before_make:
      undo_killed(two.batch_id,
                  [](UndoStep step, std::int64_t) { return step == UndoStep::before_make; });
      break;
    case Stop::killed_after_make:
      undo_killed(two.batch_id, [this](UndoStep step, std::int64_t) {
        if (step != UndoStep::before_make) return false;
        fs::create_directory(project("Arch"));  // as the undo makes it
        return true;
      });
      break;
    case Stop::made_and_removed: {
      write_file(project("Final/a.dwl"), "open in CAD");
      const ApplyResult held = undo(two.batch_id);
      ASSERT_EQ(held.not_done.size(), 1u);
      EXPECT_EQ(held.not_done[0].reason, "in use");
      ASSERT_FALSE(fs::exists(project("Arch")));
      fs::remove(project("Final/a.dwl"));
      break;
    }
  }
  // The next open settles what a dead undo left, before the user does anything.
  ASSERT_TRUE(open_changelog(journal()).ok());
  if (c.users_arch) fs::create_directory(project("Arch"));

  EXPECT_EQ(undo(two.batch_id).applied, 1u);
  EXPECT_EQ(undo(one.batch_id).applied, 1u);
  EXPECT_EQ(read_file(project("In/a.dwg")), "drawing a");
  auto expected = before;
  if (c.users_arch) expected.push_back("Arch/");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(list_tree(project()), expected);
}

const StopCase kStops[] = {
    {"refused_while_the_project_was_away", Stop::project_away, true},
    {"killed_before_the_make", Stop::killed_before_make, true},
    {"killed_right_after_the_make", Stop::killed_after_make, false},
    {"made_and_removed_again_while_in_use", Stop::made_and_removed, true},
};
INSTANTIATE_TEST_SUITE_P(Journal, InterruptedRemake, ::testing::ValuesIn(kStops),
                         [](const auto& info) { return std::string(info.param.name); });

// A rename batch in Arch and Struct; the user renames Arch away while the undo runs (Arch's
// row is "missing"), then back: the second undo finds Arch, its identity intact.
TEST_F(JournalFixture, AFolderRenamedAwayAndBackKeepsItsIdentity) {
  write_file(at("Arch/plan a.DWG"), "a");
  write_file(at("Struct/plan s.DWG"), "s");
  const auto before = list_tree(tree_.path());
  const ApplyResult renamed =
      rename({{at("Arch/plan a.DWG"), "A-100.dwg"}, {at("Struct/plan s.DWG"), "S-100.dwg"}});
  ASSERT_EQ(renamed.applied, 2u);
  fs::rename(at("Arch"), at("Arch (old)"));

  const ApplyResult part = undo(renamed.batch_id);
  EXPECT_EQ(part.applied, 1u);
  ASSERT_EQ(part.not_done.size(), 1u);
  EXPECT_EQ(part.not_done[0].reason, "missing");
  EXPECT_FALSE(fs::exists(at("Arch")));

  fs::rename(at("Arch (old)"), at("Arch"));
  const ApplyResult rest = undo(renamed.batch_id);
  EXPECT_EQ(rest, (ApplyResult{renamed.batch_id, 1, 0, {}}));
  EXPECT_EQ(list_tree(tree_.path()), before);
}

// A reorganisation moves one sheet out of Sheets; the user renames Sheets to "Sheets 2024" and
// a rename batch renames the other sheet there. Undoing the reorganisation puts its sheet in a
// new Sheets; "Sheets 2024" is still the folder the rename batch changed.
TEST_F(JournalFixture, AFolderRenamedAwayIsNotHandedToTheFolderMadeAtItsOldPath) {
  write_file(at("Sheets/plan 0.DWG"), "0");
  write_file(at("Sheets/plan 1.DWG"), "1");
  const ApplyResult moved = move({{at("Sheets/plan 0.DWG"), at("Issued/plan 0.DWG")}});
  ASSERT_EQ(moved.applied, 1u);
  fs::rename(at("Sheets"), at("Sheets 2024"));
  const ApplyResult renamed = rename({{at("Sheets 2024/plan 1.DWG"), "A-101.dwg"}});
  ASSERT_EQ(renamed.applied, 1u);

  EXPECT_EQ(undo(moved.batch_id), (ApplyResult{moved.batch_id, 1, 0, {}}));
  EXPECT_EQ(read_file(at("Sheets/plan 0.DWG")), "0");
  EXPECT_EQ(undo(renamed.batch_id), (ApplyResult{renamed.batch_id, 1, 0, {}}));
  EXPECT_EQ(read_file(at("Sheets 2024/plan 1.DWG")), "1");
  EXPECT_FALSE(fs::exists(at("Issued")));
}

// Two people, each with a data folder of their own, reorganise one tree: their drawings lie
// side by side in S0..S3, and each moves theirs into a folder of their own. Whichever batch
// empties the S folders removes them, and its undo makes them again; the other's undo must
// still put every drawing of its own back into them.
enum class Order {
  b_then_a,    // B's batch whole, then A's (A's empties the S folders)
  b_inside_a,  // B's batch whole after A's first move, before A's second
};

struct TwoUsersCase {
  const char* name;
  Order order;
  bool a_undone_first;
};

void PrintTo(const TwoUsersCase& c, std::ostream* out) {
  *out << c.name;
}

class TwoDataFolders : public JournalCases<TwoUsersCase> {
 protected:
  std::string journal_b() const { return data_b_ / "changelog.sqlite"; }
  TempDir data_b_;
};

TEST_P(TwoDataFolders, BothUndosPutEveryDrawingBack) {
  const TwoUsersCase& c = GetParam();
  std::vector<records::MoveItem> a_moves, b_moves;
  for (int s = 0; s < 4; ++s) {
    const std::string folder = "S" + std::to_string(s);
    for (int i = 0; i < 3; ++i) {
      const std::string name = number(s * 10 + i) + ".dwg";
      write_file(at(folder + "/a-" + name), "a " + name);
      write_file(at(folder + "/b-" + name), "b " + name);
      a_moves.push_back({at(folder + "/a-" + name), at("DA/K" + folder + "/a-" + name)});
      b_moves.push_back({at(folder + "/b-" + name), at("DB/K" + folder + "/b-" + name)});
    }
  }
  const auto before = list_tree(tree_.path());
  auto apply_b = [&] { return apply_move_batch(journal_b(), kKindReorg, tree_.path(), b_moves); };
  Result<ApplyResult> b = Error{"B never ran"};
  ApplyHook hook;
  if (c.order == Order::b_then_a) {
    b = apply_b();
  } else {
    hook = [&](ApplyStep step, std::int64_t) {
      if (step == ApplyStep::after_move && !b.ok()) b = apply_b();
    };
  }
  auto a = apply_move_batch(journal(), kKindReorg, tree_.path(), a_moves, hook);
  ASSERT_TRUE(a.ok()) << a.error().text;
  ASSERT_TRUE(b.ok()) << b.error().text;
  ASSERT_EQ(a->applied + b->applied, a_moves.size() + b_moves.size());
  ASSERT_FALSE(fs::exists(at("S0")));

  auto undo_a = [&] { return undo_batch(journal(), a->batch_id); };
  auto undo_b = [&] { return undo_batch(journal_b(), b->batch_id); };
  for (bool a_now : {c.a_undone_first, !c.a_undone_first}) {
    auto undone = a_now ? undo_a() : undo_b();
    ASSERT_TRUE(undone.ok()) << undone.error().text;
    EXPECT_EQ(undone->applied, a_moves.size()) << (a_now ? "A" : "B");
    EXPECT_TRUE(undone->not_done.empty())
        << (a_now ? "A: " : "B: ") << (undone->messages.empty() ? "" : undone->messages[0]);
  }
  EXPECT_EQ(list_tree(tree_.path()), before);
}

const TwoUsersCase kTwoUsers[] = {
    {"b_then_a_undone_a_first", Order::b_then_a, true},
    {"b_then_a_undone_b_first", Order::b_then_a, false},
    {"b_inside_a_undone_a_first", Order::b_inside_a, true},
    {"b_inside_a_undone_b_first", Order::b_inside_a, false},
};
INSTANTIATE_TEST_SUITE_P(Journal, TwoDataFolders, ::testing::ValuesIn(kTwoUsers),
                         [](const auto& info) { return std::string(info.param.name); });

// A drawing moved 22 folders deep, into a path of more than 4,500 bytes (past what the system
// takes whole): its undo brings it back and removes every folder the apply made.
TEST_F(JournalFixture, TheUndoRemovesFoldersDeeperThanAWholePathReaches) {
  write_file(at("a.dwg"), "drawing a");
  const auto before = list_tree(tree_.path());
  std::string deep = tree_.path();
  for (int level = 0; level < 22; ++level) deep += "/" + std::string(200, 'L') + number(level);
  deep += "/a.dwg";
  ASSERT_GT(deep.size(), 4500u);
  const ApplyResult moved = move({{at("a.dwg"), deep}});
  ASSERT_EQ(moved.applied, 1u);
  ASSERT_FALSE(fs::exists(at("a.dwg")));

  EXPECT_EQ(undo(moved.batch_id), (ApplyResult{moved.batch_id, 1, 0, {}}));
  EXPECT_EQ(list_tree(tree_.path()), before);
}

}  // namespace
}  // namespace dravolint::journal
