// app/commands/ai.h: AI provider settings and keys (command lane), suggestions (job pool).
// Each body takes its decoded arguments from Args and answers compact JSON text or the
// error text for the page.
#pragma once
#include <string>

#include "app/app.h"
#include "app/args.h"
#include "result.h"

namespace dravolint::app::commands {

Result<std::string> ai_status(const Args& args, App& app);
Result<std::string> set_ai_config(const Args& args, App& app);
Result<std::string> set_ai_key(const Args& args, App& app);
Result<std::string> ai_suggest_name(const Args& args, App& app);
Result<std::string> ai_suggest_layout(const Args& args, App& app);
Result<std::string> ai_suggest_ruleset(const Args& args, App& app);
Result<std::string> ai_suggest_rulesets_from_memo(const Args& args, App& app);

}  // namespace dravolint::app::commands
