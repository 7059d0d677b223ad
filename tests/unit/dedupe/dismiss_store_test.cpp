/*
 * Unit tests for the on-disk store of dismissed duplicate groups. Each test works in a fresh
 * TempDir and writes marks through dismiss_group or save_dismiss_store. It then reads them back
 * through load_dismiss_store or as the file's raw text. The tests pin down the exact JSON layout
 * and that a group keeps the member order of its first dismissal while a repeat in another order
 * changes nothing. Roots and letter case compare exactly, and restore_dismissed removes only one
 * root's marks. Other cases cover damaged files set aside as ".corrupt" copies, a pipe or folder
 * at the path, and two forked processes writing at once.
 */
#include "dedupe/dismiss_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace dravolint::dedupe {
namespace {

using dravolint::testing::read_file;
using dravolint::testing::TempDir;
using dravolint::testing::write_file;
using records::DismissedGroup;
using records::DismissStore;

// Loads the store from disk afresh on each call, so every check sees what was written rather than
// a copy held in memory.
std::vector<DismissedGroup> marks(const std::string& path) {
  return load_dismiss_store(path).dismissed;
}

TEST(DismissStore, EmptyStoreIsThreeLines) {
  TempDir dir;
  const std::string path = dir / "data/dismissed-dupes.json";
  // The "data" folder does not exist yet, so a passing save shows it creates the missing parent;
  // the text ends at "}" with no trailing newline.
  ASSERT_TRUE(save_dismiss_store(path, {}).ok());
  EXPECT_EQ(read_file(path), "{\n  \"dismissed\": []\n}");
}

TEST(DismissStore, SameSetTwiceInAnotherOrderKeepsOneMark) {
  TempDir dir;
  const std::string path = dir / "dismissed-dupes.json";
  ASSERT_TRUE(dismiss_group(path, "/p", {"/p/b.dwg", "/p/a.dwg"}).ok());
  const std::string written = read_file(path);
  // The same two members in reverse order count as the same set, so the second call leaves the
  // file byte for byte as the first wrote it.
  ASSERT_TRUE(dismiss_group(path, "/p", {"/p/a.dwg", "/p/b.dwg"}).ok());
  EXPECT_EQ(read_file(path), written);
  // The stored members keep the first call's order, b before a, rather than being sorted.
  EXPECT_EQ(marks(path), (std::vector<DismissedGroup>{{"/p", {"/p/b.dwg", "/p/a.dwg"}}}));
  EXPECT_EQ(written,
            "{\n  \"dismissed\": [\n    {\n      \"root\": \"/p\",\n      \"members\": [\n"
            "        \"/p/b.dwg\",\n        \"/p/a.dwg\"\n      ]\n    }\n  ]\n}");
}

TEST(DismissStore, RootsAndLetterCaseAreExact) {
  TempDir dir;
  const std::string path = dir / "dismissed-dupes.json";
  ASSERT_TRUE(dismiss_group(path, "/p", {"/p/a.dwg", "/p/b.dwg"}).ok());
  // "/p/" is not trimmed to "/p", and "A.dwg" differs from "a.dwg", so each of the three calls
  // adds its own mark.
  ASSERT_TRUE(dismiss_group(path, "/p/", {"/p/a.dwg", "/p/b.dwg"}).ok());
  ASSERT_TRUE(dismiss_group(path, "/p", {"/p/A.dwg", "/p/b.dwg"}).ok());
  EXPECT_EQ(marks(path).size(), 3u);
  const DismissStore store = load_dismiss_store(path);
  // For one root, dismissed_keys gives each mark's members sorted and joined by newlines; the
  // "/p/" mark does not show under "/p".
  EXPECT_EQ(dismissed_keys(store, "/p"),
            (DismissedKeys{"/p/a.dwg\n/p/b.dwg", "/p/A.dwg\n/p/b.dwg"}));
  // Root lookup is case-sensitive: "/P" finds no marks.
  EXPECT_EQ(dismissed_keys(store, "/P"), DismissedKeys{});
}

TEST(DismissStore, FewerThanTwoMembersIsRefusedAndNothingWritten) {
  TempDir dir;
  const std::string path = dir / "dismissed-dupes.json";
  // Both the empty list and a single member must be refused with the same message.
  for (const std::vector<std::string>& members : {std::vector<std::string>{}, {"/p/a.dwg"}}) {
    const Status refused = dismiss_group(path, "/p", members);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text, "A duplicate group has at least two files.");
  }
  // A refusal happens before anything reaches the disk, so the store file was never created.
  EXPECT_FALSE(::access(path.c_str(), F_OK) == 0);
}

TEST(DismissStore, RestoreCountsAndKeepsOtherRootsInOrder) {
  TempDir dir;
  const std::string path = dir / "dismissed-dupes.json";
  // One mark under "/q" comes before the "/p" marks and one under "/r" after them, so the restore
  // must cut from the middle and keep the rest in order.
  ASSERT_TRUE(dismiss_group(path, "/q", {"/q/1", "/q/2"}).ok());
  for (const char* x : {"a", "b", "c"}) {
    ASSERT_TRUE(
        dismiss_group(path, "/p", {std::string("/p/") + x, std::string("/p/") + x + "2"}).ok());
  }
  ASSERT_TRUE(dismiss_group(path, "/r", {"/r/1", "/r/2"}).ok());
  // restore_dismissed returns how many marks it removed: three here.
  auto restored = restore_dismissed(path, "/p");
  ASSERT_TRUE(restored.ok());
  EXPECT_EQ(restored.value(), 3u);
  EXPECT_EQ(marks(path),
            (std::vector<DismissedGroup>{{"/q", {"/q/1", "/q/2"}}, {"/r", {"/r/1", "/r/2"}}}));

  // An unchanged inode number shows the second restore did not replace the file with a new one.
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  restored = restore_dismissed(path, "/p");  // none left: writes nothing
  ASSERT_TRUE(restored.ok());
  EXPECT_EQ(restored.value(), 0u);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST(DismissStore, RestoreWithNoFileWritesNothing) {
  TempDir dir;
  const std::string path = dir / "data/dismissed-dupes.json";
  auto restored = restore_dismissed(path, "/p");
  ASSERT_TRUE(restored.ok());
  EXPECT_EQ(restored.value(), 0u);
  // With no store file, restore reports zero and does not even create the "data" folder.
  EXPECT_FALSE(::access((dir / "data").c_str(), F_OK) == 0);
}

TEST(DismissStore, DamagedFileIsSetAsideBeforeADismissal) {
  struct Damage {
    std::string name;
    std::string text;
  };
  // Three kinds of damage: truncated JSON, valid JSON of the wrong shape, and a byte that is not
  // UTF-8.
  for (const Damage& damage : {Damage{"malformed", "{\"dismissed\": [ {\"root\": \"/old\","},
                               Damage{"wrong_shape", "{\"dismissed\": 3}"},
                               Damage{"not_utf8", "{\"dismissed\": [\xff]}"}}) {
    SCOPED_TRACE(damage.name);
    TempDir dir;
    const std::string path = dir / "dismissed-dupes.json";
    write_file(path, damage.text);
    // A damaged store loads as empty instead of failing.
    EXPECT_TRUE(marks(path).empty());  // counts as no marks
    write_file(path, damage.text);     // as if loading had not moved it
    // The dismissal succeeds over the damaged text, and the new store holds only the new mark.
    ASSERT_TRUE(dismiss_group(path, "/p", {"/p/a", "/p/b"}).ok());
    EXPECT_EQ(marks(path), (std::vector<DismissedGroup>{{"/p", {"/p/a", "/p/b"}}}));
    // The old text is kept whole beside it, the first copy not replaced by the second.
    EXPECT_EQ(read_file(path + ".corrupt"), damage.text);
    // The second set-aside takes the next free name, ".corrupt.2".
    EXPECT_EQ(read_file(path + ".corrupt.2"), damage.text);
  }
}

TEST(DismissStore, PipeOrFolderInThePlaceOfTheFile) {
  TempDir dir;
  const std::string pipe = dir / "pipe/dismissed-dupes.json";
  // Writing "keep" creates the "pipe" folder, so mkfifo has a parent to create the pipe in.
  write_file(dir / "pipe/keep", "");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_TRUE(marks(pipe).empty());  // must not wait for a writer
  // A dismissal over the pipe succeeds, and the store can then be read back with its one mark.
  ASSERT_TRUE(dismiss_group(pipe, "/p", {"/p/a", "/p/b"}).ok());
  EXPECT_EQ(marks(pipe).size(), 1u);

  const std::string folder = dir / "folder/dismissed-dupes.json";
  // Writing "inside" makes the store's own path a folder that holds a file.
  write_file(folder + "/inside", "x");
  EXPECT_TRUE(marks(folder).empty());
  ASSERT_TRUE(dismiss_group(folder, "/p", {"/p/a", "/p/b"}).ok());
  EXPECT_EQ(marks(folder).size(), 1u);
  // The folder is moved aside whole as ".corrupt", its contents kept.
  EXPECT_EQ(read_file(folder + ".corrupt/inside"), "x");
}

TEST(DismissStore, TwoProcessesDismissingAtOnceLoseNothing) {
  TempDir dir;
  const std::string path = dir / "dismissed-dupes.json";
  constexpr int kEach = 40;
  std::vector<pid_t> children;
  // Each of two forked children dismisses kEach distinct groups under the same root. All 2 × 40 =
  // 80 marks must survive, which holds only if one process's read-modify-write of the store never
  // overlaps the other's.
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kEach; ++i) {
        const std::string base = "/p/" + std::to_string(p) + "-" + std::to_string(i);
        // _exit leaves the child without running the parent's test teardown or exit handlers; a
        // failed dismissal shows as exit status 1.
        if (!dismiss_group(path, "/p", {base + "a", base + "b"}).ok()) ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    // Each child must be reaped and must have exited normally with status 0 before the marks are
    // counted.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(marks(path).size(), 2u * kEach);
}

}  // namespace
}  // namespace dravolint::dedupe
