// app/commands/settings.h: the program's version and its settings.
// Each body takes its decoded arguments from Args and answers compact JSON text or the
// error text for the page.
#pragma once
#include <string>

#include "app/app.h"
#include "app/args.h"
#include "result.h"

namespace dravolint::app::commands {

Result<std::string> app_version(const Args& args, App& app);
Result<std::string> get_settings(const Args& args, App& app);
Result<std::string> set_dwgread_path(const Args& args, App& app);
Result<std::string> get_crash_opt_in(const Args& args, App& app);
Result<std::string> set_crash_opt_in(const Args& args, App& app);
Result<std::string> get_close_to_tray(const Args& args, App& app);
Result<std::string> set_close_to_tray(const Args& args, App& app);

}  // namespace dravolint::app::commands
