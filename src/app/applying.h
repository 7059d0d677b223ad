// app/applying.h: the count of batches being applied or undone.
//
// The folder watch drops its events while the count is above zero, so the program's own
// renames raise no alerts. It is a count, not a flag: two applies in progress hold it at
// 2, and the watch stays quiet until both are done.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

#include "app/app.h"

namespace dravolint::watch {
class WatchState;
}

namespace dravolint::app {

// The App's counter, for the folder watch (read only) and the tests.
const std::atomic<std::uint64_t>& applying_counter(App& app);

// Holds the counter one higher for its lifetime, on every way out of the scope: a failed
// apply, or one that unwinds, must never leave the watch deaf. Before lowering it, every
// folder watch handles the records the batch left queued (at most kDrainLimit).
class ApplyingGuard {
 public:
  explicit ApplyingGuard(App& app);
  ~ApplyingGuard();
  ApplyingGuard(const ApplyingGuard&) = delete;
  ApplyingGuard& operator=(const ApplyingGuard&) = delete;

  static constexpr std::chrono::milliseconds kDrainLimit{2000};

 private:
  std::atomic<std::uint64_t>& counter_;
  watch::WatchState& watches_;
};

}  // namespace dravolint::app
