// app/commands/journal.h: renames, moves and undo through the change journal, and the
// journal's history (batches, search, undo preview, compliance report).
// Each body takes its decoded arguments from Args and answers compact JSON text or the
// error text for the page.
#pragma once
#include <string>

#include "app/app.h"
#include "app/args.h"
#include "result.h"

namespace dravolint::app::commands {

Result<std::string> apply_renames(const Args& args, App& app);
Result<std::string> apply_reorg(const Args& args, App& app);
Result<std::string> apply_archive(const Args& args, App& app);
Result<std::string> rollback_batch(const Args& args, App& app);
Result<std::string> list_batches(const Args& args, App& app);
Result<std::string> search_changes(const Args& args, App& app);
Result<std::string> preview_undo(const Args& args, App& app);
Result<std::string> export_compliance_report(const Args& args, App& app);

}  // namespace dravolint::app::commands
