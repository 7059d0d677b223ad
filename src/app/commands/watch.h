// app/commands/watch.h: folder watches: start, stop, list.
// Each body takes its decoded arguments from Args and answers compact JSON text or the
// error text for the page.
#pragma once
#include <string>

#include "app/app.h"
#include "app/args.h"
#include "result.h"

namespace dravolint::app::commands {

Result<std::string> start_watch(const Args& args, App& app);
Result<std::string> stop_watch(const Args& args, App& app);
Result<std::string> list_watches(const Args& args, App& app);

}  // namespace dravolint::app::commands
