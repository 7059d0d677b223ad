// The files a batch told the watch of, against a file saved anew at the same name: the rule
// that tells them apart, and real files on the disks where a freed inode comes straight back.
#include "watch/own_changes.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/fs.h"
#include "support/temp_dir.h"

namespace dravolint::watch {
namespace {

using dravolint::testing::TempDir;
using dravolint::testing::write_file;

using platform::FileBirth;
using platform::FileId;
using platform::FileMark;

struct MarkCase {
  std::string name;
  FileMark told;   // what the batch told of, just before its move
  FileMark found;  // what the watch finds at the name afterwards
  bool own;
};

const FileId kInode{8, 4711};
const std::string kHandle = std::string("\x01\0\0\0", 4) + "gen-A";
const std::string kOtherHandle = std::string("\x01\0\0\0", 4) + "gen-B";

const MarkCase kMarkCases[] = {
    // Where the file system keeps no birth, the device and inode decide, as they always did.
    {"nothing_known", {kInode, {}}, {kInode, {}}, true},
    {"another_inode", {kInode, {}}, {FileId{8, 4712}, {}}, false},
    {"another_device", {kInode, {}}, {FileId{9, 4711}, {}}, false},
    {"same_birth", {kInode, {1000, ""}}, {kInode, {1000, ""}}, true},
    {"later_birth", {kInode, {1000, ""}}, {kInode, {1004000000, ""}}, false},
    // Saved anew within the same clock tick: the births agree, the generations do not.
    {"same_tick_new_generation", {kInode, {1000, kHandle}}, {kInode, {1000, kOtherHandle}}, false},
    {"new_generation_no_birth", {kInode, {{}, kHandle}}, {kInode, {{}, kOtherHandle}}, false},
    {"same_generation", {kInode, {{}, kHandle}}, {kInode, {{}, kHandle}}, true},
    {"same_birth_and_generation", {kInode, {1000, kHandle}}, {kInode, {1000, kHandle}}, true},
    // A part one side does not know tells nothing: the rest decides.
    {"birth_known_once", {kInode, {1000, kHandle}}, {kInode, {{}, kHandle}}, true},
    {"handle_known_once", {kInode, {1000, kHandle}}, {kInode, {1000, ""}}, true},
    {"later_birth_handle_known_once", {kInode, {1000, kHandle}}, {kInode, {2000, ""}}, false},
};

class Marks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(Marks, TellTheBatchsFileFromANewOneAtItsName) {
  const MarkCase& c = GetParam();
  EXPECT_EQ(OwnChanges::is_told_file(c.told, c.found), c.own);
}

INSTANTIATE_TEST_SUITE_P(Watch, Marks, ::testing::ValuesIn(kMarkCases),
                         [](const auto& info) { return info.param.name; });

// ---- real files -------------------------------------------------------------------------------

// Runs `command` through the shell; true when it succeeded.
bool run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A disk to hold the job folder: the temporary folder's own, or a small ext4 image mounted
// for the test whose 128-byte inodes keep no birth time (only the generation is left).
struct Disk {
  std::string name;
  bool ext4_without_birth;
};

const Disk kDisks[] = {{"temporary_folder", false}, {"ext4_without_birth_time", true}};

class RealFiles : public ::testing::TestWithParam<Disk> {
 protected:
  void SetUp() override {
    job_ = dir_ / "job";
    if (!GetParam().ext4_without_birth) {
      ASSERT_EQ(::mkdir(job_.c_str(), 0700), 0);
      return;
    }
    const std::string image = dir_ / "disk.img";
    ASSERT_EQ(::mkdir(job_.c_str(), 0700), 0);
    if (::geteuid() != 0 || !run("truncate -s 16M '" + image + "'") ||
        !run("mkfs.ext4 -q -F -I 128 '" + image + "'") ||
        !run("mount -o loop '" + image + "' '" + job_ + "'")) {
      GTEST_SKIP() << "an ext4 image can't be made and mounted here (needs root, mkfs.ext4 and "
                      "a loop device)";
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(job_.c_str(), MNT_DETACH);
  }

  TempDir dir_;
  std::string job_;
  bool mounted_ = false;
};

// A batch's drawing put in place stays quiet. A colleague's program then deletes it and saves
// it anew under the same name, and the file system hands the new file the freed inode: the
// watch must take it for someone else's, whatever the clock says.
TEST_P(RealFiles, ADrawingSavedAnewOnTheFreedInodeIsNotTheBatchs) {
  const std::string staged = job_ + "/a-101.dwg";
  const std::string placed = job_ + "/A-101.dwg";
  const std::string kept = job_ + "/B-102.dwg";
  write_file(staged, "ours");
  write_file(job_ + "/b-102.dwg", "ours too");

  OwnChanges own;
  const auto batch = own.begin();
  for (const auto& [from, to] : {std::pair{staged, placed}, std::pair{job_ + "/b-102.dwg", kept}}) {
    const auto told = platform::file_mark(from);
    ASSERT_TRUE(told.has_value()) << from;
    own.expect(batch, to, *told);
    ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0) << from;
  }
  own.end(batch);
  EXPECT_TRUE(own.is_own(placed));
  EXPECT_TRUE(own.is_own(kept));
  const FileId ours = *platform::file_id(placed);

  ASSERT_EQ(::unlink(placed.c_str()), 0);
  write_file(placed, "theirs");
  if (*platform::file_id(placed) != ours) {
    GTEST_SKIP() << "this file system gave the new file another inode: nothing to tell apart";
  }
  EXPECT_FALSE(own.is_own(placed));
  EXPECT_TRUE(own.is_own(kept));  // the batch's other file is still its own
}

// A batch renames a file and at once moves it on into a folder: the watch meets the first
// name after the file has left it. What is found there is nothing, never a colleague's file,
// so the watch neither counts nor judges it. With no batch told of at all, nothing is looked at.
TEST_P(RealFiles, AFileMovedOnIsFoundGoneNotSomeoneElses) {
  const std::string first = job_ + "/a-101.dwg";
  const std::string renamed = job_ + "/A-101.dwg";
  const std::string moved_on = job_ + "/sub/A-101.dwg";
  const std::string theirs = job_ + "/b-102.dwg";
  write_file(first, "ours");
  write_file(theirs, "theirs");
  ASSERT_EQ(::mkdir((job_ + "/sub").c_str(), 0700), 0);

  OwnChanges own;
  EXPECT_EQ(own.find(renamed), OwnChanges::Found::other);  // no batch: nothing looked at
  const auto batch = own.begin();
  for (const auto& [from, to] : {std::pair{first, renamed}, std::pair{renamed, moved_on}}) {
    const auto told = platform::file_mark(from);
    ASSERT_TRUE(told.has_value()) << from;
    own.expect(batch, to, *told);
    ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0) << from;
  }
  struct Look {
    std::string path;
    OwnChanges::Found found;
  };
  for (const Look& look :
       {Look{renamed, OwnChanges::Found::gone}, Look{moved_on, OwnChanges::Found::own},
        Look{theirs, OwnChanges::Found::other},
        // Not known to be absent: the look failed for another reason (here a name too long).
        Look{job_ + "/" + std::string(300, 'x') + ".dwg", OwnChanges::Found::other}}) {
    EXPECT_EQ(own.find(look.path), look.found) << look.path;
  }
  own.end(batch);
}

INSTANTIATE_TEST_SUITE_P(Watch, RealFiles, ::testing::ValuesIn(kDisks),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::watch
