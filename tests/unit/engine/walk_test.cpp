/*
 * Tests for walk_files, which lists every file under a folder at any depth, and list_folder_files,
 * which lists one folder only; both leave out names that match the ruleset's ignore globs. Each
 * test builds a throwaway tree in a TempDir and compiles a one-field ruleset whose only role is
 * its ignore list. Returned paths are absolute, so most checks strip the root and sort them to
 * make walk order irrelevant. One test checks the walk order itself against platform::list_folder.
 * The rest cover missing starts, links, trailing slashes, unreadable folders and a bind-mount
 * loop.
 */
#include "engine/walk.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/fs.h"
#include "rules/compile.h"
#include "support/temp_dir.h"

namespace dravolint::engine {
namespace {

using dravolint::testing::build_tree;
using dravolint::testing::TempDir;
using dravolint::testing::write_file;

// The single Text field is just enough for compile_ruleset to accept the ruleset, so the ignore
// globs are the only thing that varies. A failed compile is reported with its error text.
rules::CompiledRuleset ruleset_ignoring(std::vector<std::string> globs) {
  records::Ruleset ruleset;
  ruleset.name = "test";
  ruleset.separator = "-";
  ruleset.fields = {records::Field{"Name", records::FieldKind::Text{}}};
  ruleset.ignore = std::move(globs);
  auto compiled = rules::compile_ruleset(ruleset);
  EXPECT_TRUE(compiled.ok()) << compiled.error().text;
  return std::move(compiled.value());
}

// Each path must begin with "root/"; that prefix is cut off and the list is sorted. For example,
// with root "/t", "/t/x/a.dwg" becomes "x/a.dwg".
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

// The cases show that links are listed under their own names and never entered, so a loop such as
// "self->." gives one entry. Dangling links are listed too. Dot names are kept, and names that are
// not UTF-8 come back as the same bytes.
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
  // Every case uses the same three globs. "_old*" also drops "_OLD2", and the other two drop
  // "B.BAK" and "sub/thumbs.DB", so matching ignores letter case and applies at any depth.
  const auto compiled = ruleset_ignoring({"_old*", "*.bak", "Thumbs.db"});
  EXPECT_EQ(sorted_relative(walk_files(dir.path(), compiled), dir.path()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Engine, WalkFiles, ::testing::ValuesIn(kWalkCases),
                         [](const auto& info) { return info.param.name; });

// The expected order comes from list_folder's own order, not a fixed one: first the root's files
// as listed, then its subfolders from the last found to the first, each giving its files before
// its own subfolders.
TEST(WalkFilesOrder, FilesOfAFolderFirstThenSubfoldersLastFoundFirst) {
  TempDir dir;
  build_tree(dir.path(),
             {"a.dwg", "b.dwg", "Sub1/c.dwg", "Sub2/d.dwg", "Sub3/e.dwg", "Sub3/In/f.dwg"});
  const auto compiled = ruleset_ignoring({});
  auto listing = platform::list_folder(dir.path(), platform::FinalLink::follow);
  ASSERT_TRUE(listing.ok());
  std::vector<std::string> expected;
  std::vector<std::string> folders;
  for (const auto& entry : listing->entries) {
    if (entry.is_folder) {
      folders.push_back(entry.name);
    } else {
      expected.push_back(dir / entry.name);
    }
  }
  // Reversing the folders matches the walk taking the last-found subfolder first; Sub3's e.dwg
  // therefore comes before Sub3/In/f.dwg.
  std::reverse(folders.begin(), folders.end());
  for (const std::string& folder : folders) {
    if (folder == "Sub1") expected.push_back(dir / "Sub1/c.dwg");
    if (folder == "Sub2") expected.push_back(dir / "Sub2/d.dwg");
    if (folder == "Sub3") {
      expected.push_back(dir / "Sub3/e.dwg");
      expected.push_back(dir / "Sub3/In/f.dwg");
    }
  }
  EXPECT_EQ(walk_files(dir.path(), compiled), expected);
}

TEST(WalkFilesEdges, AMissingFolderOrAFileGivesNothing) {
  TempDir dir;
  write_file(dir / "plain.dwg", "x");
  const auto compiled = ruleset_ignoring({});
  // Neither a missing path nor a plain file is an error; both functions simply return an empty
  // list.
  EXPECT_TRUE(walk_files(dir / "missing", compiled).empty());
  EXPECT_TRUE(walk_files(dir / "plain.dwg", compiled).empty());
  EXPECT_TRUE(list_folder_files(dir / "missing", compiled).empty());
  EXPECT_TRUE(list_folder_files(dir / "plain.dwg", compiled).empty());
}

// The start may itself be a link. The result keeps the spelling it was given, "start/a.dwg",
// rather than "real/a.dwg".
TEST(WalkFilesEdges, AStartingFolderReachedThroughALinkIsListed) {
  TempDir dir;
  build_tree(dir.path(), {"real/a.dwg", "start->real"});
  EXPECT_EQ(walk_files(dir / "start", ruleset_ignoring({})),
            std::vector<std::string>{dir / "start/a.dwg"});
}

TEST(WalkFilesEdges, ATrailingSlashIsNotDoubled) {
  TempDir dir;
  build_tree(dir.path(), {"a.dwg"});
  EXPECT_EQ(walk_files(dir.path() + "/", ruleset_ignoring({})),
            std::vector<std::string>{dir.path() + "/a.dwg"});
}

TEST(WalkFilesEdges, AFolderThatDeniesListingIsSkippedSilently) {
  // Root ignores permission bits, so mode 0 would not stop the listing and the test could not
  // pass.
  if (::geteuid() == 0) GTEST_SKIP() << "root lists every folder";
  TempDir dir;
  build_tree(dir.path(), {"locked/secret.dwg", "open/a.dwg"});
  // With mode 0 the folder cannot be listed; its file must be absent and the walk must go on
  // without error.
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0), 0);
  EXPECT_EQ(sorted_relative(walk_files(dir.path(), ruleset_ignoring({})), dir.path()),
            std::vector<std::string>{"open/a.dwg"});
}

// Mounts `source` again at `target` for the life of the guard.
class BindMount {
 public:
  // The mount only works with enough privileges. The outcome is stored so the test can skip and
  // the destructor unmounts only what this guard mounted.
  BindMount(const std::string& source, const std::string& target) : target_(target) {
    mounted_ = ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    // MNT_DETACH detaches the mount lazily, so the unmount goes through even while the target is
    // still in use.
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
  EXPECT_EQ(sorted_relative(walk_files(dir / "top", ruleset_ignoring({})), dir / "top"),
            (std::vector<std::string>{"a.dwg", "sub/b.dwg"}));
}

// Only the top level is listed: sub/b.dwg is absent, the link "ln" appears under its own name, the
// dot file is kept and "*.bak" drops x.bak.
TEST(ListFolderFiles, ListsOneFolderWithoutDescending) {
  TempDir dir;
  build_tree(dir.path(), {"a.dwg", "x.bak", "sub/b.dwg", "ln->sub", ".dot"});
  EXPECT_EQ(sorted_relative(list_folder_files(dir.path(), ruleset_ignoring({"*.bak"})), dir.path()),
            (std::vector<std::string>{".dot", "a.dwg", "ln"}));
}

}  // namespace
}  // namespace dravolint::engine
