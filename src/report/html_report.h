// report/html_report.h: the change journal as one self-contained HTML document, for
// document control: a header, four counters, the period covered and one section per batch
// with every operation. It carries its own style sheet, print rules included, so it can be
// opened in any browser and printed or saved as PDF.
//
// Every value taken from the journal or the page is escaped before it is inserted: paths,
// folders, labels, and even status words the program never writes itself.
//   auto batches = journal::read_history_for_report(path);
//   if (!batches.ok()) return batches.error();
//   std::string html = report::render_history_html(info, batches.value());
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "journal/history.h"

namespace dravolint::report {

// The header facts that the command hands over.
struct ReportInfo {
  std::string firm;               // may be empty: its row is then left out
  std::string project;            // may be empty
  std::string standard;           // may be empty
  std::string version;            // the program's version text
  std::int64_t generated_at = 0;  // Unix seconds
};

// The whole document: UTF-8, lines joined by a line feed, none after the last line.
// Never fails.
std::string render_history_html(const ReportInfo& info,
                                const std::vector<journal::ReportBatch>& batches);

// Appends "<tr><th>label</th><td>value</td></tr>", both escaped, unless `value` is empty or
// only white space.
void html_row(std::string& out, std::string_view label, std::string_view value);

// The status word of a batch: applied, partial (applied, with rows refused), partlyrolledback
// (undone in part), rolledback, planned or notapplied. A batch with rows is judged by its
// rows, one without by its stored status. A batch whose rows carried out are all undone is
// rolledback, even with rows refused or never started beside.
std::string_view batch_status_summary(const journal::ReportBatch& batch);

// "&", "<", ">" and the double quote as entities; every other character unchanged.
std::string html_escape(std::string_view text);

// "YYYY-MM-DD HH:MM:SS UTC" for any 64-bit second count, before 1970 included.
std::string utc_text(std::int64_t unix_seconds);

// "1023 B", "1.5 KB", "2.0 MB": one decimal, an exact half to the even digit.
std::string size_text(std::int64_t size);

// The text after the last "/" or "\"; the whole path without one; "" when it ends in one.
std::string_view last_path_piece(std::string_view path);

}  // namespace dravolint::report
