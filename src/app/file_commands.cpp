/*
 * Builds the audit CSV export and guards the desktop openers. render_audit_csv writes a header and
 * one row per audit row; it derives the Folder column from the file's parent relative to the
 * audited root and passes every cell through write_csv_cell. export_csv and save_repath_script
 * replace the target file whole and answer the rows or bytes written. open_url and open_path check
 * their input before anything else, and all three openers need an Opener, answering kNoDesktop
 * when there is none.
 */
#include "app/file_commands.h"

#include <array>

#include "platform/file_write.h"
#include "platform/fs.h"

namespace dravolint::app {

namespace {

// This is the shared answer of open_url, open_path and reveal_path when they are given a null
// Opener.
constexpr const char* kNoDesktop = "there is no desktop session to open this with";

// The folder levels of a path, without empty and "." levels; "/" first for an absolute one.
std::vector<std::string_view> path_levels(std::string_view path) {
  std::vector<std::string_view> levels;
  if (!path.empty() && path.front() == '/') levels.push_back("/");
  std::size_t start = 0;
  // The loop runs until start passes size, so a last level without a trailing slash is still read;
  // for example, "/a//./b/" gives "/", "a", "b".
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view level = path.substr(start, end - start);
    if (!level.empty() && level != ".") levels.push_back(level);
    start = end + 1;
  }
  return levels;
}

std::string_view parent_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  // A bare name such as "x.dwg" has no parent, which folder_column answers with ".".
  if (slash == std::string_view::npos) return {};
  // A file at the root has "/" as its parent, while "/" itself has none: "/a" gives "/", and "/"
  // gives empty.
  if (slash == 0) return path == "/" ? std::string_view() : path.substr(0, 1);
  return path.substr(0, slash);
}

// Any byte sequence as valid UTF-8: what is not becomes U+FFFD, so the CSV stays readable.
std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned min = 0;
    // Lead bytes 0x80 to 0xC1 and those above 0xF4 keep length 0 and so always become U+FFFD.
    if (c < 0x80)
      length = 1;
    else if (c >= 0xC2 && c <= 0xDF)
      length = 2, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
      length = 3, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
      length = 4, min = 0x10000;
    // A sequence cut short by the end of the text fails here, before any byte past the end is
    // read.
    bool ok = length > 0 && i + length <= text.size();
    // The lead byte keeps its low 7 - length bits: for the 3-byte lead 0xE2, 0x7F >> 3 is 0x0F,
    // which keeps 0x2.
    unsigned code = length == 1 ? c : (c & (0x7F >> length));
    for (std::size_t k = 1; ok && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) ok = false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms (below min), values past U+10FFFF and surrogate halves are refused even when
    // their bytes are well formed.
    if (ok && length > 1 && (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) {
      ok = false;
    }
    if (ok) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      // Only the one bad byte is replaced and the scan resumes at the next byte, so E2 82 41
      // becomes two U+FFFD followed by "A".
      ++i;
    }
  }
  return out;
}

// The CSV Folder column: the file's folder relative to the audited folder, "." for a file
// directly in it, the whole folder for a file outside it.
std::string folder_column(const std::string& root, const std::string& path) {
  const std::string_view parent = parent_of(path);
  if (parent.empty()) return ".";
  const auto parent_levels = path_levels(parent);
  const auto root_levels = path_levels(root);
  std::string folder;
  // The root's levels must be a prefix of the parent's, compared level by level: root /a/b holds
  // /a/b/c but not /a/bc, and an empty root holds nothing.
  const bool inside = !root_levels.empty() && root_levels.size() <= parent_levels.size() &&
                      std::equal(root_levels.begin(), root_levels.end(), parent_levels.begin());
  if (inside) {
    // For root /proj and the file /proj/x/y/f.dwg, this gives "x/y"; for /proj/f.dwg it stays
    // empty and becomes ".".
    for (std::size_t i = root_levels.size(); i < parent_levels.size(); ++i) {
      if (!folder.empty()) folder += '/';
      folder += parent_levels[i];
    }
  } else {
    folder = std::string(parent);
  }
  if (folder.empty()) return ".";
  return valid_utf8(folder);
}

// Only A to Z are folded; other bytes, including non-ASCII ones, pass unchanged.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The extension as the file's name gives it: after the last dot, where the name is more than
// a leading dot. Empty when there is none.
std::string_view extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // A name such as ".bashrc" gives empty, and "a.tar.gz" gives "gz".
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

}  // namespace

std::string write_csv_cell(std::string_view text) {
  std::string cell(text);
  if (cell.empty()) return cell;
  // A cell starting with =, +, -, @, tab or CR gets a leading apostrophe, so a spreadsheet shows
  // it as text instead of reading a formula.
  switch (cell.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      cell.insert(cell.begin(), '\'');
      break;
    default:
      break;
  }
  // Quoting happens after the apostrophe is added and only for a comma, quote or line break, so
  // -1,2 becomes "'-1,2" and a"b becomes "a""b".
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
    // Any status other than "fix" is shown as Review; only the Folder column is made valid UTF-8
    // here.
    const std::array<std::string, 6> cells = {row.status == "fix" ? "Fix" : "Review",
                                              folder_column(root, row.path),
                                              row.old_name,
                                              row.new_name,
                                              row.reason,
                                              row.path};
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) out += ',';
      out += write_csv_cell(cells[i]);
    }
    out += "\r\n";
  }
  return out;
}

Result<std::uint64_t> export_csv(const std::string& path, const std::string& root,
                                 const std::vector<records::AuditRow>& rows) {
  auto written = platform::replace_file(path, render_audit_csv(root, rows));
  if (!written.ok()) return Error{"write CSV: " + written.error().text};
  // The count covers data rows only; the header line is not counted.
  return static_cast<std::uint64_t>(rows.size());
}

Result<std::uint64_t> save_repath_script(const std::string& path, const std::string& script) {
  auto written = platform::replace_file(path, script);
  if (!written.ok()) return Error{"write script: " + written.error().text};
  // Answers the script's size in bytes.
  return static_cast<std::uint64_t>(script.size());
}

Status open_url(platform::Opener* opener, const std::string& url) {
  const std::string_view text(url);
  const bool web =
      text.starts_with("https://") || text.starts_with("http://") || text.starts_with("mailto:");
  // The scheme is checked before the Opener, so a file: or other URL is refused even where there
  // is no desktop.
  if (!web) return Error{"refused to open a non-web URL"};
  if (opener == nullptr) return Error{kNoDesktop};
  return opener->open_url(url);
}

Status open_path(platform::Opener* opener, const std::string& path) {
  // Both tests follow links: what would be opened is what the link points at.
  const bool folder = platform::is_folder(path);
  if (!folder && !platform::is_file(path)) return Error{"that path no longer exists"};
  if (!folder) {
    static constexpr std::array<std::string_view, 6> kOpenable = {"htm", "html", "pdf",
                                                                  "csv", "txt",  "log"};
    // The extension is compared lowercased, so REPORT.PDF opens, while a file with no extension
    // matches nothing and is refused.
    const std::string extension = lower_ascii(extension_of(path));
    bool openable = false;
    for (std::string_view allowed : kOpenable) openable = openable || extension == allowed;
    if (!openable) return Error{"refused to open that file type"};
  }
  if (opener == nullptr) return Error{kNoDesktop};
  return opener->open_path(path);
}

// Only the Opener is checked here; unlike open_path, the path itself is not tested.
Status reveal_path(platform::Opener* opener, const std::string& path) {
  if (opener == nullptr) return Error{kNoDesktop};
  return opener->reveal_path(path);
}

}  // namespace dravolint::app
