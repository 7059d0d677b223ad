// watch/throttle.h: the running count behind "watch:checked".
//
// A copy of a thousand files must give the page a few events, not a thousand: counts are
// sent at most every 150 ms, or at once when 64 are held. Counts held back are sent when
// 150 ms have passed since the last emission even if no further file arrives, so a burst
// always ends with its full total and its last name. The clock is the caller's: the watcher
// passes steady_clock's now, tests pass whatever they like.
//   watch::CheckedThrottle throttle(now);
//   if (auto due = throttle.count("A-101.dwg", now)) emit(*due);
//   if (auto due = throttle.flush(now)) emit(*due);  // when throttle.due() has come
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "records/watch.h"

namespace dravolint::watch {

class CheckedThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kWindow{150};
  static constexpr std::uint64_t kMaxHeld = 64;

  // `start` counts as the time of the last emission.
  explicit CheckedThrottle(Clock::time_point start) : last_emit_(start) {}

  // Counts one file named `name`; returns what to send now, if anything.
  std::optional<records::WatchChecked> count(std::string name, Clock::time_point now);
  // What to send now when counts are held and the window since the last emission is over.
  std::optional<records::WatchChecked> flush(Clock::time_point now);
  // When flush will have something to send; nothing while no count is held.
  std::optional<Clock::time_point> due() const;

 private:
  records::WatchChecked take(Clock::time_point now);

  Clock::time_point last_emit_;
  std::uint64_t held_ = 0;
  std::string last_name_;
};

}  // namespace dravolint::watch
