/*
 * Turns the references found by scan_xref_hosts into two answers: a graph of referenced names,
 * each with the hosts behind it and whether a matching file exists, and an impact list of which
 * files about to change some drawing references. Both answers first check the folder with
 * folder_refusal, then scan every host once and compare names only through reference_key. A
 * referenced name whose extension is a known reference type is matched on whole file names, and
 * any other name is matched on stems, so a block named "Site" finds "site.dwg" or "SITE.pdf". Both
 * answers end with the same counters and the note from xref_scan_note.
 */
#include "xref/graph.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "platform/folder_refusal.h"
#include "platform/fs.h"
#include "platform/path_text.h"
#include "platform/walk.h"
#include "rules/compile.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::xref {
namespace {

// Held in lower case because is_reference_file_type lowers the extension in ASCII before
// searching, so "DWG" and "Dwg" both find "dwg".
constexpr std::array<std::string_view, 17> kReferenceTypes = {
    "dwg",  "dxf", "dgn", "dwf",  "dwfx", "pdf", "rvt", "ifc", "jpg",
    "jpeg", "png", "tif", "tiff", "bmp",  "gif", "sid", "ecw",
};

// The hits of one key, edges in scan order.
using EdgeIndex = std::map<std::string, std::vector<const records::XrefEdge*>>;

}  // namespace

std::string reference_key(std::string_view name) {
  return text::to_lower(name);
}

std::string_view name_stem(std::string_view name) {
  // Only the last dot counts: "plan.v2.dwg" has stem "plan.v2", and ".dwg" stays whole.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

bool is_reference_file_type(std::string_view name) {
  // Either separator cuts, so a Windows saved path and a POSIX one both reduce to their last
  // component before the extension is taken.
  const std::size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  const std::size_t dot = name.rfind('.');
  // A leading dot is not an extension: ".dwg" is refused, in line with name_stem keeping it whole.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = name.substr(dot + 1);
  if (!text::is_valid_utf8(ext)) return false;
  const std::string lower = text::ascii_lower(ext);
  return std::find(kReferenceTypes.begin(), kReferenceTypes.end(), lower) != kReferenceTypes.end();
}

std::string xref_scan_note(bool dwgread_available, std::uint64_t dwg_hosts_skipped) {
  std::string note =
      dwgread_available
          ? "Host drawings are read from DXF and DWG files (DWG via LibreDWG/dwgread, run as a "
            "separate read-only process). "
          : "Host drawings are read from DXF files; DWG hosts need LibreDWG (dwgread) installed — "
            "put it on PATH or set the DWGREAD environment variable. ";
  // The sentence about unread DWG hosts is added only when some were skipped; the closing reminder
  // is always added.
  if (dwg_hosts_skipped > 0) {
    note += std::to_string(dwg_hosts_skipped) +
            " DWG host drawing(s) in this folder were NOT scanned (LibreDWG not found), so a "
            "reference inside "
            "those .dwg files won't be detected. ";
  }
  note += "Always keep the preview + Undo as your safety net.";
  return note;
}

Result<records::XrefGraphResult> build_xref_graph(const std::string& root,
                                                  const rules::CompiledRuleset& ruleset,
                                                  const std::optional<std::string>& dwgread_setting,
                                                  std::chrono::milliseconds dwg_limit) {
  // A refused folder ends the call before any walk, and the refusal text becomes the error.
  if (auto refused = platform::folder_refusal(root, root)) return Error{*refused};
  HostScan scan = scan_xref_hosts(root, ruleset, dwgread_setting, dwg_limit);

  std::set<std::string> present_names;
  std::set<std::string> present_stems;
  // Every file that the ruleset's ignore filter lets through counts as a possible target, not only
  // drawings. Names that are not valid UTF-8 are left out and so never count as present.
  for (const std::string& path : platform::walk_files(root, rules::ignore_filter(ruleset))) {
    const std::string_view name = platform::last_component(path);
    if (!text::is_valid_utf8(name)) continue;
    present_names.insert(reference_key(name));
    // Each name is filed twice, whole and as a stem, so one walk serves both ways of matching
    // below.
    present_stems.insert(reference_key(name_stem(name)));
  }

  // Each edge's key, made once. Groups in order of first appearance; `slot` finds a key's
  // group. Every edge is copied once into its reference and moved into the edge list: a
  // scan's texts are held twice at most, as the answer writes them twice.
  std::vector<std::string> edge_keys;
  edge_keys.reserve(scan.edges.size());
  for (const records::XrefEdge& edge : scan.edges)
    edge_keys.push_back(reference_key(edge.referenced_name));
  std::map<std::string_view, std::size_t> slot;
  std::vector<std::string_view> keys;
  records::XrefGraphResult graph;
  for (std::size_t i = 0; i < scan.edges.size(); ++i) {
    // try_emplace keeps the first position, so the reference shows the first edge's
    // referenced_name as spelled and later spellings that differ only in case join it. The views
    // in slot and keys point into edge_keys, which must stay unchanged while they are in use.
    auto [at, fresh] = slot.try_emplace(edge_keys[i], graph.references.size());
    if (fresh) {
      graph.references.push_back(records::XrefReference{scan.edges[i].referenced_name, {}, false});
      keys.push_back(edge_keys[i]);
    }
    graph.references[at->second].hosts.push_back(scan.edges[i]);
  }
  for (std::size_t i = 0; i < graph.references.size(); ++i) {
    const std::string key(keys[i]);
    // For example, the key "site.dwg" needs a file named Site.dwg in any case, while the key
    // "site" (a block named without a path) is present when any file's stem lowers to "site".
    graph.references[i].present =
        is_reference_file_type(key) ? present_names.count(key) > 0 : present_stems.count(key) > 0;
  }
  // Sorted through an index so each reference keeps its key beside it.
  std::vector<std::size_t> order(graph.references.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Most-referenced first, ties broken by key in byte order; keys is indexed by unsorted
  // positions, which sorting an index leaves valid.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const std::size_t ha = graph.references[a].hosts.size();
    const std::size_t hb = graph.references[b].hosts.size();
    if (ha != hb) return ha > hb;
    return keys[a] < keys[b];
  });
  std::vector<records::XrefReference> sorted;
  sorted.reserve(order.size());
  for (std::size_t i : order) sorted.push_back(std::move(graph.references[i]));
  graph.references = std::move(sorted);
  // Both describe the unsorted list, so they are emptied once it is reordered.
  slot.clear();
  keys.clear();

  std::vector<std::string> host_keys;
  host_keys.reserve(scan.edges.size());
  for (const records::XrefEdge& edge : scan.edges)
    host_keys.push_back(reference_key(edge.host_name));
  order.resize(scan.edges.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Edges are ordered by lowercased host name, then lowercased referenced key; the stable sort
  // keeps scan order among equal pairs.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (host_keys[a] != host_keys[b]) return host_keys[a] < host_keys[b];
    return edge_keys[a] < edge_keys[b];
  });
  graph.edges.reserve(scan.edges.size());
  // The copies held by references were taken above, so the scan's edges can be moved from here.
  for (std::size_t i : order) graph.edges.push_back(std::move(scan.edges[i]));

  graph.hosts_scanned = scan.hosts_scanned;
  graph.hosts_unreadable = scan.hosts_unreadable;
  graph.unreadable = scan.unreadable;
  graph.dwg_hosts_skipped = scan.dwg_hosts_skipped;
  graph.dwgread_available = scan.dwgread_available;
  graph.note = xref_scan_note(scan.dwgread_available, scan.dwg_hosts_skipped);
  return graph;
}

Result<records::XrefImpactResult> analyse_xref_impact(
    const std::string& root, const rules::CompiledRuleset& ruleset,
    const std::vector<std::string>& targets, const std::optional<std::string>& dwgread_setting,
    std::chrono::milliseconds dwg_limit, std::vector<records::XrefEdge>* all_edges,
    platform::LinksInTree* links) {
  if (auto refused = platform::folder_refusal(root, root)) return Error{*refused};
  const HostScan scan = scan_xref_hosts(root, ruleset, dwgread_setting, dwg_limit, links);
  // Taken as a copy, because the indexes below point into scan.edges.
  if (all_edges != nullptr) *all_edges = scan.edges;

  EdgeIndex by_name;
  EdgeIndex by_stem;
  for (const records::XrefEdge& edge : scan.edges) {
    // Each edge is filed in exactly one index: by its whole lowercased name when that name has a
    // known type, otherwise by its name taken as a stem.
    EdgeIndex& index = is_reference_file_type(edge.referenced_name) ? by_name : by_stem;
    index[reference_key(edge.referenced_name)].push_back(&edge);
  }

  records::XrefImpactResult impact;
  for (const std::string& target : targets) {
    const std::size_t cut = target.find_last_of("/\\");
    // Only the target's last component is matched; a target ending in a separator has an empty
    // name and gets no warning.
    const std::string name = cut == std::string::npos ? target : target.substr(cut + 1);
    if (name.empty()) continue;
    std::vector<const records::XrefEdge*> hits;
    // For example, the target "/job/Site.DWG" looks up "site.dwg" here and "site" below, catching
    // both a path saved as ...\site.dwg and a block named Site without a path; no edge is gathered
    // twice, since each edge sits in one index.
    if (auto found = by_name.find(reference_key(name)); found != by_name.end()) {
      hits.insert(hits.end(), found->second.begin(), found->second.end());
    }
    if (auto found = by_stem.find(reference_key(name_stem(name))); found != by_stem.end()) {
      hits.insert(hits.end(), found->second.begin(), found->second.end());
    }
    // A target that no drawing references produces no warning at all.
    if (hits.empty()) continue;
    std::stable_sort(hits.begin(), hits.end(),
                     [](const records::XrefEdge* a, const records::XrefEdge* b) {
                       if (a->host_path != b->host_path) return a->host_path < b->host_path;
                       return a->block < b->block;
                     });
    records::XrefImpactWarning warning{name, target, {}};
    // After sorting, repeats of the same block in the same host sit side by side, and only the
    // first in scan order is kept.
    for (const records::XrefEdge* hit : hits) {
      if (!warning.hosts.empty() && warning.hosts.back().host_path == hit->host_path &&
          warning.hosts.back().block == hit->block) {
        continue;
      }
      warning.hosts.push_back(*hit);
    }
    impact.warnings.push_back(std::move(warning));
  }
  // Warnings with the most hosts come first, ties broken by target name in byte order.
  std::stable_sort(impact.warnings.begin(), impact.warnings.end(),
                   [](const records::XrefImpactWarning& a, const records::XrefImpactWarning& b) {
                     if (a.hosts.size() != b.hosts.size()) return a.hosts.size() > b.hosts.size();
                     return a.target_name < b.target_name;
                   });

  impact.hosts_scanned = scan.hosts_scanned;
  impact.hosts_unreadable = scan.hosts_unreadable;
  impact.unreadable = scan.unreadable;
  impact.dwg_hosts_skipped = scan.dwg_hosts_skipped;
  impact.dwgread_available = scan.dwgread_available;
  // Counts every reference read, not only those behind warnings.
  impact.edges = scan.edges.size();
  impact.note = xref_scan_note(scan.dwgread_available, scan.dwg_hosts_skipped);
  return impact;
}

}  // namespace dravolint::xref
