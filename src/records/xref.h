// records/xref.h: the external references between drawings and the results of the three
// reference commands (xref_graph, xref_impact, xref_repath_script).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dravolint::records {

// One external reference found in a host drawing.
struct XrefEdge {
  std::string host_path;        // the host's full path, invalid Unicode replaced
  std::string host_name;        // the host's file name, or "?"
  std::string block;            // the XREF block name in the host
  std::string raw_path;         // the path as saved in the drawing; empty when none
  std::string referenced_name;  // last component of raw_path, or the block name

  bool operator==(const XrefEdge&) const = default;
};

// One referenced drawing of the graph, with every reference that points at it.
struct XrefReference {
  std::string referenced_name;
  std::vector<XrefEdge> hosts;
  bool present = false;  // a file of that name exists in the scanned tree

  bool operator==(const XrefReference&) const = default;
};

struct XrefGraphResult {
  std::uint64_t hosts_scanned = 0;
  std::uint64_t hosts_unreadable = 0;
  std::uint64_t dwg_hosts_skipped = 0;
  bool dwgread_available = false;
  std::string note;
  std::vector<XrefEdge> edges;
  std::vector<XrefReference> references;

  bool operator==(const XrefGraphResult&) const = default;
};

// One target file that a rename or move would leave some host pointing at.
struct XrefImpactWarning {
  std::string target_name;
  std::string target_path;      // as the command received it
  std::vector<XrefEdge> hosts;  // sorted by host path, then block

  bool operator==(const XrefImpactWarning&) const = default;
};

struct XrefImpactResult {
  std::uint64_t hosts_scanned = 0;
  std::uint64_t hosts_unreadable = 0;
  std::uint64_t dwg_hosts_skipped = 0;
  bool dwgread_available = false;
  std::uint64_t edges = 0;  // a count here, unlike the graph result's list
  std::vector<XrefImpactWarning> warnings;
  std::string note;  // after warnings here, unlike the graph result

  bool operator==(const XrefImpactResult&) const = default;
};

struct RepathEntry {
  std::string block;
  std::string old_path;  // empty (never null) when the reference had no saved path
  std::string new_path;

  bool operator==(const RepathEntry&) const = default;
};

struct RepathHost {
  std::string host_path;
  std::string host_name;
  std::vector<RepathEntry> entries;  // in script order

  bool operator==(const RepathHost&) const = default;
};

struct RepathResult {
  std::string mode;  // "batch", "repair" or "normalize"
  std::string script_text;
  std::string lisp_text;
  std::uint64_t hosts_affected = 0;  // the length of per_host
  std::uint64_t repaths_total = 0;
  std::uint64_t unresolved = 0;
  std::uint64_t dwg_hosts_skipped = 0;
  bool dwgread_available = false;
  std::string note;
  std::vector<RepathHost> per_host;

  bool operator==(const RepathResult&) const = default;
};

}  // namespace dravolint::records
