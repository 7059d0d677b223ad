#include "app/dispatch.h"

#include <exception>
#include <memory>
#include <utility>

#include "app/app_state.h"

namespace dravolint::app {

App::App(AppConfig config) : state_(std::make_unique<State>(config)) {}
App::~App() = default;

std::unique_ptr<App> make_app(AppConfig config) { return std::make_unique<App>(config); }

bool dispatch_command(App& app, std::string_view name, std::string args_json, Responder respond) {
  if (name != "app_version") return false;
  (void)args_json;
  app.state().lane.post([respond = std::move(respond)] {
    respond(Reply{true, "\"" DRAVOLINT_VERSION "\""});
  });
  return true;
}

}  // namespace dravolint::app
