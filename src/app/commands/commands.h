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

// Standards.
Result<std::string> list_rulesets(const Args& args, App& app);
Result<std::string> save_ruleset(const Args& args, App& app);
Result<std::string> delete_ruleset(const Args& args, App& app);
Result<std::string> set_active_ruleset(const Args& args, App& app);
Result<std::string> export_ruleset(const Args& args, App& app);
Result<std::string> import_ruleset(const Args& args, App& app);
Result<std::string> evaluate_name(const Args& args, App& app);
Result<std::string> list_templates(const Args& args, App& app);
Result<std::string> infer_ruleset_from_names(const Args& args, App& app);

// Folder layouts and the reorganisation dry run.
Result<std::string> list_layouts(const Args& args, App& app);
Result<std::string> save_layout(const Args& args, App& app);
Result<std::string> delete_layout(const Args& args, App& app);
Result<std::string> set_active_layout(const Args& args, App& app);
Result<std::string> preview_layout(const Args& args, App& app);
Result<std::string> plan_reorg(const Args& args, App& app);

// AI: provider settings and keys (command lane), suggestions (job pool).
Result<std::string> ai_status(const Args& args, App& app);
Result<std::string> set_ai_config(const Args& args, App& app);
Result<std::string> set_ai_key(const Args& args, App& app);
Result<std::string> ai_suggest_name(const Args& args, App& app);
Result<std::string> ai_suggest_layout(const Args& args, App& app);
Result<std::string> ai_suggest_ruleset(const Args& args, App& app);
Result<std::string> ai_suggest_rulesets_from_memo(const Args& args, App& app);

// Jobs on the pool.
Result<std::string> scan_folder(const Args& args, App& app);
Result<std::string> infer_ruleset(const Args& args, App& app);

// References between drawings.
Result<std::string> xref_graph(const Args& args, App& app);
Result<std::string> xref_impact(const Args& args, App& app);
Result<std::string> xref_repath_script(const Args& args, App& app);
Result<std::string> verify_dwgread(const Args& args, App& app);

// Duplicates.
Result<std::string> find_duplicates(const Args& args, App& app);
Result<std::string> dismiss_duplicate_group(const Args& args, App& app);
Result<std::string> restore_dismissed_duplicates(const Args& args, App& app);
Result<std::string> plan_archive_duplicates(const Args& args, App& app);

// The change journal.
Result<std::string> apply_renames(const Args& args, App& app);
Result<std::string> apply_reorg(const Args& args, App& app);
Result<std::string> apply_archive(const Args& args, App& app);
Result<std::string> rollback_batch(const Args& args, App& app);
Result<std::string> list_batches(const Args& args, App& app);
Result<std::string> search_changes(const Args& args, App& app);
Result<std::string> preview_undo(const Args& args, App& app);
Result<std::string> export_compliance_report(const Args& args, App& app);

// Folder watches.
Result<std::string> start_watch(const Args& args, App& app);
Result<std::string> stop_watch(const Args& args, App& app);
Result<std::string> list_watches(const Args& args, App& app);

}  // namespace dravolint::app::commands
