// The repath job over real folders and a real journal, with batches made by the real apply.
#include "repath/generate.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "journal/apply.h"
#include "journal/journal.h"
#include "journal/move.h"
#include "journal/undo.h"
#include "platform/fs.h"
#include "rules/builtins.h"
#include "rules/compile.h"
#include "support/temp_dir.h"

namespace dravolint::repath {
namespace {

using dravolint::testing::TempDir;
using dravolint::testing::write_file;
using namespace std::chrono_literals;

std::string dxf_host(const std::vector<std::pair<std::string, std::string>>& refs) {
  std::string blocks;
  for (const auto& [name, path] : refs)
    blocks += "0\nBLOCK\n2\n" + name + "\n70\n4\n1\n" + path + "\n0\nENDBLK\n";
  return "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n0\nEOF\n";
}

rules::CompiledRuleset ruleset() {
  auto compiled = rules::compile_ruleset(rules::default_ruleset());
  EXPECT_TRUE(compiled.ok());
  return std::move(compiled.value());
}

// "host: block old -> new" per entry.
std::vector<std::string> entries(const records::RepathResult& result) {
  std::vector<std::string> out;
  for (const auto& host : result.per_host) {
    for (const auto& e : host.entries)
      out.push_back(host.host_name + ": " + e.block + " " + e.old_path + " -> " + e.new_path);
  }
  return out;
}

class Generate : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("PATH", (dir_ / "empty").c_str(), 1);
    ::unsetenv("DWGREAD");
    root_ = dir_ / "P";
    write_file(root_ + "/Sheets/A.dxf",
               dxf_host({{"BASE", "..\\Xrefs\\Base.dwg"}, {"GRIDREF", "Base.dwg"}}));
    write_file(root_ + "/Sheets/B.dxf", dxf_host({{"OTHER", "..\\Other\\Base.dwg"}}));
    write_file(root_ + "/Xrefs/Base.dwg", "x");
    write_file(root_ + "/Other/Base.dwg", "x");
  }
  void TearDown() override { ::setenv("PATH", "/usr/bin:/bin", 1); }
  std::int64_t rename(const std::string& old_path, const std::string& new_name) {
    auto applied = journal::apply_rename_items(journal_, {records::RenameItem{old_path, new_name}});
    EXPECT_TRUE(applied.ok()) << applied.error().text;
    return applied.ok() ? applied->batch_id : 0;
  }
  Result<records::RepathResult> run(RepathMode mode, const std::string& root = "") {
    return generate_repath_script(root.empty() ? root_ : root, ruleset(), mode, journal_,
                                  std::nullopt, "t", 5s);
  }

  TempDir dir_;
  std::string root_;
  std::string journal_ = dir_ / "data/changelog.sqlite";
};

TEST_F(Generate, BatchRepointsOnlyReferencesToTheRenamedFile) {
  const std::int64_t id = rename(root_ + "/Xrefs/Base.dwg", "Base-R2.dwg");  // batch root: P/Xrefs
  auto result = run({RepathMode::Kind::batch, id});
  ASSERT_TRUE(result.ok()) << result.error().text;
  // B.dxf's reference leads to the untouched Other/Base.dwg and stays; the bare name in A
  // finds the one renamed Base.dwg and is written relative to A.
  EXPECT_EQ(entries(*result),
            (std::vector<std::string>{"A.dxf: BASE ..\\Xrefs\\Base.dwg -> ..\\Xrefs\\Base-R2.dwg",
                                      "A.dxf: GRIDREF Base.dwg -> ..\\Xrefs\\Base-R2.dwg"}));
  EXPECT_EQ(result->unresolved, 0u);
  EXPECT_NE(result->script_text.find("\"..\\Xrefs\\Base-R2.dwg\""), std::string::npos);
}

TEST_F(Generate, BatchRefusals) {
  const std::int64_t id = rename(root_ + "/Xrefs/Base.dwg", "Base-R2.dwg");
  auto missing = run({RepathMode::Kind::batch, 99});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text, "Change-log batch #99 was not found.");
  write_file(dir_ / "Elsewhere/x.txt", "x");
  auto other = run({RepathMode::Kind::batch, id}, dir_ / "Elsewhere");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error().text, "Batch #" + std::to_string(id) +
                                    " was recorded for a different folder (" + root_ +
                                    "/Xrefs) — pick a batch from this folder, or use Repair mode.");
  // A folder whose name merely begins with the batch's is another folder.
  write_file(root_ + "/Xrefs2/x.txt", "x");
  auto sibling = run({RepathMode::Kind::batch, id}, root_ + "/Xrefs2");
  ASSERT_FALSE(sibling.ok());
  EXPECT_NE(sibling.error().text.find("was recorded for a different folder"), std::string::npos);
  // The batch's own folder and the folders above it (up to the audited one) are accepted.
  EXPECT_TRUE(run({RepathMode::Kind::batch, id}, root_ + "/Xrefs").ok());
  EXPECT_TRUE(run({RepathMode::Kind::batch, id}, root_ + "/").ok());
  auto not_folder = run({RepathMode::Kind::repair}, dir_ / "nope");
  ASSERT_FALSE(not_folder.ok());
  EXPECT_EQ(not_folder.error().text, "Folder not found: " + (dir_ / "nope"));
}

TEST_F(Generate, UndoneBatchPlansNothing) {
  const std::int64_t id = rename(root_ + "/Xrefs/Base.dwg", "Base-R2.dwg");
  auto undone = journal::undo_batch(journal_, id);
  ASSERT_TRUE(undone.ok()) << undone.error().text;
  auto result = run({RepathMode::Kind::batch, id});
  ASSERT_TRUE(result.ok()) << result.error().text;
  EXPECT_TRUE(result->per_host.empty());
  EXPECT_EQ(result->hosts_affected, 0u);
  EXPECT_NE(result->script_text.find(";; Nothing to repath - no affected references were found.\n"),
            std::string::npos);
}

TEST_F(Generate, MoveBatchRootedAtTheFolder) {
  auto moved = journal::apply_move_batch(
      journal_, journal::kKindReorg, root_,
      {records::MoveItem{root_ + "/Xrefs/Base.dwg", root_ + "/Base/Base.dwg"}});
  ASSERT_TRUE(moved.ok()) << moved.error().text;
  auto result = run({RepathMode::Kind::batch, moved->batch_id});
  ASSERT_TRUE(result.ok()) << result.error().text;
  EXPECT_EQ(entries(*result),
            (std::vector<std::string>{"A.dxf: BASE ..\\Xrefs\\Base.dwg -> ..\\Base\\Base.dwg",
                                      "A.dxf: GRIDREF Base.dwg -> ..\\Base\\Base.dwg"}));
  EXPECT_EQ(result->mode, "batch");
}

// A batch stopped by a crash between moves: a row begun but never finished counts only where
// its file arrived, so no reference is pointed at a file that is not there.
TEST_F(Generate, InterruptedRowsCountOnlyWhereTheFileArrived) {
  write_file(root_ + "/Sheets/C.dxf", dxf_host({{"GRID", "..\\Xrefs\\Grid.dwg"}}));
  write_file(root_ + "/Xrefs/Grid.dwg", "x");
  const std::vector<journal::PlannedRename> planned = {
      {root_ + "/Xrefs/Base.dwg", root_ + "/Xrefs/Base-R2.dwg", 1},
      {root_ + "/Xrefs/Grid.dwg", root_ + "/Xrefs/Grid-R2.dwg", 1}};
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto db = journal::open_changelog(journal_);
    if (!db.ok()) ::_exit(2);
    auto id = journal::create_batch(*db, journal::kKindRename, root_ + "/Xrefs", planned);
    if (!id.ok()) ::_exit(2);
    std::vector<std::string> messages;
    (void)journal::apply_batch(*db, *id, false, messages,
                               [](journal::ApplyStep step, std::int64_t) {
                                 if (step == journal::ApplyStep::after_move)
                                   ::kill(::getpid(), SIGKILL);  // after the first move
                               });
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  ASSERT_TRUE(platform::is_present(root_ + "/Xrefs/Base-R2.dwg"));
  ASSERT_TRUE(platform::is_present(root_ + "/Xrefs/Grid.dwg"));

  auto result = run({RepathMode::Kind::batch, 1});
  ASSERT_TRUE(result.ok()) << result.error().text;
  EXPECT_EQ(entries(*result),
            (std::vector<std::string>{"A.dxf: BASE ..\\Xrefs\\Base.dwg -> ..\\Xrefs\\Base-R2.dwg",
                                      "A.dxf: GRIDREF Base.dwg -> ..\\Xrefs\\Base-R2.dwg"}));
}

TEST_F(Generate, RepairFindsTheOneMatchAndLeavesDrivePathsAlone) {
  write_file(root_ + "/Sheets/C.dxf", dxf_host({{"GONE", "..\\Xrefs\\Moved.dwg"},
                                                {"DRIVE", "C:\\Elsewhere\\Nowhere.dwg"},
                                                {"TWICE", "..\\Old\\Base.dwg"}}));
  write_file(root_ + "/Archive/Moved.dwg", "x");
  auto result = run({RepathMode::Kind::repair});
  ASSERT_TRUE(result.ok()) << result.error().text;
  EXPECT_EQ(entries(*result),
            std::vector<std::string>{"C.dxf: GONE ..\\Xrefs\\Moved.dwg -> ..\\Archive\\Moved.dwg"});
  // TWICE and the bare Base.dwg of A.dxf (not beside it): two Base.dwg in the folder.
  EXPECT_EQ(result->unresolved, 2u);
  EXPECT_EQ(result->mode, "repair");
  // Each of them is named with its host, so the user knows which drawing to fix by hand.
  std::vector<std::string> unresolved;
  for (const records::XrefEdge& e : result->unresolved_references)
    unresolved.push_back(e.host_path + ": " + e.block + " " + e.raw_path + " (" +
                         e.referenced_name + ")");
  EXPECT_EQ(unresolved, (std::vector<std::string>{
                            root_ + "/Sheets/A.dxf: GRIDREF Base.dwg (Base.dwg)",
                            root_ + "/Sheets/C.dxf: TWICE ..\\Old\\Base.dwg (Base.dwg)"}));
}

}  // namespace
}  // namespace dravolint::repath

namespace dravolint::repath {
namespace {

// A drawing whose references cannot be read has none of them in the plan, and the answer
// names it with the reader's reason, as the reference map does.
TEST_F(Generate, ThePlanNamesTheDrawingsItCouldNotRead) {
  write_file(root_ + "/Sheets/C.dxf", "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nCUT");  // cut short
  auto result = run({RepathMode::Kind::repair});
  ASSERT_TRUE(result.ok()) << result.error().text;
  EXPECT_EQ(result->hosts_scanned, 2u);  // those read; the unreadable one is counted apart
  EXPECT_EQ(result->hosts_unreadable, 1u);
  ASSERT_EQ(result->unreadable.size(), 1u);
  EXPECT_EQ(result->unreadable[0].host_path, root_ + "/Sheets/C.dxf");
  EXPECT_FALSE(result->unreadable[0].reason.empty());
}

}  // namespace
}  // namespace dravolint::repath
