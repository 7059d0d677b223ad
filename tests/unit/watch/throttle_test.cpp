/*
 * Checks CheckedThrottle, which turns counted files into records of how many were checked and the
 * name of the last one. Per the cases, a file goes out at once when 150 ms have passed since the
 * last record, 64 held files go out together, and flush sends whatever is held once the window
 * ends. Each case starts the throttle at its own last-emission time, replays its steps on a
 * millisecond timeline counted from a zero time point, and collects every record returned, in
 * order.
 */
#include "watch/throttle.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace dravolint::records {
// Lets gtest print a failing record as {count, last} when the vectors are compared.
void PrintTo(const WatchChecked& c, std::ostream* os) {
  *os << "{" << c.count << ", " << c.last << "}";
}
}  // namespace dravolint::records

namespace dravolint::watch {
namespace {

using std::chrono::milliseconds;
using TimePoint = CheckedThrottle::Clock::time_point;

// One step: count a file at `at` ms, or (name empty) ask for a flush at `at` ms.
struct Step {
  int at;
  std::string name;
};

struct ThrottleCase {
  std::string name;
  int last_emit;  // ms: when the previous "watch:checked" went out
  std::vector<Step> steps;
  std::vector<records::WatchChecked> sent;  // in order
};

// Makes `count` files at the same moment, named f<first>, f<first+1> and so on, so 64 files from 0
// end at f63; that is why each full group's record names f63, f127 or f191.
std::vector<Step> files_at(int at, int count, int first = 0) {
  std::vector<Step> steps;
  for (int i = 0; i < count; ++i) steps.push_back({at, "f" + std::to_string(first + i)});
  return steps;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Traced for held_counts_flushed_after_quiet: 200 files at 5 ms send three records of 64 and hold
// 8 (200 - 3*64). The window then runs from 5 to 155, so the flushes at 100 and 154 return nothing
// and the one at 155 sends {8, f199}.
const ThrottleCase kThrottleCases[] = {
    {"first_file_after_a_quiet_spell_goes_at_once", -1000, {{0, "a"}}, {{1, "a"}}},
    {"within_the_window_held", 0, {{10, "a"}, {149, "b"}}, {}},
    {"window_is_150_whole_ms", 0, {{10, "a"}, {150, "b"}}, {{2, "b"}}},
    {"sixty_four_held_go_at_once", 0, files_at(5, 64), {{64, "f63"}}},
    {"two_hundred_within_the_window",
     0,
     files_at(5, 200),
     {{64, "f63"}, {64, "f127"}, {64, "f191"}}},
    // What the window holds back is sent once it is over, with no further file.
    {"held_counts_flushed_after_quiet",
     0,
     files_at(5, 200) + std::vector<Step>{{100, ""}, {154, ""}, {155, ""}},
     {{64, "f63"}, {64, "f127"}, {64, "f191"}, {8, "f199"}}},
    {"flush_with_nothing_held_sends_nothing", -1000, {{0, "a"}, {500, ""}}, {{1, "a"}}},
    {"window_restarts_at_each_emission",
     0,
     files_at(5, 64) + std::vector<Step>{{100, "x"}, {154, "y"}, {155, "z"}},
     {{64, "f63"}, {3, "z"}}},
};

class Throttle : public ::testing::TestWithParam<ThrottleCase> {};

TEST_P(Throttle, SendsCountsAsTheWindowAllows) {
  // A default time point is the clock's epoch; every time in a case is an offset from it, so a
  // negative last_emit lands before it.
  const TimePoint zero{};
  const ThrottleCase& c = GetParam();
  CheckedThrottle throttle(zero + milliseconds(c.last_emit));
  std::vector<records::WatchChecked> sent;
  for (const Step& step : c.steps) {
    const TimePoint now = zero + milliseconds(step.at);
    // An empty name marks a flush; either call yields a record only when one is due.
    auto out = step.name.empty() ? throttle.flush(now) : throttle.count(step.name, now);
    if (out) sent.push_back(*out);
  }
  EXPECT_EQ(sent, c.sent);
}

INSTANTIATE_TEST_SUITE_P(Watch, Throttle, ::testing::ValuesIn(kThrottleCases),
                         [](const auto& info) { return info.param.name; });

// With the last record at 0, a file counted at 20 ms is held and due names the window's end at 150
// ms; once flush sends it, nothing is held and due is empty again.
TEST(ThrottleDue, IsTheEndOfTheWindowWhileCountsAreHeld) {
  const TimePoint zero{};
  CheckedThrottle throttle(zero);
  EXPECT_FALSE(throttle.due());
  (void)throttle.count("a", zero + milliseconds(20));
  EXPECT_EQ(throttle.due(), zero + milliseconds(150));
  ASSERT_TRUE(throttle.flush(zero + milliseconds(150)));
  EXPECT_FALSE(throttle.due());
}

}  // namespace
}  // namespace dravolint::watch
