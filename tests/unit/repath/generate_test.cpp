// The repath job over real folders and a real journal, with batches made by the real apply.
#include "repath/generate.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "journal/apply.h"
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
  for (const auto& [name, path] : refs) blocks += "0\nBLOCK\n2\n" + name + "\n70\n4\n1\n" + path + "\n0\nENDBLK\n";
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
    for (const auto& e : host.entries) out.push_back(host.host_name + ": " + e.block + " " + e.old_path + " -> " + e.new_path);
  }
  return out;
}

class Generate : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("PATH", (dir_ / "empty").c_str(), 1);
    ::unsetenv("DWGREAD");
    root_ = dir_ / "P";
    write_file(root_ + "/Sheets/A.dxf", dxf_host({{"BASE", "..\\Xrefs\\Base.dwg"}, {"GRIDREF", "Base.dwg"}}));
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
    return generate_repath_script(root.empty() ? root_ : root, ruleset(), mode, journal_, std::nullopt, "t", 5s);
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
  EXPECT_EQ(entries(*result), (std::vector<std::string>{"A.dxf: BASE ..\\Xrefs\\Base.dwg -> ..\\Xrefs\\Base-R2.dwg",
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
  EXPECT_EQ(other.error().text, "Batch #" + std::to_string(id) + " was recorded for a different folder (" + root_ +
                                    "/Xrefs) — pick a batch from this folder, or use Repair mode.");
  auto not_folder = run({RepathMode::Kind::repair}, dir_ / "nope");
  ASSERT_FALSE(not_folder.ok());
  EXPECT_EQ(not_folder.error().text, "Not a folder: " + (dir_ / "nope"));
}

TEST_F(Generate, RepairFindsTheOneMatchAndLeavesDrivePathsAlone) {
  write_file(root_ + "/Sheets/C.dxf", dxf_host({{"GONE", "..\\Xrefs\\Moved.dwg"},
                                               {"DRIVE", "C:\\Elsewhere\\Nowhere.dwg"},
                                               {"TWICE", "..\\Old\\Base.dwg"}}));
  write_file(root_ + "/Archive/Moved.dwg", "x");
  auto result = run({RepathMode::Kind::repair});
  ASSERT_TRUE(result.ok()) << result.error().text;
  EXPECT_EQ(entries(*result), std::vector<std::string>{"C.dxf: GONE ..\\Xrefs\\Moved.dwg -> ..\\Archive\\Moved.dwg"});
  // TWICE and the bare Base.dwg of A.dxf (not beside it): two Base.dwg in the folder.
  EXPECT_EQ(result->unresolved, 2u);
  EXPECT_EQ(result->mode, "repair");
}

}  // namespace
}  // namespace dravolint::repath
