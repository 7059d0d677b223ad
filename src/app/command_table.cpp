/*
 * Holds the fixed list of commands the page may call, each row pairing the name the page sends
 * with its body and its lane. find_command is the only lookup. The table is built at compile time,
 * so every row must name a body declared in commands.h with the CommandBody signature.
 */
#include "app/command_table.h"

#include <array>

#include "app/commands/commands.h"

namespace dravolint::app {

namespace {

// Rows are searched first to last and names compared exactly, so a name listed twice would only
// ever find its first row. Every AI row is a job, ai_status and the config and key commands
// included, while the apply, rollback and store-writing rows are commands and so run one at a time
// on the lane.
constexpr std::array kCommands = {
    Command{"app_version", commands::app_version, Lane::command},
    Command{"get_settings", commands::get_settings, Lane::command},
    Command{"set_dwgread_path", commands::set_dwgread_path, Lane::command},
    Command{"get_crash_opt_in", commands::get_crash_opt_in, Lane::command},
    Command{"set_crash_opt_in", commands::set_crash_opt_in, Lane::command},
    Command{"get_close_to_tray", commands::get_close_to_tray, Lane::command},
    Command{"set_close_to_tray", commands::set_close_to_tray, Lane::command},
    Command{"check_for_update", commands::check_for_update, Lane::job},
    Command{"list_rulesets", commands::list_rulesets, Lane::command},
    Command{"save_ruleset", commands::save_ruleset, Lane::command},
    Command{"delete_ruleset", commands::delete_ruleset, Lane::command},
    Command{"set_active_ruleset", commands::set_active_ruleset, Lane::command},
    Command{"export_ruleset", commands::export_ruleset, Lane::command},
    Command{"import_ruleset", commands::import_ruleset, Lane::command},
    Command{"evaluate_name", commands::evaluate_name, Lane::command},
    Command{"list_templates", commands::list_templates, Lane::command},
    Command{"infer_ruleset_from_names", commands::infer_ruleset_from_names, Lane::command},
    Command{"list_layouts", commands::list_layouts, Lane::command},
    Command{"save_layout", commands::save_layout, Lane::command},
    Command{"delete_layout", commands::delete_layout, Lane::command},
    Command{"set_active_layout", commands::set_active_layout, Lane::command},
    Command{"preview_layout", commands::preview_layout, Lane::command},
    Command{"plan_reorg", commands::plan_reorg, Lane::job},
    Command{"scan_folder", commands::scan_folder, Lane::job},
    Command{"infer_ruleset", commands::infer_ruleset, Lane::job},
    Command{"xref_graph", commands::xref_graph, Lane::job},
    Command{"xref_impact", commands::xref_impact, Lane::job},
    Command{"xref_repath_script", commands::xref_repath_script, Lane::job},
    Command{"verify_dwgread", commands::verify_dwgread, Lane::job},
    Command{"find_duplicates", commands::find_duplicates, Lane::job},
    Command{"dismiss_duplicate_group", commands::dismiss_duplicate_group, Lane::command},
    Command{"restore_dismissed_duplicates", commands::restore_dismissed_duplicates, Lane::command},
    Command{"plan_archive_duplicates", commands::plan_archive_duplicates, Lane::command},
    Command{"apply_renames", commands::apply_renames, Lane::command},
    Command{"apply_reorg", commands::apply_reorg, Lane::command},
    Command{"apply_archive", commands::apply_archive, Lane::command},
    Command{"rollback_batch", commands::rollback_batch, Lane::command},
    Command{"list_batches", commands::list_batches, Lane::command},
    Command{"search_changes", commands::search_changes, Lane::command},
    Command{"preview_undo", commands::preview_undo, Lane::command},
    Command{"export_compliance_report", commands::export_compliance_report, Lane::command},
    Command{"export_csv", commands::export_csv, Lane::command},
    Command{"save_repath_script", commands::save_repath_script, Lane::command},
    Command{"open_url", commands::open_url, Lane::command},
    Command{"open_path", commands::open_path, Lane::command},
    Command{"reveal_path", commands::reveal_path, Lane::command},
    Command{"start_watch", commands::start_watch, Lane::command},
    Command{"stop_watch", commands::stop_watch, Lane::command},
    Command{"list_watches", commands::list_watches, Lane::command},
    Command{"ai_status", commands::ai_status, Lane::job},
    Command{"set_ai_config", commands::set_ai_config, Lane::job},
    Command{"set_ai_key", commands::set_ai_key, Lane::job},
    Command{"ai_suggest_name", commands::ai_suggest_name, Lane::job},
    Command{"ai_suggest_layout", commands::ai_suggest_layout, Lane::job},
    Command{"ai_suggest_ruleset", commands::ai_suggest_ruleset, Lane::job},
    Command{"ai_suggest_rulesets_from_memo", commands::ai_suggest_rulesets_from_memo, Lane::job},
};

}  // namespace

// A linear scan in row order that returns a pointer into the static table, valid for the whole
// run, or nullptr when no row matches.
const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace dravolint::app
