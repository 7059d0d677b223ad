// app/dispatch.h: where every command of the page enters the core.
//
// A front end (the desktop window, dravolint-invoke, the e2e test bridge) makes one App and
// hands it each request by name with its JSON argument text:
//
//   auto app = app::make_app({.data_dir = "", .events = &sink, .opener = opener.get()});
//   app::dispatch_command(*app, "get_settings", "{}", [](app::Reply r) { ... });
//
// Synchronous commands run one at a time, in arrival order, on the App's command lane;
// asynchronous ones (scans, learning, ...) run on its job pool and may overlap. Either way
// the responder is called exactly once, from one of those threads, never from the caller's.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ai/client.h"
#include "crash/endpoints.h"
#include "platform/http.h"
#include "platform/secret_store.h"
#include "records/event_sink.h"

namespace dravolint::platform {
class Opener;
}

namespace dravolint::app {

// The answer to one command: ok -> `body` is the result as compact JSON text;
// !ok -> `body` is the error text itself (plain text, not JSON-quoted).
struct Reply {
  bool ok = false;
  std::string body;
};
using Responder = std::function<void(Reply)>;  // called exactly once, from any thread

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

// Runs one command of the page. `respond` is called exactly once, from the command lane or a
// job thread, never from the caller's: with the command's answer, or, when `name` is not a
// command, with command_not_found(name).
void dispatch_command(App& app, std::string_view name, std::string args_json, Responder respond);

// The answer to a name that is no command: "Command {name} not found". A front end that has
// no App to hand the request to answers with it too.
Reply command_not_found(std::string_view name);

}  // namespace dravolint::app
