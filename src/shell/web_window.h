// shell/web_window.h: the main window, its web view and the page's bridge (GTK + WebKitGTK).
//
// The page is served from the asset table under dravolint://app/, the scheme registered as
// secure; its local storage lives in a persistent website data manager under the data
// folder. The bridge answers only the app's own origin, the view never navigates away from
// it, opens no other window and grants no web permission.
#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "records/event_sink.h"
#include "shell/behaviour.h"
#include "shell/bridge_script.h"
#include "shell/context.h"

namespace dravolint::shell {

class WebWindow;

// Delivers the core's events to the page: emit posts to the main loop, which hands the
// page every event waiting by then, in order. Safe from any thread and after the window is gone.
class PageEventSink final : public records::EventSink {
 public:
  PageEventSink();
  void emit(std::string_view event, std::string payload_json) override;
  void attach(WebWindow* window);  // main thread only; nullptr detaches

 private:
  struct Target;
  std::shared_ptr<Target> target_;
};

// How the window runs besides the ordinary way; all off for users.
struct WindowMode {
  bool console_to_stdout = false;  // the page's console messages go to stdout (self-test)
  bool automation = false;         // a WebDriver session may drive the web view (tests only)
  std::string dialog_answers;      // automation: the file dialogs' answer queue
};

class WebWindow final : public MainWindow {
 public:
  // `data_dir` may be empty (no folder could be resolved): the page then runs with storage
  // that is not kept.
  WebWindow(GtkApplication* application, const GeneratedContext& context,
            const std::string& data_dir, app::App* app, const WindowMode& mode);
  ~WebWindow() override;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  void load_start_page();
  GtkWindow* gtk_window() const;
  GtkWidget* web_view() const;
  // Hands the page `events` in their order (main thread only).
  void deliver_events(const std::vector<PageEvent>& events);
  // Called on every close request; returning true keeps the window (hidden).
  void on_close_request(std::function<bool()> handler);
  // Called once when the page has finished its first load.
  void on_first_load(std::function<void()> handler);

  void show() override;
  void deiconify() override;
  void focus() override;
  void hide() override;

  struct Impl;  // web_window.cpp; public only so its GLib callbacks can name it

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace dravolint::shell
