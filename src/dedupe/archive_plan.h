// dedupe/archive_plan.h: where the copies not kept would go: the folder _archive directly
// under the searched folder, keeping each file's subfolders so that files of one name from
// different folders do not meet. A dry run: reads the disk, changes nothing.
//   auto plan = dedupe::plan_archive_duplicates("/data/job", {"/data/job/Sheets/A-101.dwg"});
//   // one row: new_path /data/job/_archive/Sheets/A-101.dwg, rel_old "Sheets",
//   //          rel_new "_archive/Sheets"
#pragma once
#include <string>
#include <vector>

#include "records/reorg.h"
#include "result.h"

namespace dravolint::dedupe {

// Paths at or past this many UTF-16 code units are flagged path_too_long: Windows
// programs that open the archive over a share stop there. The move is still allowed.
inline constexpr std::size_t kLongPathUnits = 260;

// One row per path, in the order given, for each path that lies inside `root` once both
// are normalised lexically ("." and ".." resolved as text); any other path, and one that is
// not absolute UTF-8 free of NUL, gets no row, since the archive never leaves the root.
// A row collides when two rows share a target or something already holds the target.
// `keepers`, when given, holds each path's keeper (the file kept of its group), in the order
// of `paths`: a copy that no longer holds its keeper's bytes is blocked as "changed".
// "Folder not found: {root}" when nothing is at `root`, "Not a folder: {root}" when a file is.
Result<records::ReorgPlan> plan_archive_duplicates(const std::string& root,
                                                   const std::vector<std::string>& paths,
                                                   const std::vector<std::string>& keepers = {});

// Whether the copy at `copy` still holds the very bytes of `keeper` (both regular files, a
// link at either never followed).
bool still_same_as_keeper(const std::string& copy, const std::string& keeper);

}  // namespace dravolint::dedupe
