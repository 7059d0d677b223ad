/*
 * Tests WatchedFolders, the two-way map between watch descriptors and folder paths that the
 * watcher thread keeps. Each case replays steps that add a folder, remove or move a subtree,
 * report a watch the kernel dropped, or clear the map. It then checks the entries by path, the
 * path each descriptor from 1 to 9 still maps to, the size, that every expected path is watched,
 * the descriptors handed back by removal and clear, and the ones add refused. A descriptor may
 * stand for only one path, and subtree steps must match whole path components.
 */
#include "watch/watched_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace dravolint::watch {

// Lets gtest print a failing entry as {path, wd}.
void PrintTo(const WatchedFolder& f, std::ostream* os) {
  *os << "{" << f.path << ", " << f.wd << "}";
}

namespace {

// One step taken on the map, as the watcher thread takes them.
struct Step {
  enum class Kind { add, remove, move, dropped, clear };
  Kind kind;
  // Left at -1 for steps that name no descriptor.
  int wd = -1;
  std::string path;
  std::string to;
};

Step add(int wd, std::string path) {
  return {Step::Kind::add, wd, std::move(path), {}};
}
Step remove(std::string path) {
  return {Step::Kind::remove, -1, std::move(path), {}};
}
Step move(std::string from, std::string to) {
  return {Step::Kind::move, -1, std::move(from), std::move(to)};
}
Step dropped(int wd) {
  return {Step::Kind::dropped, wd, {}, {}};
}
Step clear() {
  return {Step::Kind::clear, -1, {}, {}};
}

struct FoldersCase {
  std::string name;
  std::vector<Step> steps;
  std::vector<WatchedFolder> by_path;  // entries() after the steps
  std::map<int, std::string> by_wd;    // every descriptor 1..9 that folder() still knows
  std::vector<int> released;           // what remove and clear handed back, sorted
  std::vector<int> refused;            // the descriptors add refused, in order
};

// /r/a-b, /r/a.dwg and /r/ab begin with /r/a but lie beside it, while 7 sits two levels below it.
// So a subtree step on /r/a must take 2, 3 and 7 and leave 4, 5 and 6.
const std::vector<Step> kTree = {add(1, "/r"),      add(2, "/r/a"),     add(3, "/r/a/b"),
                                 add(4, "/r/a-b"),  add(5, "/r/a.dwg"), add(6, "/r/ab"),
                                 add(7, "/r/a/b/c")};

// Appends b to a copy of a, to build step lists on top of kTree.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// In the moved-onto case, x (2) moves onto y (3), so /r/y maps to 2 while 3 waits for the kernel.
// Dropping 3 then removes only that descriptor and leaves /r/y with 2. In the bind-mount case,
// adding 2 again at /r/mnt is refused because 2 already holds /r/a.
const FoldersCase kFoldersCases[] = {
    {"add_a_folder", {add(1, "/r")}, {{"/r", 1}}, {{1, "/r"}}, {}, {}},
    {"add_nested",
     {add(1, "/r"), add(2, "/r/a"), add(3, "/r/a/b")},
     {{"/r", 1}, {"/r/a", 2}, {"/r/a/b", 3}},
     {{1, "/r"}, {2, "/r/a"}, {3, "/r/a/b"}},
     {},
     {}},
    {"the_same_folder_added_again_changes_nothing",
     {add(1, "/r"), add(1, "/r")},
     {{"/r", 1}},
     {{1, "/r"}},
     {},
     {}},
    // The kernel gives one folder one descriptor: a second path is a bind mount of it.
    {"a_descriptor_met_under_a_second_path_is_refused",
     {add(1, "/r"), add(2, "/r/a"), add(2, "/r/mnt")},
     {{"/r", 1}, {"/r/a", 2}},
     {{1, "/r"}, {2, "/r/a"}},
     {},
     {2}},
    // Names that start with the folder's name but are beside it stay.
    {"remove_a_subtree",
     kTree + std::vector<Step>{remove("/r/a")},
     {{"/r", 1}, {"/r/a-b", 4}, {"/r/a.dwg", 5}, {"/r/ab", 6}},
     {{1, "/r"}, {4, "/r/a-b"}, {5, "/r/a.dwg"}, {6, "/r/ab"}},
     {2, 3, 7},
     {}},
    {"remove_a_folder_not_watched",
     {add(1, "/r"), remove("/r/x")},
     {{"/r", 1}},
     {{1, "/r"}},
     {},
     {}},
    {"move_a_folder_rekeys_everything_below_it",
     kTree + std::vector<Step>{move("/r/a", "/r/z")},
     {{"/r", 1},
      {"/r/a-b", 4},
      {"/r/a.dwg", 5},
      {"/r/ab", 6},
      {"/r/z", 2},
      {"/r/z/b", 3},
      {"/r/z/b/c", 7}},
     {{1, "/r"},
      {2, "/r/z"},
      {3, "/r/z/b"},
      {4, "/r/a-b"},
      {5, "/r/a.dwg"},
      {6, "/r/ab"},
      {7, "/r/z/b/c"}},
     {},
     {}},
    {"move_a_folder_into_another",
     kTree + std::vector<Step>{move("/r/a/b", "/r/ab/b")},
     {{"/r", 1},
      {"/r/a", 2},
      {"/r/a-b", 4},
      {"/r/a.dwg", 5},
      {"/r/ab", 6},
      {"/r/ab/b", 3},
      {"/r/ab/b/c", 7}},
     {{1, "/r"},
      {2, "/r/a"},
      {3, "/r/ab/b"},
      {4, "/r/a-b"},
      {5, "/r/a.dwg"},
      {6, "/r/ab"},
      {7, "/r/ab/b/c"}},
     {},
     {}},
    {"moved_folder_removed_at_its_new_path",
     kTree + std::vector<Step>{move("/r/a", "/r/z"), remove("/r/z")},
     {{"/r", 1}, {"/r/a-b", 4}, {"/r/a.dwg", 5}, {"/r/ab", 6}},
     {{1, "/r"}, {4, "/r/a-b"}, {5, "/r/a.dwg"}, {6, "/r/ab"}},
     {2, 3, 7},
     {}},
    // A folder moved onto an empty one replaces it; the replaced folder's watch lingers
    // until the kernel drops it, and dropping it leaves the path to the folder moved there.
    {"a_folder_moved_onto_a_watched_one_keeps_the_path_when_the_old_watch_drops",
     {add(1, "/r"), add(2, "/r/x"), add(3, "/r/y"), move("/r/x", "/r/y"), dropped(3)},
     {{"/r", 1}, {"/r/y", 2}},
     {{1, "/r"}, {2, "/r/y"}},
     {},
     {}},
    {"a_dropped_watch_forgets_its_folder",
     {add(1, "/r"), add(2, "/r/a"), dropped(2)},
     {{"/r", 1}},
     {{1, "/r"}},
     {},
     {}},
    {"an_unknown_descriptor_dropped_changes_nothing",
     {add(1, "/r"), dropped(9)},
     {{"/r", 1}},
     {{1, "/r"}},
     {},
     {}},
    {"clear_hands_back_every_descriptor",
     kTree + std::vector<Step>{clear()},
     {},
     {},
     {1, 2, 3, 4, 5, 6, 7},
     {}},
};

class Folders : public ::testing::TestWithParam<FoldersCase> {};

TEST_P(Folders, FollowsTheWatchesAndTheirPaths) {
  const FoldersCase& c = GetParam();
  WatchedFolders folders;
  std::vector<int> released;
  std::vector<int> refused;
  for (const Step& step : c.steps) {
    switch (step.kind) {
      case Step::Kind::add:
        // add returns false on refusal; the refused descriptor is recorded and the map keeps its
        // first path.
        if (!folders.add(step.wd, step.path)) refused.push_back(step.wd);
        break;
      case Step::Kind::remove:
        // remove_subtree hands back the descriptors of the folder and of everything below it.
        for (int wd : folders.remove_subtree(step.path)) released.push_back(wd);
        break;
      case Step::Kind::move:
        folders.move_subtree(step.path, step.to);
        break;
      case Step::Kind::dropped:
        // dropped hands nothing back, so released only ever holds what remove and clear returned.
        folders.dropped(step.wd);
        break;
      case Step::Kind::clear:
        for (int wd : folders.clear()) released.push_back(wd);
        break;
    }
  }
  // Only released is sorted, so the order in which remove and clear return descriptors goes
  // unchecked; refused keeps add's order.
  std::sort(released.begin(), released.end());
  EXPECT_EQ(folders.entries(), c.by_path);
  std::map<int, std::string> by_wd;
  // Probing 1 to 9 covers every descriptor the cases use, including 9, the unknown one that gets
  // dropped; folder gives null for any descriptor it does not know.
  for (int wd = 1; wd <= 9; ++wd) {
    if (const std::string* folder = folders.folder(wd)) by_wd[wd] = *folder;
  }
  EXPECT_EQ(by_wd, c.by_wd);
  // size counts descriptors, so it must match the by-descriptor map.
  EXPECT_EQ(folders.size(), c.by_wd.size());
  // Only the expected paths are checked as watched here; paths that should be gone are checked in
  // the test below.
  for (const WatchedFolder& entry : c.by_path) EXPECT_TRUE(folders.watched(entry.path));
  EXPECT_EQ(released, c.released);
  EXPECT_EQ(refused, c.refused);
}

INSTANTIATE_TEST_SUITE_P(Watch, Folders, ::testing::ValuesIn(kFoldersCases),
                         [](const auto& info) { return info.param.name; });

// After a move the old path is no longer watched. After the new path is removed, descriptor 2 is
// unknown and can be added again for another path, unlike the refusal while it is still held.
TEST(WatchedFolders, ForgetsAPathOnceItsFolderIsRemovedOrMoved) {
  WatchedFolders folders;
  ASSERT_TRUE(folders.add(1, "/r"));
  ASSERT_TRUE(folders.add(2, "/r/a"));
  folders.move_subtree("/r/a", "/r/b");
  EXPECT_FALSE(folders.watched("/r/a"));
  EXPECT_TRUE(folders.watched("/r/b"));
  (void)folders.remove_subtree("/r/b");
  EXPECT_FALSE(folders.watched("/r/b"));
  EXPECT_EQ(folders.folder(2), nullptr);
  // Its descriptor is free again: the kernel may hand it to another folder.
  EXPECT_TRUE(folders.add(2, "/r/c"));
}

}  // namespace
}  // namespace dravolint::watch
