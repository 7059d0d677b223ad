// tests/unit/shell/callback_guard_test.cpp
#include "shell/callback_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace dravolint::shell {
namespace {

// What a callback's body may throw becomes the callback's failure (an error reply) and its
// fallback value, never an exception leaving the callback: the guard is noexcept, so an
// escape would end this test program.
TEST(GuardCallback, TurnsWhatTheBodyThrowsIntoTheFailureTextAndTheFallback) {
  struct Case {
    const char* name;
    std::function<int()> body;
    int expected;
    std::vector<std::string> failures;
  };
  const Case cases[] = {
      {"returns", [] { return 7; }, 7, {}},
      {"std exception",
       []() -> int { throw std::runtime_error("no space left"); },
       -1,
       {"internal error: no space left"}},
      {"bad_alloc",
       []() -> int { throw std::bad_alloc(); },
       -1,
       {"internal error: std::bad_alloc"}},
      {"not a std exception", []() -> int { throw 42; }, -1, {"internal error: unknown exception"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> failures;
    const int got = guard_callback("a test callback", -1, c.body,
                                   [&](const std::string& text) { failures.push_back(text); });
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(failures, c.failures) << c.name;
  }
}

TEST(GuardCallback, AFailingAnswerIsStoppedToo) {
  int answered = 0;
  const int got = guard_callback(
      "a test callback", 0, []() -> int { throw std::logic_error("first"); },
      [&](const std::string&) {
        ++answered;
        throw std::runtime_error("the reply failed as well");
      });
  EXPECT_EQ(got, 0);
  EXPECT_EQ(answered, 1);
}

TEST(GuardCallback, ABodyWithNoOneToAnswerStopsThere) {
  bool ran_after = false;
  guard_callback("a test callback", [] { throw std::runtime_error("lost"); });
  ran_after = true;
  EXPECT_TRUE(ran_after);
}

}  // namespace
}  // namespace dravolint::shell
