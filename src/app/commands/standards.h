// app/commands/standards.h: the store of standards, the standard tester, the templates
// and learning a standard (from example names, or from a folder on the job pool).
// Each body takes its decoded arguments from Args and answers compact JSON text or the
// error text for the page.
#pragma once
#include <string>

#include "app/app.h"
#include "app/args.h"
#include "result.h"

namespace dravolint::app::commands {

Result<std::string> list_rulesets(const Args& args, App& app);
Result<std::string> save_ruleset(const Args& args, App& app);
Result<std::string> delete_ruleset(const Args& args, App& app);
Result<std::string> set_active_ruleset(const Args& args, App& app);
Result<std::string> export_ruleset(const Args& args, App& app);
Result<std::string> import_ruleset(const Args& args, App& app);
Result<std::string> evaluate_name(const Args& args, App& app);
Result<std::string> list_templates(const Args& args, App& app);
Result<std::string> infer_ruleset_from_names(const Args& args, App& app);
Result<std::string> infer_ruleset(const Args& args, App& app);

}  // namespace dravolint::app::commands
