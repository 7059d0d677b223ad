// The reference commands through dispatch: the saved dwgread_path reaches the job, the
// probe's texts reach the page unchanged, and the checks come before any job.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "app/args.h"
#include "app/dispatch.h"
#include "records/ruleset.h"
#include "rules/builtins.h"
#include "support/command_fixture.h"
#include "support/source_tree.h"
#include "support/temp_dir.h"

namespace dravolint::app {
namespace {

using namespace dravolint::testing;

std::string standin() {
  return source_path("tests/support/dwgread-standin");
}

// A minimal DXF host: a BLOCKS section with one block SITE, group 70 set to 4 (the DXF flag for an
// external reference), and group 1 set to the relative path ..\base\site.dwg.
const char kHost[] =
    "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nSITE\n70\n4\n1\n..\\base\\site."
    "dwg\n0\nENDBLK\n0\nENDSEC\n0\nEOF\n";

class XrefCommands : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    const char* path = std::getenv("PATH");
    old_path_ = path != nullptr ? path : "";
    ::setenv("PATH", (dir_ / "empty").c_str(), 1);  // no dwgread but the one saved
    ::unsetenv("DWGREAD");
    write_file(dir_ / "job/plan.dxf", kHost);
    // A .dwg host declaring one xref block, GRID; it can be read only through dwgread.
    write_file(
        dir_ / "job/sheets/a.dwg",
        "JSON\n{\"OBJECTS\":[{\"object\":\"BLOCK_HEADER\",\"blkisxref\":1,\"name\":\"GRID\"}]}");
  }
  // Puts back the PATH saved in SetUp, so later tests find their programs.
  void TearDown() override { ::setenv("PATH", old_path_.c_str(), 1); }
  // Builds arguments for a job on job/ with the default standard. Keys in extra are added, or
  // replace the base ones, as the missing-folder cases below do with path.
  Json job(Json extra = Json::object()) {
    Json args = {{"path", dir_ / "job"},
                 {"ruleset", Json::parse(records::ruleset_to_json(rules::default_ruleset()))}};
    for (auto& [key, value] : extra.items()) args[key] = value;
    return args;
  }

  std::string old_path_;
};

TEST_F(XrefCommands, GraphReadsDwgHostsOnlyThroughTheSavedDwgread) {
  Reply without = run("xref_graph", job());
  ASSERT_TRUE(without.ok) << without.body;
  Json graph = Json::parse(without.body);
  // Without a dwgread, a.dwg is counted as skipped and only plan.dxf's edge is found.
  EXPECT_EQ(graph["dwgread_available"], false);
  EXPECT_EQ(graph["dwg_hosts_skipped"], 1);
  EXPECT_EQ(graph["edges"].size(), 1u);

  ASSERT_TRUE(run("set_dwgread_path", {{"path", standin()}}).ok);
  Reply with = run("xref_graph", job());
  ASSERT_TRUE(with.ok) << with.body;
  graph = Json::parse(with.body);
  EXPECT_EQ(graph["dwgread_available"], true);
  EXPECT_EQ(graph["hosts_scanned"], 2);
  EXPECT_EQ(graph["edges"].size(), 2u);
}

TEST_F(XrefCommands, ImpactRunsForAnEmptyListAndWarnsForAReferencedTarget) {
  // An empty target list is still a valid request and answers with no warnings.
  Reply none = run("xref_impact", job({{"targets", Json::array()}}));
  ASSERT_TRUE(none.ok) << none.body;
  EXPECT_EQ(Json::parse(none.body)["warnings"], Json::array());
  // plan.dxf's SITE block resolves ..\base\site.dwg to this target, so the warning names that
  // block.
  Reply hit = run("xref_impact", job({{"targets", {dir_ / "job/base/site.dwg"}}}));
  ASSERT_TRUE(hit.ok) << hit.body;
  EXPECT_EQ(Json::parse(hit.body)["warnings"][0]["hosts"][0]["block"], "SITE");
}

// plan.dxf references ..\base\site.dwg; moved one folder down it loses it. Only an archive
// batch, setting it aside in the folder's own _archive, goes unwarned.
TEST_F(XrefCommands, OnlyAnArchiveBatchSetsAHostAsideUnwarned) {
  // site.dwg must exist so the reference resolves before any move.
  write_file(dir_ / "base/site.dwg", "site");
  const Json moves = {
      {{"old_path", dir_ / "job/plan.dxf"}, {"new_path", dir_ / "job/_archive/plan.dxf"}}};
  const struct {
    Json kind;
    std::size_t warnings;
  } kCases[] = {{"archive", 0}, {"reorg", 1}, {nullptr, 1}};
  for (const auto& c : kCases) {
    Json args = job({{"targets", {dir_ / "job/plan.dxf"}}, {"moves", moves}});
    if (!c.kind.is_null()) args["kind"] = c.kind;
    Reply reply = run("xref_impact", args);
    ASSERT_TRUE(reply.ok) << reply.body;
    const Json warnings = Json::parse(reply.body)["warnings"];
    ASSERT_EQ(warnings.size(), c.warnings) << c.kind << " " << reply.body;
    if (c.warnings > 0) {
      EXPECT_EQ(warnings[0]["hosts"][0]["host_name"], "plan.dxf");
    }
  }
}

// A link of the folder that a batch would leave leading nowhere is named with the file it
// leads to: a rename of that file, or a move without the link. A link moved with its file
// into one folder, or a batch that leaves its file alone, names none.
TEST_F(XrefCommands, ImpactNamesTheLinksABatchWouldLeaveLeadingNowhere) {
  write_file(dir_ / "job/In/A-101.dwg", "a");
  // A relative link, current.dwg to A-101.dwg beside it; it breaks if the target moves without it.
  ASSERT_EQ(::symlink("A-101.dwg", (dir_ / "job/In/current.dwg").c_str()), 0);
  auto move = [&](const std::string& from, const std::string& to) {
    return Json{{"old_path", dir_ / ("job/" + from)}, {"new_path", dir_ / ("job/" + to)}};
  };
  // The entry expected when the link stays put and its target leaves.
  const Json left = Json::array(
      {{{"link_path", dir_ / "job/In/current.dwg"}, {"target_path", dir_ / "job/In/A-101.dwg"}}});
  const struct {
    const char* name;
    Json moves;
    Json broken;
  } kCases[] = {
      {"renamed", Json::array({move("In/A-101.dwg", "In/A-102.dwg")}), left},
      {"moved_alone", Json::array({move("In/A-101.dwg", "Arch/A-101.dwg")}), left},
      {"moved_with_its_link",
       Json::array(
           {move("In/A-101.dwg", "Arch/A-101.dwg"), move("In/current.dwg", "Arch/current.dwg")}),
       Json::array()},
      {"another_file", Json::array({move("plan.dxf", "Arch/plan.dxf")}), Json::array()},
  };
  for (const auto& c : kCases) {
    Json targets = Json::array();
    // Each case targets the old paths of its own moves.
    for (const Json& m : c.moves) targets.push_back(m["old_path"]);
    Reply reply = run("xref_impact", job({{"targets", targets}, {"moves", c.moves}}));
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(Json::parse(reply.body)["broken_links"], c.broken) << c.name;
  }
  // Without the moves the batch's places are unknown: nothing is said of links.
  Reply unplaced = run("xref_impact", job({{"targets", {dir_ / "job/In/A-101.dwg"}}}));
  ASSERT_TRUE(unplaced.ok) << unplaced.body;
  EXPECT_FALSE(Json::parse(unplaced.body).contains("broken_links"));
}

TEST_F(XrefCommands, RefusalsReachThePageUnchanged) {
  struct Case {
    std::string command;
    Json args;
    std::string body;
  };
  Json bad_standard = job();
  // A standard with no fields is invalid, and is used below to check that it is refused.
  bad_standard["ruleset"]["fields"] = Json::array();
  // Each refusal's text must reach the page exactly: a blank path, a folder given as a program,
  // and a missing folder for both commands.
  const Case cases[] = {
      {"verify_dwgread", {{"path", "   "}}, "No path given."},
      {"verify_dwgread", {{"path", dir_.path()}}, "No file at that path."},
      {"xref_graph", job({{"path", dir_ / "missing"}}), "Folder not found: " + (dir_ / "missing")},
      {"xref_impact", job({{"path", dir_ / "missing"}, {"targets", Json::array()}}),
       "Folder not found: " + (dir_ / "missing")},
  };
  for (const Case& c : cases) {
    Reply reply = run(c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.command;
    EXPECT_EQ(reply.body, c.body);
  }
  // An invalid standard is refused; its text is not fixed here.
  Reply refused = run("xref_graph", bad_standard);
  EXPECT_FALSE(refused.ok);
  // Any program answers --version; one that does not name dwgread is refused.
  Reply other = run("verify_dwgread", {{"path", "/usr/bin/ls"}});
  EXPECT_FALSE(other.ok);
  EXPECT_EQ(other.body.rfind("That program does not look like dwgread: it answered \"ls ", 0), 0u)
      << other.body;
  Reply version = run("verify_dwgread", {{"path", standin()}});
  ASSERT_TRUE(version.ok) << version.body;
  // The accepted version line comes back as a JSON string.
  EXPECT_EQ(version.body, "\"dwgread 0.12.5 (stand-in)\"");
}

TEST_F(XrefCommands, RepathScriptChecksItsModeInOrder) {
  struct Case {
    Json extra;
    std::string body;
  };
  // Mode Batch is unknown, yet the refusal must not be about the mode: the standard is checked
  // before the mode.
  Json bad_standard = job({{"mode", "Batch"}, {"generatedAt", "t"}});
  bad_standard["ruleset"]["fields"] = Json::array();
  // Checks run in order. A null batchId counts as a missing one, mode matching is case-sensitive,
  // an empty mode is unknown, and batch 7 is not in the change-log.
  const Case cases[] = {
      {{{"mode", "batch"}, {"batchId", nullptr}, {"generatedAt", "t"}},
       "batch mode needs a batch_id"},
      {{{"mode", "batch"}, {"generatedAt", "t"}}, "batch mode needs a batch_id"},
      {{{"mode", "Batch"}, {"generatedAt", "t"}}, "unknown repath mode: Batch"},
      {{{"mode", ""}, {"generatedAt", "t"}}, "unknown repath mode: "},
      {{{"mode", "batch"}, {"batchId", 7}, {"generatedAt", "t"}},
       "Change-log batch #7 was not found."},
  };
  for (const Case& c : cases) {
    Reply reply = run("xref_repath_script", job(c.extra));
    EXPECT_FALSE(reply.ok) << c.body;
    EXPECT_EQ(reply.body, c.body);
  }
  Reply refused = run("xref_repath_script", bad_standard);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.body.rfind("unknown repath mode", 0), 0u);
  // Repair mode accepts the same batchId 7 that batch mode could not find, so only batch mode
  // looks the batch up.
  Reply repair =
      run("xref_repath_script", job({{"mode", "repair"}, {"batchId", 7}, {"generatedAt", "t"}}));
  ASSERT_TRUE(repair.ok) << repair.body;
  EXPECT_EQ(Json::parse(repair.body)["mode"], "repair");
}

}  // namespace
}  // namespace dravolint::app
