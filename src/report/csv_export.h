// report/csv_export.h: an audit as CSV, for a spreadsheet: a header and one line per row,
// every line ending CR LF, each text made safe to open (no formula runs, no bytes a
// spreadsheet cannot read).
//   auto written = report::export_audit_csv("/home/ann/audit.csv", "/srv/jobs/P-104", rows);
//   if (!written.ok()) return written.error();  // "write CSV: ..."
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/audit.h"
#include "result.h"

namespace dravolint::report {

// One CSV cell: a text a spreadsheet would take as a formula gets a leading apostrophe, and
// a text holding a comma, a quote or a line break is quoted with its quotes doubled.
std::string write_csv_cell(std::string_view text);

// The whole CSV text of an audit of `root`: the header and one line per row. The Folder
// column is the file's folder relative to `root` ("." directly in it, the whole folder for a
// file outside it), with bytes that are not UTF-8 shown as U+FFFD; the Full path column
// shows a path that is not valid text (platform::path_as_text) as the page does, without
// what follows its NUL.
std::string render_audit_csv(const std::string& root, const std::vector<records::AuditRow>& rows);

// Writes the CSV to `path` through a temporary file and a rename, so a failed write never
// leaves half a file in place of the one the user had; the number of rows, or
// "write CSV: {}".
Result<std::uint64_t> export_audit_csv(const std::string& path, const std::string& root,
                                       const std::vector<records::AuditRow>& rows);

}  // namespace dravolint::report
