#include "platform/walk.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/fs.h"
#include "support/temp_dir.h"

namespace dravolint::platform {
namespace {

using dravolint::testing::build_tree;
using dravolint::testing::TempDir;
using dravolint::testing::write_file;

// Leaves out names matching one of `patterns`, letter case ignored; a pattern is a whole
// name with at most one "*" at its start or its end. Enough to show the walk obeying a filter.
WalkFilter ignoring(std::vector<std::string> patterns) {
  auto lower = [](std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  return [patterns = std::move(patterns), lower](std::string_view name, EntryType) {
    const std::string lowered = lower(name);
    for (const std::string& pattern : patterns) {
      const std::string p = lower(pattern);
      if (p.front() == '*' && lowered.ends_with(p.substr(1))) return false;
      if (p.back() == '*' && lowered.starts_with(p.substr(0, p.size() - 1))) return false;
      if (p == lowered) return false;
    }
    return true;
  };
}

std::vector<std::string> sorted_relative(std::vector<std::string> paths, const std::string& root) {
  for (std::string& path : paths) {
    EXPECT_EQ(path.compare(0, root.size() + 1, root + "/"), 0) << path;
    path.erase(0, root.size() + 1);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

struct WalkCase {
  std::string name;
  std::vector<std::string> tree;      // "x/" folder, "x/a.dwg" file, "ln->x" symbolic link
  std::vector<std::string> expected;  // relative paths, sorted
};

const WalkCase kWalkCases[] = {
    {"empty", {}, {}},
    {"nested", {"x/", "x/y/", "x/y/c.dwg", "b.dxf", "x/a.dwg"}, {"b.dxf", "x/a.dwg", "x/y/c.dwg"}},
    {"link_to_folder_listed_not_entered", {"x/f.dwg", "ln->x"}, {"ln", "x/f.dwg"}},
    {"link_to_file_listed", {"f.dwg", "lf->f.dwg"}, {"f.dwg", "lf"}},
    {"link_loop_listed_once",
     {"a/b/c.dwg", "a/b/up->../..", "self->."},
     {"a/b/c.dwg", "a/b/up", "self"}},
    {"dangling_link_listed", {"gone->nowhere"}, {"gone"}},
    {"ignored_folder_not_entered", {"_old/z.dwg", "_OLD2/", "k.dwg"}, {"k.dwg"}},
    {"ignored_files_left_out",
     {"a.bak", "B.BAK", "Thumbs.db", "sub/thumbs.DB", "a.dwg"},
     {"a.dwg"}},
    {"dot_names_listed", {".hidden.dwg", ".cfg/x.dwg"}, {".cfg/x.dwg", ".hidden.dwg"}},
    {"names_that_are_not_utf8_kept_as_bytes",
     {"bad\xff.dwg", "d\xfe/x.dwg"},
     {"bad\xff.dwg", "d\xfe/x.dwg"}},
};

class WalkFiles : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkFiles, ListsTheTree) {
  TempDir dir;
  build_tree(dir.path(), GetParam().tree);
  const auto filter = ignoring({"_old*", "*.bak", "Thumbs.db"});
  EXPECT_EQ(sorted_relative(walk_files(dir.path(), filter), dir.path()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Platform, WalkFiles, ::testing::ValuesIn(kWalkCases),
                         [](const auto& info) { return info.param.name; });

// A folder's files come before its subfolders; both in the byte order of their names
// (capitals before small letters, "-" before ".", "10" before "9", non-ASCII last), so a
// list reads the same on every file system and every run.
TEST(WalkFilesOrder, FilesOfAFolderFirstThenSubfoldersAllInNameOrder) {
  TempDir dir;
  build_tree(dir.path(), {"z.dwg", "\xC3\xA9.dwg", "a.dwg", "B.dwg", "a-1.dwg", "9.dwg", "10.dwg",
                          "Sub2/d.dwg", "Sub10/x.dwg", "Sub1/c.dwg", "Sub1/In/f.dwg",
                          "Sub1/A/g.dwg", "Sub1/b.dwg", "sub0/h.dwg"});
  const std::vector<std::string> expected = {
      "10.dwg",        "9.dwg",        "B.dwg",      "a-1.dwg",    "a.dwg",
      "z.dwg",         "\xC3\xA9.dwg", "Sub1/b.dwg", "Sub1/c.dwg", "Sub1/A/g.dwg",
      "Sub1/In/f.dwg", "Sub10/x.dwg",  "Sub2/d.dwg", "sub0/h.dwg"};
  std::vector<std::string> walked = walk_files(dir.path(), ignoring({}));
  for (std::string& path : walked) path.erase(0, dir.path().size() + 1);
  EXPECT_EQ(walked, expected);
  // One folder alone reads in the same order.
  std::vector<std::string> listed = list_folder_files(dir / "Sub1", ignoring({}));
  for (std::string& path : listed) path.erase(0, dir.path().size() + 1);
  EXPECT_EQ(listed, (std::vector<std::string>{"Sub1/b.dwg", "Sub1/c.dwg"}));
}

TEST(WalkFilesEdges, AMissingFolderOrAFileGivesNothing) {
  TempDir dir;
  write_file(dir / "plain.dwg", "x");
  const auto filter = ignoring({});
  EXPECT_TRUE(walk_files(dir / "missing", filter).empty());
  EXPECT_TRUE(walk_files(dir / "plain.dwg", filter).empty());
  EXPECT_TRUE(list_folder_files(dir / "missing", filter).empty());
  EXPECT_TRUE(list_folder_files(dir / "plain.dwg", filter).empty());
}

TEST(WalkFilesEdges, AStartingFolderReachedThroughALinkIsListed) {
  TempDir dir;
  build_tree(dir.path(), {"real/a.dwg", "start->real"});
  EXPECT_EQ(walk_files(dir / "start", ignoring({})), std::vector<std::string>{dir / "start/a.dwg"});
}

TEST(WalkFilesEdges, ATrailingSlashIsNotDoubled) {
  TempDir dir;
  build_tree(dir.path(), {"a.dwg"});
  EXPECT_EQ(walk_files(dir.path() + "/", ignoring({})),
            std::vector<std::string>{dir.path() + "/a.dwg"});
}

TEST(WalkFilesEdges, AFolderThatDeniesListingIsSkippedSilently) {
  if (::geteuid() == 0) GTEST_SKIP() << "root lists every folder";
  TempDir dir;
  build_tree(dir.path(), {"locked/secret.dwg", "open/a.dwg"});
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0), 0);
  EXPECT_EQ(sorted_relative(walk_files(dir.path(), ignoring({})), dir.path()),
            std::vector<std::string>{"open/a.dwg"});
}

// Mounts `source` again at `target` for the life of the guard.
class BindMount {
 public:
  BindMount(const std::string& source, const std::string& target) : target_(target) {
    mounted_ = ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string target_;
  bool mounted_ = false;
};

TEST(WalkFilesEdges, ABindMountLoopIsNotEnteredTwice) {
  TempDir dir;
  build_tree(dir.path(), {"top/a.dwg", "top/loop/", "top/sub/b.dwg"});
  BindMount loop(dir / "top", dir / "top/loop");
  if (!loop.mounted()) GTEST_SKIP() << "bind mounts need privileges this run lacks";
  // top/loop shows top itself: the same folder by device and inode, so it is left out.
  EXPECT_EQ(sorted_relative(walk_files(dir / "top", ignoring({})), dir / "top"),
            (std::vector<std::string>{"a.dwg", "sub/b.dwg"}));
}

TEST(ListFolderFiles, ListsOneFolderWithoutDescending) {
  TempDir dir;
  build_tree(dir.path(), {"a.dwg", "x.bak", "sub/b.dwg", "ln->sub", ".dot"});
  EXPECT_EQ(sorted_relative(list_folder_files(dir.path(), ignoring({"*.bak"})), dir.path()),
            (std::vector<std::string>{".dot", "a.dwg", "ln"}));
}

}  // namespace
}  // namespace dravolint::platform

namespace dravolint::platform {
namespace {

// The filter sees each entry's name and kind before the walk makes its path, and a folder
// it refuses is never entered.
TEST(WalkTree, HandsEachEntryWithItsKindToTheFilterAndTheCaller) {
  TempDir dir;
  build_tree(dir.path(), {"a.dwg", "ln->a.dwg", "skip/inside.dwg", "keep/b.dwg"});
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::vector<std::string> offered;
  std::vector<std::string> found;
  walk_tree(
      dir.path(),
      [&](std::string_view name, EntryType type) {
        offered.push_back(std::string(name) + ":" + std::to_string(static_cast<int>(type)));
        return name != "skip";
      },
      [&](WalkEntry entry) {
        EXPECT_TRUE(entry.path.ends_with("/" + std::string(entry.name()))) << entry.path;
        found.push_back(std::string(entry.name()) + ":" +
                        std::to_string(static_cast<int>(entry.kind)));
      });
  std::sort(offered.begin(), offered.end());
  std::sort(found.begin(), found.end());
  const auto file = std::to_string(static_cast<int>(EntryType::file));
  const auto folder = std::to_string(static_cast<int>(EntryType::folder));
  const auto link = std::to_string(static_cast<int>(EntryType::link));
  const auto other = std::to_string(static_cast<int>(EntryType::other));
  EXPECT_EQ(offered, (std::vector<std::string>{"a.dwg:" + file, "b.dwg:" + file, "keep:" + folder,
                                               "ln:" + link, "pipe:" + other, "skip:" + folder}));
  EXPECT_EQ(found, (std::vector<std::string>{"a.dwg:" + file, "b.dwg:" + file, "ln:" + link,
                                             "pipe:" + other}));
}

}  // namespace
}  // namespace dravolint::platform
