#include "repath/move_impact.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace dravolint::repath
