/*
 * Finds, checks and runs the user's dwgread, and turns its JSON export of one DWG into reference
 * edges. locate_dwgread only tests files: the setting first, then DWGREAD, then each PATH folder
 * in turn. probe_dwgread runs the program with --version and judges it by the first non-blank line
 * of its combined output. read_dwg_host converts the drawing into a fresh private folder, opens
 * the output as a regular file, and streams it through read_dwg_json_xrefs. It then turns the
 * headers into edges and checks them.
 */
#include "xref/dwgread.h"

#include <cstdlib>

#include "platform/file_stream.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/path_text.h"
#include "platform/private_folder.h"
#include "platform/process.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "xref/dwg_json.h"
#include "xref/hosts.h"

namespace dravolint::xref {
namespace {

// Returns nothing for an unset variable, as distinct from one set to the empty string.
std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Whether a version line names the program: "dwgread" or "LibreDWG", in any ASCII case.
bool names_dwgread(std::string_view line) {
  // Lowercasing first lets "LibreDWG" match as "libredwg".
  const std::string lower = text::ascii_lower(line);
  return lower.find("dwgread") != std::string::npos || lower.find("libredwg") != std::string::npos;
}

std::string seconds_text(std::chrono::milliseconds limit) {
  // Rounds up to whole seconds: 1500 ms gives "2 seconds", 1000 ms gives "1 second".
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit).count();
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace

DwgreadEnvironment current_dwgread_environment() {
  return {env_value("DWGREAD"), env_value("PATH")};
}

std::optional<std::string> locate_dwgread(const std::optional<std::string>& setting) {
  return locate_dwgread(setting, current_dwgread_environment());
}

std::optional<std::string> locate_dwgread(const std::optional<std::string>& setting,
                                          const DwgreadEnvironment& environment) {
  // The setting and DWGREAD must only be files, while a PATH candidate must also be executable.
  // DWGREAD is also skipped unless it is valid UTF-8.
  if (setting && !setting->empty() && platform::is_file(*setting)) return *setting;
  const auto& chosen = environment.dwgread;
  if (chosen && !chosen->empty() && text::is_valid_utf8(*chosen) && platform::is_file(*chosen))
    return *chosen;
  if (!environment.path) return std::nullopt;
  std::string_view rest = *environment.path;
  for (;;) {
    // For "/usr/bin::/opt/bin" this tries /usr/bin, skips the empty entry, then tries /opt/bin. A
    // trailing colon yields one more empty entry, which is skipped too.
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty()) {
      const std::string candidate = platform::join_path(folder, "dwgread");
      if (platform::is_executable_file(candidate)) return text::lossy_utf8(candidate);
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

Result<std::string> probe_dwgread(const std::string& path, std::chrono::milliseconds limit) {
  // A path of only white space counts as no path.
  if (text::trim_white_space(path).empty()) return Error{"No path given."};
  if (!platform::is_file(path)) return Error{"No file at that path."};
  platform::ProcessSpec spec;
  spec.program = path;
  spec.args = {"--version"};
  spec.capture_output = true;
  spec.time_limit = limit;
  auto ran = platform::run_process(spec);
  if (!ran.ok()) return Error{"Couldn't run it: " + ran.error().text};
  if (ran->timed_out)
    return Error{"Couldn't run it: it gave no answer within " + seconds_text(limit)};
  const std::string joined = text::lossy_utf8(ran->output) + text::lossy_utf8(ran->error_output);
  std::string_view rest = joined;
  for (;;) {
    const std::size_t feed = rest.find('\n');
    const std::string_view line = text::trim_white_space(rest.substr(0, feed));
    // Only the first non-blank line decides; later lines are never read.
    if (!line.empty()) {
      // Any program prints something for --version; only dwgread's answer names it.
      if (names_dwgread(line)) return std::string(line);
      return Error{"That program does not look like dwgread: it answered \"" + std::string(line) +
                   "\"."};
    }
    if (feed == std::string_view::npos) break;
    rest.remove_prefix(feed + 1);
  }
  // Reached when the program printed nothing but blank lines, or nothing at all.
  return Error{"That file isn't a working dwgread (LibreDWG) binary."};
}

Result<std::vector<records::XrefEdge>> read_dwg_host(const std::string& program,
                                                     const std::string& host_path,
                                                     std::chrono::milliseconds limit,
                                                     std::uint64_t json_cap) {
  auto folder = platform::make_private_folder("dvl-xref-");
  if (!folder.ok()) return folder.error();
  const std::string out_path = folder->path() + "/out.json";
  platform::ProcessSpec spec;
  spec.program = program;
  // A host named "-x.dwg" must never read as an option: it goes absolute or after "./".
  const std::string host_argument = host_path.starts_with('/') ? host_path : "./" + host_path;
  spec.args = {"-O", "json", "-o", out_path, host_argument};
  spec.time_limit = limit;
  auto ran = platform::run_process(spec);
  if (!ran.ok()) return Error{"couldn't start dwgread: " + ran.error().text};
  if (ran->timed_out) return Error{"dwgread gave no answer within " + seconds_text(limit)};
  // A run that started and finished in time but did not exit cleanly gives no headers.
  if (!ran->exited_cleanly()) return Error{"dwgread failed"};

  // What dwgread left is read only as a regular file of its own (no link), under the cap.
  auto file = platform::open_regular_file(out_path, false);
  if (!file.ok()) return Error{"dwgread wrote no readable output: " + file.error().text};
  // An empty output and one over json_cap are refused before any parsing.
  if (file->size() == 0) return Error{"dwgread wrote an empty output"};
  if (file->size() > json_cap) return Error{"dwgread's output is too large"};
  // What a straggler might still append is never read: the file as it was, under the cap.
  const std::uint64_t size = std::min(file->size(), json_cap);
  // At most size bytes are handed to the parser.
  auto headers = read_dwg_json_xrefs(capped_source(*file, size));
  if (!headers.ok()) return headers.error();

  std::vector<records::XrefEdge> edges;
  for (DwgXrefHeader& header : *headers) {
    // A header whose name begins with '*' gives no edge.
    if (!header.name.empty() && header.name.front() == '*') continue;
    // Headers that make_xref_edge turns down are dropped silently.
    if (auto edge =
            make_xref_edge(host_path, std::move(header.name), std::move(header.xref_pname))) {
      edges.push_back(std::move(*edge));
    }
  }
  // The edges are checked against the output's size; if that check fails, the whole host is
  // refused.
  if (Status share = check_answer_share(edges, size); !share.ok()) return share.error();
  return edges;
}

}  // namespace dravolint::xref
