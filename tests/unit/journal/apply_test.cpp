/*
 * Tests the journalled rename path. The fixture's rename, move and undo helpers check each item,
 * record a batch in an SQLite changelog and move the files; apply_batch carries out a batch that
 * is already journalled. Results are compared as ApplyResult values (batch id, applied, skipped,
 * messages, not-done entries), as tree listings of "name:size", and as rows of the batches and
 * renames tables. build_tree writes each file's relative path as its content, which is why "a.dwg"
 * lists as "a.dwg:5". The ApplyBatch tests plan a batch with create_batch and then change the
 * disk, either beforehand or from the step callback, to show that the moves check again. A trace
 * hook counts the status updates per group.
 */
#include "journal/apply.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "journal/history.h"
#include "journal/sqlite.h"
#include "support/journal_fixture.h"
#include "support/read_only_folder.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;
using records::RenameItem;

class ApplyRenames : public JournalFixture {
 protected:
  // query_rows returns text, so the count comes back as a string such as "0".
  std::string batches() { return query_rows(journal(), "SELECT count(*) FROM batches").front(); }
};

struct NameCase {
  std::string new_name;
  bool refused;
};

// Reserved device names are refused in any case and with any extension ("nul.tar.gz"), but COM0,
// COM10, CONSOLE and LPT are allowed. Also refused: path separators, a drive colon, "." and "..",
// the empty name, control characters including DEL and the C1 block, and what Windows forbids,
// namely a trailing dot or space and ? * " < > |.
TEST_F(ApplyRenames, RefusesNamesThatCannotBeAFileName) {
  const std::vector<NameCase> cases = {
      {"con.dwg", true},
      {"Aux", true},
      {"COM1.dxf", true},
      {"lpt9", true},
      {"nul.tar.gz", true},
      {"a/b.dwg", true},
      {"a\\b.dwg", true},
      {"C:b.dwg", true},
      {".", true},
      {"..", true},
      {"", true},
      {"tab\there.dwg", true},
      {"bell\x07.dwg", true},
      {"del\x7f.dwg", true},
      {"next\u0085line.dwg", true},  // C1 controls, as every other name check refuses them
      {"csi\u009b.dwg", true},
      {"nbsp\u00a0kept.dwg", false},  // the first character after the C1 block
      {"COM0.dwg", false},
      {"COM10.dwg", false},
      {"CONSOLE.dwg", false},
      {"LPT.dwg", false},
      // "..a.dwg" is a file name, but a hidden one: move_guards_test.cpp refuses it as such.
      // What Windows users of the same share could not open.
      {"plan.", true},
      {"plan.dwg ", true},
      {"plan?.dwg", true},
      {"plan*.dwg", true},
      {"say \"plan\".dwg", true},
      {"a<b.dwg", true},
      {"a>b.dwg", true},
      {"a|b.dwg", true},
      {"plan .dwg", false},
      {"plan..dwg", false},
  };
  // The counter gives each case its own source file, so a rename in one case cannot affect the
  // next.
  int n = 0;
  for (const NameCase& c : cases) {
    SCOPED_TRACE("new name: " + c.new_name);
    const std::string source = at("src" + std::to_string(n++) + ".dwg");
    write_file(source, "x");
    const ApplyResult result = rename({{source, c.new_name}});
    if (c.refused) {
      // A refused item leaves the source untouched, and with no other item no batch is written (id
      // 0).
      EXPECT_EQ(result.batch_id, 0);
      EXPECT_EQ(result.skipped, 1u);
      EXPECT_EQ(result.messages, std::vector<std::string>{"skipped (invalid name): " + c.new_name});
      EXPECT_EQ(read_file(source), "x");
    } else {
      EXPECT_NE(result.batch_id, 0);
      EXPECT_EQ(result.applied, 1u);
      EXPECT_EQ(read_file(at(c.new_name)), "x");
    }
  }
}

// "Façade" typed composed (as on Windows) and decomposed (as a Mac saves it): one name.
const std::string kComposed =
    "Fa\xC3\xA7"
    "ade-001.dwg";
const std::string kDecomposed =
    "Fac\xCC\xA7"
    "ade-001.dwg";

struct ComposedCase {
  std::string name;
  std::vector<std::string> tree;        // before the batch
  std::vector<RenameItem> items;        // relative old paths
  std::vector<std::string> collisions;  // new names refused as taken
  std::vector<std::string> after;       // list_tree afterwards
};

class ComposedNames : public JournalCases<ComposedCase> {};

// Within one folder, names that are equal after composition collide. Either form already on disk
// blocks the other, and in one batch the second item loses. Sizes show which file survived,
// because the content is the name the file was first written under.
TEST_P(ComposedNames, ANameThatComposesToAnotherOfItsFolderIsACollision) {
  const ComposedCase& c = GetParam();
  build_tree(tree_.path(), c.tree);
  std::vector<RenameItem> items;
  for (const RenameItem& item : c.items) items.push_back({at(item.old_path), item.new_name});
  const ApplyResult result = rename(items);
  std::vector<std::string> expected;
  for (const std::string& n : c.collisions) expected.push_back("skipped (name collision): " + n);
  EXPECT_EQ(result.messages, expected);
  EXPECT_EQ(list_tree(tree_.path()), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Apply, ComposedNames,
    ::testing::Values(ComposedCase{"decomposed_twin_on_disk",
                                   {kComposed, "x.dwg"},
                                   {{"x.dwg", kDecomposed}},
                                   {kDecomposed},
                                   {kComposed + ":" + std::to_string(kComposed.size()), "x.dwg:5"}},
                      ComposedCase{
                          "composed_twin_on_disk",
                          {kDecomposed, "x.dwg"},
                          {{"x.dwg", kComposed}},
                          {kComposed},
                          {kDecomposed + ":" + std::to_string(kDecomposed.size()), "x.dwg:5"}},
                      ComposedCase{"twins_in_one_batch",
                                   {"x.dwg", "y.dwg"},
                                   {{"x.dwg", kComposed}, {"y.dwg", kDecomposed}},
                                   {kDecomposed},
                                   {kComposed + ":5", "y.dwg:5"}},
                      // A file given its own composed form is no collision with itself.
                      ComposedCase{"own_composed_form",
                                   {kDecomposed},
                                   {{kDecomposed, kComposed}},
                                   {},
                                   {kComposed + ":" + std::to_string(kDecomposed.size())}}),
    [](const auto& info) { return info.param.name; });

// The reason recorded is "invalid name", and the message shows a readable form of the name rather
// than its raw byte.
TEST_F(ApplyRenames, ANewNameThatIsNotUtf8IsRefusedAndShownReadably) {
  write_file(at("a.dwg"), "x");
  const ApplyResult result = rename({{at("a.dwg"), "bad\xff.dwg"}});
  EXPECT_EQ(result, (ApplyResult{0,
                                 0,
                                 1,
                                 {"skipped (invalid name): bad\xEF\xBF\xBD.dwg"},
                                 {{at("a.dwg"), "invalid name"}}}));
  EXPECT_EQ(read_file(at("a.dwg")), "x");
}

TEST_F(ApplyRenames, RefusesSourcePathsThatAreNotAbsoluteUtf8) {
  write_file(at("bad\xfe.dwg"), "x");
  // The embedded NUL would end the path as a C string, so it has to be refused rather than passed
  // on.
  const ApplyResult result = rename({{"relative/a.dwg", "A.dwg"},
                                     {at("bad\xfe.dwg"), "GOOD.dwg"},
                                     {at("x.dwg") + std::string(1, '\0') + "y", "B.dwg"}});
  EXPECT_EQ(result.batch_id, 0);
  EXPECT_EQ(result.skipped, 3u);
  // The message names the path that is wrong, not the valid new name; of a path holding a
  // NUL, the part before it, as the page shows it.
  EXPECT_EQ(result.messages,
            (std::vector<std::string>{"skipped (invalid path): relative/a.dwg",
                                      "skipped (invalid path): " + at("bad\xEF\xBF\xBD.dwg"),
                                      "skipped (invalid path): " + at("x.dwg")}));
  EXPECT_EQ(read_file(at("bad\xfe.dwg")), "x");
}

// An unchanged item counts as skipped but adds no message, while a missing source counts and adds
// one. Batch id 1 is the first batch in a fresh journal. The batch root is the tree itself, the
// deepest folder holding all three files.
TEST_F(ApplyRenames, RenamesJournalsAndCountsEveryItem) {
  build_tree(tree_.path(), {"a.dwg", "b.dwg", "c.dwg"});
  const ApplyResult result = rename({{at("a.dwg"), "A-100.dwg"},
                                     {at("b.dwg"), "b.dwg"},  // nothing to do: no message
                                     {at("gone.dwg"), "G.dwg"},
                                     {at("c.dwg"), "C-100.dwg"}});
  EXPECT_EQ(result.batch_id, 1);
  EXPECT_EQ(result.applied, 2u);
  EXPECT_EQ(result.skipped, 2u);
  EXPECT_EQ(result.messages, std::vector<std::string>{"skipped (missing): " + at("gone.dwg")});
  EXPECT_EQ(list_tree(tree_.path()),
            (std::vector<std::string>{"A-100.dwg:5", "C-100.dwg:5", "b.dwg:5"}));
  // Refused rows are stored with size 0, status failed and their reason.
  EXPECT_EQ(query_rows(journal(), "SELECT root, status, kind FROM batches"),
            std::vector<std::string>{tree_.path() + "|applied|rename"});
  // Every item stands in the batch, in the order asked; those refused before anything moved
  // with their reasons.
  EXPECT_EQ(query_rows(journal(), "SELECT old_path, new_path, size, status, reason FROM renames"),
            (std::vector<std::string>{at("a.dwg") + "|" + at("A-100.dwg") + "|5|done|NULL",
                                      at("b.dwg") + "|" + at("b.dwg") + "|0|failed|unchanged",
                                      at("gone.dwg") + "|" + at("G.dwg") + "|0|failed|missing",
                                      at("c.dwg") + "|" + at("C-100.dwg") + "|5|done|NULL"}));
}

// A batch is listed under the deepest folder holding every file it renames, not under the
// folder of whichever file came first.
TEST_F(ApplyRenames, ABatchIsListedUnderTheFolderHoldingEveryFile) {
  struct Case {
    std::vector<std::string> files;
    std::string root;  // relative to the tree
  };
  const std::vector<Case> cases = {
      {{"p1/admin/a.dwg", "p2/cad/b.dwg"}, ""},
      {{"p1/admin/a.dwg", "p1/cad/deep/b.dwg"}, "p1"},
      {{"p1/cad/a.dwg", "p1/cad/b.dwg"}, "p1/cad"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.front());
    // Each case gets its own base folder, so the three batches' roots do not overlap.
    const std::string base = "case" + number(n++);
    std::vector<std::string> files;
    std::vector<RenameItem> items;
    for (const std::string& f : c.files) {
      files.push_back(base + "/" + f);
      items.push_back({at(base + "/" + f), "x-" + std::filesystem::path(f).filename().string()});
    }
    build_tree(tree_.path(), files);
    const ApplyResult result = rename(items);
    ASSERT_EQ(result.applied, c.files.size());
    const std::string expected = c.root.empty() ? at(base) : at(base + "/" + c.root);
    EXPECT_EQ(query_rows(journal(),
                         "SELECT root FROM batches WHERE id=" + std::to_string(result.batch_id)),
              std::vector<std::string>{expected});
  }
}

// The undo of a rename batch over several folders removes none of them, even one its user
// emptied since: a rename never leaves its folder, so no folder is the batch's to tidy.
TEST_F(ApplyRenames, AnUndoOfRenamesLeavesAnEmptiedFolderInPlace) {
  // The user moves x-b.dwg out of p2, which leaves p2 empty. Undo brings back a.dwg, counts b as
  // skipped, and keeps p2.
  build_tree(tree_.path(), {"p1/a.dwg", "p2/b.dwg"});
  const ApplyResult applied = rename({{at("p1/a.dwg"), "x-a.dwg"}, {at("p2/b.dwg"), "x-b.dwg"}});
  ASSERT_EQ(applied.applied, 2u);
  std::filesystem::rename(at("p2/x-b.dwg"), at("moved-away.dwg"));
  const ApplyResult undone = undo(applied.batch_id);
  EXPECT_EQ(undone.applied, 1u);
  EXPECT_EQ(undone.skipped, 1u);
  EXPECT_TRUE(std::filesystem::is_directory(at("p2")));
}

// The same path spelled with a doubled slash or a "." step is still the file itself: the
// item has nothing to do, and its own name on disk is no collision.
TEST_F(ApplyRenames, ATargetThatIsTheSourceSpelledOtherwiseHasNothingToDo) {
  build_tree(tree_.path(), {"sub/b.dwg"});
  const std::string spellings[] = {tree_.path() + "/sub//b.dwg", tree_.path() + "/./sub/b.dwg",
                                   tree_.path() + "//sub/./b.dwg"};
  for (const std::string& old_path : spellings) {
    SCOPED_TRACE(old_path);
    // None of the three spellings writes a batch. As with the unchanged item above, the skip adds
    // no message.
    const ApplyResult result = rename({{old_path, "b.dwg"}});
    EXPECT_EQ(result.batch_id, 0);
    EXPECT_EQ(result.applied, 0u);
    EXPECT_EQ(result.skipped, 1u);
    EXPECT_TRUE(result.messages.empty());
  }
  EXPECT_EQ(batches(), "0");
  EXPECT_EQ(list_tree(tree_.path()), (std::vector<std::string>{"sub/", "sub/b.dwg:9"}));
}

TEST_F(ApplyRenames, WhenEveryItemIsRefusedNoBatchIsWritten) {
  build_tree(tree_.path(), {"a.dwg"});
  // The two items fail at different checks, and each is listed in not_done with its own reason.
  const ApplyResult result = rename({{at("a.dwg"), "con"}, {at("missing.dwg"), "M.dwg"}});
  EXPECT_EQ(result,
            (ApplyResult{0,
                         0,
                         2,
                         {"skipped (invalid name): con", "skipped (missing): " + at("missing.dwg")},
                         {{at("a.dwg"), "invalid name"}, {at("missing.dwg"), "missing"}}}));
  EXPECT_EQ(batches(), "0");
}

TEST_F(ApplyRenames, TwoItemsWithOneTargetInAnyCaseCollide) {
  build_tree(tree_.path(), {"a.dwg", "b.dwg"});
  // The targets differ only in case. The first item takes the name, so the second is refused and
  // b.dwg keeps its name.
  const ApplyResult result = rename({{at("a.dwg"), "X-1.dwg"}, {at("b.dwg"), "x-1.DWG"}});
  EXPECT_EQ(result.applied, 1u);
  EXPECT_EQ(result.messages, std::vector<std::string>{"skipped (name collision): x-1.DWG"});
  EXPECT_EQ(list_tree(tree_.path()), (std::vector<std::string>{"X-1.dwg:5", "b.dwg:5"}));
}

TEST_F(ApplyRenames, AnExistingTargetIsNeverReplaced) {
  build_tree(tree_.path(), {"a.dwg", "taken.dwg"});
  const ApplyResult result = rename({{at("a.dwg"), "taken.dwg"}});
  EXPECT_EQ(result,
            (ApplyResult{
                0, 0, 1, {"skipped (name collision): taken.dwg"}, {{at("a.dwg"), "name taken"}}}));
  // The taken file's content is unchanged, so nothing was written over it.
  EXPECT_EQ(read_file(at("taken.dwg")), "taken.dwg");
}

TEST_F(ApplyRenames, ADanglingLinkHoldsItsName) {
  // The link points nowhere, yet its name is taken, so the name check looks at the link itself
  // rather than its target.
  build_tree(tree_.path(), {"a.dwg", "link.dwg->nowhere"});
  const ApplyResult result = rename({{at("a.dwg"), "link.dwg"}});
  EXPECT_EQ(result.messages, std::vector<std::string>{"skipped (name collision): link.dwg"});
  EXPECT_EQ(list_tree(tree_.path()), (std::vector<std::string>{"a.dwg:5", "link.dwg->nowhere"}));
}

// With no other file under the lowercase name, the case-only rename goes ahead and writes batch 1.
TEST_F(ApplyRenames, ACaseOnlyRenameIsCarriedOut) {
  write_file(at("plan.DWG"), "plan");
  const ApplyResult result = rename({{at("plan.DWG"), "plan.dwg"}});
  EXPECT_EQ(result, (ApplyResult{1, 1, 0, {}}));
  EXPECT_EQ(list_tree(tree_.path()), std::vector<std::string>{"plan.dwg:4"});
}

TEST_F(ApplyRenames, ACaseOnlyRenameOntoAnotherFileIsACollision) {
  // Where letter case is kept, plan.dwg is a different drawing and must survive.
  write_file(at("plan.DWG"), "upper");
  write_file(at("plan.dwg"), "lower!");
  const ApplyResult result = rename({{at("plan.DWG"), "plan.dwg"}});
  EXPECT_EQ(
      result,
      (ApplyResult{
          0, 0, 1, {"skipped (name collision): plan.dwg"}, {{at("plan.DWG"), "name taken"}}}));
  EXPECT_EQ(read_file(at("plan.DWG")), "upper");
  EXPECT_EQ(read_file(at("plan.dwg")), "lower!");
}

// H.DWG and h.dwg as two hard links of one inode: rename(2) between them does nothing, so
// taking the target for the source itself would report a rename that never happened.
TEST_F(ApplyRenames, ACaseOnlyRenameOntoAnotherHardLinkIsACollision) {
  write_file(at("H.DWG"), "one inode");
  ASSERT_EQ(::link(at("H.DWG").c_str(), at("h.dwg").c_str()), 0);
  const ApplyResult result = rename({{at("H.DWG"), "h.dwg"}});
  EXPECT_EQ(
      result,
      (ApplyResult{0, 0, 1, {"skipped (name collision): h.dwg"}, {{at("H.DWG"), "name taken"}}}));
  // Both links remain with their nine bytes of content.
  EXPECT_EQ(list_tree(tree_.path()), (std::vector<std::string>{"H.DWG:9", "h.dwg:9"}));
}

// A target sharing the source's inode is still another name, so it collides.
TEST_F(ApplyRenames, AHardLinkOfTheSourceIsNotTheSourceItself) {
  write_file(at("a.dwg"), "same inode");
  ASSERT_EQ(::link(at("a.dwg").c_str(), at("b.dwg").c_str()), 0);
  const ApplyResult result = rename({{at("a.dwg"), "b.dwg"}});
  EXPECT_EQ(result.messages, std::vector<std::string>{"skipped (name collision): b.dwg"});
}

TEST_F(ApplyRenames, NamesEndingInADotOrASpaceAreMoved) {
  // Names ending in a dot or a space are refused as new names but may still be moved from. The
  // sizes 14 and 16 are the lengths of the old names.
  build_tree(tree_.path(), {"ends with dot.", "ends with space "});
  const ApplyResult result =
      rename({{at("ends with dot."), "DOT.dwg"}, {at("ends with space "), "SPACE .dwg"}});
  EXPECT_EQ(result.applied, 2u);
  EXPECT_EQ(list_tree(tree_.path()), (std::vector<std::string>{"DOT.dwg:14", "SPACE .dwg:16"}));
}

TEST_F(ApplyRenames, SwappingTwoNamesRefusesRatherThanOrders) {
  build_tree(tree_.path(), {"a.dwg", "b.dwg"});
  // Each target is taken by the other item's source when the check runs, so both items are refused
  // and nothing moves.
  const ApplyResult result = rename({{at("a.dwg"), "b.dwg"}, {at("b.dwg"), "a.dwg"}});
  EXPECT_EQ(result.batch_id, 0);
  EXPECT_EQ(result.skipped, 2u);
  EXPECT_EQ(read_file(at("a.dwg")), "a.dwg");
}

TEST_F(ApplyRenames, AJournalThatCannotBeOpenedEndsTheCall) {
  write_file(data_ / "file", "");
  // data_/file is a plain file, so the folder for the journal cannot be made. The call then
  // returns an error instead of an ApplyResult.
  auto result = apply_rename_items(data_ / "file/changelog.sqlite", {{at("a.dwg"), "b.dwg"}});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text, "create data dir: Not a directory (os error 20)");
}

// apply_batch on a batch journalled by hand, so that the disk can change between the
// checks and the moves the way another program would change it.
class ApplyBatch : public ApplyRenames {
 protected:
  // Each pair becomes a PlannedRename of absolute paths with size 1, rooted at the tree. The
  // connection stays open in db_ so that apply_batch uses it; tests reset db_ before planning
  // again.
  std::int64_t plan(const std::vector<std::pair<std::string, std::string>>& moves) {
    std::vector<PlannedRename> planned;
    for (const auto& [from, to] : moves) planned.push_back({at(from), at(to), 1});
    db_.emplace(std::move(open_changelog(journal()).value()));
    return create_batch(*db_, kKindRename, tree_.path(), planned).value();
  }
  std::optional<Changelog> db_;
};

// A.dwg appears after the plan, so its row fails and the other row is done. One move is enough for
// the batch to read as applied.
TEST_F(ApplyBatch, ATargetThatAppearedAfterThePreviewIsNotReplaced) {
  build_tree(tree_.path(), {"a.dwg", "b.dwg"});
  const std::int64_t id = plan({{"a.dwg", "A.dwg"}, {"b.dwg", "B.dwg"}});
  write_file(at("A.dwg"), "someone else's");
  std::vector<std::string> messages;
  auto counts = apply_batch(*db_, id, false, messages);
  ASSERT_TRUE(counts.ok());
  EXPECT_EQ(counts->moved, 1u);
  EXPECT_EQ(counts->failed, 1u);
  EXPECT_EQ(messages,
            std::vector<std::string>{"skipped (target appeared after preview): " + at("A.dwg")});
  EXPECT_EQ(read_file(at("A.dwg")), "someone else's");
  EXPECT_EQ(row_statuses(journal(), id), (std::vector<std::string>{"failed", "done"}));
  EXPECT_EQ(batch_status(journal(), id), "applied");
}

// The target is written from the before_move step, after the check has passed, so the move itself
// must refuse an existing target.
TEST_F(ApplyBatch, ATargetCreatedBetweenTheCheckAndTheMoveIsNotReplaced) {
  build_tree(tree_.path(), {"a.dwg"});
  const std::int64_t id = plan({{"a.dwg", "A.dwg"}});
  std::vector<std::string> messages;
  auto counts = apply_batch(*db_, id, false, messages, [&](ApplyStep step, std::int64_t) {
    if (step == ApplyStep::before_move) write_file(at("A.dwg"), "arrived late");
  });
  ASSERT_TRUE(counts.ok());
  EXPECT_EQ(counts->failed, 1u);
  EXPECT_EQ(messages,
            std::vector<std::string>{"skipped (target appeared after preview): " + at("A.dwg")});
  EXPECT_EQ(read_file(at("A.dwg")), "arrived late");
  EXPECT_EQ(read_file(at("a.dwg")), "a.dwg");
  EXPECT_EQ(row_statuses(journal(), id), std::vector<std::string>{"failed"});
}

// Row ids are 1 to 3 in this fresh journal. Removing 2.dwg just before its move makes that rename
// fail with the OS error in the message, and the other rows still complete.
TEST_F(ApplyBatch, AMoveThatFailsIsOneFailedRowAmongDoneOnes) {
  build_tree(tree_.path(), {"1.dwg", "2.dwg", "3.dwg"});
  const std::int64_t id =
      plan({{"1.dwg", "one.dwg"}, {"2.dwg", "two.dwg"}, {"3.dwg", "three.dwg"}});
  std::vector<std::string> messages;
  auto counts = apply_batch(*db_, id, false, messages, [&](ApplyStep step, std::int64_t row) {
    if (step == ApplyStep::before_move && row == 2) std::remove(at("2.dwg").c_str());
  });
  ASSERT_TRUE(counts.ok());
  EXPECT_EQ(counts->moved, 2u);
  EXPECT_EQ(counts->failed, 1u);
  EXPECT_EQ(messages, std::vector<std::string>{"failed: " + at("2.dwg") +
                                               " (No such file or directory (os error 2))"});
  EXPECT_EQ(row_statuses(journal(), id), (std::vector<std::string>{"done", "failed", "done"}));
}

// A batch of which no row was carried out changed nothing on disk: the batch list reads it
// as not applied, and undo finds nothing to do and leaves it so.
TEST_F(ApplyBatch, ABatchWithNothingCarriedOutIsNotApplied) {
  build_tree(tree_.path(), {"a.dwg", "b.dwg", "c.dwg", "d.dwg", "e.dwg", "blocker"});
  const auto sources_go = [&](ApplyStep step, std::int64_t row) {
    // Row 1 loses a.dwg and any other row loses b.dwg, so every source is gone before its move.
    if (step == ApplyStep::before_move) std::remove(at(row == 1 ? "a.dwg" : "b.dwg").c_str());
  };
  const struct {
    const char* what;
    std::function<std::int64_t()> apply;
    const char* status;
  } kCases[] = {
      {"renames whose files all went before their moves",
       [&] {
         const std::int64_t id = plan({{"a.dwg", "A.dwg"}, {"b.dwg", "B.dwg"}});
         std::vector<std::string> messages;
         EXPECT_EQ(apply_batch(*db_, id, false, messages, sources_go).value().moved, 0u);
         // Closes the connection that plan opened before the checks below read the journal.
         db_.reset();
         return id;
       },
       "notapplied"},
      {"moves whose target folders cannot be made",
       [&] {
         // "blocker" is a file, so no folder can be made under it and neither move can happen.
         return move({{at("c.dwg"), at("blocker/1/c.dwg")}, {at("d.dwg"), at("blocker/2/d.dwg")}})
             .batch_id;
       },
       "notapplied"},
      {"one move of two carried out",
       [&] {
         // e.dwg cannot go under the file "blocker", but blocker itself can move to kept/, so one
         // of the two moves is carried out.
         return move({{at("e.dwg"), at("blocker/e.dwg")}, {at("blocker"), at("kept/blocker")}})
             .batch_id;
       },
       "applied"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::int64_t id = c.apply();
    ASSERT_GT(id, 0);
    EXPECT_EQ(batch_status(journal(), id), c.status);
    auto listed = query_batches(journal());
    ASSERT_TRUE(listed.ok());
    ASSERT_FALSE(listed->empty());
    // The batch just made must be the first one that query_batches lists.
    EXPECT_EQ(listed->front().id, id);
    EXPECT_EQ(listed->front().status, c.status);
    // Only the not-applied batches are undone; undo must report zero counts and leave the status
    // as it is.
    if (std::string_view(c.status) != "notapplied") continue;
    EXPECT_EQ(undo(id), (ApplyResult{id, 0, 0, {}}));
    EXPECT_EQ(batch_status(journal(), id), "notapplied");
  }
}

struct RefusedCase {
  std::string name;
  std::function<void()> before;      // the disk changes after the plan
  std::vector<std::string> refused;  // in the batch's order
  std::string reason;
};

TEST_F(ApplyBatch, EachRefusedRowIsListedByItsOldPathWithWhy) {
  std::unique_ptr<ReadOnlyFolder> locked;
  const std::vector<RefusedCase> cases = {
      {"gone", [this] { std::remove(at("gone/a.dwg").c_str()); }, {"a.dwg"}, "missing"},
      {"taken", [this] { write_file(at("taken/A.dwg"), "other"); }, {"a.dwg"}, "name taken"},
      {"locked (1)",
       [&] { locked = std::make_unique<ReadOnlyFolder>(at("locked (1)")); },
       {"b.dwg", "a.dwg"},
       "read-only"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The plan lists b before a, so the expected not_done order (b, then a) follows the batch
    // rather than the names.
    build_tree(tree_.path(), {c.name + "/a.dwg", c.name + "/b.dwg"});
    const std::int64_t id =
        plan({{c.name + "/b.dwg", c.name + "/B.dwg"}, {c.name + "/a.dwg", c.name + "/A.dwg"}});
    c.before();
    std::vector<std::string> messages;
    std::vector<records::NotDone> not_done;
    auto counts = apply_batch(*db_, id, false, messages, {}, &not_done);
    // The lock is released right after the apply so that the next case can build in a writable
    // tree.
    locked.reset();
    ASSERT_TRUE(counts.ok());
    std::vector<records::NotDone> expected;
    for (const std::string& name : c.refused)
      expected.push_back({at(c.name + "/" + name), c.reason});
    EXPECT_EQ(not_done, expected);
    EXPECT_EQ(counts->failed, c.refused.size());
    EXPECT_EQ(messages.size(), c.refused.size());
    db_.reset();
  }
}

TEST_F(ApplyRenames, ARenameRefusedInAReadOnlyFolderIsNamedAmongTheRenamed) {
  build_tree(tree_.path(), {"open/a.dwg", "shut/b.dwg"});
  ApplyResult result;
  {
    // The guard ends with this block, so the tree is writable again before list_tree reads it.
    ReadOnlyFolder shut(at("shut"));
    result = rename({{at("open/a.dwg"), "A.dwg"}, {at("shut/b.dwg"), "B.dwg"}});
  }
  EXPECT_EQ(result.applied, 1u);
  EXPECT_EQ(result.skipped, 1u);
  // Only the refused file appears in not_done, with the reason "read-only"; the renamed one is not
  // listed.
  EXPECT_EQ(result.not_done, (std::vector<records::NotDone>{{at("shut/b.dwg"), "read-only"}}));
  EXPECT_EQ(list_tree(tree_.path()),
            (std::vector<std::string>{"open/", "open/A.dwg:10", "shut/", "shut/b.dwg:10"}));
}

TEST_F(ApplyBatch, RowsThatAreNotPendingAreNeverRetried) {
  build_tree(tree_.path(), {"a.dwg", "b.dwg"});
  const std::int64_t id = plan({{"a.dwg", "A.dwg"}, {"b.dwg", "B.dwg"}});
  // Row 1 is set to in_progress by hand. Because only pending rows are carried out, a.dwg stays
  // and only b.dwg moves.
  ASSERT_TRUE(exec_sql(raw_db(*db_), "UPDATE renames SET status='in_progress' WHERE id=1").ok());
  std::vector<std::string> messages;
  auto counts = apply_batch(*db_, id, false, messages);
  ASSERT_TRUE(counts.ok());
  EXPECT_EQ(counts->moved, 1u);
  EXPECT_EQ(list_tree(tree_.path()), (std::vector<std::string>{"B.dwg:5", "a.dwg:5"}));
}

// The statements that set rows' statuses while `db` applies, by their SQL.
class StatusStatements {
 public:
  // Traces every statement run on db and removes the hook when destroyed.
  explicit StatusStatements(sqlite3* db) : db_(db) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatusStatements::seen, this);
  }
  ~StatusStatements() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  std::size_t count() const { return count_; }

 private:
  // sqlite3_sql gives the statement's prepared text, and any text containing "renames SET status"
  // counts as one marking.
  static int seen(unsigned, void* self, void* stmt, void*) {
    const std::string sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    if (sql.find("renames SET status") != std::string::npos) {
      ++static_cast<StatusStatements*>(self)->count_;
    }
    return 0;
  }
  sqlite3* db_;
  std::size_t count_ = 0;
};

// Each group's rows are made in progress, then done, each in one statement whatever the
// group's size: a statement per row cost the engine more than the row itself. The rows
// refused at the check or at the move, in any group, are each marked failed apart, and every
// row ends as it should.
TEST_F(ApplyBatch, AGroupsRowsAreMarkedInAStatementNotOneEach) {
  // kRowsPerCommit + 40 rows make two groups, the second of 40 rows.
  const std::size_t files = kRowsPerCommit + 40;
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::string>> moves;
  for (std::size_t i = 0; i < files; ++i) {
    names.push_back("f" + number(static_cast<int>(i)) + ".dwg");
    moves.emplace_back(names.back(), "g" + number(static_cast<int>(i)) + ".dwg");
  }
  build_tree(tree_.path(), names);
  const std::int64_t id = plan(moves);
  // Row ids are consecutive from first, so row - first is an index into moves.
  const std::int64_t first = std::stoll(
      query_rows(journal(), "SELECT min(id) FROM renames WHERE batch_id=" + std::to_string(id))
          .front());
  // Refused at the check: row 3 of the first group and the second group's first row.
  write_file(at(moves[3].second), "taken");
  // Writing the target in advance makes the check refuse the second group's first row.
  write_file(at(moves[kRowsPerCommit].second), "taken");
  std::vector<std::string> messages;
  std::optional<StatusStatements> statements;
  statements.emplace(raw_db(*db_));
  // Refused at the move: row 7, and the last row of the batch.
  auto counts = apply_batch(*db_, id, false, messages, [&](ApplyStep step, std::int64_t row) {
    if (step != ApplyStep::before_move) return;
    if (row == first + 7 || row == first + static_cast<std::int64_t>(files) - 1) {
      write_file(at(moves[static_cast<std::size_t>(row - first)].second), "arrived late");
    }
  });
  // The count is read and the hook removed before the journal queries below, so they are not
  // counted.
  const std::size_t marked_by = statements->count();
  statements.reset();
  ASSERT_TRUE(counts.ok()) << counts.error().text;
  EXPECT_EQ(counts->moved, files - 4);
  EXPECT_EQ(counts->failed, 4u);
  std::vector<std::string> expected(files, "done");
  for (const std::size_t failed : {std::size_t{3}, std::size_t{7}, kRowsPerCommit, files - 1}) {
    expected[failed] = "failed";
  }
  EXPECT_EQ(row_statuses(journal(), id), expected);
  // Two groups: in progress and done once each, and the four refused rows.
  EXPECT_EQ(marked_by, 2u * 2u + 4u);
}

}  // namespace
}  // namespace dravolint::journal
