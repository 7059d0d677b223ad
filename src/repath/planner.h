// repath/planner.h: which references need a new saved path, and what it is.
//
// Three modes. Batch: after an applied rename or move batch, point references at the new
// names and places of the batch's files. Repair: point each reference whose saved path leads
// nowhere at the one file of the folder that matches it. Normalize: turn saved paths into
// synced cloud folders that this machine can see into paths relative to the host.
// A drive or UNC saved path cannot be looked at here: it is never resolved against the
// working folder, and repair and normalize leave it alone (it is not known to be broken).
// Every new path is relative to the host's folder; one that cannot be is counted unresolved.
//   auto plan = repath::plan_repair_repaths(repath::group_edges_by_host(scan.edges), index);
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/xref.h"
#include "repath/script_writers.h"
#include "rules/compiled_ruleset.h"

namespace dravolint::repath {

struct HostGroup {
  std::string host_name;                 // of the host's first edge
  std::vector<records::XrefEdge> edges;  // in scan order
};
// Keyed by host_path exactly as scanned, in byte order.
using HostGroups = std::map<std::string, HostGroup>;
// Edges of a host whose path is not valid text (it holds a NUL) are left out.
HostGroups group_edges_by_host(std::vector<records::XrefEdge> edges);

// One file a batch performed: where it was and where it is now (paths of this machine).
struct PerformedRename {
  std::string old_path;
  std::string new_path;
};

struct RenameIndex {
  std::map<std::string, std::string> by_path;  // old path's path_match_key (case folded)
  std::map<std::string, std::optional<std::string>>
      by_name;  // lower-cased old name; nothing: ambiguous
  std::map<std::string, std::optional<std::string>> by_stem;  // drawings only (dwg, dxf, dgn)
};
RenameIndex build_rename_index(const std::vector<PerformedRename>& renames);
RepathPlan plan_batch_repaths(const HostGroups& groups, const RenameIndex& index);

struct FolderFileIndex {
  std::map<std::string, std::vector<std::string>> by_name;  // lower-cased name -> full paths
  std::map<std::string, std::vector<std::string>> by_stem;
};
FolderFileIndex build_folder_file_index(const std::string& root,
                                        const rules::CompiledRuleset& ruleset);
RepathPlan plan_repair_repaths(const HostGroups& groups, const FolderFileIndex& index);

// A saved path into OneDrive, SharePoint, Teams or ACC folders, by plain substring tests.
bool is_cloud_path(std::string_view saved);
RepathPlan plan_normalize_repaths(const HostGroups& groups, const std::string& root);

}  // namespace dravolint::repath
