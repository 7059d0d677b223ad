/*
 * Decides when a WatchChecked record is due from a held count, the last name and the time of the
 * last emission. count emits once the window is over or 64 are held, flush emits held counts once
 * the window has passed, and take resets both.
 */
#include "watch/throttle.h"

namespace dravolint::watch {

records::WatchChecked CheckedThrottle::take(Clock::time_point now) {
  records::WatchChecked out{held_, std::move(last_name_)};
  held_ = 0;
  last_name_.clear();
  last_emit_ = now;
  return out;
}

std::optional<records::WatchChecked> CheckedThrottle::count(std::string name,
                                                            Clock::time_point now) {
  ++held_;
  last_name_ = std::move(name);
  // Whole milliseconds, as the page's clock shows them.
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_emit_);
  // Example: the 64th file at 40 ms emits at once with 64; one file 150 ms after the last emission
  // emits 1.
  if (elapsed >= kWindow || held_ >= kMaxHeld) return take(now);
  return std::nullopt;
}

std::optional<records::WatchChecked> CheckedThrottle::flush(Clock::time_point now) {
  if (held_ == 0) return std::nullopt;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_emit_);
  if (elapsed < kWindow) return std::nullopt;
  return take(now);
}

std::optional<CheckedThrottle::Clock::time_point> CheckedThrottle::due() const {
  if (held_ == 0) return std::nullopt;
  return last_emit_ + kWindow;
}

}  // namespace dravolint::watch
