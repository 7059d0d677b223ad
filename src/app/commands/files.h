// app/commands/files.h: files the user chose in a save dialog (the audit as CSV), and
// addresses and paths handed to the desktop.
// Each body takes its decoded arguments from Args and answers compact JSON text or the
// error text for the page.
#pragma once
#include <string>

#include "app/app.h"
#include "app/args.h"
#include "result.h"

namespace dravolint::app::commands {

Result<std::string> export_csv(const Args& args, App& app);
Result<std::string> open_url(const Args& args, App& app);
Result<std::string> open_path(const Args& args, App& app);
Result<std::string> reveal_path(const Args& args, App& app);

}  // namespace dravolint::app::commands
