/*
 * Unit tests for scan_duplicates, which walks a folder and groups files whose names normalize to
 * the same key. It reports each group with counts, a suggested keeper and a tier. Table-driven
 * suites build small trees in a TempDir and compare the grouping as sorted "key: members" lines.
 * Other tests check group order, ignore globs, non-UTF-8 names, links and pipes, unlistable
 * folders, bad roots and dismissed sets. suggest_keeper and group_tier are also tested on their
 * own, against members built by hand.
 */
#include "dedupe/finder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>

#include "dedupe/normalize.h"
#include "platform/walk.h"
#include "rules/compile.h"
#include "support/temp_dir.h"
#include "support/without_root.h"

namespace dravolint::dedupe {
namespace {

using dravolint::testing::build_tree;
using dravolint::testing::TempDir;
using dravolint::testing::write_file;
using records::DuplicateMember;
using records::DuplicateReport;
using records::DupOptions;

// Builds a ruleset with one text field "Name" so that it compiles, letting tests vary only the
// ignore globs passed in.
rules::CompiledRuleset ruleset_ignoring(std::vector<std::string> globs) {
  records::Ruleset ruleset;
  ruleset.name = "test";
  ruleset.separator = "-";
  ruleset.fields = {records::Field{"Name", records::FieldKind::Text{}}};
  ruleset.ignore = std::move(globs);
  auto compiled = rules::compile_ruleset(ruleset);
  EXPECT_TRUE(compiled.ok()) << compiled.error().text;
  return std::move(compiled.value());
}

// On failure the error is recorded and an empty report is returned, so the calling test goes on to
// its own checks.
DuplicateReport scan(const std::string& root, DupOptions options = {},
                     const DismissedKeys& dismissed = {}, std::vector<std::string> ignore = {}) {
  auto report = scan_duplicates(root, ruleset_ignoring(std::move(ignore)), options, dismissed);
  EXPECT_TRUE(report.ok()) << report.error().text;
  return report.ok() ? report.value() : DuplicateReport{};
}

// Each group as "key: member, member" with paths relative to `root`, sorted, so a test
// reads the grouping at a glance whatever the listing order.
std::vector<std::string> groups_of(const DuplicateReport& report, const std::string& root) {
  std::vector<std::string> out;
  for (const auto& group : report.duplicates) {
    std::vector<std::string> names;
    // Cutting root.size() + 1 bytes drops the root and its slash: with root "/t/x",
    // "/t/x/a/plan.dwg" becomes "a/plan.dwg".
    for (const auto& m : group.members) names.push_back(m.path.substr(root.size() + 1));
    std::sort(names.begin(), names.end());
    std::string line = group.key + ":";
    for (const auto& n : names) line += " " + n;
    out.push_back(line);
  }
  // Sorting the lines as well as the names makes the comparison independent of the order the scan
  // lists groups in.
  std::sort(out.begin(), out.end());
  return out;
}

void set_mtime(const std::string& path, std::int64_t seconds) {
  // Both the access and the modification time are set to whole seconds; AT_SYMLINK_NOFOLLOW
  // changes a link itself rather than its target.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

struct GroupingCase {
  std::string name;
  // Entries are paths relative to the root as build_tree takes them; "groups" is the expected
  // groups_of output and "total" the number of files the scan counted.
  std::vector<std::string> tree;
  DupOptions options;
  std::vector<std::string> groups;
  std::uint64_t total;
};

// The total counts every file examined, grouped or not. Dot-named files, anything in a dot folder,
// and "_archive" directly under the root are never counted, so those cases total 1. "_archive"
// deeper down, or a file with that name, is searched like anything else. A stem without an
// extension groups only with other extension-less files.
const GroupingCase kGroupingCases[] = {
    {"copies_of_one_plan",
     {"plan.dwg", "plan (1).dwg", "Plan_Final_v3_REAL_USE_THIS.dwg"},
     {},
     {"plan: Plan_Final_v3_REAL_USE_THIS.dwg plan (1).dwg plan.dwg"},
     3},
    {"extensions_apart_by_default", {"plan.dwg", "plan.pdf"}, {}, {}, 2},
    {"extensions_together_across_types",
     {"plan.dwg", "plan.pdf"},
     {.cross_extension = true},
     {"plan: plan.dwg plan.pdf"},
     2},
    {"extension_case_ignored",
     {"plan.dwg", "plan (1).DWG"},
     {},
     {"plan: plan (1).DWG plan.dwg"},
     2},
    {"folders_together_by_default",
     {"a/plan.dwg", "b/plan.dwg"},
     {},
     {"plan: a/plan.dwg b/plan.dwg"},
     2},
    {"folders_apart_when_same_folder_only",
     {"a/plan.dwg", "b/plan.dwg"},
     {.same_folder_only = true},
     {},
     2},
    {"same_folder_only_still_groups_within",
     {"a/plan.dwg", "a/plan copy.dwg", "b/plan.dwg"},
     {.same_folder_only = true},
     {"plan: a/plan copy.dwg a/plan.dwg"},
     3},
    {"sheet_series_stays_apart", {"PROJ-A-101.dwg", "PROJ-A-102.dwg", "PROJ-A-103.dwg"}, {}, {}, 3},
    {"sheet_copy_meets_its_sheet",
     {"PROJ-A-101.dwg", "PROJ-A-101 (1).dwg", "PROJ-A-102.dwg"},
     {},
     {"proj a 101: PROJ-A-101 (1).dwg PROJ-A-101.dwg"},
     3},
    {"single_letter_sheet_copy_meets_its_sheet",
     {"S-201.dxf", "S-201 (1).dxf", "S-202.dxf"},
     {},
     {"s 201: S-201 (1).dxf S-201.dxf"},
     3},
    {"versions_alone_stay_apart", {"v2.dwg", "v3.dwg"}, {}, {}, 2},
    {"blank_names_meet", {"___.dwg", "--.dwg"}, {}, {": --.dwg ___.dwg"}, 2},
    {"no_extension_is_its_own_type",
     {"plan", "plan (1)", "plan.dwg"},
     {},
     {"plan: plan plan (1)"},
     3},
    {"dot_names_not_counted", {".DS_Store", "plan.dwg", ".plan.dwg"}, {}, {}, 1},
    {"dot_folders_not_searched", {".git/plan.dwg", ".Trash-1000/plan.dwg", "plan.dwg"}, {}, {}, 1},
    {"archive_under_root_left_out",
     {"_archive/plan.dwg", "_archive/sub/plan (1).dwg", "plan.dwg"},
     {},
     {},
     1},
    {"archive_deeper_is_searched",
     {"sub/_archive/plan.dwg", "plan.dwg"},
     {},
     {"plan: plan.dwg sub/_archive/plan.dwg"},
     2},
    {"file_named_archive_is_searched",
     {"_archive", "_archive (1)"},
     {},
     {"archive: _archive _archive (1)"},
     2},
    {"empty_folder", {"sub/"}, {}, {}, 0},
};

class Grouping : public ::testing::TestWithParam<GroupingCase> {};

// Besides the grouping, each case checks that "groups" equals the number of listed groups, none
// are dismissed, and the root is echoed back.
TEST_P(Grouping, GroupsLookAlikeNames) {
  TempDir dir;
  build_tree(dir.path(), GetParam().tree);
  const DuplicateReport report = scan(dir.path(), GetParam().options);
  EXPECT_EQ(groups_of(report, dir.path()), GetParam().groups);
  EXPECT_EQ(report.total, GetParam().total);
  EXPECT_EQ(report.groups, report.duplicates.size());
  EXPECT_EQ(report.dismissed, 0u);
  EXPECT_EQ(report.root, dir.path());
}

// The lambda makes each case's name the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Dedupe, Grouping, ::testing::ValuesIn(kGroupingCases),
                         [](const auto& info) { return info.param.name; });

TEST(Grouping, StrippedCountsAndMembersInWalkOrder) {
  TempDir dir;
  build_tree(dir.path(), {"plan.dwg", "plan (1).dwg", "Plan_Final_v3_REAL_USE_THIS.dwg"});
  const DuplicateReport report = scan(dir.path());
  ASSERT_EQ(report.duplicates.size(), 1u);
  for (const DuplicateMember& m : report.duplicates[0].members) {
    // stripped counts the noise tokens removed from the stem: 0 for "plan", 1 for "(1)", and 5 for
    // "Final", "v3", "REAL", "USE" and "THIS".
    const std::uint64_t expected = m.name == "plan.dwg" ? 0 : m.name == "plan (1).dwg" ? 1 : 5;
    EXPECT_EQ(m.stripped, expected) << m.name;
    EXPECT_EQ(m.path, dir / m.name);
    EXPECT_EQ(m.size, m.name.size());  // build_tree writes each file's own relative path
  }
}

TEST(Grouping, GroupsComeOutInFirstSeenOrder) {
  // Many keys, so a hash map's order would show: groups follow their first member's place
  // in the walk.
  TempDir dir;
  std::vector<std::string> tree;
  for (int i = 0; i < 40; ++i) {
    tree.push_back("sheet" + std::to_string(i) + ".dwg");
    tree.push_back("sheet" + std::to_string(i) + " copy.dwg");
  }
  build_tree(dir.path(), tree);
  std::vector<std::string> expected;
  std::set<std::string> seen;
  // The expected order comes from the same walk with nothing filtered out: the first path seen for
  // each normalized key marks where its group must appear.
  for (const std::string& path : platform::walk_files(dir.path(), platform::keep_every_entry)) {
    const std::string name = path.substr(path.rfind('/') + 1);
    // "sheetN copy" normalizes to the same key as "sheetN", so each key's first path is whichever
    // of the pair the walk yields first; a name without a dot is kept whole, since rfind gives
    // npos.
    if (seen.insert(normalize_stem(name.substr(0, name.rfind('.'))).key).second) {
      expected.push_back(path);
    }
  }
  const DuplicateReport report = scan(dir.path());
  std::vector<std::string> first_members;
  for (const auto& group : report.duplicates) first_members.push_back(group.members.front().path);
  EXPECT_EQ(first_members, expected);
}

TEST(Grouping, WhatTheStandardIgnoresIsLeftOut) {
  TempDir dir;
  build_tree(dir.path(), {"plan.dwg", "plan.bak", "plan (1).bak", "_old/plan (2).dwg"});
  // "*.bak" drops both .bak files and "_old" drops that folder, leaving one plan.dwg: total 1 and
  // no group.
  const DuplicateReport report = scan(dir.path(), {}, {}, {"*.bak", "_old"});
  EXPECT_EQ(report.total, 1u);
  EXPECT_TRUE(report.duplicates.empty());
}

TEST(Grouping, NamesThatAreNotUtf8AreNeverMembers) {
  // Shown as U+FFFD, "plan\xFF.dwg" and "plan\xFE.dwg" would read alike and could name
  // each other; neither may be offered for archiving.
  TempDir dir;
  build_tree(dir.path(), {"plan.dwg", "plan (1).dwg"});
  write_file(dir / "plan (2)\xFF.dwg", "x");
  // A folder whose own name is not UTF-8 hides its files too, so the total stays at 2.
  write_file(dir / "bad\xFE/plan (3).dwg", "x");
  const DuplicateReport report = scan(dir.path());
  EXPECT_EQ(groups_of(report, dir.path()), std::vector<std::string>{"plan: plan (1).dwg plan.dwg"});
  EXPECT_EQ(report.total, 2u);
}

TEST(Grouping, OnlyPlainFilesAreMembers) {
  TempDir dir;
  // As the comment below reads them, the "->" entries are links: one to the "sub" folder and one
  // to a missing target.
  build_tree(dir.path(), {"plan.dwg", "sub/", "plan (1).dwg->sub", "plan (2).dwg->missing"});
  ASSERT_EQ(::mkfifo((dir / "plan (3).dwg").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("plan.dwg", (dir / "plan (4).dwg").c_str()), 0);
  const DuplicateReport report = scan(dir.path());
  // The link to a folder and the pipe are not drawings; the broken link is kept with
  // zeros (its facts cannot be read) and the link to a file is a file.
  EXPECT_EQ(groups_of(report, dir.path()),
            std::vector<std::string>{"plan: plan (2).dwg plan (4).dwg plan.dwg"});
  // The total of 3 counts plan.dwg and the two grouped links; the link to a folder and the pipe
  // are not counted.
  EXPECT_EQ(report.total, 3u);
  for (const auto& m : report.duplicates.at(0).members) {
    if (m.name == "plan (2).dwg") {
      // The three values are unsigned, so a zero sum means each of them is zero.
      EXPECT_EQ(m.size + m.mtime + m.created, 0u);
    }
  }
}

// A folder the search could not list is counted, as the audit counts it: copies may be there.
TEST(Grouping, FoldersThatCannotBeListedAreCounted) {
  TempDir dir;
  build_tree(dir.path(), {"plan.dwg", "plan (1).dwg", "locked/plan (2).dwg", "locked/x/y.dwg"});
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  // Mode 0 makes "locked" unlistable, so neither its file nor its subfolder can be seen.
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0), 0);
  const rules::CompiledRuleset ruleset = ruleset_ignoring({});
  // The result packs three facts into one int: 10 × unreadable + total, plus 100 if the JSON says
  // "unreadable":1, with 254 for a failed scan.
  const int seen = dravolint::testing::run_without_root([&] {
    auto report = scan_duplicates(dir.path(), ruleset, {}, {});
    if (!report.ok()) return 254;
    const bool said =
        records::duplicate_report_to_json(*report).find("\"unreadable\":1") != std::string::npos;
    return static_cast<int>(10 * report->unreadable + report->total) + (said ? 100 : 0);
  });
  EXPECT_EQ(seen, 100 + 10 * 1 + 2);  // one folder unreadable, two files examined, and said
  // With permissions restored, the same tree scans cleanly, and the JSON then leaves out
  // "unreadable" entirely rather than writing 0.
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0755), 0);
  const DuplicateReport report = scan(dir.path());
  EXPECT_EQ(report.unreadable, 0u);
  EXPECT_EQ(records::duplicate_report_to_json(report).find("unreadable"), std::string::npos);
}

TEST(Grouping, RootThatIsNotAFolder) {
  TempDir dir;
  build_tree(dir.path(), {"plan.dwg"});
  const std::pair<std::string, std::string> cases[] = {
      {dir / "missing", "Folder not found: "},
      {dir / "plan.dwg", "Not a folder: "},
  };
  for (const auto& [root, said] : cases) {
    auto report = scan_duplicates(root, ruleset_ignoring({}), {}, {});
    ASSERT_FALSE(report.ok());
    // Each error text is its prefix followed by the root exactly as passed.
    EXPECT_EQ(report.error().text, said + root);
  }
}

TEST(Grouping, DismissedSetHidesOnlyThatExactSet) {
  TempDir dir;
  build_tree(dir.path(), {"plan.dwg", "plan (1).dwg", "road.dwg", "road copy.dwg"});
  // The key is built from the full paths, as the scan sees them, for the exact two-member set.
  const DismissedKeys dismissed = {group_key({dir / "plan.dwg", dir / "plan (1).dwg"})};
  DuplicateReport report = scan(dir.path(), {}, dismissed);
  EXPECT_EQ(groups_of(report, dir.path()),
            std::vector<std::string>{"road: road copy.dwg road.dwg"});
  EXPECT_EQ(report.dismissed, 1u);
  EXPECT_EQ(report.groups, 1u);

  build_tree(dir.path(), {"plan (2).dwg"});  // another copy joins: the set differs now
  report = scan(dir.path(), {}, dismissed);
  // The plan group now has three members and so a different key; it is listed again, and nothing
  // counts as dismissed.
  EXPECT_EQ(report.groups, 2u);
  EXPECT_EQ(report.dismissed, 0u);
}

struct KeeperCase {
  std::string name;
  std::vector<DuplicateMember> members;  // name, mtime and stripped matter
  // The index of the member suggest_keeper should pick.
  std::size_t keeper;
};

DuplicateMember member(std::string name, std::uint64_t mtime, std::uint64_t stripped) {
  DuplicateMember m;
  m.name = std::move(name);
  m.mtime = mtime;
  m.stripped = stripped;
  return m;
}

// Tie-breaks apply in order. The newest mtime wins, then fewer stripped tokens, then the shorter
// name in bytes ("plän" is longer because "ä" takes two bytes). After that the bytewise smaller
// name wins: "a/" before "b/", and "N" (0x4E) before "n" (0x6E). On a full tie the last member
// wins.
const KeeperCase kKeeperCases[] = {
    {"newest_wins", {member("plan.dwg", 10, 0), member("plan (1).dwg", 20, 1)}, 1},
    {"newest_wins_when_first", {member("plan (1).dwg", 30, 1), member("plan.dwg", 20, 0)}, 0},
    {"fewer_stripped_on_equal_time",
     {member("plan (1).dwg", 10, 1), member("plan_v2.dwg", 10, 0)},
     1},
    {"shorter_name_in_bytes", {member("plan_xx.dwg", 10, 0), member("plan.dwg", 10, 0)}, 1},
    {"bytes_not_characters", {member("plän.dwg", 10, 0), member("plxn.dwg", 10, 0)}, 1},
    {"smaller_name_on_equal_length", {member("b/plan.dwg", 10, 0), member("a/plaN.dwg", 10, 0)}, 1},
    {"larger_name_loses", {member("plaN.dwg", 10, 0), member("plan.dwg", 10, 0)}, 0},
    {"full_tie_goes_to_later", {member("plan.dwg", 10, 0), member("plan.dwg", 10, 0)}, 1},
    {"full_tie_of_three",
     {member("plan.dwg", 10, 0), member("plan.dwg", 10, 0), member("plan.dwg", 10, 0)},
     2},
};

class Keeper : public ::testing::TestWithParam<KeeperCase> {};

TEST_P(Keeper, SuggestsOneMember) {
  EXPECT_EQ(suggest_keeper(GetParam().members), GetParam().keeper);
}

INSTANTIATE_TEST_SUITE_P(Dedupe, Keeper, ::testing::ValuesIn(kKeeperCases),
                         [](const auto& info) { return info.param.name; });

TEST(Keeper, ExactlyOneMarkedPerGroupFromTheDisk) {
  TempDir dir;
  // The two plan.dwg files tie on time, stripped count, length and name; "plan copy.dwg" is older,
  // so only the full-tie rule decides.
  build_tree(dir.path(), {"a/plan.dwg", "b/plan.dwg", "plan copy.dwg"});
  set_mtime(dir / "a/plan.dwg", 1'600'000'000);
  set_mtime(dir / "b/plan.dwg", 1'600'000'000);
  set_mtime(dir / "plan copy.dwg", 1'500'000'000);
  const DuplicateReport report = scan(dir.path());
  ASSERT_EQ(report.duplicates.size(), 1u);
  const auto& members = report.duplicates[0].members;
  ASSERT_EQ(members.size(), 3u);
  std::size_t marked = 0, keeper = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].is_suggested_keeper) ++marked, keeper = i;
  }
  EXPECT_EQ(marked, 1u);
  // Same name, same time in two folders: the one the walk yields later.
  EXPECT_EQ(members[keeper].name, "plan.dwg");
  // No plan.dwg follows the keeper, so it is the last of the tied pair in member order.
  for (std::size_t i = keeper + 1; i < members.size(); ++i) EXPECT_NE(members[i].name, "plan.dwg");
  EXPECT_EQ(members[keeper].mtime, 1'600'000'000u);
}

struct TierCase {
  std::string name;
  std::vector<std::string> contents;  // one file each: plan.dwg, plan (1).dwg, ...
  std::string tier;
};

// Larger than the pieces the comparison reads, so a difference late in the file is one
// only a read to the end finds.
const std::string kLarge(300'000, 'x');
// Same length as kLarge with only the last byte changed, so a size check cannot tell them apart.
const std::string kLargeLastDiffers = kLarge.substr(0, kLarge.size() - 1) + "y";

// "high" needs every member's bytes identical. Any difference gives "review", whether in content,
// in size or in the last byte of a large file, and so do empty files, even when all are empty.
const TierCase kTierCases[] = {
    {"equal_sizes_other_bytes", {"abc", "xyz", "123"}, "review"},
    {"identical_bytes", {"abc", "abc", "abc"}, "high"},
    {"one_of_three_differs", {"abc", "abc", "abd"}, "review"},
    {"large_identical", {kLarge, kLarge}, "high"},
    {"large_differs_in_last_byte", {kLarge, kLarge, kLargeLastDiffers}, "review"},
    {"one_size_differs", {"abc", "abc", "ab"}, "review"},
    {"all_empty", {"", "", ""}, "review"},
    {"first_empty", {"", "abc"}, "review"},
};

class Tier : public ::testing::TestWithParam<TierCase> {};

TEST_P(Tier, HighOnlyForIdenticalBytes) {
  TempDir dir;
  const auto& contents = GetParam().contents;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    // The names plan.dwg, plan (1).dwg, plan (2).dwg all normalize to "plan", so every case forms
    // a single group.
    write_file(dir / (i == 0 ? std::string("plan.dwg") : "plan (" + std::to_string(i) + ").dwg"),
               contents[i]);
  }
  const DuplicateReport report = scan(dir.path());
  ASSERT_EQ(report.duplicates.size(), 1u);
  EXPECT_EQ(report.duplicates[0].tier, GetParam().tier);
}

INSTANTIATE_TEST_SUITE_P(Dedupe, Tier, ::testing::ValuesIn(kTierCases),
                         [](const auto& info) { return info.param.name; });

// A member whose bytes cannot be read as a plain file is never taken for a copy, whatever
// its recorded size says.
struct UnreadableCase {
  std::string name;
  std::function<void(const std::string& path, const std::string& twin)> make;
  std::string tier;
};

// Each make shapes "plan (1).dwg" in its own way. A link to a file with identical bytes still
// gives "review", so the comparison does not follow it.
const UnreadableCase kUnreadableCases[] = {
    {"readable_twin", [](const std::string& p, const std::string&) { write_file(p, "abc"); },
     "high"},
    {"vanished", [](const std::string&, const std::string&) {}, "review"},
    {"pipe",
     [](const std::string& p, const std::string&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
     "review"},
    {"folder",
     [](const std::string& p, const std::string&) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); },
     "review"},
    {"link_to_identical",
     [](const std::string& p, const std::string& twin) {
       write_file(twin, "abc");
       ASSERT_EQ(::symlink(twin.c_str(), p.c_str()), 0);
     },
     "review"},
};

class UnreadableMember : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableMember, GradesTheGroupForReview) {
  TempDir dir;
  write_file(dir / "plan.dwg", "abc");
  // The twin path is used only by the link case.
  GetParam().make(dir / "plan (1).dwg", dir / "twin.dwg");
  std::vector<DuplicateMember> members(2);
  members[0].path = dir / "plan.dwg";
  members[1].path = dir / "plan (1).dwg";
  // Both recorded sizes are set to 3 by hand, so the tier can come only from what the files hold.
  members[0].size = members[1].size = 3;
  EXPECT_EQ(group_tier(members), GetParam().tier);
}

INSTANTIATE_TEST_SUITE_P(Dedupe, UnreadableMember, ::testing::ValuesIn(kUnreadableCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::dedupe
