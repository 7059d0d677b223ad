// platform/cad_files.h: the files CAD programs keep beside the drawings they have open.
//
// CAD writes `<drawing>.dwl` and `<drawing>.dwl2` beside every drawing it has open and
// keeps autosaves as `.sv$`; office programs keep `~$<document>` owner files. None of them
// is a file to name, and renaming or moving one, or the drawing it guards, under the
// running program breaks that program's lock: the drawing moves away beneath it and its
// next save writes a second copy at the old name.
//   platform::is_lock_or_autosave_name("site plan.dwl") == true
//   platform::cad_lock_names("site plan.dwg") == {"site plan.dwl", "site plan.dwl2"}
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace dravolint::platform {

// A lock or autosave file kept by a running program: a name ending in ".dwl", ".dwl2" or
// ".sv$", or beginning with "~$" (ASCII letter case aside). Left alone under every
// standard, whatever its own ignore list says.
bool is_lock_or_autosave_name(std::string_view name);

// The names of the lock files CAD keeps beside the drawing `name` while it is open: its
// stem with ".dwl" and with ".dwl2". None for a file that is not a drawing (".dwg", ".dxf",
// ".dwt" or ".dws", ASCII letter case aside).
std::vector<std::string> cad_lock_names(std::string_view name);

}  // namespace dravolint::platform
