// Limits for tests that guard against work growing faster than its input (a reader gone
// quadratic, a stop that waits for a whole burst). The limits are written for an optimised
// build; the sanitizer build runs several times slower, so there they grow by a factor.
// A real fault still fails: quadratic work over these inputs takes minutes, not seconds.
#pragma once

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

}  // namespace dravolint::testing
