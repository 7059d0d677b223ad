#include "repath/move_impact.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace dravolint::repath {
namespace {

using records::MoveItem;
using records::XrefEdge;
using records::XrefImpactResult;
using records::XrefImpactWarning;

struct MoveCase {
  const char* what;
  const char* saved;            // the host's saved path for Base.dwg
  std::vector<MoveItem> moves;  // the batch
  bool warned;
};

// The host /p/Sheets/A1.dxf references /p/Xrefs/Base.dwg (or /p/Sheets/Base.dwg for a bare
// name); the batch is the target's move plus whatever else the case moves.
XrefImpactResult impact_for(const std::string& saved, const std::string& target) {
  XrefEdge edge{"/p/Sheets/A1.dxf", "A1.dxf", "Base", saved, "Base.dwg"};
  XrefImpactResult impact;
  impact.warnings.push_back(XrefImpactWarning{"Base.dwg", target, {edge}});
  return impact;
}

TEST(MoveImpact, WarnsOnlyWhereTheReferenceWillNotResolve) {
  const MoveCase cases[] = {
      {"host and target together, bare name",
       "Base.dwg",
       {{"/p/Sheets/Base.dwg", "/p/All/Base.dwg"}, {"/p/Sheets/A1.dxf", "/p/All/A1.dxf"}},
       false},
      {"bare name, letter case differs",
       "BASE.DWG",
       {{"/p/Sheets/Base.dwg", "/p/All/Base.dwg"}, {"/p/Sheets/A1.dxf", "/p/All/A1.dxf"}},
       false},
      {"relative path that still resolves",
       "..\\Xrefs\\Base.dwg",
       {{"/p/Xrefs/Base.dwg", "/p/2024/Xrefs/Base.dwg"},
        {"/p/Sheets/A1.dxf", "/p/2024/Sheets/A1.dxf"}},
       false},
      {"only the target moves", "Base.dwg", {{"/p/Sheets/Base.dwg", "/p/All/Base.dwg"}}, true},
      {"relative path, host and target move apart",
       "..\\Xrefs\\Base.dwg",
       {{"/p/Xrefs/Base.dwg", "/p/2024/Xrefs/Base.dwg"},
        {"/p/Sheets/A1.dxf", "/p/2025/Sheets/A1.dxf"}},
       true},
      {"target renamed in its folder",
       "Base.dwg",
       {{"/p/Sheets/Base.dwg", "/p/Sheets/Base-01.dwg"}},
       true},
      {"absolute drive path",
       "C:\\p\\Sheets\\Base.dwg",
       {{"/p/Sheets/Base.dwg", "/p/All/Base.dwg"}, {"/p/Sheets/A1.dxf", "/p/All/A1.dxf"}},
       true},
      {"UNC path",
       "\\\\srv\\p\\Base.dwg",
       {{"/p/Sheets/Base.dwg", "/p/All/Base.dwg"}, {"/p/Sheets/A1.dxf", "/p/All/A1.dxf"}},
       true},
      {"no saved path",
       "",
       {{"/p/Sheets/Base.dwg", "/p/All/Base.dwg"}, {"/p/Sheets/A1.dxf", "/p/All/A1.dxf"}},
       true},
  };
  for (const MoveCase& c : cases) {
    XrefImpactResult impact = impact_for(c.saved, c.moves.front().old_path);
    keep_breaking_references(impact, c.moves);
    EXPECT_EQ(impact.warnings.size(), c.warned ? 1u : 0u) << c.what;
  }
}

TEST(MoveImpact, WithoutMovesTheAnswerIsUnchanged) {
  XrefImpactResult impact = impact_for("Base.dwg", "/p/Sheets/Base.dwg");
  const XrefImpactResult before = impact;
  keep_breaking_references(impact, {});
  EXPECT_EQ(impact, before);
}

TEST(MoveImpact, KeepsOnlyTheHostsThatBreak) {
  // Two hosts of one target: the one moving along keeps its reference, the other loses it.
  XrefImpactResult impact;
  impact.warnings.push_back(XrefImpactWarning{
      "Base.dwg",
      "/p/Sheets/Base.dwg",
      {XrefEdge{"/p/Other/B1.dxf", "B1.dxf", "Base", "..\\Sheets\\Base.dwg", "Base.dwg"},
       XrefEdge{"/p/Sheets/A1.dxf", "A1.dxf", "Base", "Base.dwg", "Base.dwg"}}});
  keep_breaking_references(
      impact, {{"/p/Sheets/Base.dwg", "/p/All/Base.dwg"}, {"/p/Sheets/A1.dxf", "/p/All/A1.dxf"}});
  ASSERT_EQ(impact.warnings.size(), 1u);
  ASSERT_EQ(impact.warnings[0].hosts.size(), 1u);
  EXPECT_EQ(impact.warnings[0].hosts[0].host_name, "B1.dxf");
}

// The office's sheets reference ..\Xrefs\Base.dwg and, by a bare name in another letter case,
// Grid.dwg beside them (a warning names a file as its reference spells it).
// A host that moves on its own takes its saved paths with it: where they no longer lead to
// the file that stays, the check warns, naming that file and the moving host.
TEST(MoveImpact, AHostMovingAwayFromWhatItReferencesIsWarned) {
  testing::TempDir dir;
  testing::build_tree(dir.path(),
                      {"Xrefs/Base.dwg", "Sheets/Grid.dwg", "Sheets/A1.dxf", "Sheets/A2.dxf"});
  const std::string a1 = dir / "Sheets/A1.dxf";
  const std::vector<XrefEdge> edges = {
      {a1, "A1.dxf", "BASE", "..\\Xrefs\\Base.dwg", "Base.dwg"},
      {a1, "A1.dxf", "GRID", "grid.DWG", "grid.DWG"},
      {a1, "A1.dxf", "GONE", "..\\Xrefs\\Gone.dwg", "Gone.dwg"},
      {a1, "A1.dxf", "FAR", "C:\\Jobs\\Base.dwg", "Base.dwg"},
      {dir / "Sheets/A2.dxf", "A2.dxf", "BASE", "..\\Xrefs\\Base.dwg", "Base.dwg"},
  };
  struct Case {
    const char* what;
    std::vector<MoveItem> moves;
    std::vector<std::string> warned;  // "file <- hosts"
  };
  const Case cases[] = {
      {"renamed in its folder: every saved path still leads there",
       {{a1, dir / "Sheets/A-101.dxf"}},
       {}},
      {"moved one level down: both references lost, the missing and the drive path say nothing",
       {{a1, dir / "Sheets/dxf/A1.dxf"}},
       {"Base.dwg <- A1.dxf", "grid.DWG <- A1.dxf"}},
      {"moved to a sibling of Sheets: the relative path still leads to Xrefs, the bare name does "
       "not",
       {{a1, dir / "Plans/A1.dxf"}},
       {"grid.DWG <- A1.dxf"}},
      {"moved together with the file it names by bare name",
       {{a1, dir / "All/2024/A1.dxf"}, {dir / "Sheets/Grid.dwg", dir / "All/2024/Grid.dwg"}},
       {"Base.dwg <- A1.dxf"}},
      {"set aside in the folder's own archive: not worked on, not warned",
       {{a1, dir / "_archive/Sheets/A1.dxf"}},
       {}},
      {"two hosts leave the same file: one warning naming both",
       {{a1, dir / "Sheets/dxf/A1.dxf"}, {dir / "Sheets/A2.dxf", dir / "Sheets/dxf/A2.dxf"}},
       {"Base.dwg <- A1.dxf A2.dxf", "grid.DWG <- A1.dxf"}},
  };
  for (const Case& c : cases) {
    XrefImpactResult impact;
    add_references_left_behind(impact, edges, c.moves, dir / "_archive");
    std::vector<std::string> got;
    for (const XrefImpactWarning& w : impact.warnings) {
      std::string line = w.target_name + " <-";
      for (const XrefEdge& h : w.hosts) line += " " + h.host_name;
      got.push_back(line);
    }
    EXPECT_EQ(got, c.warned) << c.what;
  }
}

// A file a moving host leaves behind is named by its own path, not the host's folder with the
// saved path's ".." steps after it: the page shows the file's folder from it.
TEST(MoveImpact, AFileLeftBehindIsNamedByItsOwnPath) {
  testing::TempDir dir;
  testing::build_tree(dir.path(), {"Xrefs/Base.dwg", "Sheets/A1.dxf"});
  const std::string a1 = dir / "Sheets/A1.dxf";
  const std::vector<XrefEdge> edges = {
      {a1, "A1.dxf", "BASE", "..\\Xrefs\\.\\Base.dwg", "Base.dwg"}};
  XrefImpactResult impact;
  add_references_left_behind(impact, edges, {{a1, dir / "Sheets/dxf/A1.dxf"}}, dir / "_archive");
  ASSERT_EQ(impact.warnings.size(), 1u);
  EXPECT_EQ(impact.warnings[0].target_path, dir / "Xrefs/Base.dwg");
  EXPECT_EQ(impact.warnings[0].target_name, "Base.dwg");
}

// Only an archive batch's own _archive folder, directly in the audited folder, sets a host
// aside; every other folder is judged by where the host's saved paths lead, whatever the name
// of a folder on the way.
TEST(MoveImpact, OnlyTheAuditedFoldersOwnArchiveSetsAHostAside) {
  struct Case {
    const char* what;
    std::string root;     // the audited folder, in the temporary folder
    bool archive_batch;   // the batch is an archive batch
    std::string host_to;  // where Sheets/A1.dxf goes, in the audited folder
    std::vector<std::string> warned;
  };
  const Case cases[] = {
      {"the archive batch into the folder's own _archive",
       "job",
       true,
       "_archive/Sheets/A1.dxf",
       {}},
      {"a layout folder named _archive",
       "job",
       false,
       "_archive/Plans/A1.dxf",
       {"Base.dwg <- A1.dxf"}},
      {"a deeper folder named _archive in an archive batch",
       "job",
       true,
       "Sheets/_archive/A1.dxf",
       {"Base.dwg <- A1.dxf"}},
      {"an audited folder inside an _archive folder",
       "_archive/job",
       false,
       "Sheets/dxf/A1.dxf",
       {"Base.dwg <- A1.dxf"}},
      {"the archive batch of an audited folder inside an _archive folder",
       "_archive/job",
       true,
       "_archive/Sheets/A1.dxf",
       {}},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    const std::string root = dir / c.root;
    testing::build_tree(root, {"Xrefs/Base.dwg", "Sheets/A1.dxf"});
    const std::string a1 = root + "/Sheets/A1.dxf";
    const std::vector<XrefEdge> edges = {{a1, "A1.dxf", "BASE", "..\\Xrefs\\Base.dwg", "Base.dwg"}};
    XrefImpactResult impact;
    add_references_left_behind(impact, edges, {{a1, root + "/" + c.host_to}},
                               c.archive_batch ? root + "/_archive" : std::string());
    std::vector<std::string> got;
    for (const XrefImpactWarning& w : impact.warnings) {
      std::string line = w.target_name + " <-";
      for (const XrefEdge& h : w.hosts) line += " " + h.host_name;
      got.push_back(line);
    }
    EXPECT_EQ(got, c.warned) << c.what;
  }
}

}  // namespace
}  // namespace dravolint::repath
