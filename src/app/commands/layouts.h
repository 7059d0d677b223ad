// app/commands/layouts.h: the store of folder layouts, the layout preview and the
// reorganisation dry run (job pool).
// Each body takes its decoded arguments from Args and answers compact JSON text or the
// error text for the page.
#pragma once
#include <string>

#include "app/app.h"
#include "app/args.h"
#include "result.h"

namespace dravolint::app::commands {

Result<std::string> list_layouts(const Args& args, App& app);
Result<std::string> save_layout(const Args& args, App& app);
Result<std::string> delete_layout(const Args& args, App& app);
Result<std::string> set_active_layout(const Args& args, App& app);
Result<std::string> preview_layout(const Args& args, App& app);
Result<std::string> plan_reorg(const Args& args, App& app);

}  // namespace dravolint::app::commands
