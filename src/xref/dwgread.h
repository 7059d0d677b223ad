// xref/dwgread.h: LibreDWG's dwgread, the user's own program for reading DWG drawings.
//
// It is found (locate_dwgread), tested by its version (probe_dwgread) and run to turn one
// DWG host into JSON (read_dwg_host). Every run goes through platform::run_process: an
// argument list, never a shell; /dev/null for every standard stream we do not read; a time
// limit that kills the program's whole process group; the program always reaped. A
// conversion writes only into a private folder made with mkdtemp, removed in every outcome,
// and what it writes is read only when it is a regular file under a cap, then streamed
// through xref/dwg_json.h, which keeps only the reference block headers.
//   if (auto program = xref::locate_dwgread(settings.dwgread_path)) {
//     auto edges = xref::read_dwg_host(*program, "/data/job/plan.dwg");
//   }
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/xref.h"
#include "result.h"

namespace dravolint::xref {

// Where to look besides the setting: the values of DWGREAD and PATH (nothing when unset).
struct DwgreadEnvironment {
  std::optional<std::string> dwgread;
  std::optional<std::string> path;
};
// The environment of this process.
DwgreadEnvironment current_dwgread_environment();

// The program to run: the setting when it names a file, else DWGREAD when it names a file,
// else the first executable file "dwgread" in a folder of PATH (split at ":", empty entries
// skipped). A path that names nothing, or a folder, is passed over in silence. Never runs
// anything.
std::optional<std::string> locate_dwgread(const std::optional<std::string>& setting);
std::optional<std::string> locate_dwgread(const std::optional<std::string>& setting,
                                          const DwgreadEnvironment& environment);

inline constexpr std::chrono::milliseconds kProbeLimit{10000};

// Runs `path --version` and gives the first non-empty line it printed (output, then error
// output), trimmed, when that line names "dwgread" or "LibreDWG" (any case): every program
// prints something for --version, and only dwgread's answer names it.
// Errors: "No path given.", "No file at that path.", "Couldn't run it: {why}" (also when it
// does not answer within `limit`), "That program does not look like dwgread: it answered
// \"{line}\".", and for a program that prints nothing "That file isn't a working dwgread
// (LibreDWG) binary.".
Result<std::string> probe_dwgread(const std::string& path,
                                  std::chrono::milliseconds limit = kProbeLimit);

// The largest out.json that is read.
inline constexpr std::uint64_t kDwgJsonCap = std::uint64_t{512} << 20;

// The references of one DWG drawing through `program`, or why it is unreadable.
Result<std::vector<records::XrefEdge>> read_dwg_host(const std::string& program,
                                                     const std::string& host_path,
                                                     std::chrono::milliseconds limit,
                                                     std::uint64_t json_cap = kDwgJsonCap);

}  // namespace dravolint::xref
