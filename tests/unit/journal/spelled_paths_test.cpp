// One folder, spelled three ways by three batches: opened once from a link in the home folder
// and once from its real place, or typed with "/./" or "sub/../". An older batch's undo must
// see a later batch's claim on a file however that batch spelled its path, and never move
// the drawing another batch put at the name.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/journal_fixture.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;

struct Spelling {
  const char* name;
  // The folder D as the second batch spells it, given D's real path and the test's folder.
  std::function<std::string(const std::string& d, const std::string& base)> second;
  // The same for the first and third batches.
  std::function<std::string(const std::string& d, const std::string& base)> others;
};

void PrintTo(const Spelling& s, std::ostream* out) {
  *out << s.name;
}

std::string as_is(const std::string& d, const std::string&) {
  return d;
}

class SpelledPaths : public JournalCases<Spelling> {};

TEST_P(SpelledPaths, AnOlderUndoLeavesTheDrawingALaterBatchPutAtItsName) {
  const Spelling& s = GetParam();
  const std::string d = at("D");
  build_tree(tree_.path(), {"D/sub/", "D/old-a.dwg", "D/old-b.dwg"});
  write_file(d + "/old-a.dwg", "drawing A");
  write_file(d + "/old-b.dwg", "drawing B");
  std::filesystem::create_directory_symlink(d, at("link-to-D"));

  const std::string first = s.others(d, tree_.path());
  const std::string second = s.second(d, tree_.path());
  const ApplyResult one = rename({{first + "/old-a.dwg", "A-101.dwg"}});
  const ApplyResult two = rename({{second + "/A-101.dwg", "A-101-GA.dwg"}});
  const ApplyResult three = rename({{first + "/old-b.dwg", "A-101.dwg"}});
  ASSERT_EQ(one.applied + two.applied + three.applied, 3u);

  // Batch 1's file is A-101-GA now (batch 2's doing); A-101 is drawing B (batch 3's).
  const ApplyResult refused = undo(one.batch_id);
  EXPECT_EQ(refused.applied, 0u);
  ASSERT_EQ(refused.not_done.size(), 1u);
  EXPECT_EQ(refused.not_done[0].reason, "later batch");
  EXPECT_EQ(refused.not_done[0].later_batch, three.batch_id);
  EXPECT_EQ(read_file(d + "/A-101.dwg"), "drawing B");
  EXPECT_FALSE(std::filesystem::exists(d + "/old-a.dwg"));

  // Newest first, every batch comes undone and each drawing is back under its own name.
  for (const ApplyResult* batch : {&three, &two, &one}) {
    EXPECT_EQ(undo(batch->batch_id).applied, 1u) << "batch " << batch->batch_id;
  }
  EXPECT_EQ(read_file(d + "/old-a.dwg"), "drawing A");
  EXPECT_EQ(read_file(d + "/old-b.dwg"), "drawing B");
  EXPECT_EQ(list_tree(d), (std::vector<std::string>{"old-a.dwg:9", "old-b.dwg:9", "sub/"}));
}

const Spelling kSpellings[] = {
    {"second_through_a_link", [](auto&, auto& base) { return base + "/link-to-D"; }, as_is},
    {"others_through_a_link", as_is, [](auto&, auto& base) { return base + "/link-to-D"; }},
    {"second_with_a_dot", [](auto& d, auto&) { return d + "/."; }, as_is},
    {"second_with_a_climb", [](auto& d, auto&) { return d + "/sub/.."; }, as_is},
    {"second_through_a_link_and_a_climb",
     [](auto&, auto& base) { return base + "/link-to-D/sub/.."; }, as_is},
};

INSTANTIATE_TEST_SUITE_P(Journal, SpelledPaths, ::testing::ValuesIn(kSpellings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dravolint::journal
