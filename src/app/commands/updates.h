// app/commands/updates.h: the update check, which asks only and downloads nothing.
// The body takes its decoded arguments from Args and answers compact JSON text or the error
// text for the page.
#pragma once
#include <string>

#include "app/app.h"
#include "app/args.h"
#include "result.h"

namespace dravolint::app::commands {

Result<std::string> check_for_update(const Args& args, App& app);

}  // namespace dravolint::app::commands
