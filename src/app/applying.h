// app/applying.h: the batches being applied or undone, as the folder watch needs to know them.
//
// Each file a batch is about to put in place is told to the watches (watch/own_changes.h),
// so the program's own renames and moves raise no alerts while every other file that
// arrives meanwhile does. The count of batches under way only holds back the errors a
// batch's own changes may cause. It is a count, not a flag: two applies in progress hold it
// at 2.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

#include "app/app.h"
#include "journal/apply_hook.h"

namespace dravolint::watch {
class WatchState;
}

namespace dravolint::app {

// The App's counter, for the folder watch (read only) and the tests.
const std::atomic<std::uint64_t>& applying_counter(App& app);

// Holds the counter one higher for its lifetime, on every way out of the scope: a failed
// apply, or one that unwinds, must never leave a watch holding its errors back. Before
// lowering it, every folder watch handles the records the batch left queued (at most
// kDrainLimit); the batch's files stay known as its own a while longer still.
class ApplyingGuard {
 public:
  explicit ApplyingGuard(App& app);
  ~ApplyingGuard();
  ApplyingGuard(const ApplyingGuard&) = delete;
  ApplyingGuard& operator=(const ApplyingGuard&) = delete;

  static constexpr std::chrono::milliseconds kDrainLimit{2000};

  // What the journal calls just before each file of this batch moves; empty while no
  // folder is watched (nothing then needs to know).
  journal::MoveNotice notice() const;

 private:
  std::atomic<std::uint64_t>& counter_;
  watch::WatchState& watches_;
  const std::uint64_t batch_;
};

}  // namespace dravolint::app
