// xref/graph.h: what the references of a folder's drawings mean to the user.
//
// build_xref_graph maps which files the drawings reference and whether each lies anywhere
// under the folder; analyse_xref_impact tells, before a batch of renames or moves, which of
// the files about to change some drawing references. Matching ignores letter case by the
// full Unicode lower-case mapping. A reference saved with one of the 17 reference file
// types matches a file by its whole name; one without (a block named only, a path without a
// known extension) matches any file whose stem agrees.
//   auto graph = xref::build_xref_graph("/data/job-42", compiled, settings.dwgread_path);
//   if (!graph.ok()) return graph.error();  // "Folder not found: /data/job-42"
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/xref.h"
#include "result.h"
#include "rules/compiled_ruleset.h"
#include "xref/hosts.h"

namespace dravolint::xref {

// True when the extension of the last component (of a name or a path, "/" or "\") is one of
// the file types a drawing can reference: dwg dxf dgn dwf dwfx pdf rvt ifc jpg jpeg png tif
// tiff bmp gif sid ecw, in any ASCII case.
bool is_reference_file_type(std::string_view name);

// The note both results carry: what was read, what was not, and the closing reminder.
std::string xref_scan_note(bool dwgread_available, std::uint64_t dwg_hosts_skipped);

Result<records::XrefGraphResult> build_xref_graph(
    const std::string& root, const rules::CompiledRuleset& ruleset,
    const std::optional<std::string>& dwgread_setting,
    std::chrono::milliseconds dwg_limit = kDwgConversionLimit);

// `targets`: the current full path of each file about to change, in the caller's order.
// `all_edges`, when given, receives every reference read, and `links` every link met, for a
// caller that judges moves.
Result<records::XrefImpactResult> analyse_xref_impact(
    const std::string& root, const rules::CompiledRuleset& ruleset,
    const std::vector<std::string>& targets, const std::optional<std::string>& dwgread_setting,
    std::chrono::milliseconds dwg_limit = kDwgConversionLimit,
    std::vector<records::XrefEdge>* all_edges = nullptr, platform::LinksInTree* links = nullptr);

// The matching key of a name: its full Unicode lower-case mapping.
std::string reference_key(std::string_view name);
// The name without its last dot and what follows; a name whose only dot is its first
// character, or that has none, is its own stem.
std::string_view name_stem(std::string_view name);

}  // namespace dravolint::xref
