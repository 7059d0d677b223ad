/*
 * Tests the platform file-system layer against real folders made under a temporary directory:
 * listing, presence checks, no-replace renames, link-refusing walks, private folder creation,
 * empty-folder removal, file info, canonical paths and tree removal. Each test builds its tree
 * with build_tree, where a trailing slash makes a folder, "name->target" a symbolic link, and any
 * other entry a file whose content is the relative path it was given. list_tree then reports files
 * as "path:size" and folders with a trailing slash, so a size shows which file ended up where.
 * Many calls act through a folder held open by open_folder or open_folders_beneath, so the held
 * descriptor, not the path as it stands now, decides what is touched.
 */
#include "platform/fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/temp_dir.h"

namespace dravolint::platform {
namespace {

using dravolint::testing::build_tree;
using dravolint::testing::list_tree;
using dravolint::testing::read_file;
using dravolint::testing::TempDir;
using dravolint::testing::write_file;

// The text is the system's message followed by the errno number, here 2 for ENOENT and 17 for
// EEXIST as Linux numbers them.
TEST(OsErrorText, IsTheSystemTextWithTheCode) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EEXIST), "File exists (os error 17)");
}

TEST(ListFolder, TypesComeFromTheListingAndLinksAreNeverFolders) {
  TempDir dir;
  build_tree(dir.path(), {"file.dwg", "folder/", "to_folder->folder", "to_file->file.dwg",
                          "dangling->nowhere"});
  // FinalLink::refuse applies to the listed folder itself; links inside it are still listed, and
  // every one of them, even the one to a folder, has is_folder false, so the types come from the
  // entries and are never found by following them.
  auto listing = list_folder(dir.path(), FinalLink::refuse);
  ASSERT_TRUE(listing.ok()) << listing.error().text;
  std::vector<std::string> seen;
  for (const DirEntry& e : listing->entries) seen.push_back(e.name + (e.is_folder ? "/" : ""));
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen,
            (std::vector<std::string>{"dangling", "file.dwg", "folder/", "to_file", "to_folder"}));
  // The listing's id must be the folder's own device and inode as stat reports them, so a caller
  // can match a listing to a folder it already knows.
  struct stat st {};
  ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
  EXPECT_EQ(listing->id, (FileId{st.st_dev, st.st_ino}));
}

TEST(ListFolder, ALinkAsTheFolderIsFollowedOnlyWhenAsked) {
  TempDir dir;
  build_tree(dir.path(), {"real/a.dwg", "link->real"});
  EXPECT_TRUE(list_folder(dir / "link", FinalLink::follow).ok());
  // Refusing a link as the final component fails with ENOTDIR; a file or a missing path fails even
  // when following is allowed.
  auto refused = list_folder(dir / "link", FinalLink::refuse);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, "Not a directory (os error 20)");
  EXPECT_FALSE(list_folder(dir / "real/a.dwg", FinalLink::follow).ok());
  EXPECT_FALSE(list_folder(dir / "missing", FinalLink::follow).ok());
}

TEST(Presence, LinksAreJudgedAsTheContractSays) {
  TempDir dir;
  build_tree(dir.path(), {"f.dwg", "d/", "to_f->f.dwg", "to_d->d", "dangling->nowhere"});
  struct Case {
    std::string name;
    bool present, file, folder;
  };
  // A dangling link counts as present because its name exists, while is_file and is_folder follow
  // links, so it is neither; to_f and to_d take their target's kind.
  for (const Case& c : std::vector<Case>{{"f.dwg", true, true, false},
                                         {"d", true, false, true},
                                         {"to_f", true, true, false},
                                         {"to_d", true, false, true},
                                         {"dangling", true, false, false},
                                         {"missing", false, false, false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_present(dir / c.name), c.present);
    EXPECT_EQ(is_file(dir / c.name), c.file);
    EXPECT_EQ(is_folder(dir / c.name), c.folder);
  }
}

TEST(RenameNoReplace, MovesAndNeverReplaces) {
  TempDir dir;
  build_tree(dir.path(), {"a.dwg", "b.dwg"});
  // The refusal leaves b.dwg holding its own 5 bytes "b.dwg", proving nothing was overwritten;
  // after the move c.dwg has 5 bytes, the content a.dwg carried, and a third move fails because
  // a.dwg is gone.
  auto refused = rename_no_replace(dir / "a.dwg", dir / "b.dwg");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, "File exists (os error 17)");
  EXPECT_EQ(read_file(dir / "b.dwg"), "b.dwg");
  ASSERT_TRUE(rename_no_replace(dir / "a.dwg", dir / "c.dwg").ok());
  EXPECT_EQ(list_tree(dir.path()), (std::vector<std::string>{"b.dwg:5", "c.dwg:5"}));
  EXPECT_FALSE(rename_no_replace(dir / "a.dwg", dir / "d.dwg").ok());
}

TEST(RenameSameFileAt, RefusesATargetThatIsAnotherFile) {
  TempDir dir;
  build_tree(dir.path(), {"plan.DWG", "plan.dwg"});
  auto folder = open_folder(dir.path());
  ASSERT_TRUE(folder.ok());
  // plan.DWG and plan.dwg are two files here, so renaming one onto the other is refused with
  // EEXIST, while a free name succeeds; both files keep 8 bytes, the length of their own names.
  auto refused = rename_same_file_at(*folder, "plan.DWG", "plan.dwg");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, "File exists (os error 17)");
  EXPECT_EQ(read_file(dir / "plan.dwg"), "plan.dwg");
  ASSERT_TRUE(rename_same_file_at(*folder, "plan.DWG", "Plan.dwg").ok());
  EXPECT_EQ(list_tree(dir.path()), (std::vector<std::string>{"Plan.dwg:8", "plan.dwg:8"}));
}

// A second name goes only while it is one of two links of the very file named: a file's only
// name, another file, a folder or a link are refused and stay.
TEST(RemoveSecondLinkIn, RemovesOnlyASecondNameOfTheFileNamed) {
  TempDir dir;
  build_tree(dir.path(), {"a.dwg", "other.dwg", "sub/", "link.dwg->a.dwg"});
  // The hard link gives a.dwg a second name, so A-1.dwg shares its FileId and the file now has two
  // links.
  ASSERT_EQ(::link((dir / "a.dwg").c_str(), (dir / "A-1.dwg").c_str()), 0);
  auto folder = open_folder(dir.path());
  ASSERT_TRUE(folder.ok());
  const auto a = file_id_in(*folder, "a.dwg");
  ASSERT_TRUE(a.has_value());
  // Each name is refused: another file, a folder, a symbolic link (its own inode, even though it
  // points at a.dwg) and a name that does not exist.
  for (const char* name : {"other.dwg", "sub", "link.dwg", "missing.dwg"}) {
    EXPECT_FALSE(remove_second_link_in(*folder, name, *a).ok()) << name;
  }
  ASSERT_TRUE(remove_second_link_in(*folder, "A-1.dwg", *a).ok());
  // The name left is the file's only one now.
  EXPECT_FALSE(remove_second_link_in(*folder, "a.dwg", *a).ok());
  EXPECT_FALSE(is_present(dir / "A-1.dwg"));
  for (const char* name : {"a.dwg", "other.dwg", "sub", "link.dwg"}) {
    EXPECT_TRUE(is_present(dir / name)) << name;
  }
}

// Both ends named by held folders: the file is taken from the folder held open, not from
// what a link swapped in for its path names, and nothing is ever replaced.
TEST(RenameNoReplaceAt, WorksOnTheHeldFoldersAndNeverReplaces) {
  TempDir dir;
  TempDir outside;
  build_tree(dir.path(), {"src/a.dwg", "src/b.dwg", "to/b.dwg"});
  build_tree(outside.path(), {"a.dwg", "b.dwg"});
  auto root = open_folder(dir.path());
  ASSERT_TRUE(root.ok());
  auto src = open_folders_beneath(*root, {"src"}, false);
  auto to = open_folders_beneath(*root, {"to"}, false);
  ASSERT_TRUE(src.ok() && to.ok());
  // After src and to are held, src is renamed to held and a link named src is put in its place
  // pointing outside; the moves below must still act on the held descriptor.
  ASSERT_EQ(::rename((dir / "src").c_str(), (dir / "held").c_str()), 0);
  ASSERT_EQ(::symlink(outside.path().c_str(), (dir / "src").c_str()), 0);

  auto refused = rename_no_replace_at(*src, "b.dwg", *to, "b.dwg");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().os_errno, EEXIST);
  ASSERT_TRUE(rename_no_replace_at(*src, "a.dwg", *to, "a.dwg").ok());
  // held keeps b.dwg at 9 bytes ("src/b.dwg"), to gains a.dwg at 9 bytes from the held folder
  // beside its own 8-byte b.dwg, and the outside files stay at 5 bytes, so nothing came from where
  // the link points.
  EXPECT_EQ(list_tree(dir / "held"), std::vector<std::string>{"b.dwg:9"});
  EXPECT_EQ(list_tree(dir / "to"), (std::vector<std::string>{"a.dwg:9", "b.dwg:8"}));
  EXPECT_EQ(list_tree(outside.path()), (std::vector<std::string>{"a.dwg:5", "b.dwg:5"}));
}

// A level that is a link is refused as ELOOP, never followed, and nothing below it is made;
// folder_id_in tells a real folder from a link to one.
TEST(OpenFoldersBeneath, RefusesALinkAtAnyLevel) {
  TempDir dir;
  TempDir outside;
  build_tree(dir.path(), {"a/b/", "ln->a"});
  build_tree(outside.path(), {"b/"});
  ASSERT_EQ(::symlink(outside.path().c_str(), (dir / "a/out").c_str()), 0);
  auto root = open_folder(dir.path());
  ASSERT_TRUE(root.ok());
  // Links at the first level, in the middle, and above a level that would have to be made; the
  // final true asks for missing levels to be made, yet none of these may make anything.
  const std::vector<std::vector<std::string>> refused = {
      {"ln"}, {"ln", "b"}, {"a", "out"}, {"a", "out", "b"}, {"a", "out", "new"}};
  for (const auto& levels : refused) {
    auto opened = open_folders_beneath(*root, levels, true);
    ASSERT_FALSE(opened.ok()) << levels.back();
    EXPECT_EQ(opened.error().os_errno, ELOOP) << levels.back();
  }
  // Only b/ is in outside, so "new" was not made through the link.
  EXPECT_EQ(list_tree(outside.path()), std::vector<std::string>{"b/"});
  auto made = open_folders_beneath(*root, {"a", "b", "c"}, true);
  ASSERT_TRUE(made.ok());
  // folder_id_in gives an id only for a real folder; ln points at a but is a link, so it gets
  // none.
  EXPECT_EQ(folder_id_in(*root, "a").has_value(), true);
  EXPECT_FALSE(folder_id_in(*root, "ln").has_value());
  auto b = open_folders_beneath(*root, {"a", "b"}, false);
  ASSERT_TRUE(b.ok());
  // The id read through b for c equals the id open_folders_beneath returned, so the returned
  // folder is the deepest level, the one just made.
  EXPECT_EQ(folder_id_in(*b, "c"), made->id);
  // Names match exactly as listed: the link ln is found, "LN" is not.
  EXPECT_TRUE(folder_lists_name_in(*root, "ln"));
  EXPECT_FALSE(folder_lists_name_in(*root, "LN"));
}

TEST(MakeFolders, MakesEveryMissingAncestorAndRefusesAFileInTheWay) {
  TempDir dir;
  ASSERT_TRUE(make_folders(dir / "a/b/c").ok());
  // A second call over folders that already exist still succeeds.
  ASSERT_TRUE(make_folders(dir / "a/b/c").ok());
  EXPECT_TRUE(is_folder(dir / "a/b/c"));
  write_file(dir / "file", "");
  auto refused = make_folders(dir / "file/x");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, "Not a directory (os error 20)");
}

// The data folder and every folder the program makes for its own files are the user's alone,
// however permissive the umask; a folder the user already has keeps its mode.
TEST(MakeDataFolder, MakesEveryLevelPrivateAndSaysWhatFailed) {
  TempDir dir;
  // With umask 0 any mode wider than 0700 would show; the old mask is put back at once so later
  // tests keep it.
  const mode_t old_umask = ::umask(0);
  auto made = make_data_folder(dir / "share/app/icons");
  ::umask(old_umask);
  ASSERT_TRUE(made.ok()) << made.error().text;
  for (const char* level : {"share", "share/app", "share/app/icons"}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / level).c_str(), &st), 0) << level;
    // Masking with 07777 also catches setuid, setgid and sticky bits, so every level must be
    // exactly 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u) << level;
  }
  // A folder already there keeps what mkdir gave it, 0755 less the old umask; with umask 022 that
  // stays 0755.
  ASSERT_EQ(::mkdir((dir / "open").c_str(), 0755), 0);
  ASSERT_TRUE(make_data_folder(dir / "open").ok());
  struct stat st {};
  ASSERT_EQ(::stat((dir / "open").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u & ~old_umask);

  write_file(dir / "file", "");
  auto refused = make_data_folder(dir / "file/x");
  ASSERT_FALSE(refused.ok());
  // The text carries a "create data dir: " prefix while os_errno keeps the bare ENOTDIR for
  // callers that branch on the code.
  EXPECT_EQ(refused.error().text, "create data dir: Not a directory (os error 20)");
  EXPECT_EQ(refused.error().os_errno, ENOTDIR);
}

TEST(FolderIsEmpty, OnlyAnEmptyListableFolderIs) {
  TempDir dir;
  // "hidden/.x" makes a folder whose only entry is a dot file, so emptiness must count hidden
  // names.
  build_tree(dir.path(), {"empty/", "hidden/.x", "sub/deeper/", "file", "link->empty"});
  EXPECT_TRUE(folder_is_empty(dir / "empty"));
  EXPECT_FALSE(folder_is_empty(dir / "hidden"));
  EXPECT_FALSE(folder_is_empty(dir / "sub"));
  EXPECT_FALSE(folder_is_empty(dir / "file"));
  EXPECT_FALSE(folder_is_empty(dir / "link"));
  EXPECT_FALSE(folder_is_empty(dir / "missing"));
  auto held = open_folder(dir.path());
  ASSERT_TRUE(held.ok());
  // A non-empty folder and a link to an empty one are both refused, and the empty folder is still
  // there after them.
  EXPECT_FALSE(remove_empty_folder_in(*held, "hidden").ok());
  EXPECT_FALSE(remove_empty_folder_in(*held, "link").ok());  // a link is not its folder
  EXPECT_TRUE(folder_is_empty(dir / "empty"));
  EXPECT_TRUE(remove_empty_folder_in(*held, "empty").ok());
  EXPECT_FALSE(folder_is_empty(dir / "empty"));
}

TEST(FileInfo, SizeAndTimesFollowLinks) {
  TempDir dir;
  build_tree(dir.path(), {"f.dwg", "link->f.dwg"});
  auto info = file_info(dir / "link");
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->size, 5u);
  EXPECT_GT(info->modified, 0);
  // is_regular being true shows the link was followed to f.dwg rather than judged as a link.
  EXPECT_TRUE(info->is_regular);
  // The birth time, or 0 where the file system keeps none; never the change time.
  if (info->created != 0) {
    EXPECT_LE(info->created, info->modified);
  }
  // file_size_or_zero turns a missing file into 0 where file_info reports an error.
  EXPECT_EQ(file_size_or_zero(dir / "missing"), 0u);
  EXPECT_FALSE(file_info(dir / "missing").ok());
}

TEST(FileInfo, TellsPlainFilesFromTheRest) {
  TempDir dir;
  build_tree(dir.path(), {"sub/", "to_sub->sub"});
  // A FIFO is included because opening one for reading blocks until a writer appears, so the test
  // would hang if file_info opened it.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  for (const char* name : {"sub", "to_sub", "pipe"}) {
    auto info = file_info(dir / name);  // a pipe is looked at, never opened
    ASSERT_TRUE(info.ok()) << name;
    EXPECT_FALSE(info->is_regular) << name;
  }
}

TEST(CanonicalPath, ResolvesLinksAndDots) {
  TempDir dir;
  build_tree(dir.path(), {"real/x/", "link->real"});
  auto real = canonical_path(dir / "real");
  ASSERT_TRUE(real.ok());
  // "link/x/.." must resolve link to real before applying "..", landing on real itself; collapsing
  // ".." as text would give dir/link instead.
  auto through_link = canonical_path(dir / "link/x/..");
  ASSERT_TRUE(through_link.ok());
  EXPECT_EQ(through_link.value(), real.value());
  EXPECT_FALSE(canonical_path(dir / "missing").ok());
}

// Makes a chain of `levels` folders, each named `name`, under `top`, one level at a time
// from the descriptor above (its whole path is longer than the system takes), with a file at
// the bottom.
void make_deep_chain(const std::string& top, const std::string& name, int levels) {
  // Each level is made and opened relative to the descriptor above, so no call ever passes the
  // whole long path.
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < levels; ++i) {
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
    const int down = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(down, 0);
    fd = down;
  }
  const int leaf = ::openat(fd, "leaf", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ::close(fd);
  ASSERT_GE(leaf, 0);
  ::close(leaf);
}

TEST(RemoveTree, RemovesEveryLevelAndNothingALinkLeadsTo) {
  TempDir dir;
  // gone holds links to kept's file and folder and a dangling one; the links must be removed
  // without following them, which the untouched kept/ listing proves.
  build_tree(dir.path(), {"kept/file.dwg", "kept/folder/inner.dwg", "gone/a.json", "gone/b/c/d.txt",
                          "gone/b/empty/", "gone/to_file->../kept/file.dwg",
                          "gone/b/to_folder->../../kept/folder", "gone/dangling->nowhere"});
  // 24 levels of 250-byte names plus separators come to 24 × 251 = 6,024 bytes, past Linux's
  // 4,096-byte PATH_MAX, so remove_tree must work level by level rather than by full path.
  make_deep_chain(dir / "gone/b", std::string(250, 'n'), 24);  // about 6,000 bytes deep
  ASSERT_TRUE(remove_tree(dir / "gone").ok());
  EXPECT_EQ(list_tree(dir.path()),
            (std::vector<std::string>{"kept/", "kept/file.dwg:13", "kept/folder/",
                                      "kept/folder/inner.dwg:21"}));
  EXPECT_TRUE(remove_tree(dir / "gone").ok()) << "a path that names nothing counts as removed";
}

}  // namespace
}  // namespace dravolint::platform
