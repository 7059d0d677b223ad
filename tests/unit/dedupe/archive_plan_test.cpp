#include "dedupe/archive_plan.h"

#include <gtest/gtest.h>

#include "support/read_only_folder.h"
#include "support/temp_dir.h"

namespace dravolint::dedupe {
namespace {

using dravolint::testing::build_tree;
using dravolint::testing::ImmutableFile;
using dravolint::testing::ReadOnlyFolder;
using dravolint::testing::TempDir;
using records::PlannedMove;

// A row with the root written as "R", so the table reads like the tree.
struct Row {
  std::string old_path, new_path, rel_old, rel_new, file_name;
  bool collision = false;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << "{" << r.old_path << " -> " << r.new_path << " | " << r.rel_old << " -> "
            << r.rel_new << " | " << r.file_name << (r.collision ? " | collision" : "") << "}";
}

std::string with_root(std::string text, const std::string& root) {
  if (text.starts_with("R/")) text.replace(0, 1, root);
  return text;
}

std::string without_root(std::string text, const std::string& root) {
  if (text.starts_with(root + "/")) text.replace(0, root.size(), "R");
  return text;
}

struct PlanCase {
  std::string name;
  std::vector<std::string> tree;   // made before planning
  std::vector<std::string> paths;  // "R/" stands for the root
  std::vector<Row> rows;
};

const PlanCase kPlanCases[] = {
    {"keeps_subfolders",
     {"sub/A.dwg"},
     {"R/sub/A.dwg"},
     {{"R/sub/A.dwg", "R/_archive/sub/A.dwg", "sub", "_archive/sub", "A.dwg"}}},
    {"file_in_root",
     {"A.dwg"},
     {"R/A.dwg"},
     {{"R/A.dwg", "R/_archive/A.dwg", "(root)", "_archive", "A.dwg"}}},
    {"deep_folders",
     {"a/b/c/A.dwg"},
     {"R/a/b/c/A.dwg"},
     {{"R/a/b/c/A.dwg", "R/_archive/a/b/c/A.dwg", "a/b/c", "_archive/a/b/c", "A.dwg"}}},
    {"same_path_twice_collides_twice",
     {"A.dwg"},
     {"R/A.dwg", "R/A.dwg"},
     {{"R/A.dwg", "R/_archive/A.dwg", "(root)", "_archive", "A.dwg", true},
      {"R/A.dwg", "R/_archive/A.dwg", "(root)", "_archive", "A.dwg", true}}},
    {"letter_case_is_two_files",
     {"A.dwg", "a.dwg"},
     {"R/A.dwg", "R/a.dwg"},
     {{"R/A.dwg", "R/_archive/A.dwg", "(root)", "_archive", "A.dwg"},
      {"R/a.dwg", "R/_archive/a.dwg", "(root)", "_archive", "a.dwg"}}},
    {"earlier_archived_file_collides",
     {"sub/A.dwg", "_archive/sub/A.dwg", "B.dwg"},
     {"R/sub/A.dwg", "R/B.dwg"},
     {{"R/sub/A.dwg", "R/_archive/sub/A.dwg", "sub", "_archive/sub", "A.dwg", true},
      {"R/B.dwg", "R/_archive/B.dwg", "(root)", "_archive", "B.dwg"}}},
    {"dangling_link_at_target_collides",
     {"A.dwg", "_archive/", "_archive/A.dwg->nowhere"},
     {"R/A.dwg"},
     {{"R/A.dwg", "R/_archive/A.dwg", "(root)", "_archive", "A.dwg", true}}},
    {"dots_resolved_as_text",
     {"sub/A.dwg"},
     {"R/other/../sub/./A.dwg"},
     {{"R/other/../sub/./A.dwg", "R/_archive/sub/A.dwg", "sub", "_archive/sub", "A.dwg"}}},
    // The archive writes each folder and file name anew: one Windows users of the share
    // could not open is blocked, as a rename to it would be.
    {"names_windows_cannot_open_are_blocked",
     {"Job: 1/A.dwg", "B?.dwg", "con/C.dwg", "ok/D.dwg"},
     {"R/Job: 1/A.dwg", "R/B?.dwg", "R/con/C.dwg", "R/ok/D.dwg"},
     {{"R/Job: 1/A.dwg", "R/_archive/Job: 1/A.dwg", "Job: 1", "_archive/Job: 1", "A.dwg", true},
      {"R/B?.dwg", "R/_archive/B?.dwg", "(root)", "_archive", "B?.dwg", true},
      {"R/con/C.dwg", "R/_archive/con/C.dwg", "con", "_archive/con", "C.dwg", true},
      {"R/ok/D.dwg", "R/_archive/ok/D.dwg", "ok", "_archive/ok", "D.dwg"}}},
    {"outside_root_gets_no_row", {"A.dwg"}, {"/etc/passwd", "R/../x/A.dwg", "R/..", "R/"}, {}},
    {"root_itself_and_relative_get_no_row", {"A.dwg"}, {"R/.", "A.dwg", "R/sub/../.."}, {}},
    {"no_paths", {}, {}, {}},
};

class ArchivePlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ArchivePlan, PlansMovesIntoTheArchive) {
  TempDir dir;
  build_tree(dir.path(), GetParam().tree);
  std::vector<std::string> paths;
  for (const auto& p : GetParam().paths) paths.push_back(with_root(p, dir.path()));
  auto plan = plan_archive_duplicates(dir.path(), paths);
  ASSERT_TRUE(plan.ok()) << plan.error().text;
  EXPECT_EQ(plan->root, dir.path());
  EXPECT_EQ(plan->total, plan->plans.size());
  std::vector<Row> rows;
  for (const PlannedMove& m : plan->plans) {
    EXPECT_TRUE(m.moves);
    EXPECT_FALSE(m.path_too_long);
    rows.push_back({without_root(m.old_path, dir.path()), without_root(m.new_path, dir.path()),
                    m.rel_old, m.rel_new, m.file_name, m.collision});
  }
  EXPECT_EQ(rows, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Dedupe, ArchivePlan, ::testing::ValuesIn(kPlanCases),
                         [](const auto& info) { return info.param.name; });

// A blocked row says why: the page tells a name Windows cannot open and one path asked for
// twice apart from a file already archived.
TEST(ArchivePlan, EachBlockedRowCarriesItsReason) {
  TempDir dir;
  build_tree(dir.path(), {"sub/A.dwg", "_archive/sub/A.dwg", "B?.dwg", "C.dwg", "D.dwg"});
  auto plan = plan_archive_duplicates(
      dir.path(), {dir / "sub/A.dwg", dir / "B?.dwg", dir / "C.dwg", dir / "C.dwg", dir / "D.dwg"});
  ASSERT_TRUE(plan.ok()) << plan.error().text;
  std::vector<std::string> reasons;
  for (const PlannedMove& m : plan->plans) {
    EXPECT_EQ(m.collision, !m.reason.empty()) << m.old_path;
    reasons.push_back(m.reason);
  }
  EXPECT_EQ(reasons, (std::vector<std::string>{"name taken", "invalid name", "same target",
                                               "same target", ""}));
}

// A copy the archive would fail to move is blocked before the user confirms, with the
// apply's reason: a drawing open in CAD, a file the system holds, a folder that takes no
// names, its own or the archive.
TEST(ArchivePlan, CopiesTheApplyWouldRefuseAreBlockedWithItsReason) {
  TempDir dir;
  build_tree(dir.path(), {"open/A.dwg", "open/a.DWL2", "issued/B.dwg", "C.dwg", "D.dwg"});
  ImmutableFile held(dir / "C.dwg");
  ReadOnlyFolder issued(dir / "issued");
  auto plan = plan_archive_duplicates(
      dir.path(), {dir / "open/A.dwg", dir / "issued/B.dwg", dir / "C.dwg", dir / "D.dwg"});
  ASSERT_TRUE(plan.ok()) << plan.error().text;
  std::vector<std::string> reasons;
  for (const PlannedMove& m : plan->plans) {
    EXPECT_EQ(m.collision, !m.reason.empty()) << m.old_path;
    reasons.push_back(m.reason);
  }
  EXPECT_EQ(reasons, (std::vector<std::string>{"in use", "read-only",
                                               held.held() ? "held by system" : "", ""}));

  // An archive folder that takes no names holds every copy back.
  build_tree(dir.path(), {"_archive/"});
  ReadOnlyFolder archive(dir / "_archive");
  auto shut = plan_archive_duplicates(dir.path(), {dir / "D.dwg"});
  ASSERT_TRUE(shut.ok()) << shut.error().text;
  ASSERT_EQ(shut->plans.size(), 1u);
  EXPECT_EQ(shut->plans[0].reason, "read-only");
}

// What the archive's apply would refuse, shown before it runs: a copy that no longer holds its
// keeper's bytes, a target no scan would see, a link that would lead elsewhere from _archive.
TEST(ArchivePlan, ACopyThatChangedAHiddenTargetAndABreakingLinkAreShown) {
  TempDir dir;
  build_tree(dir.path(), {"plan.dwg", "A/plan (1).dwg", "A/plan (2).dwg", ".old/plan.dwg",
                          "A/plan (3).dwg->../plan.dwg", "A/plan (4).dwg->" + dir / "plan.dwg"});
  for (const char* name : {"plan.dwg", "A/plan (1).dwg", ".old/plan.dwg"}) {
    testing::write_file(dir / name, "the same drawing");
  }
  testing::write_file(dir / "A/plan (2).dwg", "the same drawinG");  // saved over since
  const std::string keeper = dir / "plan.dwg";
  struct Case {
    std::string copy;
    std::string reason;       // with each copy's keeper
    std::string unkept = "";  // without: nothing to compare with
  };
  const Case cases[] = {
      {"A/plan (1).dwg", ""},
      {"A/plan (2).dwg", "changed", ""},
      {".old/plan.dwg", "hidden name", "hidden name"},
      // A link holds no bytes of its own: never a copy of its keeper. Without a keeper, one
      // moves only where its target reads the same.
      {"A/plan (3).dwg", "changed", "link target"},  // _archive/A/../plan.dwg is not there
      {"A/plan (4).dwg", "changed", ""},             // an absolute target reads the same anywhere
  };
  std::vector<std::string> paths;
  for (const Case& c : cases) paths.push_back(dir / c.copy);
  for (const bool with_keepers : {true, false}) {
    SCOPED_TRACE(with_keepers ? "with keepers" : "without");
    auto plan = plan_archive_duplicates(
        dir.path(), paths,
        with_keepers ? std::vector<std::string>(paths.size(), keeper) : std::vector<std::string>{});
    ASSERT_TRUE(plan.ok()) << plan.error().text;
    ASSERT_EQ(plan->plans.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const std::string& expected = with_keepers ? cases[i].reason : cases[i].unkept;
      EXPECT_EQ(plan->plans[i].reason, expected) << cases[i].copy;
      EXPECT_EQ(plan->plans[i].collision, !expected.empty()) << cases[i].copy;
    }
  }
}

// A copy a link elsewhere in the tree leads to stays, the link named: set aside in _archive,
// it would leave the link leading nowhere. A link archived with its copy moves.
TEST(ArchivePlan, ACopyALinkLeadsToStaysUnlessTheLinkGoesWithIt) {
  TempDir dir;
  build_tree(dir.path(), {"plan.dwg", "A/plan (1).dwg", "B/plan (2).dwg",
                          "Links/current.dwg->../A/plan (1).dwg", "B/plan (3).dwg->plan (2).dwg"});
  for (const char* name : {"plan.dwg", "A/plan (1).dwg", "B/plan (2).dwg"}) {
    testing::write_file(dir / name, "the same drawing");
  }
  auto plan = plan_archive_duplicates(
      dir.path(), {dir / "A/plan (1).dwg", dir / "B/plan (2).dwg", dir / "B/plan (3).dwg"}, {});
  ASSERT_TRUE(plan.ok()) << plan.error().text;
  ASSERT_EQ(plan->plans.size(), 3u);
  EXPECT_EQ(plan->plans[0].reason, "breaks link");
  EXPECT_TRUE(plan->plans[0].collision);
  EXPECT_EQ(plan->plans[0].links, std::vector<std::string>{dir / "Links/current.dwg"});
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(plan->plans[i].reason, "") << plan->plans[i].old_path;
    EXPECT_FALSE(plan->plans[i].links) << plan->plans[i].old_path;
  }
}

TEST(ArchivePlan, LongPathsAreFlaggedFrom260Units) {
  TempDir dir;
  const std::string archive_prefix = dir.path() + "/_archive/";
  // Targets of exactly 259 and 260 UTF-16 units; "€" is one unit in three bytes and "😀"
  // two units in four, so bytes or code points would count them wrong.
  const std::size_t base = archive_prefix.size();
  ASSERT_LT(base + 20, 259u);
  const std::string pad259 = std::string(259 - base - 4 - 3, 'x') + "\u20ac.dwg";  // € = 1 unit
  const std::string pad260 = std::string(260 - base - 4 - 2, 'x') + "\U0001F600.dwg";  // 2 units
  auto plan = plan_archive_duplicates(dir.path(), {dir / pad259, dir / pad260});
  ASSERT_TRUE(plan.ok());
  ASSERT_EQ(plan->plans.size(), 2u);
  EXPECT_FALSE(plan->plans[0].path_too_long) << plan->plans[0].new_path;
  EXPECT_TRUE(plan->plans[1].path_too_long) << plan->plans[1].new_path;
}

TEST(ArchivePlan, RootMustBeAFolder) {
  TempDir dir;
  build_tree(dir.path(), {"A.dwg"});
  const std::pair<std::string, std::string> cases[] = {
      {dir / "missing", "Folder not found: "},
      {dir / "A.dwg", "Not a folder: "},
  };
  for (const auto& [root, said] : cases) {
    auto plan = plan_archive_duplicates(root, {});
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.error().text, said + root);
  }
}

}  // namespace
}  // namespace dravolint::dedupe
