// app/commands/audit.h: the audit scan of a folder (job pool).
// Each body takes its decoded arguments from Args and answers compact JSON text or the
// error text for the page.
#pragma once
#include <string>

#include "app/app.h"
#include "app/args.h"
#include "result.h"

namespace dravolint::app::commands {

Result<std::string> scan_folder(const Args& args, App& app);

}  // namespace dravolint::app::commands
