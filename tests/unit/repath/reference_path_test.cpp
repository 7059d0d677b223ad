#include "repath/reference_path.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace dravolint::repath {
namespace {

using dravolint::testing::TempDir;
using dravolint::testing::write_file;

TEST(ReferencePath, AbsoluteMeansADriveOrTwoSeparators) {
  const std::pair<const char*, bool> cases[] = {
      {"C:\\x.dwg", true},
      {"  C:\\x.dwg", true},
      {"c:x.dwg", true},
      {"\\\\srv\\share\\x.dwg", true},
      {"//srv/share/x.dwg", true},
      {"\\x.dwg", false},
      {"/x.dwg", false},
      {"x.dwg", false},
      {"", false},
      {"1:\\x", false},
      {"C", false},
  };
  for (const auto& [saved, absolute] : cases)
    EXPECT_EQ(is_absolute_reference_path(saved), absolute) << saved;
}

TEST(ReferencePath, VerbatimPrefix) {
  const std::pair<const char*, const char*> cases[] = {
      {"\\\\?\\UNC\\srv\\share\\a.dwg", "\\\\srv\\share\\a.dwg"},
      {"\\\\?\\C:\\a.dwg", "C:\\a.dwg"},
      {"\\\\?\\", ""},
      {"\\\\?\\unc\\srv\\a", "unc\\srv\\a"},
      {"C:\\a.dwg", "C:\\a.dwg"},
  };
  for (const auto& [path, stripped] : cases)
    EXPECT_EQ(strip_verbatim_prefix(path), stripped) << path;
}

TEST(ReferencePath, MatchKeysOfOneFileAgree) {
  const std::pair<const char*, const char*> cases[] = {
      {"\\\\?\\C:\\Proj\\.\\Xrefs\\..\\Base.DWG", "c:\\proj\\base.dwg"},
      {"c:/proj//base.dwg", "c:\\proj\\base.dwg"},
      {"C:\\A\\..\\..\\B.dwg", "c:\\b.dwg"},
      {"\\\\?\\UNC\\Srv\\Share\\X.DWG", "\\\\srv\\share\\x.dwg"},
      {"//srv/share/x.dwg", "\\\\srv\\share\\x.dwg"},
      {"C:\\Proj\\", "c:\\proj"},
      {"C:\\ΑΒ\\Ω.DWG", "c:\\αβ\\ω.dwg"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(path_match_key(path), key) << path;
}

TEST(ReferencePath, PiecesAndRoots) {
  EXPECT_EQ(path_pieces("C:\\Proj\\\\Xrefs\\\\"),
            (std::vector<std::string_view>{"C:", "Proj", "Xrefs"}));
  EXPECT_EQ(path_pieces("\\\\srv\\share\\a"), (std::vector<std::string_view>{"srv", "share", "a"}));
  EXPECT_EQ(path_root_piece_count("  \\\\srv\\share"), 2u);
  EXPECT_EQ(path_root_piece_count("//srv/share"), 2u);
  EXPECT_EQ(path_root_piece_count("C:\\x"), 1u);
  EXPECT_EQ(path_root_piece_count("/srv/x"), 1u);
}

TEST(ReferencePath, RelativeForms) {
  const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
      {"C:\\Proj\\Sheets", "C:\\Proj\\Xrefs\\Base.dwg", "..\\Xrefs\\Base.dwg"},
      {"C:\\Proj", "c:/proj/x/B.dwg", ".\\x\\B.dwg"},
      {"\\\\srv\\share\\a", "\\\\srv\\share\\b\\c.dwg", "..\\b\\c.dwg"},
      {"C:\\A", "D:\\A\\B.dwg", std::nullopt},
      {"\\\\srv\\share\\a", "C:\\x.dwg", std::nullopt},
      {"", "C:\\x.dwg", std::nullopt},
      {"/srv/P/Sheets/Level 2", "/srv/P/Xrefs/Base.dwg", "..\\..\\Xrefs\\Base.dwg"},
      {"/srv/P", "/srv/P/Xrefs/Base.dwg", ".\\Xrefs\\Base.dwg"},
      {"/srv/P", "/home/u/Base.dwg", std::nullopt},
  };
  for (const auto& [folder, target, expected] : cases) {
    EXPECT_EQ(relative_reference_path(folder, target), expected) << folder << " -> " << target;
  }
}

// A new saved path is always relative to the host: this machine's path in backslash form
// would mean nothing to AutoCAD.
TEST(ReferencePath, NewPathsAreRelativeToTheHost) {
  const std::tuple<const char*, const char*, const char*, std::optional<std::string>> cases[] = {
      {"/srv/P/Sheets/A-101.dxf", "..\\Xrefs\\Base.dwg", "/srv/P/Xrefs/Base-R2.dwg",
       "..\\Xrefs\\Base-R2.dwg"},
      {"/srv/P/Sheets/A-101.dxf", "C:\\P\\Xrefs\\Base.dwg", "/srv/P/Xrefs/Base-R2.dwg",
       "..\\Xrefs\\Base-R2.dwg"},
      {"/srv/P/A.dxf", "", "/srv/P/X/B.dwg", ".\\X\\B.dwg"},
      {"/srv/P/A.dxf", "B.dwg", "/other/B.dwg", std::nullopt},
      {"A.dxf", "", "/srv/P/B.dwg", std::nullopt},
  };
  for (const auto& [host, saved, target, expected] : cases) {
    EXPECT_EQ(format_reference_path(host, saved, target), expected) << host << " " << saved;
  }
}

TEST(ReferencePath, OnlyPathsThisMachineCanSeeAreLookedAt) {
  TempDir dir;
  write_file(dir / "P/Xrefs/Base.dwg", "x");
  write_file(dir / "P/Sheets/A.dxf", "x");
  const std::string host = dir / "P/Sheets/A.dxf";
  const std::pair<std::string, bool> cases[] = {
      {"..\\Xrefs\\Base.dwg", true},
      {"../Xrefs/Base.dwg", true},
      {"..\\Xrefs", false},  // a folder
      {"..\\Xrefs\\Gone.dwg", false},
      {"   ", false},
      {"", false},
      {"C:\\P\\Xrefs\\Base.dwg", false},  // a drive: nothing here
      {"\\\\srv\\share\\Base.dwg", false},
      {"\\Xrefs\\Base.dwg", false},      // drive-relative: which drive?
      {dir / "P/Xrefs/Base.dwg", true},  // a POSIX path saved by a Mac or Linux program
  };
  for (const auto& [saved, exists] : cases)
    EXPECT_EQ(reference_target_exists(host, saved), exists) << saved;
  EXPECT_EQ(reference_candidate_path(host, "..\\Xrefs\\Base.dwg"),
            dir / "P/Sheets/../Xrefs/Base.dwg");
}

// AutoCAD resolves a saved path on Windows, where names ignore letter case: a reference is
// there when its file is, in whatever case the disk here spells it.
TEST(ReferencePath, TargetsAreFoundWhateverTheirLetterCase) {
  TempDir dir;
  write_file(dir / "P/Xrefs/Base Grid.dxf", "x");
  write_file(dir / "P/Sheets/A.dxf", "x");
  write_file(dir / "P/Twins/plan.dwg", "x");
  write_file(dir / "P/Twins/PLAN.dwg", "x");
  write_file(dir / "P/Kinds/site.dwg/inner.dwg", "x");  // a folder in one case,
  write_file(dir / "P/Kinds/SITE.DWG", "x");            // a file in another
  write_file(dir / "P/KINDS/stray.dwg", "x");           // a folder twin without the file
  const std::string host = dir / "P/Sheets/A.dxf";
  const std::pair<std::string, bool> cases[] = {
      {"..\\XREFS\\base grid.DXF", true},
      {"..\\Xrefs\\Base Grid.dxf", true},  // the exact spelling
      {"../xrefs/BASE GRID.dxf", true},
      {"..\\XREFS\\base grid.dwg", false},  // another file type is another file
      {"..\\XREFS\\base-grid.dxf", false},
      {"..\\XREFS", false},           // a folder, in any case
      {"..\\Twins\\Plan.dwg", true},  // two files differ only by case: either will do
      {"..\\Twins\\plan.dwg", true},
      {"..\\Twins\\PLAN.dwg", true},
      {"..\\kinds\\Site.dwg", true},             // the file twin, not the folder one
      {"..\\kinds\\Site.dwg\\Inner.DWG", true},  // the folder twin, not the file one
      {"..\\kinds\\Stray.dwg", true},            // the folder twin that holds it
  };
  for (const auto& [saved, exists] : cases)
    EXPECT_EQ(reference_target_exists(host, saved), exists) << saved;
}

TEST(ReferencePath, CanonicalTextFallsBack) {
  TempDir dir;
  write_file(dir / "a/b.dwg", "x");
  EXPECT_EQ(canonical_path_text(dir / "a/../a/b.dwg", "fallback"),
            canonical_path_text(dir / "a/b.dwg", ""));
  EXPECT_EQ(canonical_path_text(dir / "missing", "fallback"), "fallback");
}

}  // namespace
}  // namespace dravolint::repath
