#include "journal/move.h"

#include <gtest/gtest.h>

#include "support/journal_fixture.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;
using records::MoveItem;

class MoveBatch : public JournalFixture {
 protected:
  TempDir elsewhere_;
};

TEST_F(MoveBatch, ABlankRootIsAnInternalError) {
  auto result = apply_move_batch(journal(), kKindReorg, "  \t", {{at("a.dwg"), at("b.dwg")}});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text, "internal error: reorg/archive batch has no target root folder");
}

TEST_F(MoveBatch, TargetsOutsideTheRootAreRefused) {
  build_tree(tree_.path(), {"a.dwg", "inside/", "out->" + elsewhere_.path()});
  const auto before = list_tree(tree_.path());
  const std::vector<MoveItem> items = {
      {at("a.dwg"), "../elsewhere/a.dwg"},
      {at("a.dwg"), ""},
      {at("a.dwg"), at("inside/")},
      {at("a.dwg"), at("../escaped.dwg")},
      {at("a.dwg"), at("inside/../../escaped.dwg")},
      {at("a.dwg"), at("out/a.dwg")},             // a link inside the root leads elsewhere
      {at("a.dwg"), at("out/new/deeper/a.dwg")},  // and no folder may be made there
      {at("a.dwg"), tree_.path() + "-sibling/a.dwg"},
  };
  const ApplyResult result = move(items);
  EXPECT_EQ(result.batch_id, 0);
  EXPECT_EQ(result.skipped, items.size());
  EXPECT_EQ(result.messages,
            (std::vector<std::string>{
                "skipped (invalid target): ../elsewhere/a.dwg",
                "skipped (invalid target): ",
                "skipped (invalid target): " + at("inside/"),
                "skipped (target outside audited folder): " + at("../escaped.dwg"),
                "skipped (target outside audited folder): " + at("inside/../../escaped.dwg"),
                "skipped (target outside audited folder): " + at("out/a.dwg"),
                "skipped (target outside audited folder): " + at("out/new/deeper/a.dwg"),
                "skipped (target outside audited folder): " + tree_.path() + "-sibling/a.dwg",
            }));
  EXPECT_EQ(list_tree(tree_.path()), before);
  EXPECT_TRUE(list_tree(elsewhere_.path()).empty());
}

TEST_F(MoveBatch, ATargetNameHoldingAControlCharacterIsRefused) {
  const std::vector<std::string> targets = {"bell\x07/a.dwg", "a\x7f.dwg", "Disc\u0085/a.dwg",
                                            "next\u0085line.dwg", "csi\u009b.dwg"};
  build_tree(tree_.path(), {"a.dwg"});
  const auto before = list_tree(tree_.path());
  for (const std::string& target : targets) {
    SCOPED_TRACE("target: " + target);
    const ApplyResult result = move({{at("a.dwg"), at(target)}});
    EXPECT_EQ(result, (ApplyResult{0,
                                   0,
                                   1,
                                   {"skipped (invalid target): " + at(target)},
                                   {{at("a.dwg"), "invalid name"}}}));
  }
  EXPECT_EQ(list_tree(tree_.path()), before);
  EXPECT_EQ(move({{at("a.dwg"), at("nbsp\u00a0kept/a.dwg")}}).applied, 1u);
}

// A move writes no name a rename may not write: a folder it makes, or the file's own name in
// its new place, that Windows users of the share could not open.
struct UnusableTarget {
  std::string name;
  std::string source;
  std::string target;
};

const UnusableTarget kUnusableTargets[] = {
    {"colon_in_a_folder", "a.dwg", "a:b/a.dwg"},
    {"question_mark_ending_a_folder", "a.dwg", "a?/a.dwg"},
    {"folder_ending_in_a_dot", "a.dwg", "x./a.dwg"},
    {"folder_ending_in_a_blank", "a.dwg", "x /a.dwg"},
    {"quoted_folder", "a.dwg", "\"q\"/a.dwg"},
    {"device_name_folder", "a.dwg", "Con/a.dwg"},
    {"deeper_folder", "a.dwg", "Sorted/a|b/a.dwg"},
    {"file_named_on_linux_with_a_colon", "in/a:b.dwg", "Sorted/a:b.dwg"},
    {"file_named_on_linux_with_a_star", "in/a*.dwg", "a*.dwg"},
    {"file_named_on_linux_ending_in_a_dot", "in/plan.", "Sorted/plan."},
};

class UnusableTargets : public JournalCases<UnusableTarget> {};

TEST_P(UnusableTargets, AreRefusedAsARenameRefusesThem) {
  const UnusableTarget& c = GetParam();
  build_tree(tree_.path(), {c.source});
  const auto before = list_tree(tree_.path());
  for (std::string_view kind : {kKindReorg, kKindArchive}) {
    SCOPED_TRACE(std::string(kind));
    const ApplyResult result = move({{at(c.source), at(c.target)}}, kind);
    EXPECT_EQ(result, (ApplyResult{0,
                                   0,
                                   1,
                                   {"skipped (invalid target): " + at(c.target)},
                                   {{at(c.source), "invalid name"}}}));
  }
  EXPECT_EQ(list_tree(tree_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Journal, UnusableTargets, ::testing::ValuesIn(kUnusableTargets),
                         [](const auto& info) { return info.param.name; });

// A folder a move makes that composes to the same text as another (a Mac shows the two as
// one) is taken: beside a folder on disk, or beside one an earlier move of the batch makes.
TEST_F(MoveBatch, AFolderThatComposesToAnotherFolderIsACollision) {
  const std::string composed = "Caf\xC3\xA9";
  const std::string decomposed = "Cafe\xCC\x81";
  const std::string deja_composed = "D\xC3\xA9j\xC3\xA0";
  const std::string deja_decomposed = "De\xCC\x81ja\xCC\x80";
  build_tree(tree_.path(), {composed + "/kept.dwg", "a.dwg", "b.dwg", "c.dwg", "d.dwg", "e.dwg"});
  const ApplyResult result = move({
      {at("a.dwg"), at(decomposed + "/a.dwg")},                // beside the folder there
      {at("b.dwg"), at(composed + "/b.dwg")},                  // into that folder itself
      {at("c.dwg"), at("New/" + deja_decomposed + "/c.dwg")},  // a new folder
      {at("d.dwg"), at("New/" + deja_composed + "/d.dwg")},    // beside it, in the batch
      {at("e.dwg"), at("New/" + deja_decomposed + "/e.dwg")},  // into it, spelt alike
  });
  EXPECT_EQ(result.applied, 3u);
  EXPECT_EQ(result.messages, (std::vector<std::string>{"skipped (target collision): a.dwg",
                                                       "skipped (target collision): d.dwg"}));
  EXPECT_EQ(result.not_done, (std::vector<records::NotDone>{{at("a.dwg"), "name taken"},
                                                            {at("d.dwg"), "name taken"}}));
  EXPECT_EQ(list_tree(tree_.path()),
            (std::vector<std::string>{
                composed + "/", composed + "/b.dwg:5",
                composed + "/kept.dwg:" + std::to_string(composed.size() + 9), "New/",
                "New/" + deja_decomposed + "/", "New/" + deja_decomposed + "/c.dwg:5",
                "New/" + deja_decomposed + "/e.dwg:5", "a.dwg:5", "d.dwg:5"}));
}

TEST_F(MoveBatch, ATargetThatComposesToAFileThereIsACollision) {
  const std::string composed =
      "Fa\xC3\xA7"
      "ade-001.dwg";
  const std::string decomposed =
      "Fac\xCC\xA7"
      "ade-001.dwg";
  build_tree(tree_.path(), {"Zone/" + composed, "in/" + decomposed, "a.dwg", "b.dwg"});
  const ApplyResult result = move({{at("in/" + decomposed), at("Zone/" + decomposed)},
                                   {at("a.dwg"), at("New/" + composed)},
                                   {at("b.dwg"), at("New/" + decomposed)}});
  EXPECT_EQ(result.applied, 1u);
  EXPECT_EQ(result.messages,
            (std::vector<std::string>{"skipped (target collision): " + decomposed,
                                      "skipped (target collision): " + decomposed}));
  EXPECT_EQ(read_file(at("Zone/" + composed)), "Zone/" + composed);
  EXPECT_EQ(read_file(at("New/" + composed)), "a.dwg");
}

TEST_F(MoveBatch, PathsThatAreNotUtf8AreRefusedAndShownReadably) {
  write_file(at("bad\xff.dwg"), "x");
  const ApplyResult result = move({{at("bad\xff.dwg"), at("good.dwg")},
                                   {at("a.dwg"), at("bad\xfe.dwg")},
                                   {"relative.dwg", at("good.dwg")}});
  EXPECT_EQ(result.batch_id, 0);
  EXPECT_EQ(result.messages,
            (std::vector<std::string>{"skipped (invalid name): " + at("bad\xEF\xBF\xBD.dwg"),
                                      "skipped (invalid target): " + at("bad\xEF\xBF\xBD.dwg"),
                                      "skipped (invalid name): relative.dwg"}));
  EXPECT_EQ(list_tree(tree_.path()), std::vector<std::string>{"bad\xff.dwg:1"});
}

TEST_F(MoveBatch, ASourceOutsideTheRootIsRefused) {
  write_file(elsewhere_ / "foreign.dwg", "f");
  build_tree(tree_.path(), {"link->" + elsewhere_.path()});
  const ApplyResult result = move({{elsewhere_ / "foreign.dwg", at("foreign.dwg")},
                                   {at("link/foreign.dwg"), at("foreign.dwg")}});
  EXPECT_EQ(result.batch_id, 0);
  EXPECT_EQ(result.messages,
            (std::vector<std::string>{
                "skipped (source outside audited folder): " + elsewhere_ / "foreign.dwg",
                "skipped (source outside audited folder): " + at("link/foreign.dwg")}));
  EXPECT_EQ(list_tree(elsewhere_.path()), std::vector<std::string>{"foreign.dwg:1"});
}

TEST_F(MoveBatch, ChecksRefuseMissingSameAndCollidingItems) {
  build_tree(tree_.path(), {"a.dwg", "b.dwg", "c.dwg", "T/taken.dwg"});
  const ApplyResult result = move({
      {at("missing.dwg"), at("T/m.dwg")},
      {at("a.dwg"), at("a.dwg")},                 // nothing to do
      {at("a.dwg"), tree_.path() + "//./a.dwg"},  // nothing to do, spelled otherwise
      {at("a.dwg"), at("T/x.dwg")},
      {at("b.dwg"), at("T/X.DWG")},  // the same target in other letter case
      {at("c.dwg"), at("T/taken.dwg")},
      {at("c.dwg"), at("C.dwg")},  // letter case only is a collision too: the target exists
  });
  EXPECT_EQ(result.applied, 2u);
  EXPECT_EQ(result.skipped, 5u);
  EXPECT_EQ(result.messages, (std::vector<std::string>{"skipped (missing): " + at("missing.dwg"),
                                                       "skipped (target collision): X.DWG",
                                                       "skipped (target collision): taken.dwg"}));
  EXPECT_EQ(list_tree(tree_.path()),
            (std::vector<std::string>{"C.dwg:5", "T/", "T/taken.dwg:11", "T/x.dwg:5", "b.dwg:5"}));
}

TEST_F(MoveBatch, FoldersAreMadeAndEmptiedOnesPrunedBelowTheRootOnly) {
  build_tree(tree_.path(), {"A/B/x.dwg", "K/kept.dwg", "K/moved.dwg", "top.dwg"});
  const ApplyResult result = move({{at("A/B/x.dwg"), at("Disc/Proj/x.dwg")},
                                   {at("K/moved.dwg"), at("Disc/moved.dwg")},
                                   {at("top.dwg"), at("Disc/top.dwg")}});
  EXPECT_EQ(result, (ApplyResult{1, 3, 0, {}}));
  EXPECT_EQ(
      list_tree(tree_.path()),
      (std::vector<std::string>{"Disc/", "Disc/Proj/", "Disc/Proj/x.dwg:9", "Disc/moved.dwg:11",
                                "Disc/top.dwg:7", "K/", "K/kept.dwg:10"}));
  EXPECT_EQ(query_rows(journal(), "SELECT batch_id, path FROM pruned_dirs ORDER BY id"),
            (std::vector<std::string>{"1|" + at("A/B"), "1|" + at("A")}));
  EXPECT_EQ(query_rows(journal(), "SELECT root, status, kind FROM batches"),
            std::vector<std::string>{tree_.path() + "|applied|reorg"});
  EXPECT_EQ(row_statuses(journal(), 1), (std::vector<std::string>{"done", "done", "done"}));
}

TEST_F(MoveBatch, ArchiveMovesIntoTheArchiveFolderKeepingRelativeFolders) {
  build_tree(tree_.path(), {"P/dup.dwg", "dup2.dwg"});
  const ApplyResult result =
      move({{at("P/dup.dwg"), at("_archive/P/dup.dwg")}, {at("dup2.dwg"), at("_archive/dup2.dwg")}},
           kKindArchive);
  EXPECT_EQ(result.applied, 2u);
  EXPECT_EQ(list_tree(tree_.path()),
            (std::vector<std::string>{"_archive/", "_archive/P/", "_archive/P/dup.dwg:9",
                                      "_archive/dup2.dwg:8"}));
  EXPECT_EQ(query_rows(journal(), "SELECT kind FROM batches"), std::vector<std::string>{"archive"});
}

TEST_F(MoveBatch, AFolderThatCannotBeMadeFailsItsRow) {
  build_tree(tree_.path(), {"a.dwg", "b.dwg", "blocker"});
  const ApplyResult result =
      move({{at("a.dwg"), at("blocker/sub/a.dwg")}, {at("b.dwg"), at("ok/b.dwg")}});
  EXPECT_EQ(result.applied, 1u);
  EXPECT_EQ(result.skipped, 1u);
  EXPECT_EQ(result.messages,
            std::vector<std::string>{"failed (create dir): " + at("blocker/sub/a.dwg") +
                                     " (Not a directory (os error 20))"});
  EXPECT_EQ(row_statuses(journal(), result.batch_id), (std::vector<std::string>{"failed", "done"}));
}

TEST_F(MoveBatch, APrunedFolderIsRemovedOnlyOnceItsRowIsWritten) {
  build_tree(tree_.path(), {"A/x.dwg"});
  {
    auto db = open_changelog(journal());
    ASSERT_TRUE(exec_sql(raw_db(*db),
                         "CREATE TRIGGER no_pruning BEFORE INSERT ON pruned_dirs "
                         "BEGIN SELECT RAISE(ABORT, 'journal refused the row'); END;")
                    .ok());
  }
  const ApplyResult result = move({{at("A/x.dwg"), at("B/x.dwg")}});
  EXPECT_EQ(result.applied, 1u);
  EXPECT_EQ(result.messages, std::vector<std::string>{"note: left directory in place: " + at("A") +
                                                      " (journal refused the row)"});
  EXPECT_EQ(list_tree(tree_.path()), (std::vector<std::string>{"A/", "B/", "B/x.dwg:7"}));
}

}  // namespace
}  // namespace dravolint::journal
