// app/commands/settings.cpp: app_version and the settings commands.
#include "app/app_state.h"
#include "app/commands/commands.h"
#include "app/encode.h"

namespace dravolint::app::commands {

Result<std::string> app_version(const Args&, App&) { return json_text(Json(DRAVOLINT_VERSION)); }

}  // namespace dravolint::app::commands
