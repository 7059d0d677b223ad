// app/commands/commands.h: every command body, one declaration each, grouped by the file
// that holds it (app/commands/<group>.cpp). A body takes its decoded arguments from Args and
// answers compact JSON text or the error text for the page; app/command_table.cpp names it
// to the page and picks its lane (the rule is at the top of app/command_table.h).
#pragma once
#include <cstdint>
#include <string>

#include "app/app.h"
#include "app/args.h"
#include "result.h"

namespace dravolint::app::commands {

// ai.cpp: AI provider settings and keys, and the suggestions.
Result<std::string> ai_status(const Args& args, App& app);
Result<std::string> set_ai_config(const Args& args, App& app);
Result<std::string> set_ai_key(const Args& args, App& app);
Result<std::string> ai_suggest_name(const Args& args, App& app);
Result<std::string> ai_suggest_layout(const Args& args, App& app);
Result<std::string> ai_suggest_ruleset(const Args& args, App& app);
Result<std::string> ai_suggest_rulesets_from_memo(const Args& args, App& app);

// audit.cpp: the audit scan of a folder.
Result<std::string> scan_folder(const Args& args, App& app);

// duplicates.cpp: the duplicate search, the marks of groups that are not duplicates, and
// the dry run of archiving copies.
Result<std::string> find_duplicates(const Args& args, App& app);
Result<std::string> dismiss_duplicate_group(const Args& args, App& app);
Result<std::string> restore_dismissed_duplicates(const Args& args, App& app);
Result<std::string> plan_archive_duplicates(const Args& args, App& app);

// files.cpp: files the user chose in a save dialog (the audit as CSV), and addresses and paths
// handed to the desktop.
Result<std::string> export_csv(const Args& args, App& app);
Result<std::string> open_url(const Args& args, App& app);
Result<std::string> open_path(const Args& args, App& app);
Result<std::string> reveal_path(const Args& args, App& app);

// journal.cpp: renames, moves and undo through the change journal, and the journal's history
// (batches, search, undo preview, compliance report).
Result<std::string> apply_renames(const Args& args, App& app);
Result<std::string> apply_reorg(const Args& args, App& app);
Result<std::string> apply_archive(const Args& args, App& app);
Result<std::string> rollback_batch(const Args& args, App& app);
Result<std::string> list_batches(const Args& args, App& app);
Result<std::string> search_changes(const Args& args, App& app);
Result<std::string> preview_undo(const Args& args, App& app);
Result<std::string> export_compliance_report(const Args& args, App& app);

// layouts.cpp: the store of folder layouts, the layout preview and the reorganisation dry run.
Result<std::string> list_layouts(const Args& args, App& app);
Result<std::string> save_layout(const Args& args, App& app);
Result<std::string> delete_layout(const Args& args, App& app);
Result<std::string> set_active_layout(const Args& args, App& app);
Result<std::string> preview_layout(const Args& args, App& app);
Result<std::string> plan_reorg(const Args& args, App& app);

// repath.cpp: repath scripts for broken references: made and saved.
Result<std::string> xref_repath_script(const Args& args, App& app);
Result<std::string> save_repath_script(const Args& args, App& app);

// Writes `script` to `path` byte for byte (the save dialog asked before replacing a file);
// its length in bytes, or "write script: {}".
Result<std::uint64_t> write_repath_script(const std::string& path, const std::string& script);

// settings.cpp: the program's version and its settings.
Result<std::string> app_version(const Args& args, App& app);
Result<std::string> get_settings(const Args& args, App& app);
Result<std::string> set_dwgread_path(const Args& args, App& app);
Result<std::string> get_crash_opt_in(const Args& args, App& app);
Result<std::string> set_crash_opt_in(const Args& args, App& app);
Result<std::string> get_close_to_tray(const Args& args, App& app);
Result<std::string> set_close_to_tray(const Args& args, App& app);

// standards.cpp: the store of standards, the standard tester, the templates and learning a standard
// (from example names, or from a folder).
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

// updates.cpp: the update check, which asks only and downloads nothing. The body takes its decoded
// arguments from Args and answers compact JSON text or the error text for the page.
Result<std::string> check_for_update(const Args& args, App& app);

// watch.cpp: folder watches: start, stop, list.
Result<std::string> start_watch(const Args& args, App& app);
Result<std::string> stop_watch(const Args& args, App& app);
Result<std::string> list_watches(const Args& args, App& app);

// xref.cpp: references between drawings: the graph, the impact of renames and the dwgread check.
Result<std::string> xref_graph(const Args& args, App& app);
Result<std::string> xref_impact(const Args& args, App& app);
Result<std::string> verify_dwgread(const Args& args, App& app);

}  // namespace dravolint::app::commands
