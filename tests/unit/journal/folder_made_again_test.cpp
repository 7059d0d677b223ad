// A batch's folder that another program removed and made again at its path: another user's
// undo, working from a data folder of its own, or a disk that gives a removed folder's inode
// number to the next folder made. The batch's files in the folder made again are undone where
// each is surely the batch's own file; nothing else there is touched; and the notes of a
// removed folder are never handed to another folder that got its inode number.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "journal/history.h"
#include "support/journal_fixture.h"
#include "support/mounts.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;
namespace fs = std::filesystem;

// The second user's journal, in a data folder of their own.
class TwoUsers : public JournalFixture {
 public:
  std::string in(const std::string& relative) const { return at(relative); }
  std::string second_journal() const { return second_.path() + "/changelog.sqlite"; }
  ApplyResult second_move(const std::vector<records::MoveItem>& items) {
    return done(apply_move_batch(second_journal(), kKindReorg, at(""), items));
  }
  ApplyResult second_undo(std::int64_t batch_id) {
    return done(undo_batch(second_journal(), batch_id));
  }

 protected:
  static ApplyResult done(const Result<ApplyResult>& result) {
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().text);
    return result.ok() ? result.value() : ApplyResult{};
  }

 private:
  TempDir second_;
};

// What happens at Sheets/ after the second user's reorganisation emptied it (and removed it).
struct MadeAgainCase {
  std::string name;
  // Run after the second user's batch; Sheets/ stands again afterwards.
  std::function<void(TwoUsers&, std::int64_t second_batch)> meanwhile;
  std::uint64_t restored;
  std::string reason;       // of the row left, or "" when none is
  std::string at_old_name;  // what Sheets/A-101.dwg holds afterwards ("" when nothing)
  std::string at_new_name;  // what Sheets/A-100.dwg holds afterwards ("" when nothing)
};

class RenameFolderMadeAgain : public TwoUsers,
                              public ::testing::WithParamInterface<MadeAgainCase> {};

// The first user renames Sheets/A-101.dwg to A-100.dwg; the second user moves everything out
// of Sheets/ into Old/ (which removes Sheets/); then `meanwhile`; then the first user's undo.
TEST_P(RenameFolderMadeAgain, UndoesOnlyTheBatchsOwnFile) {
  const MadeAgainCase& c = GetParam();
  write_file(at("Sheets/A-101.dwg"), "drawing A");
  write_file(at("Sheets/x.dwg"), "drawing X");
  fs::create_directory(at("Old"));
  const ApplyResult renamed = rename({{at("Sheets/A-101.dwg"), "A-100.dwg"}});
  ASSERT_EQ(renamed.applied, 1u);
  const ApplyResult moved = second_move(
      {{at("Sheets/A-100.dwg"), at("Old/A-100.dwg")}, {at("Sheets/x.dwg"), at("Old/x.dwg")}});
  ASSERT_EQ(moved.applied, 2u);
  ASSERT_FALSE(fs::exists(at("Sheets")));
  c.meanwhile(*this, moved.batch_id);

  auto preview = preview_undo(journal(), renamed.batch_id, 10);
  const ApplyResult undone = undo(renamed.batch_id);

  ASSERT_TRUE(preview.ok()) << preview.error().text;
  EXPECT_EQ(preview->restorable, static_cast<std::int64_t>(c.restored));
  expect_undone(undone, c.restored, c.reason);
  auto holds = [this](const std::string& rel) {
    return fs::exists(at(rel)) ? read_file(at(rel)) : std::string();
  };
  EXPECT_EQ(holds("Sheets/A-101.dwg"), c.at_old_name);
  EXPECT_EQ(holds("Sheets/A-100.dwg"), c.at_new_name);
}

INSTANTIATE_TEST_SUITE_P(
    Journal, RenameFolderMadeAgain,
    ::testing::Values(
        // The second user's undo makes Sheets/ again and puts both files back in it: the first
        // user's drawing there is the very file the rename renamed.
        MadeAgainCase{"TheOtherUsersUndoPutTheFileBack",
                      [](TwoUsers& t, std::int64_t second) { t.second_undo(second); }, 1, "",
                      "drawing A", ""},
        // A colleague makes Sheets/ again and saves a drawing of their own as A-100.dwg: not
        // the batch's file, so it keeps its name.
        MadeAgainCase{"AColleaguesFileInAFolderMadeAgainStays",
                      [](TwoUsers& t, std::int64_t) {
                        fs::create_directory(t.in("Sheets"));
                        write_file(t.in("Sheets/A-100.dwg"), "colleague's drawing");
                      },
                      0, "outside folder", "", "colleague's drawing"}),
    [](const auto& info) { return info.param.name; });

// The second user's reorganisation moves Sheets/a.dwg into Arch/; the first user's moves it on
// into Final/, which removes Arch/; the first user's undo makes Arch/ again and puts the file
// back in it. The second user's undo then finds its file in a folder it never knew.
TEST_F(TwoUsers, AMoveIsUndoneFromAFolderTheOtherUsersUndoMadeAgain) {
  write_file(at("Sheets/a.dwg"), "drawing a");
  fs::create_directory(at("Arch"));
  const ApplyResult second = second_move({{at("Sheets/a.dwg"), at("Arch/a.dwg")}});
  ASSERT_EQ(second.applied, 1u);
  const ApplyResult first = move({{at("Arch/a.dwg"), at("Final/a.dwg")}});
  ASSERT_EQ(first.applied, 1u);
  ASSERT_FALSE(fs::exists(at("Arch")));
  const ApplyResult first_undone = undo(first.batch_id);
  ASSERT_EQ(first_undone.applied, 1u);
  ASSERT_TRUE(fs::exists(at("Arch/a.dwg")));

  auto preview = preview_undo(second_journal(), second.batch_id, 10);
  const ApplyResult undone = second_undo(second.batch_id);

  ASSERT_TRUE(preview.ok()) << preview.error().text;
  EXPECT_EQ(preview->restorable, 1);
  EXPECT_EQ(undone.applied, 1u);
  EXPECT_TRUE(undone.not_done.empty());
  EXPECT_EQ(read_file(at("Sheets/a.dwg")), "drawing a");
}

// overlayfs over ext4 keeps no generations, and ext4 gives a removed folder's inode number to
// the next folder made. Batch 1 moves Sheets/Sub/a.dwg out, removing Sheets/Sub; batch 2 makes
// Sheets/Keep/ for b.dwg, which gets Sheets/Sub's old number. Undoing batch 1 makes Sheets/Sub
// again: its notes go to that new folder, never Keep/'s rows, so batch 2 is still undone.
TEST_F(JournalFixture, ARemovedFoldersInodeNumberGivenToAnotherFolderKeepsEachBatchUndoable) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root, which this run lacks";
  const std::string image = at("disk.img");
  ASSERT_TRUE(make_ext4_image(image, 16));
  LoopDevice loop(image);
  if (loop.device().empty()) GTEST_SKIP() << "no loop device here";
  fs::create_directory(at("ext"));
  Mount disk(loop.device(), at("ext"));
  if (!disk.mounted()) GTEST_SKIP() << "this machine does not mount ext4 images";
  for (const char* layer : {"lower", "upper", "work"}) fs::create_directory(at("ext/") + layer);
  fs::create_directory(at("top"));
  Mount overlay("overlay", at("top"),
                "-t overlay -o lowerdir='" + at("ext/lower") + "',upperdir='" + at("ext/upper") +
                    "',workdir='" + at("ext/work") + "'");
  if (!overlay.mounted()) GTEST_SKIP() << "this machine does not allow an overlay mount";
  const std::string top = at("top");
  write_file(top + "/Sheets/Sub/a.dwg", "drawing a");
  write_file(top + "/Sheets/c.dwg", "drawing c");
  write_file(top + "/Old/b.dwg", "drawing b");
  write_file(top + "/Out/.keep", "");
  struct stat sub {};
  ASSERT_EQ(::stat((top + "/Sheets/Sub").c_str(), &sub), 0);

  auto move_in = [&](const std::string& from, const std::string& to) {
    auto applied =
        apply_move_batch(journal(), kKindReorg, top, {{top + "/" + from, top + "/" + to}});
    EXPECT_TRUE(applied.ok()) << (applied.ok() ? "" : applied.error().text);
    return applied.ok() ? applied.value() : ApplyResult{};
  };
  const ApplyResult first = move_in("Sheets/Sub/a.dwg", "Out/a.dwg");
  ASSERT_EQ(first.applied, 1u);
  ASSERT_FALSE(fs::exists(top + "/Sheets/Sub"));
  const ApplyResult second = move_in("Old/b.dwg", "Sheets/Keep/b.dwg");
  ASSERT_EQ(second.applied, 1u);
  struct stat keep {};
  ASSERT_EQ(::stat((top + "/Sheets/Keep").c_str(), &keep), 0);
  const bool reused = keep.st_ino == sub.st_ino;

  const ApplyResult first_undone = undo(first.batch_id);
  const ApplyResult second_undone = undo(second.batch_id);
  const bool a_back = fs::exists(top + "/Sheets/Sub/a.dwg");
  const bool b_back = fs::exists(top + "/Old/b.dwg");
  const bool keep_gone = !fs::exists(top + "/Sheets/Keep");
  overlay.unmount();
  disk.unmount();
  if (!reused) {
    GTEST_SKIP() << "ext4 gave Keep/ another inode number here (" << keep.st_ino << ", not "
                 << sub.st_ino << ")";
  }

  EXPECT_EQ(first_undone.applied, 1u);
  EXPECT_EQ(second_undone.applied, 1u);
  EXPECT_TRUE(second_undone.not_done.empty())
      << (second_undone.not_done.empty() ? "" : second_undone.not_done[0].reason);
  EXPECT_TRUE(a_back);
  EXPECT_TRUE(b_back);
  EXPECT_TRUE(keep_gone);
}

}  // namespace
}  // namespace dravolint::journal
