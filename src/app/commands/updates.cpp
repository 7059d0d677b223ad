// app/commands/updates.cpp: check_for_update.
#include "app/app_state.h"
#include "app/commands/commands.h"
#include "app/encode.h"
#include "crash/update_check.h"

namespace dravolint::app::commands {

// The offered version's text when the update endpoint announces a newer release, else
// null. Nothing is downloaded or kept.
Result<std::string> check_for_update(const Args&, App& app) {
  const crash::CrashEndpoints& endpoints = app.state().config.crash_endpoints;
  crash::UpdateCheck check;
  check.endpoint = endpoints.update_endpoint;
  check.limits = endpoints.update_limits;
  auto offered = crash::check_for_update(check);
  if (!offered.ok()) return offered.error();
  if (!offered.value()) return json_null();
  return json_text(Json(*offered.value()));
}

}  // namespace dravolint::app::commands
