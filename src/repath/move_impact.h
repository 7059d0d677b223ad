// repath/move_impact.h: which references a batch of moves really breaks.
//
// The reference check of a batch matches the files about to change by name only, so a host
// that moves together with its referenced drawing would be warned although its saved path
// still leads there afterwards. Given every planned move of the batch (hosts included), a
// reference is kept as breaking unless its saved path, read by its Windows meaning from the
// host's new folder, leads to the target's new place (compared as path_match_key compares).
// A reference with no saved path, a drive or UNC path, a path rooted at a single "\" and a
// target the moves do not place cannot be judged here and stay warned.
//   repath::keep_breaking_references(impact, moves);  // impact.warnings shrinks or stays
#pragma once
#include <string_view>
#include <vector>

#include "records/command_args.h"
#include "records/xref.h"

namespace dravolint::repath {

// True when `saved`, stored by a host that will lie at `host_new_path`, leads to
// `target_new_path` (both paths of this machine).
bool reference_resolves_to(std::string_view host_new_path, std::string_view saved,
                           std::string_view target_new_path);

// Drops from each warning the hosts whose reference resolves after the moves, and every
// warning left with no host. An empty `moves` leaves the result as it is.
void keep_breaking_references(records::XrefImpactResult& impact,
                              const std::vector<records::MoveItem>& moves);

// Adds the references a moving host leaves behind: a host of `edges` that the batch moves
// while the file its saved path leads to today stays (or is not in the batch) loses that
// file unless the saved path still leads there from the host's new folder. A saved path that
// leads nowhere today, or cannot be looked at here (drive, UNC, none), adds nothing: the
// move does not change it. Each is added to the warning of its file (made when missing),
// in the check's order, most hosts first. Looks at the disk for today's file. A host that an
// archive batch moves into `archive_folder` (the audited folder's own _archive, given only
// for an archive batch, empty otherwise) is being retired, not worked on: the links it loses
// there are not warned. Any other folder, whatever its name, is judged as above.
void add_references_left_behind(records::XrefImpactResult& impact,
                                const std::vector<records::XrefEdge>& edges,
                                const std::vector<records::MoveItem>& moves,
                                std::string_view archive_folder);

}  // namespace dravolint::repath
