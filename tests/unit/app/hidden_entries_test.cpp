// Hidden files and folders are left out alike by every feature that looks at what lies under
// a folder: a drawing in .backup/ is neither flagged by the audit nor left out only by the
// duplicate search and the reorganisation, as it was when each feature had its own rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/command_fixture.h"
#include "support/temp_dir.h"

namespace dravolint::app {
namespace {

using namespace dravolint::testing;

// Every file is named alike, so each one is a fix for the audit, a member of one duplicate
// group, a row of the plan and a name to learn from, unless it is left out.
const std::vector<std::string> kTree = {
    "job/Plan 1.dwg",          "job/.Plan 1.dwg",
    "job/.backup/Plan 1.dwg",  "job/.backup/deep/Plan 1.dwg",
    "job/Sub/Plan 1.dwg",      "job/Sub/.Plan 1.dwg",
    "job/Sub/.git/Plan 1.dwg", "job/Zone/Plan 1.dwg",
};
const std::vector<std::string> kKept = {"job/Plan 1.dwg", "job/Sub/Plan 1.dwg",
                                        "job/Zone/Plan 1.dwg"};

class HiddenEntries : public CommandFixture {
 public:
  using CommandFixture::dir_;
  using CommandFixture::events_;
  using CommandFixture::run_text;

  void SetUp() override {
    CommandFixture::SetUp();
    for (const std::string& file : kTree) write_file(dir_ / file, "same");
  }

  // `paths` relative to dir_, sorted.
  std::vector<std::string> relative(const std::vector<std::string>& paths) const {
    std::vector<std::string> out;
    for (const std::string& path : paths) out.push_back(path.substr(dir_.path().size() + 1));
    std::sort(out.begin(), out.end());
    return out;
  }

  Json ok(const std::string& command, const Json& args) {
    const Reply reply = run(command, args);
    EXPECT_TRUE(reply.ok) << command << ": " << reply.body;
    return reply.ok ? parse(reply.body) : Json::object();
  }
};

struct User {
  std::string name;
  // What the user found under dir_/job, as paths relative to dir_ (sorted), or as many
  // placeholders as it counted when it names no paths.
  std::function<std::vector<std::string>(HiddenEntries&)> found;
};

class HiddenEntriesByUser : public HiddenEntries, public ::testing::WithParamInterface<User> {};

TEST_P(HiddenEntriesByUser, LeavesOutEveryHiddenFileAndEverythingInAHiddenFolder) {
  EXPECT_EQ(GetParam().found(*this), kKept);
}

// The learnt draft reports only how many names it read.
std::vector<std::string> as_count(std::uint64_t n) {
  return n == kKept.size() ? kKept : std::vector<std::string>(n, "?");
}

const User kUsers[] = {
    {"audit_scan",
     [](HiddenEntries& t) {
       const Json answer = t.ok(
           "scan_folder", {{"path", t.dir_ / "job"}, {"ruleset", parse(tidy_template_json())}});
       std::vector<std::string> paths;
       for (const Json& row : answer["proposals"]) paths.push_back(row["path"]);
       EXPECT_EQ(answer["total"], paths.size());
       return t.relative(paths);
     }},
    {"duplicates",
     [](HiddenEntries& t) {
       const Json answer = t.ok(
           "find_duplicates", {{"path", t.dir_ / "job"}, {"ruleset", parse(tidy_template_json())}});
       std::vector<std::string> paths;
       for (const Json& group : answer["duplicates"]) {
         for (const Json& member : group["members"]) paths.push_back(member["path"]);
       }
       return t.relative(paths);
     }},
    {"reorganise_plan",
     [](HiddenEntries& t) {
       const Json answer =
           t.ok("plan_reorg", {{"path", t.dir_ / "job"},
                               {"ruleset", parse(tidy_template_json())},
                               {"layout", parse(R"({"name":"L","segments":[)"
                                                R"({"type":"literal","value":"Drawings"}]})")}});
       std::vector<std::string> paths;
       for (const Json& row : answer["plans"]) paths.push_back(row["old_path"]);
       return t.relative(paths);
     }},
    {"learn_from_folder",
     [](HiddenEntries& t) {
       const Json answer = t.ok("infer_ruleset", {{"path", t.dir_ / "job"}, {"recursive", true}});
       return as_count(answer.value("sampled", std::uint64_t{0}));
     }},
    // A tree that arrives in a watched folder is walked and its files judged as they come.
    {"watch",
     [](HiddenEntries& t) {
       build_tree(t.dir_.path(), {"watched/"});
       const Reply started =
           t.run_text("start_watch", "{\"path\":\"" + t.dir_ / "watched" +
                                         "\",\"ruleset\":" + tidy_template_json() + "}");
       EXPECT_TRUE(started.ok) << started.body;
       EXPECT_EQ(std::rename((t.dir_ / "job").c_str(), (t.dir_ / "watched/job").c_str()), 0);
       // Changes are handled in order: once this one alerts, the tree has been judged.
       write_file(t.dir_ / "watched/Last 9.dwg", "");
       t.events_.wait_for_event("watch:alert", "Last 9.dwg");
       std::vector<std::string> paths;
       for (const Event& e : t.events_.events()) {
         if (e.name != "watch:alert") continue;
         const std::string path = parse(e.payload)["path"];
         if (path.find("/watched/job/") == std::string::npos) continue;
         paths.push_back(path.substr(0, path.find("/watched/")) +
                         path.substr(path.find("/watched/") + 8));
       }
       return t.relative(paths);
     }},
};

INSTANTIATE_TEST_SUITE_P(App, HiddenEntriesByUser, ::testing::ValuesIn(kUsers),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::app
