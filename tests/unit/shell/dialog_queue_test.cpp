// tests/unit/shell/dialog_queue_test.cpp
#include "shell/dialog_queue.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace dravolint::shell {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
using Paths = std::vector<std::string>;

// The queue holds one JSON answer per line. Each take removes only the lines up to the one it
// used, so the blank lines after "/tmp/one" are still there after the first take and are skipped
// on the next.
TEST(DialogQueue, EachDialogTakesTheNextAnswerAndTheRestStays) {
  TempDir dir;
  const std::string queue = dir / "answers.jsonl";
  write_file(queue, "\"/tmp/one\"\n\n  \nnull\n[\"/a b\",\"/c\"]\n");
  struct Step {
    Paths answer;
    std::string left;
  };
  const Step steps[] = {
      {{"/tmp/one"}, "\n  \nnull\n[\"/a b\",\"/c\"]\n"},
      {{}, "[\"/a b\",\"/c\"]\n"},  // blank lines are passed over; null is a cancel
      {{"/a b", "/c"}, ""},
      {{}, ""},  // an empty queue cancels
  };
  for (const Step& step : steps) {
    auto got = take_queued_dialog_answer(queue);
    ASSERT_TRUE(got.ok()) << got.error().text;
    EXPECT_EQ(*got, step.answer);
    EXPECT_EQ(read_file(queue), step.left);
  }
}

// An empty path or a missing file reads as a cancel. A line that is not null, a string or an array
// of strings is refused but still removed, so the next take moves past it.
TEST(DialogQueue, NoQueueCancelsAndAnUnusableAnswerIsRefused) {
  TempDir dir;
  for (const std::string& path : {std::string(), dir / "missing.jsonl"}) {
    auto got = take_queued_dialog_answer(path);
    ASSERT_TRUE(got.ok());
    EXPECT_TRUE(got->empty());
  }
  const std::string queue = dir / "answers.jsonl";
  for (const char* bad : {"42\n", "[\"/a\",7]\n", "{\"path\":\"/a\"}\n", "not json\n"}) {
    write_file(queue, bad);
    auto got = take_queued_dialog_answer(queue);
    EXPECT_FALSE(got.ok()) << bad;
    EXPECT_EQ(read_file(queue), "") << "the unusable answer is used up: " << bad;
  }
}

}  // namespace
}  // namespace dravolint::shell
