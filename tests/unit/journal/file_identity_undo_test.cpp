// The undo tells the batch's own file from another by the identity each row recorded for its
// file: a colleague's file saved at the old name is not the batch's file back, a drawing saved
// anew in CAD is still the batch's drawing, a move stopped between its hard link and its unlink
// is finished or taken back, and the preview refuses what the undo will refuse.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "journal/history.h"
#include "journal/keys.h"
#include "platform/fs.h"
#include "support/journal_fixture.h"
#include "support/mounts.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;

// What happens to plan.dwg, renamed A-100.dwg by batch 1, before its undo.
struct SinceCase {
  std::string name;
  std::function<void(JournalFixture&)> since;
  std::uint64_t restored;
  std::string reason;  // of the row left, or "" when none is
  std::string status;
  std::string at_old_name;  // what plan.dwg holds afterwards
};

class FileSinceTheBatch : public JournalCases<SinceCase> {
 public:
  std::string in(const std::string& relative) const { return at(relative); }
  std::string changelog() const { return journal(); }
};

TEST_P(FileSinceTheBatch, IsJudgedByTheFilesOwnIdentity) {
  const SinceCase& c = GetParam();
  write_file(at("Job/plan.dwg"), "drawing A");
  const ApplyResult renamed = rename({{at("Job/plan.dwg"), "A-100.dwg"}});
  ASSERT_EQ(renamed.applied, 1u);
  c.since(*this);

  auto preview = preview_undo(journal(), renamed.batch_id, 10);
  ASSERT_TRUE(preview.ok()) << preview.error().text;
  EXPECT_EQ(preview->restorable, static_cast<std::int64_t>(c.restored));
  const ApplyResult undone = undo(renamed.batch_id);
  expect_undone(undone, c.restored, c.reason);
  if (!c.reason.empty()) {
    ASSERT_EQ(preview->rows.size(), 1u);
    EXPECT_EQ(preview->rows[0].blocked, c.reason);
  }
  EXPECT_EQ(batch_status(journal(), renamed.batch_id), c.status);
  EXPECT_EQ(read_file(at("Job/plan.dwg")), c.at_old_name);
}

void colleague_saves_at_old_name(JournalFixture& f) {
  auto& t = static_cast<FileSinceTheBatch&>(f);
  std::filesystem::create_directory(t.in("Job/Superseded"));
  std::filesystem::rename(t.in("Job/A-100.dwg"), t.in("Job/Superseded/A-100.dwg"));
  write_file(t.in("Job/plan.dwg"), "colleague's drawing");
}

const SinceCase kSinceCases[] = {
    {"a_colleagues_file_at_the_old_name_is_not_the_batchs_file_back", colleague_saves_at_old_name,
     0, "missing", "applied", "colleague's drawing"},
    {"the_batchs_file_put_back_by_hand_is_back",
     [](JournalFixture& f) {
       auto& t = static_cast<FileSinceTheBatch&>(f);
       std::filesystem::rename(t.in("Job/A-100.dwg"), t.in("Job/plan.dwg"));
     },
     0, "", "rolledback", "drawing A"},
    {"a_drawing_saved_anew_in_cad_is_still_the_batchs_drawing",
     [](JournalFixture& f) {
       auto& t = static_cast<FileSinceTheBatch&>(f);
       write_file(t.in("Job/A-100.dwg.tmp"), "drawing A, saved");
       std::filesystem::rename(t.in("Job/A-100.dwg.tmp"), t.in("Job/A-100.dwg"));
     },
     1, "", "rolledback", "drawing A, saved"},
    // A row journalled before files' identities were kept has nothing to tell them by.
    {"a_row_that_kept_no_file_identity_keeps_the_rule_by_name",
     [](JournalFixture& f) {
       colleague_saves_at_old_name(f);
       auto& t = static_cast<FileSinceTheBatch&>(f);
       auto db = open_changelog(t.changelog());
       ASSERT_TRUE(db.ok());
       ASSERT_TRUE(exec_sql(raw_db(*db), "UPDATE renames SET file_id=NULL").ok());
     },
     0, "", "rolledback", "colleague's drawing"},
};

INSTANTIATE_TEST_SUITE_P(Undo, FileSinceTheBatch, ::testing::ValuesIn(kSinceCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(JournalFixture, ADecomposedNameIsNotPutBackBesideItsComposedTwin) {
  const std::string decomposed = "Fac\u0327ade e\u0301.dwg";
  const std::string composed = "Fa\u00e7ade \u00e9.dwg";
  write_file(at("Job/" + decomposed), "drawing");
  const ApplyResult renamed = rename({{at("Job/" + decomposed), "A-201.dwg"}});
  ASSERT_EQ(renamed.applied, 1u);
  write_file(at("Job/" + composed), "colleague's drawing");

  auto preview = preview_undo(journal(), renamed.batch_id, 10);
  ASSERT_TRUE(preview.ok()) << preview.error().text;
  EXPECT_EQ(preview->restorable, 0);
  const ApplyResult undone = undo(renamed.batch_id);
  EXPECT_EQ(undone.applied, 0u);
  ASSERT_EQ(undone.not_done.size(), 1u);
  EXPECT_EQ(undone.not_done[0].reason, "name taken");
  EXPECT_EQ(list_tree(at("Job")), (std::vector<std::string>{"A-201.dwg:7", composed + ":19"}));
}

// The same undo that restores a decomposed name where no twin stands (a rename to the
// composed spelling of the very name, undone).
TEST_F(JournalFixture, ARenameToTheComposedSpellingOfItsOwnNameIsUndone) {
  const std::string decomposed = "e\u0301tude.dwg";
  const std::string composed = "\u00e9tude.dwg";
  write_file(at("Job/" + decomposed), "drawing");
  const ApplyResult renamed = rename({{at("Job/" + decomposed), composed}});
  ASSERT_EQ(renamed.applied, 1u);
  EXPECT_EQ(undo(renamed.batch_id).applied, 1u);
  EXPECT_EQ(list_tree(at("Job")), (std::vector<std::string>{decomposed + ":7"}));
}

// A disk whose no-replace rename answers EINVAL (FUSE, NFS): a move is a hard link, then an
// unlink of the old name; here the process dies between the two.
int refuse_flag(int, const char*, int, const char*) {
  errno = EINVAL;
  return -1;
}
int link_then_die(int from_dir, const char* from, int to_dir, const char* to) {
  const int linked = ::linkat(from_dir, from, to_dir, to, 0);
  if (linked == 0) ::kill(::getpid(), SIGKILL);
  return linked;
}

struct LinkedOnly {
  LinkedOnly() { platform::set_no_replace_calls({refuse_flag, link_then_die}); }
  ~LinkedOnly() { platform::set_no_replace_calls({}); }
};

struct KilledCase {
  std::string name;
  bool move;         // a reorganisation rather than a rename
  bool in_the_undo;  // killed in the undo rather than in the apply
};

class KilledBetweenLinkAndUnlink : public JournalCases<KilledCase> {};

TEST_P(KilledBetweenLinkAndUnlink, LeavesTheDrawingUnderOneNameAndTheBatchUndoable) {
  const KilledCase& c = GetParam();
  write_file(at("a.dwg"), "drawing");
  const auto before = list_tree(tree_.path());
  const std::string target = c.move ? at("Sheets/A-1.dwg") : at("A-1.dwg");
  const std::vector<PlannedRename> planned = {{at("a.dwg"), target, 7}};
  std::int64_t batch = 1;
  if (c.in_the_undo) {
    const ApplyResult applied =
        c.move ? move({{at("a.dwg"), target}}) : rename({{at("a.dwg"), "A-1.dwg"}});
    ASSERT_EQ(applied.applied, 1u);
    batch = applied.batch_id;
    const LinkedOnly disk;
    undo_killed(batch, [](UndoStep, std::int64_t) { return false; });
  } else {
    const LinkedOnly disk;
    apply_killed(c.move ? kKindReorg : kKindRename, planned,
                 [](ApplyStep, std::int64_t) { return false; });
  }
  struct stat st {};
  ASSERT_EQ(::stat(at("a.dwg").c_str(), &st), 0);
  ASSERT_EQ(st.st_nlink, 2u) << "the kill came elsewhere than between link and unlink";

  // The next open finishes the step the killed writer was taking: an apply's move leaves the
  // drawing under its new name alone, an undo's under its old name alone.
  ASSERT_TRUE(open_changelog(journal()).ok());
  const std::string& stays = c.in_the_undo ? at("a.dwg") : target;
  EXPECT_FALSE(platform::is_present(c.in_the_undo ? target : at("a.dwg")));
  ASSERT_EQ(::stat(stays.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
  // The undo then restores what is left: after a killed undo, nothing to move.
  const ApplyResult undone = undo(batch);
  EXPECT_EQ(undone.applied, c.in_the_undo ? 0u : 1u);
  EXPECT_TRUE(undone.not_done.empty());
  EXPECT_EQ(list_tree(tree_.path()), before);
  ASSERT_EQ(::stat(at("a.dwg").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_EQ(batch_status(journal(), batch), "rolledback");
}

const KilledCase kKilledCases[] = {
    {"rename_apply", false, false},
    {"move_apply", true, false},
    {"rename_undo", false, true},
    {"move_undo", true, true},
};

INSTANTIATE_TEST_SUITE_P(Journal, KilledBetweenLinkAndUnlink, ::testing::ValuesIn(kKilledCases),
                         [](const auto& info) { return info.param.name; });

// The same on an SFTP share, which numbers every name afresh: the two names of the one file
// read as two files of one link each. The next open still finishes the step, by the file's
// size, time and bytes.
class KilledBetweenLinkAndUnlinkOnSftp : public JournalCases<KilledCase> {};

TEST_P(KilledBetweenLinkAndUnlinkOnSftp, LeavesTheDrawingUnderOneNameAndTheBatchUndoable) {
  const KilledCase& c = GetParam();
  std::filesystem::create_directories(at("served"));
  std::filesystem::create_directories(at("share"));
  SftpShare share(at("served"), at("share"));
  if (!share.mounted()) GTEST_SKIP() << "no SFTP share here (needs root, sshfs and sftp-server)";
  write_file(at("share/a.dwg"), "drawing");
  const std::string target = c.move ? at("share/Sheets/A-1.dwg") : at("share/A-1.dwg");
  std::int64_t batch = 1;
  if (c.in_the_undo) {
    const ApplyResult applied =
        c.move ? move({{at("share/a.dwg"), target}}) : rename({{at("share/a.dwg"), "A-1.dwg"}});
    ASSERT_EQ(applied.applied, 1u);
    batch = applied.batch_id;
    const LinkedOnly disk;
    undo_killed(batch, [](UndoStep, std::int64_t) { return false; });
  } else {
    const auto sized = platform::sized_file_if_file(at("share/a.dwg"));
    ASSERT_TRUE(sized);
    const std::vector<PlannedRename> planned = {
        {at("share/a.dwg"), target, 7, {}, file_id_text(*sized, birth_clock_ns())}};
    const LinkedOnly disk;
    apply_killed(c.move ? kKindReorg : kKindRename, planned,
                 [](ApplyStep, std::int64_t) { return false; });
  }
  ASSERT_TRUE(platform::is_present(at("share/a.dwg")) && platform::is_present(target))
      << "the kill came elsewhere than between link and unlink";

  ASSERT_TRUE(open_changelog(journal()).ok());
  const std::string& stays = c.in_the_undo ? at("share/a.dwg") : target;
  EXPECT_FALSE(platform::is_present(c.in_the_undo ? target : at("share/a.dwg")));
  EXPECT_EQ(read_file(stays), "drawing");
  const ApplyResult undone = undo(batch);
  EXPECT_EQ(undone.applied, c.in_the_undo ? 0u : 1u);
  EXPECT_TRUE(undone.not_done.empty());
  EXPECT_EQ(read_file(at("share/a.dwg")), "drawing");
  EXPECT_FALSE(platform::is_present(target));
  EXPECT_EQ(batch_status(journal(), batch), "rolledback");
}

INSTANTIATE_TEST_SUITE_P(Journal, KilledBetweenLinkAndUnlinkOnSftp,
                         ::testing::ValuesIn(kKilledCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(JournalFixture, APreviewHoldsARowWhoseClaimIsSeenOnlyOnceARemovedFolderIsHandedOver) {
  write_file(at("Sheets/a.dwg"), "drawing A");
  const ApplyResult moved = move({{at("Sheets/a.dwg"), at("Out/a.dwg")}});
  ASSERT_EQ(moved.applied, 1u);
  ASSERT_FALSE(std::filesystem::exists(at("Sheets")));
  // The user makes the folder again, with another drawing that a later batch renames.
  write_file(at("Sheets/a.dwg"), "drawing C");
  const ApplyResult renamed = rename({{at("Sheets/a.dwg"), "C-1.dwg"}});
  ASSERT_EQ(renamed.applied, 1u);

  auto preview = preview_undo(journal(), moved.batch_id, 10);
  ASSERT_TRUE(preview.ok()) << preview.error().text;
  EXPECT_EQ(preview->restorable, 0);
  ASSERT_EQ(preview->rows.size(), 1u);
  EXPECT_EQ(preview->rows[0].blocked, "later batch");
  EXPECT_EQ(preview->rows[0].later_batch, renamed.batch_id);
  const ApplyResult undone = undo(moved.batch_id);
  EXPECT_EQ(undone.applied, 0u);
  ASSERT_EQ(undone.not_done.size(), 1u);
  EXPECT_EQ(undone.not_done[0].reason, "later batch");
  EXPECT_EQ(read_file(at("Sheets/C-1.dwg")), "drawing C");
}

TEST_F(JournalFixture, APreviewOnAReadOnlyMountRefusesWhatTheUndoRefuses) {
  if (::geteuid() != 0) GTEST_SKIP() << "a bind mount needs root, which this run lacks";
  build_tree(at("Job"), {"a.dwg", "b.dwg", "c.dwg"});
  const std::string mounted_at = at("mnt");
  std::filesystem::create_directory(mounted_at);
  Mount bound(at("Job"), mounted_at, "--bind");
  if (!bound.mounted()) GTEST_SKIP() << "this machine does not allow a bind mount";
  const ApplyResult renamed = rename({{mounted_at + "/a.dwg", "A-1.dwg"},
                                      {mounted_at + "/b.dwg", "A-2.dwg"},
                                      {mounted_at + "/c.dwg", "A-3.dwg"}});
  ASSERT_EQ(renamed.applied, 3u);
  ASSERT_TRUE(run_command("mount -o remount,ro,bind '" + mounted_at + "'"));

  auto preview = preview_undo(journal(), renamed.batch_id, 10);
  ASSERT_TRUE(preview.ok()) << preview.error().text;
  EXPECT_EQ(preview->restorable, 0);
  ASSERT_EQ(preview->rows.size(), 3u);
  for (const auto& row : preview->rows) EXPECT_EQ(row.blocked, "read-only");
  const ApplyResult undone = undo(renamed.batch_id);
  EXPECT_EQ(undone.applied, 0u);
  ASSERT_EQ(undone.not_done.size(), 3u);
  for (const auto& row : undone.not_done) EXPECT_EQ(row.reason, "read-only");

  ASSERT_TRUE(run_command("mount -o remount,rw,bind '" + mounted_at + "'"));
  EXPECT_EQ(undo(renamed.batch_id).applied, 3u);
}

// One folder of a disk that keeps no generation, reached through two mounts of it (bindfs at
// F, bind-mounted at G): a later batch's claim through G holds the row batch 1 made through F.
TEST_F(JournalFixture, AClaimThroughAnotherMountOfTheSameFolderHoldsTheRow) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root, which this run lacks";
  if (!run_command("command -v bindfs")) GTEST_SKIP() << "bindfs is not installed";
  build_tree(at("disk/Job"), {"old-a.dwg", "old-b.dwg"});
  const std::string f = at("F");
  const std::string g = at("G");
  std::filesystem::create_directory(f);
  std::filesystem::create_directory(g);
  if (!run_command("bindfs '" + at("disk") + "' '" + f + "'")) {
    GTEST_SKIP() << "this machine does not allow a FUSE mount";
  }
  Mount through_fuse_again(f, g, "--bind");
  if (!through_fuse_again.mounted()) {
    (void)run_command("umount '" + f + "'");
    GTEST_SKIP() << "this machine does not allow a bind mount";
  }
  const ApplyResult first = rename({{f + "/Job/old-a.dwg", "A-101.dwg"}});
  const ApplyResult second = rename({{g + "/Job/A-101.dwg", "A-101-GA.dwg"}});
  const ApplyResult third = rename({{g + "/Job/old-b.dwg", "A-101.dwg"}});

  auto preview = preview_undo(journal(), first.batch_id, 10);
  const ApplyResult undone = undo(first.batch_id);
  const std::string b_after = read_file(f + "/Job/A-101.dwg");
  through_fuse_again.unmount();
  const bool unmounted = run_command("umount '" + f + "'").has_value();

  ASSERT_EQ(first.applied, 1u);
  ASSERT_EQ(second.applied, 1u);
  ASSERT_EQ(third.applied, 1u);
  ASSERT_TRUE(preview.ok()) << preview.error().text;
  EXPECT_EQ(preview->restorable, 0);
  ASSERT_NO_FATAL_FAILURE(expect_undone(undone, 0, "later batch"));
  EXPECT_EQ(undone.not_done[0].later_batch, third.batch_id);
  EXPECT_EQ(b_after, "old-b.dwg");
  EXPECT_TRUE(unmounted);
}

// overlayfs with its upper layer on ext4 keeps no inode generation: a folder removed and made
// again may get its old inode number back. There the file must be the batch's own.
TEST_F(JournalFixture, AFolderMadeAnewWithItsOldInodeNumberOnOverlayfsIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root, which this run lacks";
  for (const char* layer : {"lower", "upper", "work", "merged"}) {
    std::filesystem::create_directory(at(layer));
  }
  const std::string merged = at("merged");
  Mount overlay("overlay", merged,
                "-t overlay -o lowerdir='" + at("lower") + "',upperdir='" + at("upper") +
                    "',workdir='" + at("work") + "'");
  if (!overlay.mounted()) GTEST_SKIP() << "this machine does not allow an overlay mount";
  build_tree(merged + "/Job", {"plan.dwg"});
  build_tree(merged + "/Kept", {"plan.dwg"});
  const ApplyResult renamed = rename({{merged + "/Job/plan.dwg", "A-100.dwg"}});
  const ApplyResult kept = rename({{merged + "/Kept/plan.dwg", "A-100.dwg"}});
  struct stat job {};
  ASSERT_EQ(::stat((merged + "/Job").c_str(), &job), 0);
  std::filesystem::remove_all(merged + "/Job");
  std::filesystem::create_directory(merged + "/Job");
  struct stat again {};
  ASSERT_EQ(::stat((merged + "/Job").c_str(), &again), 0);
  if (again.st_ino != job.st_ino) GTEST_SKIP() << "the folder made anew got another inode";
  write_file(merged + "/Job/A-100.dwg", "server's drawing");

  auto preview = preview_undo(journal(), renamed.batch_id, 10);
  const ApplyResult undone = undo(renamed.batch_id);
  const ApplyResult kept_undone = undo(kept.batch_id);
  const std::string server = read_file(merged + "/Job/A-100.dwg");
  const bool plan_made = std::filesystem::exists(merged + "/Job/plan.dwg");
  const std::string kept_back = read_file(merged + "/Kept/plan.dwg");
  overlay.unmount();

  ASSERT_EQ(renamed.applied, 1u);
  ASSERT_TRUE(preview.ok()) << preview.error().text;
  EXPECT_EQ(preview->restorable, 0);
  expect_undone(undone, 0, "outside folder");
  EXPECT_EQ(server, "server's drawing");
  EXPECT_FALSE(plan_made);
  // The folder nobody touched is the batch's, its file the batch's own: undone.
  EXPECT_EQ(kept_undone.applied, 1u);
  EXPECT_EQ(kept_back, "plan.dwg");
}

}  // namespace
}  // namespace dravolint::journal
