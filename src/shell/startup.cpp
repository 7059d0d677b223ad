// shell/startup.cpp
#include "shell/startup.h"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <source_location>

#include "app/app.h"
#include "app/data_paths.h"
#include "app/settings_store.h"
#include "assets/asset_table.h"
#include "crash/capture.h"
#include "crash/endpoints.h"
#include "platform/fs.h"
#include "platform/glib_ptr.h"
#include "platform/opener.h"
#include "shell/behaviour.h"
#include "shell/callback_guard.h"
#include "shell/context.h"
#include "shell/crash_steps.h"
#include "shell/main_loop.h"
#include "shell/self_test.h"
#include "shell/settings_switches.h"
#include "shell/tray.h"
#include "shell/web_window.h"
#ifdef DRAVOLINT_AUTOMATION
#include "shell/automation.h"
#endif

namespace dravolint::shell {
namespace {

// Ends the program through the crash hook, which records the failure for a user who opted
// in and then aborts.
[[noreturn]] void fatal_stop(const std::string& what,
                             std::source_location where = std::source_location::current()) {
  crash::fatal_stop("cannot start: " + what, where);
}

// The context is assembled on a thread of its own with a large stack, and start-up waits
// for it: nothing else runs until the configuration exists.
Result<GeneratedContext> build_context_on_own_thread() {
  struct Job {
    std::optional<Result<GeneratedContext>> result;
  } job;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return Error{"thread attributes"};
  pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        auto* j = static_cast<Job*>(data);
        j->result.emplace(create_generated_context(assets::packaged_assets(), DRAVOLINT_VERSION));
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return Error{"the configuration thread could not be created"};
  pthread_setname_np(thread, "dv-context");
  pthread_join(thread, nullptr);
  if (!job.result) return Error{"the configuration thread ended without a result"};
  return std::move(*job.result);
}

struct Shell;

// set_close_to_tray reaches the tray from the command lane: moved to the main loop.
class TrayFromAnyThread final : public app::TrayControl {
 public:
  explicit TrayFromAnyThread(Shell* shell) : shell_(shell) {}
  void set_tray_visible(bool visible) override;

 private:
  Shell* shell_;
};

struct Shell {
  RunOptions options;
  GeneratedContext context;
  GtkApplication* application = nullptr;
  std::string data_dir;  // empty when no folder could be resolved
  int exit_code = 0;

  // In the order they are registered: the opener, the dialogs (inside the window's
  // bridge), the command layer with its watch state, then the window, tray and behaviour.
  std::unique_ptr<platform::Opener> opener;
  PageEventSink events;
  TrayFromAnyThread tray_control{this};
  std::unique_ptr<app::App> app;
  std::unique_ptr<WebWindow> window;
  std::unique_ptr<AyatanaTray> tray;
  std::unique_ptr<ShellBehaviour> behaviour;

  void quit(int code) {
    exit_code = code;
    g_application_quit(G_APPLICATION(application));
  }
};

void TrayFromAnyThread::set_tray_visible(bool visible) {
  Shell* shell = shell_;
  post_to_main_loop([shell, visible] {
    if (shell->behaviour) shell->behaviour->set_tray_visible(visible);
  });
}

// The set-up step: crash capture, the opt-in flag, the upload, then the tray.
void setup_app(Shell& s) {
  if (!s.data_dir.empty()) {
    install_crash_capture(s.data_dir + "/crashes");
    const ShellSwitches switches = read_shell_switches(s.data_dir);
    set_crash_opt_in(switches.crash_reports_opt_in);
    if (switches.crash_reports_opt_in) start_crash_upload(*s.app);
  }
  const std::string icon_dir = s.data_dir.empty() ? std::string() : s.data_dir + "/icons";
  s.tray =
      std::make_unique<AyatanaTray>(s.context.default_icon, icon_dir, [&s](std::string_view id) {
        if (s.behaviour) s.behaviour->on_tray_menu(id);
      });
  s.behaviour = std::make_unique<ShellBehaviour>(
      *s.window, *s.tray, [&s] { return shell_switches(app::load_settings(*s.app)).close_to_tray; },
      [&s](int code) { s.quit(code); });
  s.behaviour->set_tray_visible(shell_switches(app::load_settings(*s.app)).close_to_tray);
}

void activate(Shell& s) {
  if (s.window) {
    // A second start of the program lands here, in the first one.
    if (s.behaviour) s.behaviour->show_main_window();
    return;
  }
  auto dir = app::default_data_dir();
  if (dir.ok() && platform::make_data_folder(*dir).ok()) s.data_dir = *dir;
#ifdef DRAVOLINT_AUTOMATION
  // Driven by a test: nothing outside the program is started.
  if (s.options.automation)
    s.opener = make_automation_opener(s.options.opener_log);
  else
#endif
    s.opener = platform::make_system_opener();
  crash::CrashEndpoints endpoints;
  endpoints.crash_report_base = s.options.crash_report_base.empty()
                                    ? std::string(crash::crash_report_base())
                                    : s.options.crash_report_base;
  endpoints.update_endpoint = s.context.update_endpoint;
  s.app = app::make_app({.data_dir = s.data_dir,
                         .events = &s.events,
                         .opener = s.opener.get(),
                         .tray = &s.tray_control,
                         .crash_endpoints = endpoints});
  s.window =
      std::make_unique<WebWindow>(s.application, s.context, s.data_dir, s.app.get(),
                                  WindowMode{.console_to_stdout = !s.options.self_test_dir.empty(),
                                             .automation = s.options.automation,
                                             .dialog_answers = s.options.dialog_answers});
  s.events.attach(s.window.get());
  s.window->on_close_request(
      [&s] { return s.behaviour && s.behaviour->on_close_request() == CloseAction::hide_to_tray; });
  if (!s.options.self_test_dir.empty()) {
    s.window->on_first_load([&s] {
      run_self_test(*s.window, s.events, s.options.self_test_dir, [&s](int code) {
        // A passed self-test ends the way a user does, by closing the window: the close
        // rules then decide, and a window hidden with no tray icon to bring it back would
        // leave the program running (and the smoke test timing out).
        s.exit_code = code;
        if (code == 0 && s.window && s.window->gtk_window() != nullptr) {
          gtk_window_close(s.window->gtk_window());
        } else {
          s.quit(code);
        }
      });
    });
  }
  setup_app(s);
  s.window->show();
  s.window->focus();
  s.window->load_start_page();
}

void on_activate(GApplication*, gpointer data) {
  // A program that could not start does not go on half made.
  guard_callback(
      "start-up", 0,
      [&] {
        activate(*static_cast<Shell*>(data));
        return 0;
      },
      [](const std::string& text) { fatal_stop(text); });
}

}  // namespace

int run(const RunOptions& options, const char* argv0) {
  auto context = build_context_on_own_thread();
  if (!context.ok()) fatal_stop(context.error().text);

  Shell shell;
  shell.options = options;
  shell.context = std::move(context.value());
  // Two processes would overwrite each other's stores: the identifier makes the first
  // instance the only one, and a second start is turned into "show the first window".
  platform::GlibPtr<GtkApplication> application(gtk_application_new(
      shell.context.identifier.c_str(), options.self_test_dir.empty() && !options.automation
                                            ? G_APPLICATION_DEFAULT_FLAGS
                                            : G_APPLICATION_NON_UNIQUE));
  shell.application = application.get();
  g_set_application_name(shell.context.product_name.c_str());
  g_signal_connect(shell.application, "activate", G_CALLBACK(on_activate), &shell);
  char* args[] = {const_cast<char*>(argv0), nullptr};
  const int status = g_application_run(G_APPLICATION(shell.application), 1, args);

  shell.events.attach(nullptr);
  shell.behaviour.reset();
  shell.tray.reset();
  shell.window.reset();
  shell.app.reset();  // finishes queued commands and waits for started jobs
  application.reset();
  return status != 0 ? status : shell.exit_code;
}

}  // namespace dravolint::shell
