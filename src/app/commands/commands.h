// app/commands/commands.h: the command bodies, grouped by concern. Each takes its decoded
// arguments from Args and answers compact JSON text or an error text for the page.
#pragma once
#include <string>

#include "app/args.h"
#include "app/dispatch.h"
#include "result.h"

namespace dravolint::app::commands {

// Files and the desktop.
Result<std::string> export_csv(const Args& args, App& app);
Result<std::string> save_repath_script(const Args& args, App& app);
Result<std::string> open_url(const Args& args, App& app);
Result<std::string> open_path(const Args& args, App& app);
Result<std::string> reveal_path(const Args& args, App& app);

// Settings and the version.
Result<std::string> app_version(const Args& args, App& app);
Result<std::string> get_settings(const Args& args, App& app);
Result<std::string> set_dwgread_path(const Args& args, App& app);
Result<std::string> get_crash_opt_in(const Args& args, App& app);
Result<std::string> set_crash_opt_in(const Args& args, App& app);
Result<std::string> get_close_to_tray(const Args& args, App& app);
Result<std::string> set_close_to_tray(const Args& args, App& app);

}  // namespace dravolint::app::commands
