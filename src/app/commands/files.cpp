// app/commands/files.cpp: export_csv, open_url, open_path, reveal_path.
#include "app/app_state.h"
#include "app/commands/commands.h"
#include "app/encode.h"
#include "app/opening_policy.h"
#include "records/audit.h"
#include "report/csv_export.h"

namespace dravolint::app::commands {

namespace {

// Turns a desktop call's Status into the command's answer: the error text when the call failed,
// otherwise JSON null.
Result<std::string> null_or_error(const Status& status) {
  if (!status.ok()) return status.error();
  return json_null();
}

}  // namespace

// The rows are decoded in full before anything is written, so a bad argument never creates the CSV
// file; the answer is the value export_audit_csv returned, encoded as JSON text.
Result<std::string> export_csv(const Args& args, App&) {
  auto path = args.path("path");
  if (!path.ok()) return path.error();
  auto root = args.path_text("root");
  if (!root.ok()) return root.error();
  auto rows = args.record<std::vector<records::AuditRow>>("rows");
  if (!rows.ok()) return rows.error();
  auto written = report::export_audit_csv(path.value(), root.value(), rows.value());
  if (!written.ok()) return written.error();
  return json_text(written.value());
}

// Each desktop command decodes its one argument and hands it to the opener held in the app's
// config; a decode error returns before the opener is reached.
Result<std::string> open_url(const Args& args, App& app) {
  auto url = args.text("url");
  if (!url.ok()) return url.error();
  return null_or_error(app::open_url(app.state().config.opener, url.value()));
}

Result<std::string> open_path(const Args& args, App& app) {
  auto path = args.path("path");
  if (!path.ok()) return path.error();
  return null_or_error(app::open_path(app.state().config.opener, path.value()));
}

Result<std::string> reveal_path(const Args& args, App& app) {
  auto path = args.path("path");
  if (!path.ok()) return path.error();
  return null_or_error(app::reveal_path(app.state().config.opener, path.value()));
}

}  // namespace dravolint::app::commands
