// app/commands/repath.h: repath scripts for broken references: made (job pool) and saved.
// Each body takes its decoded arguments from Args and answers compact JSON text or the
// error text for the page.
#pragma once
#include <string>

#include "app/args.h"
#include "app/dispatch.h"
#include "result.h"

namespace dravolint::app::commands {

Result<std::string> xref_repath_script(const Args& args, App& app);
Result<std::string> save_repath_script(const Args& args, App& app);

}  // namespace dravolint::app::commands
