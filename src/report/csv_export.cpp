/*
 * Writes an audit as CSV text. render_audit_csv passes each of a row's six cells through
 * write_csv_cell and derives the Folder column from the row's shown path relative to the audited
 * root. export_audit_csv hands the whole text to platform::replace_file.
 */
#include "report/csv_export.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/file_write.h"
#include "platform/path_text.h"
#include "text/utf8.h"

namespace dravolint::report {

namespace {

// The CSV Folder column: the file's folder relative to the audited folder, "." for a file
// directly in it, the whole folder for a file outside it.
std::string folder_column(const std::string& root, std::string_view path) {
  const std::optional<std::string> parent =
      platform::parent_folder(platform::without_trailing_slashes(path));
  if (!parent) return ".";
  const auto parent_levels = platform::path_components(*parent);
  const auto root_levels = platform::path_components(root);
  std::string folder;
  // Components are compared one by one, so root "/srv/jobs/P-104" holds
  // "/srv/jobs/P-104/A/B/x.dwg" (Folder "A/B") but not "/srv/jobs/P-1040/x.dwg", whose whole
  // parent is shown; an empty root holds nothing.
  const bool inside = !root_levels.empty() && root_levels.size() <= parent_levels.size() &&
                      std::equal(root_levels.begin(), root_levels.end(), parent_levels.begin());
  if (inside) {
    for (std::size_t i = root_levels.size(); i < parent_levels.size(); ++i) {
      if (!folder.empty()) folder += '/';
      folder += parent_levels[i];
    }
  } else {
    folder = *parent;
  }
  // A file directly in root leaves folder empty and shows ".".
  if (folder.empty()) return ".";
  return text::lossy_utf8(folder);
}

}  // namespace

std::string write_csv_cell(std::string_view text) {
  std::string cell(text);
  if (cell.empty()) return cell;
  switch (cell.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      // The apostrophe goes in before the quoting test, so "=SUM(A1)" becomes "'=SUM(A1)", and a
      // cell that also holds a comma keeps the apostrophe inside its quotes.
      cell.insert(cell.begin(), '\'');
      break;
    default:
      break;
  }
  // Only a comma, a quote, CR or LF forces quoting: a"b,c is written as "a""b,c".
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string render_audit_csv(const std::string& root, const std::vector<records::AuditRow>& rows) {
  std::string out = "Status,Folder,Current name,Proposed name,Reason,Full path\r\n";
  for (const records::AuditRow& row : rows) {
    // Any status other than "fix" shows as Review.
    const std::array<std::string, 6> cells = {row.status == "fix" ? "Fix" : "Review",
                                              folder_column(root, platform::shown_part(row.path)),
                                              row.old_name,
                                              row.new_name,
                                              row.reason,
                                              std::string(platform::shown_part(row.path))};
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) out += ',';
      out += write_csv_cell(cells[i]);
    }
    out += "\r\n";
  }
  return out;
}

Result<std::uint64_t> export_audit_csv(const std::string& path, const std::string& root,
                                       const std::vector<records::AuditRow>& rows) {
  auto written = platform::replace_file(path, render_audit_csv(root, rows));
  if (!written.ok()) return Error{"write CSV: " + written.error().text};
  // The count is of rows; the header line is not included.
  return static_cast<std::uint64_t>(rows.size());
}

}  // namespace dravolint::report
