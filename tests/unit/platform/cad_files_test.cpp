// The lock CAD keeps beside a drawing, found in whatever letter case it stands.
#include "platform/cad_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

namespace dravolint::platform {
namespace {

using dravolint::testing::build_tree;
using dravolint::testing::run_command;
using dravolint::testing::TempDir;
using dravolint::testing::write_file;

OpenFolder opened(const std::string& path) {
  auto folder = open_folder(path);
  EXPECT_TRUE(folder.ok()) << folder.error().text;
  return std::move(folder.value());
}

struct LockCase {
  std::string name;
  std::vector<std::string> tree;  // beside the drawing
  std::string drawing;
  std::optional<std::string> lock;  // as it stands on disk
};

const LockCase kLockCases[] = {
    {"usual_case", {"Plan.dwl"}, "Plan.dwg", "Plan.dwl"},
    {"lower_case", {"plan.dwl"}, "Plan.dwg", "plan.dwl"},
    {"upper_extension", {"Plan.DWL"}, "Plan.dwg", "Plan.DWL"},
    {"second_lock_upper_stem", {"PLAN.dwl2"}, "Plan.dwg", "PLAN.dwl2"},
    {"drawing_in_capitals", {"plan.dwl"}, "PLAN.DXF", "plan.dwl"},
    // "Café" as Windows types it beside "Café" as a Mac saves it, in capitals.
    {"composed_apart", {"CAFE\xCC\x81.dwl"}, "Caf\xC3\xA9.dwg", "CAFE\xCC\x81.dwl"},
    {"folder_is_no_lock", {"Plan.dwl/", "plan.DWL2/"}, "Plan.dwg", std::nullopt},
    {"link_is_no_lock", {"Plan.dwl->Plan.dwg", "plan.dwl2->elsewhere"}, "Plan.dwg", std::nullopt},
    {"folder_beside_a_file_lock", {"Plan.dwl/", "plan.dwl2"}, "Plan.dwg", "plan.dwl2"},
    {"another_drawings_lock",
     {"Plan-2.dwl", "Plans.dwl", "Plan.dwl.bak"},
     "Plan.dwg",
     std::nullopt},
    {"not_a_drawing", {"plan.dwl"}, "Plan.pdf", std::nullopt},
};

class LockBeside : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockBeside, IsFoundInAnyLetterCaseAndOnlyAsAFile) {
  TempDir dir;
  build_tree(dir.path(), GetParam().tree);
  write_file(dir / GetParam().drawing, "drawing");
  CadLocks locks;
  EXPECT_EQ(locks.beside(opened(dir.path()), GetParam().drawing), GetParam().lock);
}

INSTANTIATE_TEST_SUITE_P(CadFiles, LockBeside, ::testing::ValuesIn(kLockCases),
                         [](const auto& info) { return info.param.name; });

TEST(CadLocks, EachFolderIsListedOnceWhileTheUsualSpellingIsAskedEveryTime) {
  TempDir dir;
  build_tree(dir.path(), {"a.dwg", "b.dwg", "c.dwg", "d.dwg", "B.DWL"});
  const OpenFolder folder = opened(dir.path());
  CadLocks locks;
  const std::uint64_t before = folder_listings_taken();
  EXPECT_EQ(locks.beside(folder, "a.dwg"), std::nullopt);
  EXPECT_EQ(locks.beside(folder, "b.dwg"), "B.DWL");
  // Opened in CAD after the listing, under its usual name: seen at once.
  write_file(dir / "c.dwl", "lock");
  EXPECT_EQ(locks.beside(folder, "c.dwg"), "c.dwl");
  // A lock deleted since the listing holds nothing.
  ASSERT_EQ(::unlink((dir / "B.DWL").c_str()), 0);
  EXPECT_EQ(locks.beside(folder, "b.dwg"), std::nullopt);
  EXPECT_EQ(locks.beside(folder, "d.dwg"), std::nullopt);
  EXPECT_EQ(folder_listings_taken() - before, 1u);
}

// A drawing opened in CAD in the middle of a batch leaves its lock in whatever case CAD was
// given: it is seen at the next question, while the folder's changes (the batch's own moves
// among them) cost no listing.
TEST(CadLocks, ALockMadeSinceTheListingInAnotherCaseIsSeenWithoutListingAgain) {
  TempDir dir;
  build_tree(dir.path(), {"a.dwg", "b.dwg", "c.dwg", "d.dwg", "e.dwg", "f.dwg"});
  const OpenFolder folder = opened(dir.path());
  CadLocks locks;
  const std::uint64_t before = folder_listings_taken();
  EXPECT_EQ(locks.beside(folder, "a.dwg"), std::nullopt);
  for (int i = 0; i < 20; ++i) {  // the batch's own renames in the folder
    ASSERT_EQ(rename_no_replace(dir / "a.dwg", dir / "A.dwg").ok(), true);
    ASSERT_EQ(rename_no_replace(dir / "A.dwg", dir / "a.dwg").ok(), true);
    EXPECT_EQ(locks.beside(folder, "b.dwg"), std::nullopt);
  }
  write_file(dir / "C.DWL", "lock");
  EXPECT_EQ(locks.beside(folder, "c.dwg"), "C.DWL");
  // Written under another name and renamed into place, as some programs save.
  write_file(dir / "lock.tmp", "lock");
  ASSERT_EQ(rename_no_replace(dir / "lock.tmp", dir / "D.Dwl2").ok(), true);
  EXPECT_EQ(locks.beside(folder, "d.dwg"), "D.Dwl2");
  // A folder or a link of a lock's name made since holds nothing.
  build_tree(dir.path(), {"E.DWL/", "F.DWL->f.dwg"});
  EXPECT_EQ(locks.beside(folder, "e.dwg"), std::nullopt);
  EXPECT_EQ(locks.beside(folder, "f.dwg"), std::nullopt);
  EXPECT_EQ(folder_listings_taken() - before, 1u);
}

// Where other machines change files unseen by the kernel (a FUSE disk here; a share alike),
// the folder's change time tells that it changed, and it is listed again.
TEST(CadLocks, ALockMadeBehindAFuseDisksBackIsSeen) {
  if (::geteuid() != 0 || !run_command("command -v bindfs")) {
    GTEST_SKIP() << "needs root and bindfs";
  }
  TempDir dir;
  build_tree(dir.path(), {"source/a.dwg", "source/b.dwg", "disk/"});
  // No attribute cache: a change made behind the disk's back shows in its change time at once.
  if (!run_command("bindfs -o attr_timeout=0,entry_timeout=0 '" + (dir / "source") + "' '" +
                   (dir / "disk") + "'")) {
    GTEST_SKIP() << "this machine does not allow a FUSE mount";
  }
  {
    const OpenFolder folder = opened(dir / "disk");
    CadLocks locks;
    const std::uint64_t before = folder_listings_taken();
    EXPECT_EQ(locks.beside(folder, "a.dwg"), std::nullopt);
    EXPECT_EQ(locks.beside(folder, "b.dwg"), std::nullopt);
    EXPECT_EQ(folder_listings_taken() - before, 1u);  // nothing changed: listed once
    write_file(dir / "source/A.DWL", "lock");         // another machine opens a.dwg
    EXPECT_EQ(locks.beside(folder, "a.dwg"), "A.DWL");
    EXPECT_EQ(folder_listings_taken() - before, 2u);
  }
  EXPECT_TRUE(run_command("umount '" + (dir / "disk") + "'").has_value());
}

TEST(CadLocks, FoldersAreToldApartByIdentity) {
  TempDir dir;
  build_tree(dir.path(), {"one/Plan.dwg", "one/PLAN.DWL", "two/Plan.dwg"});
  CadLocks locks;
  EXPECT_EQ(locks.beside(opened(dir / "one"), "Plan.dwg"), "PLAN.DWL");
  EXPECT_EQ(locks.beside(opened(dir / "two"), "Plan.dwg"), std::nullopt);
}

}  // namespace
}  // namespace dravolint::platform
