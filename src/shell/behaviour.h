// shell/behaviour.h: what closing the window, the tray menu and "show" do, apart from GTK.
//
// The window and the tray are reached through two small interfaces, so the rules can be
// checked with fakes and the GTK code only forwards signals here.
#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <string_view>

namespace dravolint::shell {

class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual void show() = 0;
  virtual void deiconify() = 0;
  virtual void focus() = 0;
  virtual void hide() = 0;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void set_visible(bool visible) = 0;
  // True only while a tray host exists and our icon is visible in it: the one state in
  // which a hidden window can still be brought back.
  virtual bool is_shown() const = 0;
};

inline constexpr std::string_view kTrayShowId = "tray_show";
inline constexpr std::string_view kTrayShowText = "Show Dravolint";
inline constexpr std::string_view kTrayQuitId = "tray_quit";
inline constexpr std::string_view kTrayQuitText = "Quit";
inline constexpr std::string_view kTrayTooltip = "Dravolint";

enum class CloseAction { hide_to_tray, close };

class ShellBehaviour {
 public:
  // `close_to_tray` reads the setting afresh (settings.json may have changed since start);
  // `quit` ends the program with the given exit code.
  ShellBehaviour(MainWindow& window, TrayIcon& tray, std::function<bool()> close_to_tray,
                 std::function<void(int)> quit);

  // A close request of the main window. Hiding needs both the setting and a tray icon that
  // is really shown; otherwise the window closes and the program ends, because a hidden
  // window with no icon could never be brought back.
  CloseAction on_close_request();

  // A tray menu entry, by its id: "tray_show" shows the window, "tray_quit" quits with 0.
  void on_tray_menu(std::string_view item_id);

  // Show, un-minimise and focus the main window (each step regardless of the others).
  void show_main_window();

  // The tray icon follows `close_to_tray`: at start-up and whenever the setting changes.
  void set_tray_visible(bool visible);

 private:
  MainWindow& window_;
  TrayIcon& tray_;
  std::function<bool()> close_to_tray_;
  std::function<void(int)> quit_;
};

// The page's own process can end under the window (a crash in the engine, the system's memory
// limit), leaving it blank while the core and its journal run on. The page is then loaded
// again, as at start; a page that keeps ending is loaded no more, so a fault that ends it at
// every load does not spin the machine: at most kMaxPageRestarts in any minute.
inline constexpr std::size_t kMaxPageRestarts = 3;

// What the window does once its page's process has ended.
enum class PageEnded {
  load_again,    // the page is loaded again, as at start
  show_stopped,  // a plain page says the window stopped working
  leave,         // nothing: the plain page was shown already since the page was last loaded
};

class PageRestarts {
 public:
  using Clock = std::chrono::steady_clock;
  // What to do about the page's process ending at `now`: a load again is counted. The plain
  // page needs a process of its own too, and one that ends as it starts (a broken graphics
  // stack, a sandbox that cannot be set up) ends under that page as well: it is shown once
  // until the page may be loaded again, never again and again at the pace processes start.
  PageEnded after_end(Clock::time_point now);

 private:
  std::deque<Clock::time_point> recent_;  // the restarts of the last minute, oldest first
  bool stopped_shown_ = false;            // the plain page loaded since the page last was
};

}  // namespace dravolint::shell
