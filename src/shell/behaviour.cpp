// shell/behaviour.cpp
#include "shell/behaviour.h"

#include <utility>

namespace dravolint::shell {

ShellBehaviour::ShellBehaviour(MainWindow& window, TrayIcon& tray,
                               std::function<bool()> close_to_tray, std::function<void(int)> quit)
    : window_(window),
      tray_(tray),
      close_to_tray_(std::move(close_to_tray)),
      quit_(std::move(quit)) {}

// The setting is read first on every request; without a shown tray icon the window closes even
// when the setting asks to hide it.
CloseAction ShellBehaviour::on_close_request() {
  if (close_to_tray_() && tray_.is_shown()) {
    window_.hide();
    return CloseAction::hide_to_tray;
  }
  return CloseAction::close;
}

void ShellBehaviour::on_tray_menu(std::string_view item_id) {
  if (item_id == kTrayQuitId) {
    quit_(0);
  } else if (item_id == kTrayShowId) {
    show_main_window();
  }
}

void ShellBehaviour::show_main_window() {
  window_.show();
  window_.deiconify();
  window_.focus();
}

void ShellBehaviour::set_tray_visible(bool visible) {
  tray_.set_visible(visible);
}

// Example: ends at 0s, 10s and 20s load again; a fourth at 30s gives show_stopped and a fifth at
// 40s leave. At 61s the 0s entry has aged out, so the page loads again and stopped_shown_ is
// cleared. Refused ends are never recorded.
PageEnded PageRestarts::after_end(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= std::chrono::minutes(1)) recent_.pop_front();
  if (recent_.size() >= kMaxPageRestarts) {
    return std::exchange(stopped_shown_, true) ? PageEnded::leave : PageEnded::show_stopped;
  }
  recent_.push_back(now);
  stopped_shown_ = false;
  return PageEnded::load_again;
}

}  // namespace dravolint::shell
