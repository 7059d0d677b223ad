/*
 * Checks the folder-wide map of references and the impact check against temporary folders built
 * from a Tree of DXF hosts and plain files. Parameterised cases write the folder, run
 * build_xref_graph or analyse_xref_impact with no dwgread reachable, and flatten the answer into
 * short strings, so grouping, presence and order are compared in one expectation. Separate tests
 * pin the order of edges, the errors for a root that is not a folder, the wording of the scan note
 * and which extensions count as reference files.
 */
#include "xref/graph.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/xref_fixtures.h"

namespace dravolint::xref {
namespace {

using namespace dravolint::testing;
using namespace std::chrono_literals;

// "host.dxf" -> its references as (block, saved path); other files are written as they are.
struct Tree {
  // Each host pairs a path under the temporary folder with the (block, saved path) pairs handed to
  // dxf_host; each plain file gets the content x and only serves to make a name present.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> hosts;
  std::vector<std::string> files;
};

void build(const TempDir& dir, const Tree& tree) {
  for (const auto& [host, refs] : tree.hosts) write_file(dir / host, dxf_host(refs));
  for (const auto& file : tree.files) write_file(dir / file, "x");
}

// A reference as "name:hosts:present".
std::vector<std::string> summary(const records::XrefGraphResult& graph) {
  std::vector<std::string> out;
  for (const auto& r : graph.references) {
    // The middle count is hosts.size(), which counts edges rather than distinct hosts: two blocks
    // in one host give 2, as two_blocks_of_one_host_count_twice expects.
    out.push_back(r.referenced_name + ":" + std::to_string(r.hosts.size()) + ":" +
                  (r.present ? "present" : "missing"));
  }
  return out;
}

struct GraphCase {
  std::string name;
  Tree tree;
  std::vector<std::string> expected;
};

// Site.DWG and ..\x\site.dwg share a last component apart from case, so they form one reference
// with 2 hosts, spelled as in h1. PLAN.DWG two folders away makes plan.dwg present. A block with
// no saved path matches grid.pdf by stem but not gridlines.pdf. A.dwg and b.dwg, with 3 hosts
// each, precede c.dwg.
const GraphCase kGraphCases[] = {
    {"case_differences_share_one_reference",
     {{{"h1.dxf", {{"A", "Site.DWG"}}}, {"h2.dxf", {{"B", "..\\x\\site.dwg"}}}}, {}},
     {"Site.DWG:2:missing"}},
    {"two_blocks_of_one_host_count_twice",
     {{{"h.dxf", {{"A", "base.dwg"}, {"B", "..\\base.dwg"}}}}, {}},
     {"base.dwg:2:missing"}},
    {"present_by_name_anywhere_under_the_root",
     {{{"sheets/h.dxf", {{"A", "..\\xrefs\\plan.dwg"}}}}, {"other/deep/PLAN.DWG"}},
     {"plan.dwg:1:present"}},
    {"name_only_matches_any_stem", {{{"h.dxf", {{"GRID", ""}}}}, {"grid.pdf"}}, {"GRID:1:present"}},
    {"name_only_without_a_stem_is_missing",
     {{{"h.dxf", {{"GRID", ""}}}}, {"gridlines.pdf"}},
     {"GRID:1:missing"}},
    {"ignored_file_is_not_present",
     {{{"h.dxf", {{"A", "base.dwg"}}}}, {"_old/base.dwg"}},
     {"base.dwg:1:missing"}},
    {"more_hosts_first_then_by_key",
     {{{"h1.dxf", {{"1", "b.dwg"}, {"2", "A.dwg"}, {"3", "c.dwg"}}},
       {"h2.dxf", {{"1", "b.dwg"}, {"2", "A.dwg"}}},
       {"h3.dxf", {{"1", "b.dwg"}, {"2", "a.dwg"}}}},
      {}},
     {"A.dwg:3:missing", "b.dwg:3:missing", "c.dwg:1:missing"}},
    {"no_hosts", {{}, {"readme.txt"}}, {}},
};

void PrintTo(const GraphCase& c, std::ostream* out) {
  *out << c.name;
}

class Graph : public ::testing::TestWithParam<GraphCase> {};

TEST_P(Graph, GroupsReferencesAndTellsWhatIsPresent) {
  TempDir dir;
  NoDwgread none;
  build(dir, GetParam().tree);
  // plain_ruleset({"_old"}) is what keeps _old/base.dwg from counting in
  // ignored_file_is_not_present.
  auto graph = build_xref_graph(dir.path(), plain_ruleset({"_old"}), std::nullopt, 5s);
  ASSERT_TRUE(graph.ok()) << graph.error().text;
  EXPECT_EQ(summary(*graph), GetParam().expected);
  // Whatever was scanned, the note ends with the safety sentence, which ScanNote checks word for
  // word below.
  EXPECT_TRUE(graph->note.ends_with(" Always keep the preview + Undo as your safety net."))
      << graph->note;
}

INSTANTIATE_TEST_SUITE_P(Xref, Graph, ::testing::ValuesIn(kGraphCases),
                         [](const auto& info) { return info.param.name; });

TEST(Graph, EdgesAreSortedByHostThenReferenceAndTheFirstNameIsKept) {
  TempDir dir;
  NoDwgread none;
  // The host paths run a/, b/, c/, but the edges come out alpha, beta, Zeta: they are sorted by
  // host name, not by path, and not by raw byte order, which would put Zeta first. Site.dwg and
  // SITE.dwg group into one reference named from a/alpha.dxf.
  build(dir, {{{"b/Zeta.dxf", {{"1", "b.dwg"}, {"2", "A.dwg"}}},
               {"a/alpha.dxf", {{"1", "Site.dwg"}}},
               {"c/beta.dxf", {{"1", "SITE.dwg"}}}},
              {}});
  // With no dwgread reachable, this .dwg host is counted in dwg_hosts_skipped, not in
  // hosts_scanned, which stays at the three DXF hosts.
  write_file(dir / "c/d.dwg", "EXIT1\n");
  auto graph = build_xref_graph(dir.path(), plain_ruleset(), std::nullopt, 5s);
  ASSERT_TRUE(graph.ok());
  std::vector<std::string> edges;
  for (const auto& e : graph->edges) edges.push_back(e.host_name + ">" + e.referenced_name);
  EXPECT_EQ(edges, (std::vector<std::string>{"alpha.dxf>Site.dwg", "beta.dxf>SITE.dwg",
                                             "Zeta.dxf>A.dwg", "Zeta.dxf>b.dwg"}));
  EXPECT_EQ(graph->references[0].referenced_name, "Site.dwg");  // the host scanned first
  EXPECT_EQ(graph->hosts_scanned, 3u);
  EXPECT_EQ(graph->dwg_hosts_skipped, 1u);
}

TEST(Graph, NotAFolder) {
  TempDir dir;
  write_file(dir / "file.dxf", "x");
  const std::pair<std::string, std::string> cases[] = {
      {dir / "missing", "Folder not found: "},
      {dir / "file.dxf", "Not a folder: "},
  };
  for (const auto& [root, said] : cases) {
    auto graph = build_xref_graph(root, plain_ruleset(), std::nullopt);
    ASSERT_FALSE(graph.ok());
    // Both entry points report the same text: the prefix followed by the root exactly as passed.
    EXPECT_EQ(graph.error().text, said + root);
    auto impact = analyse_xref_impact(root, plain_ruleset(), {}, std::nullopt);
    ASSERT_FALSE(impact.ok());
    EXPECT_EQ(impact.error().text, said + root);
  }
}

struct ImpactCase {
  std::string name;
  Tree tree;
  std::vector<std::string> targets;
  std::vector<std::string> expected;  // "target_name:host/block,host/block"
};

const ImpactCase kImpactCases[] = {
    {"whole_name_or_stem_never_another_type",
     {{{"h1.dxf", {{"1", "..\\a-101.DWG"}}},
       {"h2.dxf", {{"2", "A-101"}}},
       {"h3.dxf", {{"3", "x\\a-101"}}},
       {"h4.dxf", {{"4", "A-101.pdf"}}}},
      {}},
     {"C:\\p\\A-101.dwg"},
     {"A-101.dwg:h1.dxf/1,h2.dxf/2,h3.dxf/3"}},
    {"posix_target",
     {{{"h.dxf", {{"1", "..\\base.dwg"}}}}, {}},
     {"/srv/job/base.dwg"},
     {"base.dwg:h.dxf/1"}},
    {"unreferenced_target", {{{"h.dxf", {{"1", "base.dwg"}}}}, {}}, {"/srv/other.dwg"}, {}},
    {"same_target_twice",
     {{{"h.dxf", {{"1", "base.dwg"}}}}, {}},
     {"/a/base.dwg", "/a/base.dwg"},
     {"base.dwg:h.dxf/1", "base.dwg:h.dxf/1"}},
    {"upper_case_first_on_a_tie",
     {{{"h.dxf", {{"1", "b.dwg"}, {"2", "B.dwg"}}}}, {}},
     {"/a/b.dwg", "/a/B.dwg"},
     {"B.dwg:h.dxf/1,h.dxf/2", "b.dwg:h.dxf/1,h.dxf/2"}},
    {"more_hosts_first",
     {{{"h1.dxf", {{"1", "a.dwg"}, {"2", "z.dwg"}}}, {"h2.dxf", {{"1", "z.dwg"}}}}, {}},
     {"/a/a.dwg", "/a/z.dwg"},
     {"z.dwg:h1.dxf/2,h2.dxf/1", "a.dwg:h1.dxf/1"}},
    {"duplicate_host_and_block_dropped",
     {{{"h.dxf", {{"1", "a.dwg"}, {"1", "..\\a.dwg"}}}}, {}},
     {"/a/a.dwg"},
     {"a.dwg:h.dxf/1"}},
    {"target_ending_in_a_separator_passed_over",
     {{{"h.dxf", {{"1", "a.dwg"}}}}, {}},
     {"/a/", "C:\\a\\"},
     {}},
};

void PrintTo(const ImpactCase& c, std::ostream* out) {
  *out << c.name;
}

class Impact : public ::testing::TestWithParam<ImpactCase> {};

TEST_P(Impact, WarnsForEveryReferencedTarget) {
  TempDir dir;
  NoDwgread none;
  build(dir, GetParam().tree);
  auto impact =
      analyse_xref_impact(dir.path(), plain_ruleset(), GetParam().targets, std::nullopt, 5s);
  ASSERT_TRUE(impact.ok()) << impact.error().text;
  std::vector<std::string> got;
  for (const auto& w : impact->warnings) {
    std::string line = w.target_name + ":";
    for (std::size_t i = 0; i < w.hosts.size(); ++i)
      line += (i ? "," : "") + w.hosts[i].host_name + "/" + w.hosts[i].block;
    got.push_back(line);
  }
  EXPECT_EQ(got, GetParam().expected);
  // Each warning's target_path must be one of the targets exactly as given.
  for (std::size_t i = 0; i < impact->warnings.size(); ++i) {
    EXPECT_NE(std::find(GetParam().targets.begin(), GetParam().targets.end(),
                        impact->warnings[i].target_path),
              GetParam().targets.end());
  }
  // Every host in these cases is DXF, so hosts_scanned equals the number of hosts written.
  EXPECT_EQ(impact->hosts_scanned, GetParam().tree.hosts.size());
}

INSTANTIATE_TEST_SUITE_P(Xref, Impact, ::testing::ValuesIn(kImpactCases),
                         [](const auto& info) { return info.param.name; });

TEST(ScanNote, SaysWhatWasReadAndWhatWasNot) {
  EXPECT_EQ(xref_scan_note(true, 0),
            "Host drawings are read from DXF and DWG files (DWG via LibreDWG/dwgread, run as a "
            "separate read-only "
            "process). Always keep the preview + Undo as your safety net.");
  // Only this second wording mentions the count, here 4 DWG hosts not scanned.
  EXPECT_EQ(xref_scan_note(false, 4),
            "Host drawings are read from DXF files; DWG hosts need LibreDWG (dwgread) installed — "
            "put it on PATH or "
            "set the DWGREAD environment variable. 4 DWG host drawing(s) in this folder were NOT "
            "scanned (LibreDWG "
            "not found), so a reference inside those .dwg files won't be detected. Always keep the "
            "preview + Undo "
            "as your safety net.");
}

TEST(ReferenceFileType, SeventeenTypesByTheLastExtension) {
  // Only the last extension decides, whatever its case: a.dwg.bak fails, a name that is only .dwg
  // or has no dot fails, a type in a folder component does not count for the file below it, and a
  // non-UTF-8 byte fails.
  const std::pair<const char*, bool> cases[] = {
      {"a.dwg", true},         {"A.DWFX", true},         {"scan.JPEG", true},  {"x.ecw", true},
      {"C:\\p\\a.Sid", true},  {"/p/a.tif", true},       {"a.dwg.bak", false}, {".dwg", false},
      {"dwg", false},          {"a.doc", false},         {"GRID", false},      {"a.\xff", false},
      {"dir.dwg/file", false}, {"dir.dwg\\file", false},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(is_reference_file_type(name), expected) << name;
}

}  // namespace
}  // namespace dravolint::xref
