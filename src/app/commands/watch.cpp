// app/commands/watch.cpp: starting, stopping and listing folder watches. The watches live in
// the App's WatchState; their events go to the App's event sink from their own threads.
#include "app/app_state.h"
#include "app/commands/commands.h"
#include "app/encode.h"
#include "records/command_args.h"
#include "rules/compile.h"

namespace dravolint::app::commands {

Result<std::string> start_watch(const Args& args, App& app) {
  auto path = args.path_text("path");
  if (!path.ok()) return path.error();
  auto ruleset = args.record<records::Ruleset>("ruleset");
  if (!ruleset.ok()) return ruleset.error();
  // The standard is checked first: a bad one is reported even for a missing folder.
  auto compiled = rules::compile_ruleset(ruleset.value());
  if (!compiled.ok()) return compiled.error();
  auto started = app.state().watches.start(path.value(), compiled.value());
  if (!started.ok()) return started.error();
  return json_text(Json(started.value()));
}

Result<std::string> stop_watch(const Args& args, App& app) {
  auto path = args.optional_text("path");
  if (!path.ok()) return path.error();
  if (path.value()) {
    app.state().watches.stop(*path.value());
  } else {
    app.state().watches.stop_all();
  }
  return json_null();
}

Result<std::string> list_watches(const Args&, App& app) {
  Json paths = Json::array();
  for (std::string& path : app.state().watches.list()) paths.push_back(std::move(path));
  return json_text(paths);
}

}  // namespace dravolint::app::commands
