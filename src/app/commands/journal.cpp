// app/commands/journal.cpp: the change journal and its history. The commands that rename,
// move and restore files go through the journal, which owns every check and every per-file
// message; these bodies add the journal's path, the batch kind and the applying count around
// the call. The read-only commands (batches, search, undo preview, the compliance report) add
// the journal's path, the search cap and, for the report, the header facts and the file write.
#include "journal/journal.h"

#include "app/applying.h"
#include "app/commands/commands.h"
#include "app/data_paths.h"
#include "app/encode.h"
#include "journal/apply.h"
#include "journal/history.h"
#include "journal/move.h"
#include "journal/undo.h"
#include "platform/file_write.h"
#include "records/command_args.h"
#include "records/journal.h"
#include "report/html_report.h"

namespace dravolint::app::commands {

namespace {

// The journal lives in the data folder; the folder is made private before the journal makes
// its file there.
Result<std::string> journal_path(App& app) {
  return data_file_for_writing(app, "changelog.sqlite");
}

Result<std::string> apply_result_json(const Result<records::ApplyResult>& result) {
  if (!result.ok()) return result.error();
  return records::serialize_apply_result(result.value());
}

Result<std::string> move_batch(const Args& args, App& app, std::string_view kind) {
  auto root = args.path("root");
  if (!root.ok()) return root.error();
  auto items = args.record<std::vector<records::MoveItem>>("items");
  if (!items.ok()) return items.error();
  auto changelog = journal_path(app);
  if (!changelog.ok()) return changelog.error();
  ApplyingGuard applying(app);
  return apply_result_json(journal::apply_move_batch(changelog.value(), kind, root.value(),
                                                     items.value(), {}, applying.notice()));
}

}  // namespace

Result<std::string> apply_renames(const Args& args, App& app) {
  auto items = args.record<std::vector<records::RenameItem>>("items");
  if (!items.ok()) return items.error();
  auto changelog = journal_path(app);
  if (!changelog.ok()) return changelog.error();
  ApplyingGuard applying(app);
  return apply_result_json(
      journal::apply_rename_items(changelog.value(), items.value(), {}, applying.notice()));
}

Result<std::string> apply_reorg(const Args& args, App& app) {
  return move_batch(args, app, "reorg");
}

Result<std::string> apply_archive(const Args& args, App& app) {
  return move_batch(args, app, "archive");
}

Result<std::string> rollback_batch(const Args& args, App& app) {
  auto id = args.whole_number("id");
  if (!id.ok()) return id.error();
  auto changelog = journal_path(app);
  if (!changelog.ok()) return changelog.error();
  ApplyingGuard applying(app);
  return apply_result_json(
      journal::undo_batch(changelog.value(), id.value(), {}, applying.notice()));
}

Result<std::string> list_batches(const Args&, App& app) {
  auto changelog = journal_path(app);
  if (!changelog.ok()) return changelog.error();
  auto batches = journal::query_batches(changelog.value());
  if (!batches.ok()) return batches.error();
  return records::batch_rows_to_json(batches.value());
}

Result<std::string> search_changes(const Args& args, App& app) {
  auto filters = args.record<records::SearchFilters>("filters");
  if (!filters.ok()) return filters.error();
  auto changelog = journal_path(app);
  if (!changelog.ok()) return changelog.error();
  auto found =
      journal::search_history(changelog.value(), filters.value(), journal::kHistorySearchCap);
  if (!found.ok()) return found.error();
  return records::serialize_search_result(found.value());
}

// What undo of one batch would restore, for the page's preview: only the batch's done and
// in-progress rows, so a partly undone batch is not shown as restoring its restored rows.
// `cap` (optional, 500 when absent) bounds the rows listed: the page asks for every row of a
// large batch when the user opens the rest of its preview.
Result<std::string> preview_undo(const Args& args, App& app) {
  auto id = args.whole_number("id");
  if (!id.ok()) return id.error();
  auto cap = args.optional_whole_number("cap");
  if (!cap.ok()) return cap.error();
  auto changelog = journal_path(app);
  if (!changelog.ok()) return changelog.error();
  auto found = journal::preview_undo(changelog.value(), id.value(),
                                     cap->value_or(journal::kHistorySearchCap));
  if (!found.ok()) return found.error();
  return records::serialize_search_result(found.value());
}

Result<std::string> export_compliance_report(const Args& args, App& app) {
  auto path = args.path("path");
  if (!path.ok()) return path.error();
  auto firm = args.text("firm");
  if (!firm.ok()) return firm.error();
  auto project = args.text("project");
  if (!project.ok()) return project.error();
  auto standard = args.text("standard");
  if (!standard.ok()) return standard.error();
  auto changelog = journal_path(app);
  if (!changelog.ok()) return changelog.error();
  auto batches = journal::read_history_for_report(changelog.value());
  if (!batches.ok()) return batches.error();

  std::uint64_t operations = 0;
  for (const journal::ReportBatch& batch : batches.value()) operations += batch.renames.size();
  const report::ReportInfo info{firm.value(), project.value(), standard.value(), DRAVOLINT_VERSION,
                                journal::unix_seconds_now()};
  // Through a temporary file and a rename: a failed write never leaves a half report in
  // place of the one the user already had.
  auto written =
      platform::replace_file(path.value(), report::render_history_html(info, batches.value()));
  if (!written.ok()) return Error{"write report: " + written.error().text};
  return json_text(Json(operations));
}

}  // namespace dravolint::app::commands
