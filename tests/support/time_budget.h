// Limits for tests that guard against work growing faster than its input (a reader gone
// quadratic, a stop that waits for a whole burst). The limits are written for an optimised
// build; the sanitizer build runs several times slower, so there they grow by a factor.
// A real fault still fails: quadratic work over these inputs takes minutes, not seconds.
#pragma once

#include <time.h>

#include <chrono>

namespace dravolint::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kSlowBuildFactor = 4;
#else
inline constexpr int kSlowBuildFactor = 1;
#endif

// `limit` for this build.
constexpr std::chrono::milliseconds time_budget(std::chrono::milliseconds limit) {
  return limit * kSlowBuildFactor;
}

// The CPU time this thread has used, as a clock: what a guard on work done in the calling
// thread measures, so that a busy machine (other processes on every core) cannot make it fail.
struct ThreadCpuClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<ThreadCpuClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept {
    timespec at{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at);
    return time_point(std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec));
  }
};

}  // namespace dravolint::testing
