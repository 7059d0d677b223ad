// What a rename or move batch refuses although every path is sound: a link that would lead
// elsewhere from its new folder, an archived copy that no longer holds its keeper's bytes, a
// name no scan would see again; and a file gone while a long batch runs is missing, whatever
// disk its target is on.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/journal_fixture.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;
using records::MoveItem;
using records::NotDone;

// A link moved by a reorganisation or an archive: moved only where it still reaches its file.
struct LinkCase {
  std::string name;
  std::string link;    // "In/plan.dwg->target", below the root
  std::string target;  // where it is sent, below the root
  bool moves;
};

const std::vector<LinkCase> kLinkCases = {
    {"climbs_out_of_a_deeper_folder", "In/plan.dwg->../../Shared/plan.dwg", "Arch/Level 1/plan.dwg",
     false},
    {"beside_in_its_old_folder", "In/plan.dwg->Shared.dwg", "Out/plan.dwg", false},
    {"same_depth_same_file", "In/plan.dwg->../Shared/plan.dwg", "Out/plan.dwg", true},
    // From a folder the move makes, a climb is taken as the made folder will answer it.
    {"out_of_a_folder_the_move_makes", "In/plan.dwg->../Shared/plan.dwg", "New/plan.dwg", true},
    {"into_a_deeper_folder_the_move_makes", "In/plan.dwg->../Shared/plan.dwg", "New/Deep/plan.dwg",
     false},
};

class MovedLinks : public JournalCases<LinkCase> {};

TEST_P(MovedLinks, AreMovedOnlyWhereTheyStillReachTheirFile) {
  const LinkCase& c = GetParam();
  for (std::string_view kind : {kKindReorg, kKindArchive}) {
    SCOPED_TRACE(std::string(kind));
    TempDir tree;
    // The root "Job" beside "Shared", which the link reaches from In/ by climbing twice.
    const std::string root = tree / "Job";
    build_tree(tree.path(),
               {"Shared/plan.dwg", "Job/Shared/plan.dwg", "Job/In/Shared.dwg", "Job/" + c.link});
    const auto before = list_tree(tree.path());
    const std::string from = root + "/In/plan.dwg";
    auto result = apply_move_batch(journal(), kind, root, {{from, root + "/" + c.target}});
    ASSERT_TRUE(result.ok()) << result.error().text;
    if (c.moves) {
      EXPECT_EQ(result->applied, 1u);
      EXPECT_EQ(read_file(root + "/" + c.target), "Job/Shared/plan.dwg");  // the file it reached
      ASSERT_EQ(undo(result->batch_id).applied, 1u);
    } else {
      EXPECT_EQ(result->batch_id, 0);
      EXPECT_EQ(result->not_done, (std::vector<NotDone>{{from, "link target"}}));
      EXPECT_EQ(result->messages,
                std::vector<std::string>{"skipped (link would lead elsewhere): " + from});
    }
    EXPECT_EQ(list_tree(tree.path()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Journal, MovedLinks, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(JournalFixture, ALinkWithAnAbsoluteTargetMovesAnywhere) {
  build_tree(tree_.path(), {"Shared/plan.dwg", "In/plan.dwg->" + at("Shared/plan.dwg")});
  const ApplyResult result = move({{at("In/plan.dwg"), at("Arch/Level 1/plan.dwg")}});
  EXPECT_EQ(result.applied, 1u);
  EXPECT_EQ(read_file(at("Arch/Level 1/plan.dwg")), "Shared/plan.dwg");
}

// A link is judged by where what it leads to will be once the whole batch is done: a drawing
// that would leave a link behind leading nowhere stays, with the link named, and a link that
// moves with its drawing into one folder moves. The tree is read when the batch applies, so a
// link made since the dry run counts as surely.
struct LeftBehindCase {
  std::string name;
  std::vector<std::string> tree;                           // below the root
  std::vector<std::pair<std::string, std::string>> moves;  // below the root, from -> to
  std::vector<std::pair<std::string, std::string>> stays;  // below the root, item -> link
  std::vector<std::pair<std::string, std::string>> opens;  // below the root after: link -> file
};

const LeftBehindCase kLeftBehindCases[] = {
    {"a_drawing_its_staying_link_leads_to",
     {"In/A-101.dwg", "In/current.dwg->A-101.dwg", "In/B-102.dwg"},
     {{"In/A-101.dwg", "Arch/A-101.dwg"}, {"In/B-102.dwg", "Arch/B-102.dwg"}},
     {{"In/A-101.dwg", "In/current.dwg"}},
     {{"In/current.dwg", "In/A-101.dwg"}}},
    {"a_drawing_an_absolute_link_leads_to",
     {"In/A-101.dwg", "Links/current.dwg->@In/A-101.dwg"},
     {{"In/A-101.dwg", "Arch/A-101.dwg"}},
     {{"In/A-101.dwg", "Links/current.dwg"}},
     {{"Links/current.dwg", "In/A-101.dwg"}}},
    {"a_link_and_its_drawing_into_one_folder",
     {"In/A-101.dwg", "In/current.dwg->A-101.dwg"},
     {{"In/A-101.dwg", "Arch/A-101.dwg"}, {"In/current.dwg", "Arch/current.dwg"}},
     {},
     {{"Arch/current.dwg", "In/A-101.dwg"}}},
    // Held back itself, the link holds its drawing back too.
    {"a_link_and_its_drawing_into_two_folders",
     {"In/A-101.dwg", "In/current.dwg->A-101.dwg"},
     {{"In/A-101.dwg", "Arch/A-101.dwg"}, {"In/current.dwg", "Misc/current.dwg"}},
     {{"In/A-101.dwg", "In/current.dwg"}},
     {{"In/current.dwg", "In/A-101.dwg"}}},
    // The folder the batch would empty is removed with it: every move out of it stays.
    {"a_folder_a_link_leads_to_emptied",
     {"In/A-101.dwg", "In/Sub/A-102.dwg", "current->In"},
     {{"In/A-101.dwg", "Arch/A-101.dwg"}, {"In/Sub/A-102.dwg", "Arch/A-102.dwg"}},
     {{"In/A-101.dwg", "current"}, {"In/Sub/A-102.dwg", "current"}},
     {{"current/A-101.dwg", "In/A-101.dwg"}}},
    {"a_folder_a_link_leads_to_kept",
     {"In/A-101.dwg", "In/notes.txt", "current->In"},
     {{"In/A-101.dwg", "Arch/A-101.dwg"}},
     {},
     {{"current/notes.txt", "In/notes.txt"}}},
};

class LinksLeftBehind : public JournalCases<LeftBehindCase> {};

TEST_P(LinksLeftBehind, StayWithTheDrawingTheyLeadTo) {
  const LeftBehindCase& c = GetParam();
  std::vector<std::string> tree;
  for (const std::string& entry : c.tree) {
    // "@" stands for the root: a link written as an absolute path.
    const auto at_root = entry.find("->@");
    tree.push_back(at_root == std::string::npos
                       ? entry
                       : entry.substr(0, at_root + 2) + at(entry.substr(at_root + 3)));
  }
  build_tree(tree_.path(), tree);
  std::vector<MoveItem> items;
  for (const auto& [from, to] : c.moves) items.push_back({at(from), at(to)});
  const ApplyResult result = move(items);

  std::vector<NotDone> refused;
  for (const auto& [item, link] : c.stays) {
    NotDone not_done{at(item), "breaks link"};
    not_done.links = std::vector<std::string>{at(link)};
    refused.push_back(std::move(not_done));
  }
  auto sorted = [](std::vector<NotDone> list) {
    std::sort(list.begin(), list.end(),
              [](const NotDone& a, const NotDone& b) { return a.old_path < b.old_path; });
    return list;
  };
  std::vector<NotDone> left;
  for (const NotDone& not_done : result.not_done) {
    if (not_done.reason != "link target") left.push_back(not_done);  // the held link's own row
  }
  EXPECT_EQ(sorted(left), sorted(refused));
  EXPECT_EQ(result.applied + result.skipped, c.moves.size());
  for (const auto& [link, file] : c.opens) {
    EXPECT_EQ(read_file(at(link)), file) << link << " opens nothing it opened";
  }
}

INSTANTIATE_TEST_SUITE_P(Journal, LinksLeftBehind, ::testing::ValuesIn(kLeftBehindCases),
                         [](const auto& info) { return info.param.name; });

// A rename batch leaves no link leading nowhere either: a link that stays and leads to a
// renamed drawing holds that rename back ("breaks link", the links named), wherever in the
// batch's folder the link is; a link renamed in its own folder still reaches its drawing.
const LeftBehindCase kRenameLeftBehindCases[] = {
    {"a_link_beside_the_drawing",
     {"Job/p1.dwg", "Job/p2.dwg", "Job/current.dwg->p1.dwg"},
     {{"Job/p1.dwg", "Job/A-1.dwg"}, {"Job/p2.dwg", "Job/A-2.dwg"}},
     {{"Job/p1.dwg", "Job/current.dwg"}},
     {{"Job/current.dwg", "Job/p1.dwg"}, {"Job/A-2.dwg", "Job/p2.dwg"}}},
    {"a_link_in_another_folder_of_the_batch",
     {"Job/p1.dwg", "Job/Sub/p3.dwg", "Job/Sub/current.dwg->../p1.dwg"},
     {{"Job/p1.dwg", "Job/A-1.dwg"}, {"Job/Sub/p3.dwg", "Job/Sub/A-3.dwg"}},
     {{"Job/p1.dwg", "Job/Sub/current.dwg"}},
     {{"Job/Sub/current.dwg", "Job/p1.dwg"}}},
    {"an_absolute_link",
     {"Job/p1.dwg", "Job/current.dwg->@Job/p1.dwg"},
     {{"Job/p1.dwg", "Job/A-1.dwg"}},
     {{"Job/p1.dwg", "Job/current.dwg"}},
     {{"Job/current.dwg", "Job/p1.dwg"}}},
    {"the_link_itself_renamed",
     {"Job/p1.dwg", "Job/current.dwg->p1.dwg"},
     {{"Job/current.dwg", "Job/latest.dwg"}},
     {},
     {{"Job/latest.dwg", "Job/p1.dwg"}}},
};

class RenameLinksLeftBehind : public JournalCases<LeftBehindCase> {};

TEST_P(RenameLinksLeftBehind, StayWithTheDrawingTheyLeadTo) {
  const LeftBehindCase& c = GetParam();
  std::vector<std::string> tree;
  for (const std::string& entry : c.tree) {
    const auto at_root = entry.find("->@");  // "@" stands for the root
    tree.push_back(at_root == std::string::npos
                       ? entry
                       : entry.substr(0, at_root + 2) + at(entry.substr(at_root + 3)));
  }
  build_tree(tree_.path(), tree);
  std::vector<records::RenameItem> items;
  for (const auto& [from, to] : c.moves) {
    items.push_back({at(from), std::string(to.substr(to.rfind('/') + 1))});
  }
  const ApplyResult result = rename(items);

  std::vector<NotDone> refused;
  for (const auto& [item, link] : c.stays) {
    NotDone not_done{at(item), "breaks link"};
    not_done.links = std::vector<std::string>{at(link)};
    refused.push_back(std::move(not_done));
  }
  EXPECT_EQ(result.not_done, refused);
  EXPECT_EQ(result.applied, c.moves.size() - c.stays.size());
  for (const auto& [link, file] : c.opens) {
    EXPECT_EQ(read_file(at(link)), file) << link << " opens nothing it opened";
  }
  if (result.batch_id != 0) {
    // The journal keeps the held rename as refused, with its reason, as a move's.
    EXPECT_EQ(query_rows(journal(),
                         "SELECT count(*) FROM renames WHERE status='failed' AND "
                         "reason='breaks link'"),
              std::vector<std::string>{std::to_string(c.stays.size())});
  }
}

INSTANTIATE_TEST_SUITE_P(Journal, RenameLinksLeftBehind,
                         ::testing::ValuesIn(kRenameLeftBehindCases),
                         [](const auto& info) { return info.param.name; });

// A copy saved over between the search and the archive is another drawing now: it stays.
// Checked at the very moment each copy moves, so a change made while the batch runs counts.
TEST_F(JournalFixture, AnArchivedCopyMustStillHoldItsKeepersBytes) {
  build_tree(tree_.path(), {"plan.dwg", "A/plan (1).dwg", "A/plan (2).dwg", "A/plan (3).dwg",
                            "A/plan (4).dwg", "A/plan (5).dwg"});
  for (const char* name : {"plan.dwg", "A/plan (1).dwg", "A/plan (2).dwg", "A/plan (3).dwg",
                           "A/plan (4).dwg", "A/plan (5).dwg"}) {
    write_file(at(name), "the same drawing");
  }
  write_file(at("A/plan (2).dwg"), "the same drawinG");  // saved over: same size, new bytes
  const std::string keeper = at("plan.dwg");
  auto item = [&](const std::string& copy, std::optional<std::string> kept) {
    return MoveItem{at(copy), at("_archive/" + copy), std::move(kept)};
  };
  auto result = apply_move_batch(
      journal(), kKindArchive, tree_.path(),
      {item("A/plan (1).dwg", keeper), item("A/plan (2).dwg", keeper),
       item("A/plan (3).dwg", keeper), item("A/plan (4).dwg", at("A/plan (4).dwg")),
       item("A/plan (5).dwg", at("gone.dwg"))},
      [&](ApplyStep step, std::int64_t row) {
        // Saved over while the batch runs, after the batch's own checks.
        if (step == ApplyStep::before_move && row == 3) write_file(at("A/plan (3).dwg"), "new");
      });
  ASSERT_TRUE(result.ok()) << result.error().text;
  EXPECT_EQ(result->applied, 1u);
  EXPECT_EQ(result->not_done, (std::vector<NotDone>{{at("A/plan (4).dwg"), "invalid path"},
                                                    {at("A/plan (2).dwg"), "changed"},
                                                    {at("A/plan (3).dwg"), "changed"},
                                                    {at("A/plan (5).dwg"), "changed"}}));
  EXPECT_EQ(list_tree(tree_.path()),
            (std::vector<std::string>{"A/", "A/plan (2).dwg:16", "A/plan (3).dwg:3",
                                      "A/plan (4).dwg:16", "A/plan (5).dwg:16", "_archive/",
                                      "_archive/A/", "_archive/A/plan (1).dwg:16", "plan.dwg:16"}));
  EXPECT_EQ(row_statuses(journal(), result->batch_id),
            (std::vector<std::string>{"done", "failed", "failed", "failed", "failed"}));
}

// A file gone while a long batch runs is missing: deleted after the batch began (a row of a
// later group of rows), or moved already by an earlier item that named it too.
TEST_F(JournalFixture, AFileGoneWhileALongMoveRunsIsMissing) {
  constexpr int kFiles = 600;  // more than one group of rows
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) names.push_back("In/" + number(i) + ".dwg");
  build_tree(tree_.path(), names);
  std::vector<MoveItem> items;
  for (int i = 0; i < kFiles; ++i) items.push_back({at(names[i]), at("Out/" + number(i) + ".dwg")});
  items.push_back({at(names[5]), at("Again/0005.dwg")});  // the same file a second time
  const std::string deleted = at(names[550]);
  auto result = apply_move_batch(journal(), kKindReorg, tree_.path(), items,
                                 [&](ApplyStep step, std::int64_t) {
                                   if (step == ApplyStep::after_chunk)
                                     (void)::unlink(deleted.c_str());
                                 });
  ASSERT_TRUE(result.ok()) << result.error().text;
  EXPECT_EQ(result->applied, static_cast<std::uint64_t>(kFiles - 1));
  EXPECT_EQ(result->not_done,
            (std::vector<NotDone>{{deleted, "missing"}, {at(names[5]), "missing"}}));
}

// No new name or target a scan would never see: the drawing would leave every audit.
TEST_F(JournalFixture, AHiddenNewNameIsRefusedInEveryBatchKind) {
  build_tree(tree_.path(), {"In/a.dwg"});
  const auto before = list_tree(tree_.path());
  for (const std::string name : {".a.dwg", "..a.dwg", ".~plan.dwg"}) {
    const ApplyResult renamed = rename({{at("In/a.dwg"), name}});
    EXPECT_EQ(renamed.batch_id, 0) << name;
    EXPECT_EQ(renamed.not_done, (std::vector<NotDone>{{at("In/a.dwg"), "hidden name"}}));
    EXPECT_EQ(renamed.messages, std::vector<std::string>{"skipped (hidden name): " + name});
  }
  for (std::string_view kind : {kKindReorg, kKindArchive}) {
    SCOPED_TRACE(std::string(kind));
    for (const std::string target : {".hidden/a.dwg", "Sorted/.a.dwg", "Sorted/.x/y/a.dwg"}) {
      const ApplyResult moved = move({{at("In/a.dwg"), at(target)}}, kind);
      EXPECT_EQ(moved.batch_id, 0) << target;
      EXPECT_EQ(moved.not_done, (std::vector<NotDone>{{at("In/a.dwg"), "hidden name"}}));
    }
  }
  EXPECT_EQ(list_tree(tree_.path()), before);
  // A root that lies in a hidden folder is the user's choice: only names below it count.
  build_tree(tree_.path(), {".projects/Job/a.dwg"});
  auto inside = apply_move_batch(journal(), kKindReorg, at(".projects/Job"),
                                 {{at(".projects/Job/a.dwg"), at(".projects/Job/Sorted/a.dwg")}});
  ASSERT_TRUE(inside.ok());
  EXPECT_EQ(inside->applied, 1u);
}

}  // namespace
}  // namespace dravolint::journal
