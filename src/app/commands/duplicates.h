// app/commands/duplicates.h: the duplicate search (job pool), the marks of groups that
// are not duplicates, and the dry run of archiving copies.
// Each body takes its decoded arguments from Args and answers compact JSON text or the
// error text for the page.
#pragma once
#include <string>

#include "app/app.h"
#include "app/args.h"
#include "result.h"

namespace dravolint::app::commands {

Result<std::string> find_duplicates(const Args& args, App& app);
Result<std::string> dismiss_duplicate_group(const Args& args, App& app);
Result<std::string> restore_dismissed_duplicates(const Args& args, App& app);
Result<std::string> plan_archive_duplicates(const Args& args, App& app);

}  // namespace dravolint::app::commands
