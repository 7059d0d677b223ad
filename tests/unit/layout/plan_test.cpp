// Planning a reorganisation over real folder trees.
#include "layout/plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "layout/layout.h"
#include "rules/compile.h"
#include "support/read_only_folder.h"
#include "support/standards.h"
#include "support/temp_dir.h"
#include "support/without_root.h"

namespace dravolint::layout {
namespace {

using namespace dravolint::testing;
using records::Layout;
using records::PlannedMove;
using records::Segment;

class Plan : public ::testing::Test {
 protected:
  // Each planned file by its path below the root: "rel_new moves collision too_long" with
  // the flags as 0/1.
  std::map<std::string, std::string> plan(const Layout& layout, const std::string& root) {
    const records::Ruleset standard = discipline_standard();
    auto compiled = rules::compile_ruleset(standard);
    EXPECT_TRUE(compiled.ok());
    auto planned = plan_reorg_worker(root, compiled.value(), layout, standard);
    EXPECT_TRUE(planned.ok()) << planned.error().text;
    std::map<std::string, std::string> rows;
    if (!planned.ok()) return rows;
    last_ = planned.value();
    EXPECT_EQ(last_.total, last_.plans.size());
    for (const PlannedMove& row : last_.plans) {
      const std::string below = row.old_path.substr(tree_.path().size() + 1);
      rows[below] = row.rel_new + " " + (row.moves ? "1" : "0") + (row.collision ? "1" : "0") +
                    (row.path_too_long ? "1" : "0");
    }
    return rows;
  }
  std::map<std::string, std::string> plan(const Layout& layout) {
    return plan(layout, tree_.path());
  }

  TempDir tree_;
  records::ReorgPlan last_;
};

TEST_F(Plan, FlagsCollisionsButNeverAFileInPlace) {
  build_tree(tree_.path(), {"dwg/a.dwg", "x/a.dwg", "p/B.dwg", "q/b.DWG", "c.pdf", "pdf/c.pdf/",
                            "d.txt", "old.bak", "DWG/e.dwg"});
  EXPECT_EQ(plan(file_type_layout()), (std::map<std::string, std::string>{
                                          {"dwg/a.dwg", "dwg 000"},  // in place, never flagged
                                          {"x/a.dwg", "dwg 110"},    // onto the file in place
                                          {"p/B.dwg", "dwg 110"},    // these two differ only
                                          {"q/b.DWG", "dwg 110"},    // in letter case
                                          {"c.pdf", "pdf 110"},      // a folder holds the name
                                          {"d.txt", "txt 100"},      //
                                          {"DWG/e.dwg", "dwg 100"},  // a folder apart on Linux
                                      }));
  EXPECT_EQ(list_tree(tree_.path()).size(), 15u) << "planning changes nothing";
}

TEST_F(Plan, RowsCarryBothPathsAndFolderTexts) {
  build_tree(tree_.path(), {"EL-101.dwg", "sub/deeper/ME-7.pdf"});
  const Layout by_discipline{
      "D", {Segment::Field{"Discipline"}, Segment::Literal{"Sheets"}}, "Unsorted"};
  plan(by_discipline, tree_.path() + "/");
  ASSERT_EQ(last_.plans.size(), 2u);
  EXPECT_EQ(last_.root, tree_.path() + "/");
  const PlannedMove in_root{tree_ / "EL-101.dwg",
                            tree_ / "EL/Sheets/EL-101.dwg",
                            "(root)",
                            "EL/Sheets",
                            "EL-101.dwg",
                            true,
                            false,
                            false};
  const PlannedMove nested{tree_ / "sub/deeper/ME-7.pdf",
                           tree_ / "ME/Sheets/ME-7.pdf",
                           "sub/deeper",
                           "ME/Sheets",
                           "ME-7.pdf",
                           true,
                           false,
                           false};
  EXPECT_EQ(last_.plans[0], in_root);
  EXPECT_EQ(last_.plans[1], nested);
}

TEST_F(Plan, NoFolderLevelsKeepsFilesInTheRoot) {
  build_tree(tree_.path(), {"a.dwg", "x/b.dwg"});
  const Layout nothing{"N", {Segment::Field{"Nope"}}, "..."};
  EXPECT_EQ(plan(nothing),
            (std::map<std::string, std::string>{{"a.dwg", " 000"}, {"x/b.dwg", " 100"}}));
}

TEST_F(Plan, LeavesOutHiddenAndUnreadableNames) {
  build_tree(tree_.path(), {".git/objects/x.dwg", ".hidden.dwg", "a/.local/share/j.sqlite",
                            "ok.dwg", "bad\xff/z.dwg", "n\xfe.dwg", "sub/.x/y/deep.dwg"});
  EXPECT_EQ(plan(file_type_layout()), (std::map<std::string, std::string>{{"ok.dwg", "dwg 100"}}));
  EXPECT_EQ(last_.total, 1u);
}

// A folder the walk could not list is counted, as the audit counts it: the plan is not whole.
TEST_F(Plan, FoldersThatCannotBeListedAreCounted) {
  build_tree(tree_.path(), {"locked/a.dwg", "locked/deeper/b.dwg", "ok.dwg", "open/c.dwg"});
  ASSERT_EQ(::chmod(tree_.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((tree_ / "locked").c_str(), 0), 0);
  const records::Ruleset standard = discipline_standard();
  auto compiled = rules::compile_ruleset(standard);
  ASSERT_TRUE(compiled.ok());
  const int seen = run_without_root([&] {
    auto planned = plan_reorg_worker(tree_.path(), compiled.value(), file_type_layout(), standard);
    if (!planned.ok()) return 254;
    const std::string json = records::reorg_plan_to_json(*planned);
    const bool said = json.find("\"unreadable\":1") != std::string::npos;
    return static_cast<int>(10 * planned->unreadable + planned->total) + (said ? 100 : 0);
  });
  EXPECT_EQ(seen, 100 + 10 * 1 + 2);  // one folder unreadable, two files planned, and said
  ASSERT_EQ(::chmod((tree_ / "locked").c_str(), 0755), 0);
  EXPECT_EQ(plan(file_type_layout()).size(), 4u);
  EXPECT_EQ(last_.unreadable, 0u);
  EXPECT_EQ(records::reorg_plan_to_json(last_).find("unreadable"), std::string::npos);
}

TEST_F(Plan, PathLimitCountsUtf16Units) {
  // The planned path is root + "/dwg/" + name; a name of emoji takes two units each.
  const std::string emoji = "\xf0\x9f\x98\x80";
  const std::size_t fixed = utf16_length(tree_.path()) + 5 + 10 * 2 + 4;  // "/dwg/", emoji, ".dwg"
  ASSERT_LT(fixed, 250u);
  std::string names[2];
  for (std::size_t i = 0; i < 2; ++i) {
    std::string stem;
    for (int k = 0; k < 10; ++k) stem += emoji;
    stem += std::string(259 + i - fixed, i == 0 ? 'a' : 'b');
    names[i] = stem + ".dwg";
    write_file(tree_ / names[i], "x");
  }
  const auto rows = plan(file_type_layout());
  EXPECT_EQ(rows.at(names[0]), "dwg 100") << "259 units fit";
  EXPECT_EQ(rows.at(names[1]), "dwg 101") << "260 units do not";
  EXPECT_EQ(utf16_length(last_.plans[0].new_path) + utf16_length(last_.plans[1].new_path),
            259u + 260u);
}

TEST_F(Plan, RefusesWhatIsNotAFolder) {
  build_tree(tree_.path(), {"file.dwg", "sub/"});
  const records::Ruleset standard = discipline_standard();
  auto compiled = rules::compile_ruleset(standard);
  ASSERT_TRUE(compiled.ok());
  // A folder gone since it was chosen is not found, as the Audit says; anything else is not
  // a folder.
  const std::pair<std::string, std::string> cases[] = {
      {tree_ / "file.dwg", "Not a folder: "},
      {tree_ / "missing", "Folder not found: "},
      {tree_ / "missing/deeper", "Folder not found: "},
      {tree_.path() + std::string("/sub\0/x", 7), "Not a folder: "},
      {".", "Not a folder: "},
      {"", "Not a folder: "},
  };
  for (const auto& [root, said] : cases) {
    auto planned = plan_reorg_worker(root, compiled.value(), file_type_layout(), standard);
    ASSERT_FALSE(planned.ok()) << root;
    EXPECT_EQ(planned.error().text, said + root);
  }
}

// A move the plan offers writes no name a rename may not: a folder taken from a file's
// name, or the file's own name in its new place, that Windows users of the share could not
// open, is blocked.
TEST_F(Plan, NamesWindowsCannotOpenAreBlocked) {
  build_tree(tree_.path(), {"Con-1.dwg", "lpt1-2.dwg", "EL-a:b.dwg", "EL-a?.dwg", "EL-x .dwg",
                            "EL-\"q\".dwg", "EL-ok.dwg", "x.", "a:b.pdf"});
  const Layout by_discipline{"D", {Segment::Field{"Discipline"}}, "Unsorted"};
  EXPECT_EQ(plan(by_discipline), (std::map<std::string, std::string>{
                                     {"Con-1.dwg", "Con 110"},  // a device name as a folder
                                     {"lpt1-2.dwg", "lpt1 110"},
                                     {"EL-a:b.dwg", "EL 110"},  // file names a Linux user gave
                                     {"EL-a?.dwg", "EL 110"},
                                     {"EL-x .dwg", "EL 100"},  // the blank is not at the end
                                     {"EL-\"q\".dwg", "EL 110"},
                                     {"EL-ok.dwg", "EL 100"},
                                     {"x.", "x 110"},
                                     {"a:b.pdf", "ab 110"},  // the folder drops the colon
                                 }));
}

// A folder the plan would make beside another that composes to the same text (a Mac shows
// "Cafe\u0301" and "Caf\u00e9" as one) is taken, as a file there would be.
TEST_F(Plan, AFolderThatComposesToAnotherIsACollision) {
  const std::string composed = "Caf\xC3\xA9";
  const std::string decomposed = "Cafe\xCC\x81";
  const std::string deja_composed = "D\xC3\xA9j\xC3\xA0";
  const std::string deja_decomposed = "De\xCC\x81ja\xCC\x80";
  build_tree(tree_.path(), {composed + "/", "in/" + decomposed + "-1.dwg",
                            "in/" + composed + "-2.dwg", "in/" + deja_composed + "-3.dwg",
                            "in/" + deja_decomposed + "-4.dwg", "in/" + deja_decomposed + "-5.dwg",
                            "in/B-" + decomposed + ".dwg", "B/B-" + composed + ".dwg"});
  const Layout by_discipline{"D", {Segment::Field{"Discipline"}}, "Unsorted"};
  EXPECT_EQ(plan(by_discipline),
            (std::map<std::string, std::string>{
                {"in/" + decomposed + "-1.dwg", decomposed + " 110"},        // beside the one there
                {"in/" + composed + "-2.dwg", composed + " 100"},            // into that one
                {"in/" + deja_composed + "-3.dwg", deja_composed + " 110"},  // two new twins
                {"in/" + deja_decomposed + "-4.dwg", deja_decomposed + " 110"},
                {"in/" + deja_decomposed + "-5.dwg", deja_decomposed + " 110"},
                {"in/B-" + decomposed + ".dwg", "B 110"},  // beside its file's twin
                {"B/B-" + composed + ".dwg", "B 000"},
            }));
}

// A link to a project folder is no file to move, and nothing behind it is planned; a link
// to a drawing is planned as the entry it is, and left where it is while its target, read
// from its new folder, is not the file it reaches now (a.dwg is not in dwg/ yet).
TEST_F(Plan, ALinkToAFolderIsNeverPlanned) {
  TempDir elsewhere;
  build_tree(elsewhere.path(), {"Riverside/b.dwg"});
  build_tree(tree_.path(), {"a.dwg", "to-a.dwg->a.dwg"});
  ASSERT_EQ(::symlink((elsewhere / "Riverside").c_str(), (tree_ / "2401 Riverside").c_str()), 0);
  // The link to a file goes into dwg/ with its file, and still opens it there.
  EXPECT_EQ(plan(file_type_layout()),
            (std::map<std::string, std::string>{{"a.dwg", "dwg 100"}, {"to-a.dwg", "dwg 100"}}));
}

// A blocked row says why, so the page can tell a name Windows cannot open, a folder twin
// and several files of the plan wanting one path from a file that is really there.
TEST_F(Plan, EachBlockedRowCarriesItsReason) {
  const std::string composed = "Caf\xC3\xA9";
  const std::string decomposed = "Cafe\xCC\x81";
  build_tree(tree_.path(), {"dwg/a.dwg", "x/a.dwg", "p/B.dwg", "q/b.DWG", "EL-a?.dwg",
                            composed + "/", "in/" + decomposed + "-1.dwg",
                            "in/B-" + decomposed + ".dwg", "B/B-" + composed + ".dwg", "EL-ok.dwg",
                            "EL-link.dwg->EL-ok.dwg", "in/ME-link.dwg->../EL-ok.dwg"});
  const Layout by_discipline{"D", {Segment::Field{"Discipline"}}, "Unsorted"};
  const Layout by_type = file_type_layout();
  struct Case {
    const Layout& layout;
    std::string below;   // the file, relative to the root
    std::string reason;  // "" for a row that is not blocked
  };
  const Case cases[] = {
      {by_type, "x/a.dwg", "name taken"},   // onto the file in place
      {by_type, "p/B.dwg", "same target"},  // these two want one path
      {by_type, "q/b.DWG", "same target"},
      {by_type, "dwg/a.dwg", ""},  // in place
      {by_discipline, "EL-a?.dwg", "invalid name"},
      {by_discipline, "in/" + decomposed + "-1.dwg", "folder twin"},
      {by_discipline, "in/B-" + decomposed + ".dwg", "name taken"},  // its file's twin is there
      // A link is judged by where its file will be: ME/../EL-ok.dwg would be nothing once
      // EL-ok.dwg went to EL/, so in/ME-link.dwg stays, and EL-ok.dwg stays rather than leave it
      // leading nowhere; EL-link.dwg would then lead nowhere from EL/, and stays too.
      {by_discipline, "EL-link.dwg", "link target"},
      {by_discipline, "in/ME-link.dwg", "link target"},
      {by_discipline, "EL-ok.dwg", "breaks link"},
  };
  for (const Case& c : cases) {
    plan(c.layout);
    bool found = false;
    for (const PlannedMove& row : last_.plans) {
      if (row.old_path != tree_ / c.below) continue;
      found = true;
      EXPECT_EQ(row.reason, c.reason) << c.below;
      EXPECT_EQ(row.collision, !c.reason.empty()) << c.below;
    }
    EXPECT_TRUE(found) << c.below;
  }
}

// A link is judged by where its file will be once the plan is carried out. A drawing a
// staying link leads to stays, the link named on its row; so does every file the plan would
// take out of a folder a link leads to, which the apply would empty and remove.
TEST_F(Plan, MovesThatWouldLeaveALinkLeadingNowhereAreHeldBack) {
  const Layout by_discipline{"D", {Segment::Field{"Discipline"}}, "Unsorted"};
  struct Case {
    std::string name;
    std::vector<std::string> tree;
    // Each row below the root: its reason, then the links its row names.
    std::map<std::string, std::string> rows;
  };
  const Case cases[] = {
      {"link_left_behind",
       {"In/A-101.dwg", "In/current.dwg->A-101.dwg"},
       {{"In/A-101.dwg", "breaks link In/current.dwg"}, {"In/current.dwg", "link target"}}},
      {"link_and_drawing_into_one_folder",
       {"In/A-101.dwg", "In/A-cur.dwg->A-101.dwg"},
       {{"In/A-101.dwg", ""}, {"In/A-cur.dwg", ""}}},
      {"two_links_left_behind",
       {"In/A-101.dwg", "In/current.dwg->A-101.dwg", "latest.dwg->In/A-101.dwg"},
       {{"In/A-101.dwg", "breaks link In/current.dwg latest.dwg"},
        {"In/current.dwg", "link target"},
        {"latest.dwg", "link target"}}},
      {"folder_link_to_a_folder_emptied",
       {"In/A-101.dwg", "In/Sub/B-102.dwg", "current->In"},
       {{"In/A-101.dwg", "breaks link current"}, {"In/Sub/B-102.dwg", "breaks link current"}}},
      {"folder_link_to_a_folder_kept",
       {"A/A-101.dwg", "A/B-102.dwg", "current->A"},
       {{"A/A-101.dwg", ""}, {"A/B-102.dwg", ""}}},
  };
  const records::Ruleset standard = discipline_standard();
  auto compiled = rules::compile_ruleset(standard);
  ASSERT_TRUE(compiled.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tree;
    build_tree(tree.path(), c.tree);
    auto planned = plan_reorg_worker(tree.path(), compiled.value(), by_discipline, standard);
    ASSERT_TRUE(planned.ok()) << planned.error().text;
    std::map<std::string, std::string> rows;
    for (const PlannedMove& row : planned->plans) {
      std::string said = row.reason;
      for (const std::string& link : row.links.value_or(std::vector<std::string>{}))
        said += " " + link.substr(tree.path().size() + 1);
      EXPECT_EQ(row.collision, !row.reason.empty()) << row.old_path;
      rows[row.old_path.substr(tree.path().size() + 1)] = said;
    }
    EXPECT_EQ(rows, c.rows);
  }
}

// A move the apply would refuse is blocked in the dry run with the apply's reason: a drawing
// open in CAD (its lock in any letter case), a file the system holds, a folder that takes no
// names, its own or the one it would go to. A lock beside a file that is no drawing, and a
// folder of a lock's name, hold nothing.
TEST_F(Plan, MovesTheApplyWouldRefuseAreBlockedWithItsReason) {
  build_tree(tree_.path(),
             {"open/a.dwg", "open/A.DWL", "open/b.dwg", "open/B.dwl2/", "open/notes.txt",
              "open/notes.dwl", "issued/c.dwg", "held.dwg", "sheets/d.pdf", "pdf/", "free/e.dxf"});
  ImmutableFile held(tree_ / "held.dwg");
  ReadOnlyFolder issued(tree_ / "issued");
  ReadOnlyFolder pdf(tree_ / "pdf");
  plan(file_type_layout());
  std::map<std::string, std::string> reasons;
  for (const PlannedMove& row : last_.plans) {
    reasons[row.old_path.substr(tree_.path().size() + 1)] =
        row.reason + (row.collision ? " (blocked)" : "");
  }
  std::map<std::string, std::string> want = {
      {"open/a.dwg", "in use (blocked)"},
      {"open/b.dwg", ""},
      {"open/notes.txt", ""},
      {"issued/c.dwg", "read-only (blocked)"},
      {"held.dwg", "held by system (blocked)"},
      {"sheets/d.pdf", "read-only (blocked)"},
      {"free/e.dxf", ""},
  };
  if (!held.held()) want["held.dwg"] = "";  // only root can make a file immutable
  EXPECT_EQ(reasons, want);
}

// A folder name made from a file's name may be longer than any disk takes (255 bytes): "İ"
// lower-cases to two letters in three bytes, so an extension of 126 of them, in a name the
// disk holds, asks for a folder of 378 bytes. The move is blocked, not offered and then
// refused as a folder that could not be made; a long name that fits is no block.
TEST_F(Plan, AFolderNameLongerThanADiskTakesIsBlocked) {
  std::string dotted_i;
  for (int i = 0; i < 126; ++i) dotted_i += "\xC4\xB0";
  build_tree(tree_.path(), {"a." + dotted_i, "b." + std::string(253, 'x'), "c.dwg"});
  plan(file_type_layout());
  std::map<std::string, std::string> reasons;
  for (const PlannedMove& row : last_.plans) {
    reasons[row.old_path.substr(tree_.path().size() + 1, 2)] =
        row.reason + (row.collision ? " (blocked)" : "");
  }
  EXPECT_EQ(reasons, (std::map<std::string, std::string>{
                         {"a.", "name too long (blocked)"}, {"b.", ""}, {"c.", ""}}));
}

// A destination folder in another letter case than a folder already there is that folder
// (Windows users of the share see one name): the files go into it, and a file already in it
// stays. Folders not there yet take the spelling the first row planned.
TEST_F(Plan, AFolderInAnotherLetterCaseIsThatFolder) {
  build_tree(tree_.path(), {"EL/DWG/EL-1.dwg", "EL-2.dwg", "el-3.DWG", "ME-4.pdf", "me-5.pdf",
                            "Me-6.pdf", "PL/dwg/PL-7.dwg", "PL/DWG/PL-8.dwg"});
  const Layout by_discipline{"D", {Segment::Field{"Discipline"}, Segment::Ext{}}, "Unsorted"};
  EXPECT_EQ(plan(by_discipline), (std::map<std::string, std::string>{
                                     {"EL/DWG/EL-1.dwg", "EL/DWG 000"},  // in place
                                     {"EL-2.dwg", "EL/DWG 100"},         // into it
                                     {"el-3.DWG", "EL/DWG 100"},
                                     {"ME-4.pdf", "ME/pdf 100"},  // the first planned
                                     {"me-5.pdf", "ME/pdf 100"},
                                     {"Me-6.pdf", "ME/pdf 100"},
                                     {"PL/dwg/PL-7.dwg", "PL/dwg 000"},  // two folders on disk:
                                     {"PL/DWG/PL-8.dwg", "PL/dwg 100"},  // each its own
                                 }));
  EXPECT_EQ(last_.plans[0].new_path, tree_ / "EL/DWG/EL-2.dwg");
}

TEST_F(Plan, AFifoIsPlannedLikeAnyEntryWithoutBeingOpened) {
  build_tree(tree_.path(), {"a.dwg"});
  ASSERT_EQ(::mkfifo((tree_ / "pipe.dwg").c_str(), 0600), 0);
  EXPECT_EQ(plan(file_type_layout()),
            (std::map<std::string, std::string>{{"a.dwg", "dwg 100"}, {"pipe.dwg", "dwg 100"}}));
}

}  // namespace
}  // namespace dravolint::layout
