// app/app.h: the core's one running instance, as a front end makes and holds it.
//
// An App owns the command lane, the job pool and the state the commands share; commands
// reach it through app/dispatch.h.
#pragma once
#include <memory>
#include <string>

#include "ai/client.h"
#include "crash/endpoints.h"
#include "platform/http.h"
#include "platform/secret_store.h"
#include "records/event_sink.h"

namespace dravolint::platform {
class Opener;
}

namespace dravolint::app {

struct TrayControl {
  virtual ~TrayControl() = default;
  virtual void set_tray_visible(bool) = 0;
};

struct AppConfig {
  std::string data_dir;  // $XDG_DATA_HOME/app.dravolint.desktop unless a test sets it
  records::EventSink* events = nullptr;  // never null once the app runs
  platform::Opener* opener = nullptr;    // opens URLs/paths, reveals files (platform/opener.h)
  TrayControl* tray = nullptr;           // may be null (no desktop shell)
  // Where API keys live; null means the session's Secret Service. Tests hand in a store of
  // their own, so no test ever reaches the user's keyring.
  platform::SecretStore* secrets = nullptr;
  // The cloud AI hosts and the limits of each AI request: only tests change them (the e2e
  // bridge's test flags), never the settings.
  ai::AiEndpoints ai_endpoints{};
  platform::HttpLimits ai_limits{};
  // Where crash reports and the update check go. Empty by default, so nothing is sent:
  // the desktop program sets the compiled-in addresses, tests set loopback ones.
  crash::CrashEndpoints crash_endpoints{};
};

// Owns the command lane thread, the job pool and the count of batches
// being applied or undone. Destroying it finishes the queued commands and waits for every
// started job: a job is never cancelled.
class App {
 public:
  struct State;  // app/app_state.h; only the command layer looks inside
  explicit App(AppConfig config);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// Starts the command lane and the job pool. An empty data_dir means the user's own data
// folder, resolved afresh by every command that needs it.
std::unique_ptr<App> make_app(AppConfig config);

}  // namespace dravolint::app
