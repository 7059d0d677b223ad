// The duplicate commands through dispatch over real folders, a real journal and a real
// dismissed-dupes.json: search, marks and their restore, the archive plan and its apply.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/args.h"
#include "app/dispatch.h"
#include "records/ruleset.h"
#include "rules/builtins.h"
#include "support/command_fixture.h"
#include "support/temp_dir.h"

namespace dravolint::app {
namespace {

using namespace dravolint::testing;

// Runs the duplicate commands through the shared command fixture against a five-file tree under
// job/: three plan drawings, one of them in sub/, and two road drawings, which the search reports
// as one group of three and one of two.
class DuplicateCommands : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    build_tree(root(), {"plan.dwg", "plan (1).dwg", "sub/plan copy.dwg", "road.dwg", "road 2.dwg"});
  }
  std::string root() const { return dir_ / "job"; }
  // The dismissed-groups store that the duplicate commands keep in the app's data folder.
  std::string store() const { return dir_ / "data/dismissed-dupes.json"; }
  // Runs find_duplicates on the job folder with the default ruleset; a failed reply is reported
  // and yields a null Json, so the test fails on its own assertions rather than on a parse error.
  Json find(const Json& options = Json::object()) {
    const Reply found =
        run("find_duplicates", {{"path", root()}, {"ruleset", ruleset()}, {"options", options}});
    EXPECT_TRUE(found.ok) << found.body;
    return found.ok ? parse(found.body) : Json();
  }
  // The default ruleset turned into its JSON text and parsed back, in the form the page sends it.
  static Json ruleset() { return parse(records::ruleset_to_json(rules::default_ruleset())); }
  // The member paths of each group, as the page sends them back.
  static std::vector<std::vector<std::string>> groups(const Json& report) {
    std::vector<std::vector<std::string>> out;
    for (const Json& group : report["duplicates"]) {
      std::vector<std::string> paths;
      for (const Json& m : group["members"]) paths.push_back(m["path"].get<std::string>());
      out.push_back(paths);
    }
    return out;
  }
};

TEST_F(DuplicateCommands, DismissHidesTheGroupUntilRestored) {
  Json report = find();
  ASSERT_EQ(report["groups"], 2);
  // total counts the files across all groups: 3 + 2 = 5.
  EXPECT_EQ(report["total"], 5);
  const auto found = groups(report);
  // Group order is not relied on, so the two-member road group is picked by its size.
  const auto& road = found[0].size() == 2 ? found[0] : found[1];

  Json members = Json::array();
  for (auto it = road.rbegin(); it != road.rend(); ++it) members.push_back(*it);  // another order
  // The reversed order here and the original order below both name the same group.
  ASSERT_TRUE(run("dismiss_duplicate_group", {{"root", root()}, {"members", members}}).ok);
  // A second dismissal of the same group succeeds with null and leaves a single entry in the
  // store, so a group is stored once whatever order its members arrive in.
  const Reply again = run("dismiss_duplicate_group", {{"root", root()}, {"members", road}});
  ASSERT_TRUE(again.ok) << again.body;
  EXPECT_EQ(again.body, "null");
  EXPECT_EQ(parse(read_file(store()))["dismissed"].size(), 1u);

  // The dismissed group is left out of the search and counted under dismissed instead.
  report = find();
  EXPECT_EQ(report["groups"], 1);
  EXPECT_EQ(report["dismissed"], 1);
  // Root texts are exact: the same folder with a trailing "/" has no marks.
  const Reply other = run("find_duplicates", {{"path", root() + "/"}, {"ruleset", ruleset()}});
  ASSERT_TRUE(other.ok) << other.body;
  EXPECT_EQ(parse(other.body)["dismissed"], 0);

  // restore_dismissed_duplicates answers how many marks it removed for that root: 1 the first
  // time, and 0 once none are left.
  EXPECT_EQ(run("restore_dismissed_duplicates", {{"root", root()}}).body, "1");
  EXPECT_EQ(run("restore_dismissed_duplicates", {{"root", root()}}).body, "0");
  EXPECT_EQ(find()["groups"], 2);
}

TEST_F(DuplicateCommands, ArchivedCopiesDropOutAndTheKeeperIsNeverOffered) {
  // The keeper plan.dwg is not in the list; only the two copies are planned.
  const Json plan_args = {{"root", root()},
                          {"paths", {root() + "/plan (1).dwg", root() + "/sub/plan copy.dwg"}}};
  const Reply planned = run("plan_archive_duplicates", plan_args);
  ASSERT_TRUE(planned.ok) << planned.body;
  const Json plan = parse(planned.body);
  ASSERT_EQ(plan["total"], 2);
  Json items = Json::array();
  // No target exists yet, so no row collides; each item for apply_archive keeps just the row's old
  // and new paths.
  for (const Json& row : plan["plans"]) {
    EXPECT_FALSE(row["collision"].get<bool>());
    items.push_back({{"old_path", row["old_path"]}, {"new_path", row["new_path"]}});
  }
  // Each archived file keeps its path relative to the root, now under root/_archive, so sub/plan
  // copy.dwg lands in _archive/sub/.
  EXPECT_EQ(plan["plans"][1]["new_path"], root() + "/_archive/sub/plan copy.dwg");
  const Reply applied = run("apply_archive", {{"root", root()}, {"items", items}});
  ASSERT_TRUE(applied.ok) << applied.body;
  // applied counts the files moved.
  EXPECT_EQ(parse(applied.body)["applied"], 2);

  // The rescan does not look inside _archive: plan.dwg stands alone and is in no group, so
  // a second archive could never move it.
  const Json report = find();
  // Five files minus the two archived copies leaves three in the rescan.
  EXPECT_EQ(report["total"], 3);
  for (const auto& paths : groups(report)) {
    for (const auto& p : paths) EXPECT_EQ(p.find("plan"), std::string::npos) << p;
  }
  // Planning the same copies again collides with what is archived.
  const Json again = parse(run("plan_archive_duplicates", plan_args).body);
  // A row is marked as colliding when its target path is already taken.
  EXPECT_TRUE(again["plans"][0]["collision"].get<bool>());
}

// The page sends each copy's keeper with the preview and with the archive: a copy saved over
// since the search is shown as changed, and left where it is by the archive.
TEST_F(DuplicateCommands, ACopyChangedSinceTheSearchIsShownAndLeft) {
  // All three plan files get the same contents, so at the start every copy matches its keeper.
  for (const char* name : {"plan.dwg", "plan (1).dwg", "sub/plan copy.dwg"}) {
    write_file(root() + "/" + name, "the same drawing");
  }
  const std::string keeper = root() + "/plan.dwg";
  const std::vector<std::string> copies = {root() + "/plan (1).dwg", root() + "/sub/plan copy.dwg"};
  // Saving over the second copy stands for work done after the search.
  write_file(copies[1], "new work saved");
  // keepers pairs one keeper with each path, in order, so both copies are compared against
  // plan.dwg.
  const Reply planned = run("plan_archive_duplicates",
                            {{"root", root()}, {"paths", copies}, {"keepers", {keeper, keeper}}});
  ASSERT_TRUE(planned.ok) << planned.body;
  const Json plan = parse(planned.body);
  // A row with nothing against it has no reason key at all, while the overwritten copy carries
  // reason "changed".
  EXPECT_FALSE(plan["plans"][0].contains("reason"));
  EXPECT_EQ(plan["plans"][1]["reason"], "changed");

  Json items = Json::array();
  for (const Json& row : plan["plans"]) {
    items.push_back(
        {{"old_path", row["old_path"]}, {"new_path", row["new_path"]}, {"keeper", keeper}});
  }
  const Reply applied = run("apply_archive", {{"root", root()}, {"items", items}});
  ASSERT_TRUE(applied.ok) << applied.body;
  const Json result = parse(applied.body);
  // Only the unchanged copy is moved; the changed one is listed under not_done with its reason,
  // and its new contents stay where they were.
  EXPECT_EQ(result["applied"], 1);
  EXPECT_EQ(result["not_done"], Json::array({{{"old_path", copies[1]}, {"reason", "changed"}}}));
  EXPECT_EQ(read_file(copies[1]), "new work saved");
}

// One refused call: the test's suffix, the command, its raw JSON arguments and the exact error
// text expected.
struct Refusal {
  std::string name;
  std::string command;
  std::string args;  // "ROOT" stands for the test folder
  std::string text;  // "ROOT" likewise
};

const Refusal kRefusals[] = {
    {"one_member", "dismiss_duplicate_group", R"({"root":"ROOT","members":["ROOT/a.dwg"]})",
     "A duplicate group has at least two files."},
    {"no_members", "dismiss_duplicate_group", R"({"root":"ROOT","members":[]})",
     "A duplicate group has at least two files."},
    {"members_not_a_list", "dismiss_duplicate_group", R"({"root":"ROOT","members":"ROOT/a.dwg"})",
     "invalid args `members` for command `dismiss_duplicate_group`: invalid type: string "
     "\"ROOT/a.dwg\", expected a sequence"},
    {"find_in_missing_folder", "find_duplicates", R"({"path":"ROOT/missing","ruleset":RULESET})",
     "Folder not found: ROOT/missing"},
    {"find_path_with_nul", "find_duplicates", R"({"path":"ROOT\u0000/missing","ruleset":RULESET})",
     "invalid args `path` for command `find_duplicates`: the path holds a NUL character"},
    {"plan_in_missing_folder", "plan_archive_duplicates", R"({"root":"ROOT/missing","paths":[]})",
     "Folder not found: ROOT/missing"},
    {"plan_root_with_nul", "plan_archive_duplicates", R"({"root":"ROOT\u0000x","paths":[]})",
     "invalid args `root` for command `plan_archive_duplicates`: the path holds a NUL character"},
    {"plan_keepers_not_paired", "plan_archive_duplicates",
     R"({"root":"ROOT","paths":["ROOT/plan (1).dwg"],"keepers":["ROOT/plan.dwg","ROOT/x.dwg"]})",
     "invalid args `keepers` for command `plan_archive_duplicates`: one keeper for each path"},
};

class DuplicateRefusals : public DuplicateCommands,
                          public ::testing::WithParamInterface<Refusal> {};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // Replaces every occurrence from left to right; the search resumes after the inserted text, so a
  // replacement that itself contains from is not replaced again.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST_P(DuplicateRefusals, AreThePagesTexts) {
  std::string args = replaced(GetParam().args, "ROOT", root());
  args = replaced(args, "RULESET", ruleset().dump());
  // The substituted text goes to call as raw argument JSON, so wrong types and NUL escapes reach
  // the command's own argument parsing.
  const Reply reply = call(*app_, GetParam().command, args);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body, replaced(GetParam().text, "ROOT", root()));
  struct stat st {};
  // stat failing means the store file does not exist after the refusal.
  EXPECT_NE(::stat(store().c_str(), &st), 0) << "no store is written by a refusal";
}

INSTANTIATE_TEST_SUITE_P(App, DuplicateRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::app
