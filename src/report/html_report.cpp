#include "report/html_report.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "text/unicode.h"

namespace dravolint::report {
namespace {

// Zero-padded to `width` characters, a minus sign counting as one of them.
void append_padded(std::string& out, std::int64_t value, int width) {
  const bool negative = value < 0;
  // Through unsigned, so the most negative value has a magnitude too.
  std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  const int used = static_cast<int>(digits.size()) + (negative ? 1 : 0);
  if (negative) out += '-';
  for (int i = used; i < width; ++i) out += '0';
  out += digits;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Days since 1970-01-01 to a proleptic Gregorian date (the era method: 400-year cycles of
// 146097 days). Every step stays far inside 64 bits for any day a 64-bit second count gives.
CivilDate civil_from_days(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), static_cast<unsigned>(m), static_cast<unsigned>(d)};
}

std::string_view kind_label(std::string_view kind) {
  if (kind == "reorg") return "Folder reorganization";
  if (kind == "archive") return "Archive duplicates";
  return "Rename";
}

std::string_view pill_label(std::string_view summary) {
  if (summary == "applied") return "Applied";
  if (summary == "partial") return "Partially applied";
  if (summary == "partlyrolledback") return "Partly rolled back";
  if (summary == "rolledback") return "Rolled back";
  if (summary == "planned") return "Planned (not applied)";
  return "Not applied (no changes)";
}

// "3000" as "3,000", as the page writes counts.
std::string grouped(std::size_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// The pill of a batch whose apply stopped part-way, with how many of its files it changed:
// "Stopped part-way: 511 renamed" ("moved" for a reorganisation or an archive).
std::string stopped_pill_label(const journal::ReportBatch& batch) {
  std::size_t carried_out = 0;
  for (const journal::ReportRename& row : batch.renames) {
    carried_out += row.status == "done" || row.status == "in_progress";
  }
  return "Stopped part-way: " + grouped(carried_out) +
         (batch.kind == "rename" ? " renamed" : " moved");
}

// Escapes straight into the document: no temporary text per value.
void append_escaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* entity = nullptr;
    switch (text[i]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      default:
        continue;
    }
    out.append(text.substr(plain, i - plain));
    out += entity;
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

// The name of why a batch skipped a file, from the journal's keyword (records::NotDone): the
// page's own names for them (ui/src/kit/refusal_words.js), so that History and the report
// name one reason alike.
std::string_view skip_reason_name(std::string_view reason) {
  static constexpr std::string_view kNames[][2] = {
      {"missing", "missing"},
      {"name taken", "name taken"},
      {"in use", "in use"},
      {"invalid name", "invalid name"},
      {"invalid path", "invalid path"},
      {"unchanged", "unchanged"},
      {"outside folder", "outside the folder"},
      {"cross-volume", "on another disk"},
      {"read-only", "read-only"},
      {"held by system", "held by the system"},
      {"name too long", "name too long"},
      {"create folder", "folder not made"},
      {"later batch", "later batch"},
      {"no safe rename", "no safe rename"},
      {"hidden name", "hidden name"},
      {"link target", "link would break"},
      {"breaks link", "breaks a link"},
      {"changed", "changed since the search"},
      {"unproven", "not provably the same file"},
      {"stopped", "not tried (stopped)"},
      {"failed", "system error"},
  };
  for (const auto& [keyword, name] : kNames) {
    if (reason == keyword) return name;
  }
  return {};
}

// A status the program never writes shows as stored, but escaped like every other value.
std::string result_label(std::string_view status, std::string_view reason) {
  if (status == "done") return "Applied";
  if (status == "pending") return "Pending";
  if (status == "failed") {
    // Never tried: the batch stopped before the file's turn, so nothing refused it.
    if (reason == "stopped") return "Not tried (stopped)";
    const std::string_view name = skip_reason_name(reason);
    return name.empty() ? std::string("Failed") : "Skipped: " + std::string(name);
  }
  if (status == "in_progress") return "Interrupted";
  if (status == "rolledback") return "Reverted";
  return html_escape(status);
}

constexpr std::string_view kStyleRules[][2] = {
    {":root",
     "--navy:#16243B; --accent:#2F6FED; --line:#e2e8f0; --muted:#64748b; --ok:#15803d; "
     "--warn:#b45309;"},
    {"*", "box-sizing: border-box;"},
    {"body",
     "font: 14px/1.5 -apple-system, \"Segoe UI\", system-ui, sans-serif; color:#0f172a; margin:0; "
     "padding:32px 40px; background:#fff;"},
    {"h1", "font-size:22px; color:var(--navy); margin:0 0 2px;"},
    {".sub", "color:var(--muted); margin:0 0 20px;"},
    {"table", "border-collapse:collapse; width:100%;"},
    {".doc-meta", "margin:0 0 22px; max-width:640px;"},
    {".doc-meta th",
     "text-align:left; color:var(--muted); font-weight:600; width:150px; padding:3px 12px 3px 0; "
     "vertical-align:top;"},
    {".doc-meta td", "padding:3px 0;"},
    {".summary", "display:flex; gap:14px; flex-wrap:wrap; margin:0 0 26px;"},
    {".stat",
     "border:1px solid var(--line); border-radius:10px; padding:12px 16px; min-width:120px;"},
    {".stat .v", "font-size:22px; font-weight:700; color:var(--navy);"},
    {".stat .k",
     "font-size:12px; color:var(--muted); text-transform:uppercase; letter-spacing:.04em;"},
    {".batch",
     "border:1px solid var(--line); border-radius:12px; padding:16px 18px; margin:0 0 18px;"},
    {".batch-head",
     "display:flex; align-items:center; justify-content:space-between; margin:0 0 8px;"},
    {".batch-head h3", "font-size:15px; color:var(--navy); margin:0;"},
    {".batch-meta", "margin:0 0 12px; font-size:12.5px;"},
    {".batch-meta th",
     "text-align:left; color:var(--muted); font-weight:600; padding:2px 8px 2px 0; "
     "white-space:nowrap;"},
    {".batch-meta td", "padding:2px 18px 2px 0;"},
    {".path-cell", "overflow-wrap:anywhere;"},
    {".ops", "font-size:12.5px;"},
    {".ops thead th",
     "text-align:left; color:var(--muted); font-weight:600; border-bottom:1px solid var(--line); "
     "padding:6px 8px;"},
    {".ops td", "padding:6px 8px; border-bottom:1px solid #f1f5f9; vertical-align:top;"},
    {".ops tr:last-child td", "border-bottom:none;"},
    {".num", "color:var(--muted);"},
    {".mono", "font-family:\"SF Mono\", \"Cascadia Code\", Consolas, monospace;"},
    {".path", "color:var(--muted); font-size:11px; overflow-wrap:anywhere; margin-top:2px;"},
    {".seg", "display:inline-block; max-width:100%;"},
    {".size", "color:var(--muted); white-space:nowrap;"},
    {".pill",
     "font-size:11px; font-weight:700; padding:3px 10px; border-radius:100px; "
     "text-transform:uppercase; letter-spacing:.03em;"},
    {".pill-applied", "color:#fff; background:var(--ok);"},
    {".pill-partial", "color:#fff; background:var(--warn);"},
    {".pill-partlyrolledback", "color:#fff; background:var(--warn);"},
    {".pill-stopped", "color:#fff; background:var(--warn);"},
    {".pill-rolledback", "color:var(--muted); background:#eef1f6; border:1px solid var(--line);"},
    {".pill-planned", "color:var(--muted); background:#eef1f6; border:1px solid var(--line);"},
    {".pill-notapplied", "color:var(--muted); background:#eef1f6; border:1px solid var(--line);"},
    {".op", "font-weight:600;"},
    {".op-done", "color:var(--ok);"},
    {".op-rolledback", "color:var(--muted);"},
    {".op-failed, .op-in_progress", "color:var(--warn);"},
    {".empty",
     "color:var(--muted); padding:24px; border:1px dashed var(--line); border-radius:12px; "
     "text-align:center;"},
    {"footer",
     "margin-top:28px; padding-top:14px; border-top:1px solid var(--line); color:var(--muted); "
     "font-size:11.5px;"},
};

constexpr std::string_view kPrintRules[][2] = {
    {"body", "padding:0; -webkit-print-color-adjust:exact; print-color-adjust:exact;"},
    {".batch, .stat", "break-inside:avoid;"},
    {".ops tr", "break-inside:avoid;"},
};

void append_rule(std::string& out, std::string_view indent, std::string_view selector,
                 std::string_view declarations) {
  out += indent;
  out += selector;
  out += " { ";
  out += declarations;
  out += " }\n";
}

// A path that a narrow line breaks only after a "/", never inside a folder's name while a "/"
// is there to break at (as History shows paths): each folder with its "/" is one unbreakable
// piece, escaped like every other value; a piece wider than the line still wraps inside.
std::size_t slashes(std::string_view path) {
  return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
}

void append_path(std::string& out, std::string_view path) {
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash + 1;
    out += "<span class=\"seg\">";
    append_escaped(out, path.substr(0, end));
    out += "</span>";
    path.remove_prefix(end);
  }
}

void append_operation(std::string& out, std::size_t position, const journal::ReportRename& row) {
  out += "<tr><td class=\"num\">";
  out += std::to_string(position);
  out += "</td><td><span class=\"mono\">";
  append_escaped(out, last_path_piece(row.old_path));
  out += "</span><div class=\"path\">";
  append_path(out, row.old_path);
  out += "</div></td><td><span class=\"mono\">";
  append_escaped(out, last_path_piece(row.new_path));
  out += "</span><div class=\"path\">";
  append_path(out, row.new_path);
  out += "</div></td><td class=\"size\">";
  out += size_text(row.size);
  out += "</td><td><span class=\"op op-";
  append_escaped(out, row.status);
  out += "\">";
  out += result_label(row.status, row.reason);
  out += "</span></td></tr>";
}

void append_section(std::string& out, const journal::ReportBatch& batch) {
  const std::string_view summary = batch_status_summary(batch);
  out += "<section class=\"batch\"><div class=\"batch-head\"><h3>Batch #";
  out += std::to_string(batch.id);
  out += " \xC2\xB7 ";
  out += kind_label(batch.kind);
  out += "</h3><span class=\"pill pill-";
  out += summary;
  out += "\">";
  out += summary == "stopped" ? stopped_pill_label(batch) : std::string(pill_label(summary));
  out += "</span></div><table class=\"batch-meta\"><tr><th>When</th><td>";
  out += utc_text(batch.created_at);
  out += "</td><th>Folder</th><td class=\"mono path-cell\">";
  append_path(out, batch.root);
  out += "</td><th>Operations</th><td>";
  out += std::to_string(batch.renames.size());
  out +=
      "</td></tr></table><table class=\"ops\"><thead><tr><th>#</th><th>Before</th>"
      "<th>After</th><th>Size</th><th>Result</th></tr></thead><tbody>";
  for (std::size_t i = 0; i < batch.renames.size(); ++i) {
    append_operation(out, i + 1, batch.renames[i]);
  }
  out += "</tbody></table></section>";
}

}  // namespace

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

void html_row(std::string& out, std::string_view label, std::string_view value) {
  if (text::trim_white_space(value).empty()) return;
  out += "<tr><th>";
  out += html_escape(label);
  out += "</th><td>";
  out += html_escape(value);
  out += "</td></tr>";
}

std::string_view batch_status_summary(const journal::ReportBatch& batch) {
  // Marked before its first move and never ended: whatever its rows say, it stopped part-way.
  const bool underway = batch.status == "underway" || batch.status == "stopped";
  if (batch.renames.empty()) {
    if (underway) return "stopped";
    for (std::string_view known : {"applied", "partial", "planned", "rolledback"}) {
      if (batch.status == known) return known;
    }
    if (batch.status == "underway" || batch.status == "stopped") return "stopped";
    return "notapplied";
  }
  std::size_t rolled_back = 0, done = 0, pending = 0, in_progress = 0;
  for (const journal::ReportRename& row : batch.renames) {
    if (row.status == "rolledback")
      ++rolled_back;
    else if (row.status == "done")
      ++done;
    else if (row.status == "pending")
      ++pending;
    else if (row.status == "in_progress")
      ++in_progress;
  }
  const std::size_t all = batch.renames.size();
  // An apply that stopped part-way (or whose stop is not settled yet) and that no undo has
  // touched: its files are as far as it got.
  if ((batch.status == "underway" || batch.status == "stopped") && rolled_back == 0) {
    return "stopped";
  }
  // Rows refused when the batch was applied, or never started, changed nothing: a batch
  // whose every carried-out row is back at its old path was rolled back, whatever they are.
  if (rolled_back > 0 && done == 0 && in_progress == 0) return "rolledback";
  // Undone in part: some rows back at their old paths, others still as the batch left them.
  if (rolled_back > 0) return "partlyrolledback";
  // Stopped before its end was written: an older build left such a batch "planned" with rows
  // done or in progress, which moved files all the same.
  if (underway) return "stopped";
  if (done == all) return "applied";
  if (batch.status == "planned" && done + in_progress > 0) return "stopped";
  if (done > 0) return "partial";
  // Never begun, or stopped before its first move: nothing changed, whatever it was meant to.
  if (pending == all) return "notapplied";
  return "notapplied";
}

std::string utc_text(std::int64_t unix_seconds) {
  std::int64_t days = unix_seconds / 86400;
  std::int64_t seconds = unix_seconds % 86400;
  if (seconds < 0) {
    seconds += 86400;
    days -= 1;
  }
  const CivilDate date = civil_from_days(days);
  std::string out;
  append_padded(out, date.year, 4);
  out += '-';
  append_padded(out, date.month, 2);
  out += '-';
  append_padded(out, date.day, 2);
  out += ' ';
  append_padded(out, seconds / 3600, 2);
  out += ':';
  append_padded(out, seconds / 60 % 60, 2);
  out += ':';
  append_padded(out, seconds % 60, 2);
  out += " UTC";
  return out;
}

std::string size_text(std::int64_t size) {
  if (size < 1024) return std::to_string(size) + " B";
  const bool megabytes = size >= 1048576;
  const double value = static_cast<double>(size) / (megabytes ? 1048576.0 : 1024.0);
  // printf rounds the exact binary value, so a true half (1.25) goes to the even digit.
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.1f", value);
  return std::string(buffer.data()) + (megabytes ? " MB" : " KB");
}

std::string_view last_path_piece(std::string_view path) {
  const auto separator = path.find_last_of("/\\");
  if (separator == std::string_view::npos) return path;
  return path.substr(separator + 1);
}

std::string render_history_html(const ReportInfo& info,
                                const std::vector<journal::ReportBatch>& batches) {
  std::size_t operations = 0, applied = 0, rolled_back = 0, partly_rolled_back = 0;
  for (const journal::ReportBatch& batch : batches) {
    operations += batch.renames.size();
    const std::string_view summary = batch_status_summary(batch);
    if (summary == "applied" || summary == "partial" || summary == "stopped") ++applied;
    if (summary == "rolledback") ++rolled_back;
    if (summary == "partlyrolledback") ++partly_rolled_back;
  }
  const std::string period = batches.empty()
                                 ? std::string("\xE2\x80\x94")
                                 : utc_text(batches.front().created_at) + " \xE2\x80\x93 " +
                                       utc_text(batches.back().created_at);

  std::string header;
  html_row(header, "Organization", info.firm);
  html_row(header, "Project", info.project);
  html_row(header, "Naming standard", info.standard);
  header += "<tr><th>Generated</th><td>" + utc_text(info.generated_at) +
            "</td></tr><tr><th>Tool</th><td>Dravolint v" + html_escape(info.version) + "</td></tr>";

  // The document can run to tens of megabytes: reserving its size once spares the copies
  // and page faults of growing it step by step.
  std::size_t estimate = 16384;
  for (const journal::ReportBatch& batch : batches) {
    estimate += 700 + batch.root.size() + 30 * (slashes(batch.root) + 1);
    for (const journal::ReportRename& row : batch.renames) {
      // Each folder of a path is written as its own piece (append_path): about 30 more bytes.
      estimate += 300 + 2 * (row.old_path.size() + row.new_path.size()) + row.status.size() +
                  30 * (slashes(row.old_path) + slashes(row.new_path) + 2);
    }
  }
  std::string out;
  out.reserve(estimate);
  out += "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<title>Dravolint \xE2\x80\x94 Change Audit Trail</title>\n<style>\n";
  for (const auto& rule : kStyleRules) append_rule(out, "  ", rule[0], rule[1]);
  out += "  @media print {\n";
  for (const auto& rule : kPrintRules) append_rule(out, "    ", rule[0], rule[1]);
  out += "  }\n</style>\n</head>\n<body>\n";
  out += "  <h1>Change Audit Trail</h1>\n";
  out +=
      "  <p class=\"sub\">Document-control record of file naming &amp; structure changes "
      "\xE2\x80\x94 supports ISO 9001 / ISO 19650 evidence requirements.</p>\n";
  out += "  <table class=\"doc-meta\">" + header + "</table>\n";
  out += "  <div class=\"summary\">\n";
  const std::array<std::pair<std::size_t, std::string_view>, 5> stats = {{
      {batches.size(), "Batches"},
      {operations, "Operations"},
      {applied, "Applied"},
      {partly_rolled_back, "Partly rolled back"},
      {rolled_back, "Rolled back"},
  }};
  for (const auto& [count, key] : stats) {
    out += "    <div class=\"stat\"><div class=\"v\">" + std::to_string(count) +
           "</div><div class=\"k\">";
    out += key;
    out += "</div></div>\n";
  }
  out += "  </div>\n";
  out += "  <p class=\"sub\"><b>Period covered:</b> " + period + "</p>\n";
  out += "  ";
  if (batches.empty()) {
    out +=
        "<p class=\"empty\">No changes have been recorded yet. Once you apply a rename or "
        "reorganization batch, every operation appears here as a reversible, timestamped "
        "record.</p>";
  } else {
    for (const journal::ReportBatch& batch : batches) append_section(out, batch);
  }
  out += "\n";
  out += "  <footer>\n";
  out += "    Generated by Dravolint v" + html_escape(info.version) +
         ". Metadata-only \xE2\x80\x94 file <em>contents</em> are never opened or modified.\n";
  out +=
      "    Every operation above is individually reversible from the application's History. "
      "Timestamps are UTC.\n";
  out += "  </footer>\n</body>\n</html>";
  return out;
}

}  // namespace dravolint::report
