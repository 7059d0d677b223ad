// A disk that can rename only by replacing (no RENAME_NOREPLACE, no hard links: exFAT through
// FUSE) is not read-only: every batch and undo there says what is true, and moves nothing.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/fs.h"
#include "support/journal_fixture.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;

constexpr const char* kTrueWords =
    "this disk can\u2019t rename a file without the risk of replacing another of the same name";

int refuse_flag(int, const char*, int, const char*) {
  errno = EINVAL;
  return -1;
}

int refuse_link(int, const char*, int, const char*) {
  errno = EPERM;
  return -1;
}

// The disk as exFAT through FUSE answers, until this goes.
struct ExfatThroughFuse {
  ExfatThroughFuse() { platform::set_no_replace_calls({refuse_flag, refuse_link}); }
  ~ExfatThroughFuse() { platform::set_no_replace_calls({}); }
};

void expect_refused_truly(const ApplyResult& result, std::size_t rows) {
  EXPECT_EQ(result.applied, 0u);
  ASSERT_EQ(result.not_done.size(), rows);
  ASSERT_EQ(result.messages.size(), rows);
  for (std::size_t i = 0; i < rows; ++i) {
    EXPECT_EQ(result.not_done[i].reason, "no safe rename");
    EXPECT_NE(result.messages[i].find(kTrueWords), std::string::npos) << result.messages[i];
  }
}

TEST_F(JournalFixture, ABatchOnADiskWithoutASafeRenameSaysSoAndMovesNothing) {
  build_tree(tree_.path(), {"Job/a.dwg", "Job/b.dwg"});
  const std::vector<records::RenameItem> renames = {{at("Job/a.dwg"), "A-101.dwg"},
                                                    {at("Job/b.dwg"), "A-102.dwg"}};
  const std::vector<records::MoveItem> moves = {{at("Job/a.dwg"), at("Sheets/a.dwg")},
                                                {at("Job/b.dwg"), at("Sheets/b.dwg")}};
  {
    const ExfatThroughFuse disk;
    expect_refused_truly(rename(renames), 2);
    expect_refused_truly(move(moves), 2);
  }
  EXPECT_EQ(list_tree(tree_.path()),
            (std::vector<std::string>{"Job/", "Job/a.dwg:9", "Job/b.dwg:9"}));

  // Applied elsewhere (the disk as it was), undone where no rename is safe.
  const ApplyResult applied = rename(renames);
  ASSERT_EQ(applied.applied, 2u);
  {
    const ExfatThroughFuse disk;
    expect_refused_truly(undo(applied.batch_id), 2);
  }
  EXPECT_EQ(read_file(at("Job/A-101.dwg")), "Job/a.dwg");
  EXPECT_EQ(undo(applied.batch_id).applied, 2u);
}

}  // namespace
}  // namespace dravolint::journal
