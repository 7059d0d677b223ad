#include "platform/walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>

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
    // A link to a folder is no file to rename, and what lies behind it is not walked.
    {"link_to_folder_neither_listed_nor_entered", {"x/f.dwg", "ln->x"}, {"x/f.dwg"}},
    {"link_to_file_listed", {"f.dwg", "lf->f.dwg"}, {"f.dwg", "lf"}},
    {"link_loop_left_out", {"a/b/c.dwg", "a/b/up->../..", "self->."}, {"a/b/c.dwg"}},
    {"dangling_link_listed", {"gone->nowhere"}, {"gone"}},
    {"ignored_folder_not_entered", {"_old/z.dwg", "_OLD2/", "k.dwg"}, {"k.dwg"}},
    {"ignored_files_left_out",
     {"a.bak", "B.BAK", "Thumbs.db", "sub/thumbs.DB", "a.dwg"},
     {"a.dwg"}},
    // Hidden files and everything in a hidden folder are left out, at every depth.
    {"hidden_names_left_out",
     {".hidden.dwg", ".cfg/x.dwg", "sub/.git/y.dwg", "sub/.z.dwg", "sub/a.b.dwg", "c.dwg"},
     {"c.dwg", "sub/a.b.dwg"}},
    {"names_that_are_not_utf8_kept_as_bytes",
     {"bad\xff.dwg", "d\xfe/x.dwg"},
     {"bad\xff.dwg", "d\xfe/x.dwg"}},
    // A name that is not UTF-8 is never hidden: it is shown for review, never left out.
    {"hidden_looking_names_that_are_not_utf8_kept",
     {".\xff.dwg", ".\xfe/x.dwg"},
     {".\xfe/x.dwg", ".\xff.dwg"}},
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

// The links to folders a walk passed over, for a caller that must tell the user which
// folders it did not audit: each one kept as a folder by the filter, in the walk's order.
TEST(WalkLinkedFolders, AreToldInWalkOrderAndNeverEntered) {
  TempDir dir;
  build_tree(dir.path(), {"elsewhere/Riverside/a.dwg", "share/b.dwg", "share/Zed->../elsewhere",
                          "share/sub/Mill->../../elsewhere/Riverside", "share/_old->../elsewhere",
                          "share/.snap->../elsewhere", "share/plan.dwg->b.dwg",
                          "share/gone->nowhere", "share/Riverside.dwg->../elsewhere/Riverside"});
  std::vector<std::string> files;
  std::vector<std::string> linked;
  WalkHooks hooks;
  hooks.on_entry = [&](WalkEntry e) { files.push_back(std::move(e.path)); };
  hooks.on_linked_folder = [&](WalkEntry e) {
    EXPECT_EQ(e.kind, EntryType::link);
    EXPECT_EQ(e.path.substr(e.name_at), e.name());
    linked.push_back(std::move(e.path));
  };
  walk_tree(dir / "share", ignoring({"_old*"}), hooks);
  const std::string share = dir / "share";
  EXPECT_EQ(sorted_relative(files, share), (std::vector<std::string>{"b.dwg", "gone", "plan.dwg"}));
  // A name that looks like a drawing's is still a folder's door.
  EXPECT_EQ(linked, (std::vector<std::string>{share + "/Riverside.dwg", share + "/Zed",
                                              share + "/sub/Mill"}));
  // One folder alone leaves them out too.
  EXPECT_EQ(sorted_relative(list_folder_files(share, ignoring({})), share),
            (std::vector<std::string>{"b.dwg", "gone", "plan.dwg"}));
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
  build_tree(dir.path(), {"a.dwg", "x.bak", "sub/b.dwg", "ln->sub", "lf->a.dwg", ".dot"});
  // A link to a file is an entry; a link to a folder is a folder's door, not a file.
  EXPECT_EQ(sorted_relative(list_folder_files(dir.path(), ignoring({"*.bak"})), dir.path()),
            (std::vector<std::string>{"a.dwg", "lf"}));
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

namespace dravolint::platform {
namespace {

// What a caller acting on each folder before its listing sees: every folder the walk enters,
// in its order (name order, depth first), each before any entry in it is handed on.
struct EnteredCase {
  std::string name;
  std::vector<std::string> tree;  // as build_tree takes it
  std::string start;              // relative to the tree; "" is the tree itself
  FinalLink start_link;
  std::map<std::string, FolderEntry> answers;  // by relative path; list when absent
  std::vector<std::string> seen;  // folders offered, then files handed on, in one sequence
  std::uint64_t unreadable;
};

const EnteredCase kEnteredCases[] = {
    {"folders_in_name_order_each_before_its_entries",
     {"b/x/f.dwg", "a/c/g.dwg", "B/h.dwg", "a/e.dwg", "z.dwg"},
     "",
     FinalLink::follow,
     {},
     {"[.]", "z.dwg", "[B]", "B/h.dwg", "[a]", "a/e.dwg", "[a/c]", "a/c/g.dwg", "[b]", "[b/x]",
      "b/x/f.dwg"},
     0},
    {"a_link_to_a_folder_is_neither_an_entry_nor_entered",
     {"real/f.dwg", "ln->real", "loop->."},
     "",
     FinalLink::follow,
     {},
     {"[.]", "[real]", "real/f.dwg"},
     0},
    {"an_ignored_folder_is_never_offered",
     {"_old/f.dwg", "keep/g.dwg"},
     "",
     FinalLink::follow,
     {},
     {"[.]", "[keep]", "keep/g.dwg"},
     0},
    {"a_folder_passed_over_is_not_listed_nor_anything_below_it",
     {"a/e.dwg", "a/c/g.dwg", "b/h.dwg"},
     "",
     FinalLink::follow,
     {{"a", FolderEntry::pass_over}},
     {"[.]", "[a]", "[b]", "b/h.dwg"},
     0},
    {"stop_ends_the_walk_there",
     {"a/e.dwg", "b/h.dwg", "z.dwg"},
     "",
     FinalLink::follow,
     {{"b", FolderEntry::stop}},
     {"[.]", "z.dwg", "[a]", "a/e.dwg", "[b]"},
     0},
    {"a_start_reached_through_a_link_is_followed_when_asked",
     {"real/f.dwg", "start->real"},
     "start",
     FinalLink::follow,
     {},
     {"[start]", "start/f.dwg"},
     0},
    {"a_start_reached_through_a_link_is_refused_when_asked",
     {"real/f.dwg", "start->real"},
     "start",
     FinalLink::refuse,
     {},
     {"[start]"},
     1},
};

class WalkTreeEntered : public ::testing::TestWithParam<EnteredCase> {};

TEST_P(WalkTreeEntered, OffersEachFolderBeforeListingIt) {
  const EnteredCase& c = GetParam();
  TempDir dir;
  build_tree(dir.path(), c.tree);
  const std::string start = c.start.empty() ? dir.path() : dir / c.start;
  auto relative = [&](const std::string& path) {
    return path == dir.path() ? std::string(".") : path.substr(dir.path().size() + 1);
  };
  std::vector<std::string> seen;
  WalkHooks hooks;
  hooks.start_link = c.start_link;
  hooks.on_folder_entered = [&](const std::string& path) {
    const std::string rel = relative(path);
    seen.push_back("[" + rel + "]");
    auto answer = c.answers.find(rel);
    return answer == c.answers.end() ? FolderEntry::list : answer->second;
  };
  hooks.on_entry = [&](WalkEntry entry) { seen.push_back(relative(entry.path)); };
  EXPECT_EQ(walk_tree(start, ignoring({"_old*"}), hooks), c.unreadable);
  EXPECT_EQ(seen, c.seen);
}

INSTANTIATE_TEST_SUITE_P(Platform, WalkTreeEntered, ::testing::ValuesIn(kEnteredCases),
                         [](const auto& info) { return info.param.name; });

TEST(WalkTreeEntered, ABindMountIsOfferedThenNotListedTwice) {
  TempDir dir;
  build_tree(dir.path(), {"top/a.dwg", "top/loop/"});
  BindMount loop(dir / "top", dir / "top/loop");
  if (!loop.mounted()) GTEST_SKIP() << "bind mounts need privileges this run lacks";
  std::vector<std::string> seen;
  WalkHooks hooks;
  hooks.on_folder_entered = [&](const std::string& path) {
    seen.push_back("[" + path.substr(dir.path().size() + 1) + "]");
    return FolderEntry::list;
  };
  hooks.on_entry = [&](WalkEntry entry) {
    seen.push_back(entry.path.substr(dir.path().size() + 1));
  };
  walk_tree(dir / "top", ignoring({}), hooks);
  EXPECT_EQ(seen, (std::vector<std::string>{"[top]", "top/a.dwg", "[top/loop]"}));
}

}  // namespace
}  // namespace dravolint::platform

namespace dravolint::platform {
namespace {

// Everything a walk tells its caller, in one sequence: each folder listed ("[rel]"), each
// entry ("rel"), each folder link passed over ("<rel>"), then the count of folders it could
// not list. `swap` runs once the folder `swap_after` (relative; "." the start) is listed,
// before anything below it is.
std::vector<std::string> walk_told(const std::string& root, unsigned list_ahead,
                                   const std::function<void()>& swap = {},
                                   const std::string& swap_after = ".") {
  std::vector<std::string> told;
  auto relative = [&](const std::string& path) {
    return path == root ? std::string(".") : path.substr(root.size() + 1);
  };
  WalkHooks hooks;
  hooks.list_ahead = list_ahead;
  hooks.on_folder_listed = [&](const std::string& path, OpenListing& listed) {
    EXPECT_TRUE(listed.folder.valid()) << path;
    told.push_back("[" + relative(path) + "]");
    if (relative(path) == swap_after && swap) swap();
  };
  hooks.on_entry = [&](WalkEntry e) { told.push_back(relative(e.path)); };
  hooks.on_linked_folder = [&](WalkEntry e) { told.push_back("<" + relative(e.path) + ">"); };
  told.push_back(std::to_string(walk_tree(root, ignoring({"_old*"}), hooks)));
  return told;
}

std::size_t descriptors_held() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Folders listed ahead by other threads change nothing a caller is told, nor its order: the
// same walk with none, one and three threads ahead, on trees of links, ignored and hidden
// folders, and of more folders than may wait listed at once.
TEST(WalkListAhead, TellsTheCallerExactlyWhatTheWalkAloneTells) {
  std::vector<std::string> wide;
  for (int p = 0; p < 12; ++p) {
    for (int d = 0; d < 9; ++d) {
      wide.push_back("P" + std::to_string(p) + "/D" + std::to_string(d) + "/s" +
                     std::to_string(d % 3) + "/x" + std::to_string(p * d) + ".dwg");
    }
  }
  const std::vector<std::vector<std::string>> trees = {
      {},
      {"b/x/f.dwg", "a/c/g.dwg", "B/h.dwg", "a/e.dwg", "z.dwg", "a/c/d/e/f/g.dwg"},
      {"real/f.dwg", "ln->real", "loop->.", "real/up->..", "gone->nowhere"},
      {"_old/f.dwg", ".git/y.dwg", "keep/g.dwg", "keep/.hid/z.dwg", "d\xfe/x.dwg"},
      wide,
  };
  for (const std::vector<std::string>& tree : trees) {
    TempDir dir;
    build_tree(dir.path(), tree);
    const std::size_t before = descriptors_held();
    const std::vector<std::string> alone = walk_told(dir.path(), 0);
    for (const unsigned ahead : {1u, 3u}) {
      EXPECT_EQ(walk_told(dir.path(), ahead), alone) << ahead << " ahead, " << tree.size();
    }
    EXPECT_EQ(descriptors_held(), before) << "a listing was left open";
  }
}

// A colleague swaps a folder for a link to a folder outside the tree while the walk is under
// way: the folder itself once its parent is listed, or the folder above it once that one is
// listed, so that only the path's middle leads out. Neither the walk nor a thread listing
// ahead of it follows the link: the folder is one the walk could not list.
struct SwapCase {
  std::string name;
  std::string swap_after;  // the folder listed just before the swap
  std::string swapped;     // the folder swapped for a link to "elsewhere"
  std::vector<std::string> told;
};

const SwapCase kSwapCases[] = {
    {"the_folder_itself", ".", "sub", {"[.]", "a.dwg", "1"}},
    {"a_folder_above_it", "sub", "sub", {"[.]", "a.dwg", "[sub]", "sub/b.dwg", "1"}},
};

class WalkSwapped : public ::testing::TestWithParam<SwapCase> {};

TEST_P(WalkSwapped, NoLinkIsFollowedOutOfTheTree) {
  const SwapCase& c = GetParam();
  for (const unsigned ahead : {0u, 2u}) {
    TempDir dir;
    build_tree(dir.path(), {"top/a.dwg", "top/sub/b.dwg", "top/sub/deep/c.dwg",
                            "elsewhere/secret.dwg", "elsewhere/deep/secret.dwg"});
    const std::string top = dir / "top";
    const std::vector<std::string> told = walk_told(
        top, ahead,
        [&] {
          std::filesystem::rename(top + "/" + c.swapped, dir / "moved");
          std::filesystem::create_directory_symlink(dir / "elsewhere", top + "/" + c.swapped);
        },
        c.swap_after);
    EXPECT_EQ(told, c.told) << ahead << " ahead";
  }
}

INSTANTIATE_TEST_SUITE_P(Platform, WalkSwapped, ::testing::ValuesIn(kSwapCases),
                         [](const auto& info) { return info.param.name; });

// A folder its reader may list but not search (mode r--, as a share may map a folder): its
// names are told, as a walk that only lists it tells them, and only the folder below it, which
// cannot be opened through it, is one the walk could not list. Root searches every folder, so
// it walks here as another user would; its own thread alone then loses root's reach, and so
// nothing is listed ahead.
TEST(WalkFilesEdges, AFolderListableButNotSearchableIsStillListed) {
  TempDir dir;
  build_tree(dir.path(), {"top/shut/b.dwg", "top/shut/inner/c.dwg", "top/open/a.dwg"});
  const std::string top = dir / "top";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir / "top/shut").c_str(), 0444), 0);
  const bool root = ::geteuid() == 0;
  if (root) ::setfsuid(65534);
  std::vector<std::vector<std::string>> told;
  for (const unsigned ahead : {0u, 2u}) {
    if (!root || ahead == 0) told.push_back(walk_told(top, ahead));
  }
  if (root) ::setfsuid(0);
  ::chmod((dir / "top/shut").c_str(), 0755);
  for (const std::vector<std::string>& each : told) {
    EXPECT_EQ(each, (std::vector<std::string>{"[.]", "[open]", "open/a.dwg", "[shut]", "shut/b.dwg",
                                              "1"}));
  }
}

// A walk that must act on each folder before it is listed is never listed ahead for.
TEST(WalkListAhead, IsNotTakenWhereTheCallerActsBeforeEachListing) {
  TempDir dir;
  build_tree(dir.path(), {"a/e.dwg", "b/h.dwg"});
  std::vector<std::string> seen;
  WalkHooks hooks;
  hooks.list_ahead = 2;
  hooks.on_folder_entered = [&](const std::string& path) {
    // Made now, before the folder's listing: a walk that listed ahead would miss it.
    if (path != dir.path()) write_file(path + "/late.dwg", "x");
    seen.push_back("[" + path + "]");
    return FolderEntry::list;
  };
  hooks.on_entry = [&](WalkEntry e) { seen.push_back(e.path); };
  walk_tree(dir.path(), ignoring({}), hooks);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"[" + dir.path() + "]", "[" + (dir / "a") + "]",
                                      dir / "a/e.dwg", dir / "a/late.dwg", "[" + (dir / "b") + "]",
                                      dir / "b/h.dwg", dir / "b/late.dwg"}));
}

}  // namespace
}  // namespace dravolint::platform

namespace dravolint::platform {
namespace {

// Lowers the limit of descriptors to `limit` and holds every descriptor below it but one, as a
// process whose other descriptors are all in use leaves its walk just the one it needs; both
// given back when destroyed.
class OneDescriptorFree {
 public:
  explicit OneDescriptorFree(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &was_);
    struct rlimit lowered = was_;
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    for (;;) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      held_.push_back(fd);
    }
    ::close(held_.back());
    held_.pop_back();
  }
  ~OneDescriptorFree() {
    for (const int fd : held_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &was_);
  }
  OneDescriptorFree(const OneDescriptorFree&) = delete;
  OneDescriptorFree& operator=(const OneDescriptorFree&) = delete;

 private:
  struct rlimit was_ {};
  std::vector<int> held_;
};

// Listings waiting ahead of the walk hold descriptors the walk alone would never need: where
// the walk then finds none free for a folder it lists itself, it is given them back, and
// counts no folder unreadable that the walk alone would have listed.
TEST(WalkListAhead, NeverLeavesTheWalkWithoutTheDescriptorItNeeds) {
  TempDir dir;
  std::vector<std::string> tree;
  for (int i = 0; i < 200; ++i) tree.push_back("s" + std::to_string(1000 + i) + "/f.dwg");
  build_tree(dir.path(), tree);
  const std::vector<std::string> alone = walk_told(dir.path(), 0);
  ASSERT_EQ(alone.back(), "0");
  for (const unsigned ahead : {1u, 2u}) {
    std::vector<std::string> told;
    {
      const OneDescriptorFree scarce(64);  // eight listings may wait ahead
      told = walk_told(dir.path(), ahead);
    }
    EXPECT_EQ(told, alone) << ahead << " ahead";
  }
}

}  // namespace
}  // namespace dravolint::platform
