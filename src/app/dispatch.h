// app/dispatch.h: where every command of the page enters the core.
//
// A front end (the desktop window, dravolint-invoke, the e2e test bridge) makes one App
// (app/app.h) and hands it each request by name with its JSON argument text:
//
//   auto app = app::make_app({.data_dir = "", .events = &sink, .opener = opener.get()});
//   app::dispatch_command(*app, "get_settings", "{}", [](app::Reply r) { ... });
//
// Synchronous commands run one at a time, in arrival order, on the App's command lane;
// asynchronous ones (scans, learning, ...) run on its job pool and may overlap. Either way
// the responder is called exactly once, from one of those threads, never from the caller's.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "app/app.h"

namespace dravolint::app {

// The answer to one command: ok -> `body` is the result as compact JSON text;
// !ok -> `body` is the error text itself (plain text, not JSON-quoted).
struct Reply {
  bool ok = false;
  std::string body;
};
using Responder = std::function<void(Reply)>;  // called exactly once, from any thread

// Runs one command of the page. `respond` is called exactly once, from the command lane or a
// job thread, never from the caller's: with the command's answer, or, when `name` is not a
// command, with command_not_found(name).
void dispatch_command(App& app, std::string_view name, std::string args_json, Responder respond);

// The answer to a name that is no command: "Command {name} not found". A front end that has
// no App to hand the request to answers with it too.
Reply command_not_found(std::string_view name);

}  // namespace dravolint::app
