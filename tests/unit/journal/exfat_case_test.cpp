// exFAT through FUSE ignores letter case and numbers each spelling it is asked for anew, so
// Plan.DWG and plan.dwg answer with two inode numbers for one file. A change of letter case
// is told by what the folder lists: it is carried out, and undone, there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"
#include "support/journal_fixture.h"
#include "support/mounts.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;
using records::NotDone;

class ExfatDisk : public JournalFixture {
 protected:
  void SetUp() override {
    image_ = tree_ / "exfat.img";
    at_ = tree_ / "disk";
    ASSERT_EQ(::mkdir(at_.c_str(), 0755), 0);
    if (::geteuid() != 0 || !run_command("truncate -s 16M '" + image_ + "'") ||
        !run_command("mkfs.exfat '" + image_ + "'")) {
      GTEST_SKIP() << "needs root and mkfs.exfat (exfatprogs)";
    }
    loop_ = std::make_unique<LoopDevice>(image_);
    if (loop_->device().empty()) GTEST_SKIP() << "no loop device";
    disk_ = std::make_unique<Mount>(loop_->device(), at_, "-t exfat-fuse");
    if (!disk_->mounted()) GTEST_SKIP() << "exfat-fuse could not mount (exfat-fuse, /dev/fuse)";
  }
  void TearDown() override {
    disk_.reset();
    loop_.reset();
  }
  std::string on_disk(const std::string& relative) const { return at_ + "/" + relative; }
  ApplyResult renamed(const std::vector<records::RenameItem>& items) {
    auto result = apply_rename_items(journal(), items);
    EXPECT_TRUE(result.ok()) << result.error().text;
    return result.ok() ? result.value() : ApplyResult{};
  }

  std::string image_;
  std::string at_;
  std::unique_ptr<LoopDevice> loop_;
  std::unique_ptr<Mount> disk_;
};

TEST_F(ExfatDisk, ACaseChangeOfOneFileIsAppliedAndUndone) {
  build_tree(at_, {"Job/Plan.DWG", "Job/a.dwg", "Job/B.dwg"});
  // The disk gives each spelling its own number: identity alone cannot tell them one file.
  ASSERT_NE(platform::file_id(on_disk("Job/Plan.DWG")), platform::file_id(on_disk("Job/plan.dwg")));

  const ApplyResult result = renamed({{on_disk("Job/Plan.DWG"), "plan.dwg"},
                                      // another file's name in other letter case stays taken
                                      {on_disk("Job/a.dwg"), "b.dwg"}});
  EXPECT_EQ(result.applied, 1u);
  EXPECT_EQ(result.not_done, (std::vector<NotDone>{{on_disk("Job/a.dwg"), "name taken"}}));
  EXPECT_EQ(list_tree(on_disk("Job")),
            (std::vector<std::string>{"B.dwg:9", "a.dwg:9", "plan.dwg:12"}));

  const ApplyResult undone = undo(result.batch_id);
  EXPECT_EQ(undone.applied, 1u);
  EXPECT_EQ(list_tree(on_disk("Job")),
            (std::vector<std::string>{"B.dwg:9", "Plan.DWG:12", "a.dwg:9"}));
}

TEST_F(ExfatDisk, TheSameFileDecisionListsTheFolder) {
  build_tree(at_, {"Job/Plan.DWG", "Job/other.dwg"});
  auto folder = platform::open_folder(on_disk("Job"));
  ASSERT_TRUE(folder.ok()) << folder.error().text;
  struct Case {
    const char* from;
    const char* to;
    bool same;
  };
  for (const Case& c : {Case{"Plan.DWG", "plan.dwg", true}, Case{"plan.dwg", "Plan.DWG", true},
                        Case{"Plan.DWG", "Plan.DWG", false}, Case{"Plan.DWG", "other.dwg", false},
                        Case{"Plan.DWG", "absent.dwg", false}}) {
    EXPECT_EQ(platform::is_other_case_of_same_entry(*folder, c.from, c.to), c.same)
        << c.from << " -> " << c.to;
  }
  ASSERT_TRUE(platform::rename_same_file_at(*folder, "Plan.DWG", "plan.DWG").ok());
  EXPECT_EQ(list_tree(on_disk("Job")), (std::vector<std::string>{"other.dwg:13", "plan.DWG:12"}));
}

}  // namespace
}  // namespace dravolint::journal
