// The three planners, one reference at a time, over real files in a temporary folder.
#include "repath/planner.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/fs.h"
#include "platform/path_text.h"
#include "repath/move_impact.h"
#include "repath/reference_path.h"
#include "rules/builtins.h"
#include "rules/compile.h"
#include "support/temp_dir.h"

namespace dravolint::repath {
namespace {

using dravolint::testing::build_tree;
using dravolint::testing::TempDir;

// One reference of `host`, named as the host reader names it.
records::XrefEdge edge(const std::string& host, const std::string& block,
                       const std::string& saved) {
  const std::size_t cut = saved.find_last_of("/\\");
  const std::string name =
      saved.empty() ? block : saved.substr(cut == std::string::npos ? 0 : cut + 1);
  return records::XrefEdge{host, host.substr(host.rfind('/') + 1), block, saved, name};
}

// The new path of the plan's only entry, or nothing when the plan is empty.
std::optional<std::string> only_new_path(const RepathPlan& plan) {
  if (plan.per_host.empty()) return std::nullopt;
  EXPECT_EQ(plan.per_host.size(), 1u);
  EXPECT_EQ(plan.per_host[0].entries.size(), 1u);
  return plan.per_host[0].entries[0].new_path;
}

struct BatchCase {
  std::string name;
  std::string saved;
  std::string block;
  std::vector<std::pair<std::string, std::string>> renames;  // relative to P
  std::optional<std::string> expected;
};

const BatchCase kBatchCases[] = {
    {"by_path",
     "..\\Xrefs\\Base.dwg",
     "BASE",
     {{"Xrefs/Base.dwg", "Xrefs/Base-R2.dwg"}},
     "..\\Xrefs\\Base-R2.dwg"},
    {"forward_slashes",
     "../Xrefs/Base.dwg",
     "BASE",
     {{"Xrefs/Base.dwg", "Xrefs/Base-R2.dwg"}},
     "..\\Xrefs\\Base-R2.dwg"},
    {"bare_name",
     "Base.dwg",
     "BASE",
     {{"Xrefs/Base.dwg", "Xrefs/Base-R2.dwg"}},
     "..\\Xrefs\\Base-R2.dwg"},
    {"bare_name_ambiguous",
     "Base.dwg",
     "BASE",
     {{"Xrefs/Base.dwg", "Xrefs/Base-R2.dwg"}, {"Gone/Base.dwg", "Gone/Base-R3.dwg"}},
     std::nullopt},
    {"empty_path_by_stem",
     "",
     "Base",
     {{"Xrefs/Base.dwg", "Xrefs/Base-R2.dwg"}},
     "..\\Xrefs\\Base-R2.dwg"},
    {"empty_path_pdf_not_by_stem",
     "",
     "Base",
     {{"Xrefs/Base.pdf", "Xrefs/Base-R2.pdf"}},
     std::nullopt},
    // The saved path still leads to a file the batch never touched.
    {"untouched_same_name_stays",
     "..\\Other\\Base.dwg",
     "BASE",
     {{"Xrefs/Base.dwg", "Xrefs/Base-R2.dwg"}},
     std::nullopt},
    // Nothing there any more: the one renamed Base.dwg is the best match.
    {"missing_candidate_by_name",
     "..\\Gone\\Base.dwg",
     "BASE",
     {{"Xrefs/Base.dwg", "Xrefs/Base-R2.dwg"}},
     "..\\Xrefs\\Base-R2.dwg"},
    // A drive path cannot be looked at here; the new path is relative, never this
    // machine's path in backslash form.
    {"drive_path_by_name",
     "C:\\P\\Xrefs\\Base.dwg",
     "BASE",
     {{"Xrefs/Base.dwg", "Xrefs/Base-R2.dwg"}},
     "..\\Xrefs\\Base-R2.dwg"},
    {"unc_path_by_name",
     "\\\\srv\\share\\P\\Xrefs\\BASE.DWG",
     "BASE",
     {{"Xrefs/Base.dwg", "Xrefs/Base-R2.dwg"}},
     "..\\Xrefs\\Base-R2.dwg"},
    // AutoCAD resolves a saved path without regard to letter case: so does the plan, also
    // where the folder lies on a disk that keeps case apart.
    {"saved_in_other_case_by_path",
     "..\\XREFS\\BASE.DWG",
     "BASE",
     {{"Xrefs/Base.dwg", "Xrefs/Base-R2.dwg"}, {"Gone/Base.dwg", "Gone/Base-R3.dwg"}},
     "..\\Xrefs\\Base-R2.dwg"},
    {"untouched_in_other_case_stays",
     "..\\OTHER\\BASE.DWG",
     "BASE",
     {{"Xrefs/Base.dwg", "Xrefs/Base-R2.dwg"}},
     std::nullopt},
    {"no_match",
     "..\\Xrefs\\Plan.dwg",
     "PLAN",
     {{"Xrefs/Base.dwg", "Xrefs/Base-R2.dwg"}},
     std::nullopt},
};

void PrintTo(const BatchCase& c, std::ostream* os) {
  *os << c.name;
}

class BatchPlan : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchPlan, OneReference) {
  const BatchCase& c = GetParam();
  TempDir dir;
  build_tree(dir.path(),
             {"P/Sheets/A.dxf", "P/Xrefs/Base-R2.dwg", "P/Other/Base.dwg", "P/Xrefs/Base.dwg"});
  const std::string p = dir / "P";
  std::vector<PerformedRename> renames;
  for (const auto& [from, to] : c.renames) renames.push_back({p + "/" + from, p + "/" + to});
  const RepathPlan plan =
      plan_batch_repaths(group_edges_by_host({edge(p + "/Sheets/A.dxf", c.block, c.saved)}),
                         build_rename_index(renames));
  EXPECT_EQ(only_new_path(plan), c.expected);
  EXPECT_EQ(plan.unresolved, 0u);  // batch mode leaves what it cannot match alone
}

INSTANTIATE_TEST_SUITE_P(Repath, BatchPlan, ::testing::ValuesIn(kBatchCases),
                         [](const auto& info) { return info.param.name; });

struct RepairCase {
  std::string name;
  std::string saved;
  std::string block;
  std::optional<std::string> expected;
  std::uint64_t unresolved;
};

const RepairCase kRepairCases[] = {
    {"one_match", "..\\Old\\Moved.dwg", "MOVED", "..\\Xrefs\\Moved.dwg", 0},
    {"one_match_any_case", "..\\Old\\MOVED.DWG", "MOVED", "..\\Xrefs\\Moved.dwg", 0},
    {"not_broken", "..\\Xrefs\\Moved.dwg", "MOVED", std::nullopt, 0},
    {"not_broken_in_other_case", "..\\XREFS\\MOVED.DWG", "MOVED", std::nullopt, 0},
    {"no_match", "..\\Xrefs\\Gone.dwg", "GONE", std::nullopt, 1},
    {"two_matches", "..\\Old\\Dup.dwg", "DUP", std::nullopt, 1},
    // Every file type enters the stems: Base.dwg and Base.pdf make it ambiguous.
    {"empty_path_ambiguous_stem", "", "Base", std::nullopt, 1},
    {"empty_path_one_stem", "", "Moved", "..\\Xrefs\\Moved.dwg", 0},
    {"names_a_folder_is_broken", "..\\Lib.dwg", "LIB", "..\\Archive\\Lib.dwg", 0},
    // Not known to be broken: these name nothing on this machine.
    {"drive_path_left_alone", "C:\\Old\\Moved.dwg", "MOVED", std::nullopt, 0},
    {"unc_path_left_alone", "\\\\srv\\share\\Moved.dwg", "MOVED", std::nullopt, 0},
    {"drive_relative_left_alone", "\\Old\\Moved.dwg", "MOVED", std::nullopt, 0},
    // The one match lies in a folder whose name is not UTF-8: it has no path to write, and
    // its text with U+FFFD would name the folder beside it.
    {"only_match_in_a_folder_not_utf8", "..\\Old\\Only.dwg", "ONLY", std::nullopt, 1},
};

void PrintTo(const RepairCase& c, std::ostream* os) {
  *os << c.name;
}

class RepairPlan : public ::testing::TestWithParam<RepairCase> {};

TEST_P(RepairPlan, OneReference) {
  const RepairCase& c = GetParam();
  TempDir dir;
  build_tree(dir.path(), {"P/Sheets/A.dxf", "P/Xrefs/Moved.dwg", "P/Base.dwg", "P/Base.pdf",
                          "P/Two/Dup.dwg", "P/Three/Dup.dwg", "P/Lib.dwg/", "P/Archive/Lib.dwg",
                          "P/X\xff/Only.dwg", "P/X\xEF\xBF\xBD/"});
  const std::string p = dir / "P";
  auto ruleset = rules::compile_ruleset(rules::default_ruleset());
  ASSERT_TRUE(ruleset.ok());
  const RepathPlan plan =
      plan_repair_repaths(group_edges_by_host({edge(p + "/Sheets/A.dxf", c.block, c.saved)}),
                          build_folder_file_index(p, *ruleset));
  EXPECT_EQ(only_new_path(plan), c.expected);
  EXPECT_EQ(plan.unresolved, c.unresolved);
}

INSTANTIATE_TEST_SUITE_P(Repath, RepairPlan, ::testing::ValuesIn(kRepairCases),
                         [](const auto& info) { return info.param.name; });

// A drawing whose path is not valid text is left alone: the folder its references are
// relative to has no text of its own.
TEST(RepairPlan, AHostWhosePathIsNotValidTextIsLeftAlone) {
  TempDir dir;
  build_tree(dir.path(), {"P/S\xff/A.dxf", "P/S\xEF\xBF\xBD/", "P/Xrefs/Moved.dwg"});
  const std::string p = dir / "P";
  auto ruleset = rules::compile_ruleset(rules::default_ruleset());
  ASSERT_TRUE(ruleset.ok());
  const RepathPlan plan = plan_repair_repaths(
      group_edges_by_host(
          {edge(platform::path_as_text(p + "/S\xff/A.dxf"), "M", "..\\Old\\Moved.dwg")}),
      build_folder_file_index(p, *ruleset));
  EXPECT_TRUE(plan.per_host.empty());
  EXPECT_EQ(plan.unresolved, 0u);
}

TEST(RepairPlan, HostsInByteOrderWithTheirCounts) {
  TempDir dir;
  build_tree(dir.path(), {"P/B.dxf", "P/a.dxf", "P/Xrefs/Moved.dwg"});
  const std::string p = dir / "P";
  auto ruleset = rules::compile_ruleset(rules::default_ruleset());
  ASSERT_TRUE(ruleset.ok());
  const RepathPlan plan = plan_repair_repaths(
      group_edges_by_host(
          {edge(p + "/a.dxf", "M", "Old\\Moved.dwg"), edge(p + "/B.dxf", "M", "Old\\Moved.dwg"),
           edge(p + "/a.dxf", "G", "Gone.dwg"), edge(p + "/B.dxf", "N", "Old\\None.dwg")}),
      build_folder_file_index(p, *ruleset));
  ASSERT_EQ(plan.per_host.size(), 2u);
  EXPECT_EQ(plan.per_host[0].host_name, "B.dxf");
  EXPECT_EQ(plan.per_host[1].host_name, "a.dxf");
  EXPECT_EQ(plan.per_host[1].entries[0].new_path, ".\\Xrefs\\Moved.dwg");
  EXPECT_EQ(plan.unresolved, 2u);
}

TEST(CloudPath, PlainSubstringTests) {
  const std::pair<const char*, bool> cases[] = {
      {"C:\\Users\\u1\\OneDrive - Firm\\P\\X.dwg", true},
      {"C:\\Users\\u1\\OneDrive\\P\\X.dwg", true},
      {"C:\\Users\\u1\\Documents\\X.dwg", false},
      {"C:\\Users\\u1\\Firm - Documents\\X.dwg", true},
      {"C:\\Users\\u1\\Firm - General\\X.dwg", true},
      {"D:\\Data\\SharePoint\\X.dwg", true},
      {"C:\\Users\\u1\\ACCDocs\\Firm\\X.dwg", true},
      {"C:\\Users\\u1\\DC\\ACCDocs\\X.dwg", true},
      {"C:\\Data\\DC\\X.dwg", false},  // "\dc\" counts only under a user folder
      {"D:\\Firm - Documents\\X.dwg", false},
      {"/home/u1/OneDrive/P/X.dwg", true},
      {"/home/u1/onedrive - firm/p/x.dwg", true},
      {"/home/u1/Documents/X.dwg", false},
      {"C:\\Users\\u1\\MyOneDrive\\X.dwg", false},
      {"", false},
  };
  for (const auto& [saved, cloud] : cases) EXPECT_EQ(is_cloud_path(saved), cloud) << saved;
}

struct NormalizeCase {
  std::string name;
  std::string saved;  // "@" stands for the temporary folder
  std::optional<std::string> expected;
  std::uint64_t unresolved;
};

const NormalizeCase kNormalizeCases[] = {
    {"inside_becomes_relative", "@/OneDrive/P/Xrefs/B.dwg", "..\\Xrefs\\B.dwg", 0},
    {"dot_steps_resolved", "@/OneDrive/P/Sheets/../Xrefs/B.dwg", "..\\Xrefs\\B.dwg", 0},
    {"beside_the_host", "@/OneDrive/P/Sheets/C.dwg", ".\\C.dwg", 0},
    {"outside_the_folder", "@/OneDrive/Other/C.dwg", std::nullopt, 1},
    {"missing_file", "@/OneDrive/P/Xrefs/Gone.dwg", std::nullopt, 0},
    {"names_a_folder", "@/OneDrive/P/Xrefs", std::nullopt, 0},
    {"not_a_cloud_path", "@/Local/D.dwg", std::nullopt, 0},
    {"relative_left_alone", "..\\Xrefs\\B.dwg", std::nullopt, 0},
    // The drawing's own machine is not this one: its drive and UNC paths name nothing here.
    {"drive_path_left_alone", "C:\\Users\\u1\\OneDrive\\P\\Xrefs\\B.dwg", std::nullopt, 0},
    {"unc_path_left_alone", "\\\\srv\\SharePoint\\P\\Xrefs\\B.dwg", std::nullopt, 0},
};

void PrintTo(const NormalizeCase& c, std::ostream* os) {
  *os << c.name;
}

class NormalizePlan : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizePlan, OneReference) {
  const NormalizeCase& c = GetParam();
  TempDir dir;
  build_tree(dir.path(), {"OneDrive/P/Sheets/A.dxf", "OneDrive/P/Sheets/C.dwg",
                          "OneDrive/P/Xrefs/B.dwg", "OneDrive/Other/C.dwg", "Local/D.dwg"});
  // The folder as the page names it; the canonical form of the temporary folder may differ.
  const std::string root = canonical_path_text(dir / "OneDrive/P", "");
  std::string saved = c.saved;
  if (saved.rfind('@', 0) == 0) saved = canonical_path_text(dir.path(), "") + saved.substr(1);
  const RepathPlan plan =
      plan_normalize_repaths(group_edges_by_host({edge(root + "/Sheets/A.dxf", "X", saved)}), root);
  EXPECT_EQ(only_new_path(plan), c.expected);
  EXPECT_EQ(plan.unresolved, c.unresolved);
}

INSTANTIATE_TEST_SUITE_P(Repath, NormalizePlan, ::testing::ValuesIn(kNormalizeCases),
                         [](const auto& info) { return info.param.name; });

TEST(NormalizePlan, ReachedThroughALinkedFolderStillRelative) {
  TempDir dir;
  build_tree(dir.path(),
             {"OneDrive/P/Sheets/A.dxf", "OneDrive/P/Xrefs/B.dwg", "home/OneDrive->../OneDrive"});
  const std::string real = canonical_path_text(dir / "OneDrive/P", "");
  // The drawing saved the path through the link; the folder is opened by its real name.
  const std::string saved = canonical_path_text(dir.path(), "") + "/home/OneDrive/P/Xrefs/B.dwg";
  const RepathPlan plan =
      plan_normalize_repaths(group_edges_by_host({edge(real + "/Sheets/A.dxf", "X", saved)}), real);
  EXPECT_EQ(only_new_path(plan), "..\\Xrefs\\B.dwg");
  EXPECT_EQ(plan.unresolved, 0u);
}

// A check over many references looks at the disk once per folder: a reference whose file is
// missing sends the lookup through the listings of its folders (for a twin in another letter
// case), and the next missing reference finds them already taken.
TEST(ReferenceChecks, ListEachFolderOncePerCheck) {
  TempDir dir;
  build_tree(dir.path(), {"P/Sheets/A.dxf", "P/Xrefs/Base.dwg", "P/Xrefs/Grid.dwg"});
  const std::string host = dir / "P/Sheets/A.dxf";
  // Missing references, each to a drawing of its own in Xrefs.
  auto missing = [&](int count) {
    std::vector<records::XrefEdge> edges;
    for (int i = 0; i < count; ++i)
      edges.push_back(
          edge(host, "X" + std::to_string(i), "..\\Xrefs\\Gone" + std::to_string(i) + ".dwg"));
    return edges;
  };
  struct Check {
    const char* name;
    std::function<void(const std::vector<records::XrefEdge>&)> run;
  };
  const Check checks[] = {
      {"repair", [](const auto& edges) { plan_repair_repaths(group_edges_by_host(edges), {}); }},
      {"batch", [](const auto& edges) { plan_batch_repaths(group_edges_by_host(edges), {}); }},
      {"references a moving host leaves behind",
       [&](const auto& edges) {
         records::XrefImpactResult impact;
         add_references_left_behind(impact, edges, {{host, dir / "P/Moved/A.dxf"}}, "_archive");
       }},
  };
  for (const Check& check : checks) {
    auto listings = [&](int references) {
      const std::uint64_t before = platform::folder_listings_taken();
      check.run(missing(references));
      return platform::folder_listings_taken() - before;
    };
    const std::uint64_t one = listings(1);
    EXPECT_GT(one, 0u) << check.name << ": a missing reference is looked for in its folder";
    EXPECT_EQ(listings(40), one) << check.name << ": 40 missing references beside one";
  }
}

}  // namespace
}  // namespace dravolint::repath
