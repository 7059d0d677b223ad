// app/commands/history.cpp: list_batches, search_changes, preview_undo and
// export_compliance_report, the read-only commands over the change journal. The journal owns every statement and
// every filter rule; these bodies add the journal's path, the search cap and, for the
// report, the header facts and the file write.
#include "app/commands/commands.h"
#include "app/data_paths.h"
#include "app/encode.h"
#include "platform/file_write.h"
#include "journal/history.h"
#include "journal/journal.h"
#include "records/command_args.h"
#include "records/journal.h"
#include "report/html_report.h"

namespace dravolint::app::commands {

namespace {

// Opening the journal creates it; the data folder is made private before that happens.
Result<std::string> journal_path(App& app) { return data_file_for_writing(app, "changelog.sqlite"); }

}  // namespace

Result<std::string> list_batches(const Args&, App& app) {
  auto changelog = journal_path(app);
  if (!changelog.ok()) return changelog.error();
  auto batches = journal::query_batches(changelog.value());
  if (!batches.ok()) return batches.error();
  return records::batch_rows_to_json(batches.value());
}

Result<std::string> search_changes(const Args& args, App& app) {
  auto filters = args.record("filters", records::search_filters_from_command_arg);
  if (!filters.ok()) return filters.error();
  auto changelog = journal_path(app);
  if (!changelog.ok()) return changelog.error();
  auto found = journal::search_history(changelog.value(), filters.value(), journal::kHistorySearchCap);
  if (!found.ok()) return found.error();
  return records::serialize_search_result(found.value());
}

// What undo of one batch would restore, for the page's preview: only the batch's done and
// in-progress rows, so a partly undone batch is not shown as restoring its restored rows.
Result<std::string> preview_undo(const Args& args, App& app) {
  auto id = args.whole_number("id");
  if (!id.ok()) return id.error();
  auto changelog = journal_path(app);
  if (!changelog.ok()) return changelog.error();
  auto found = journal::preview_undo(changelog.value(), id.value(), journal::kHistorySearchCap);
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
  auto written = platform::replace_file(path.value(), report::render_history_html(info, batches.value()));
  if (!written.ok()) return Error{"write report: " + written.error().text};
  return json_text(Json(operations));
}

}  // namespace dravolint::app::commands
