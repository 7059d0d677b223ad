// records/xref.h: the external references between drawings and the results of the three
// reference commands (xref_graph, xref_impact, xref_repath_script).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_def.h"
#include "result.h"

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

// A host drawing that could not be read, and why, in the reader's words.
struct XrefUnreadableHost {
  std::string host_path;  // the host's full path, invalid Unicode replaced
  std::string reason;

  bool operator==(const XrefUnreadableHost&) const = default;
};

struct XrefGraphResult {
  std::uint64_t hosts_scanned = 0;
  std::uint64_t hosts_unreadable = 0;
  std::uint64_t dwg_hosts_skipped = 0;
  bool dwgread_available = false;
  std::string note;
  std::vector<XrefEdge> edges;
  std::vector<XrefReference> references;
  std::vector<XrefUnreadableHost> unreadable = {};  // the first of hosts_unreadable, in host order

  bool operator==(const XrefGraphResult&) const = default;
};

// One target file that a rename or move would leave some host pointing at.
struct XrefImpactWarning {
  std::string target_name;
  std::string target_path;      // as the command received it
  std::vector<XrefEdge> hosts;  // sorted by host path, then block

  bool operator==(const XrefImpactWarning&) const = default;
};

// A link in the folder that a batch would leave leading nowhere: it stays where it is, and the
// file it leads to is renamed or moved (or the folder it leads to emptied and removed).
struct XrefLinkBreak {
  std::string link_path;
  std::string target_path;  // the file of the batch it leads to, as the command received it

  bool operator==(const XrefLinkBreak&) const = default;
};

struct XrefImpactResult {
  std::uint64_t hosts_scanned = 0;
  std::uint64_t hosts_unreadable = 0;
  std::uint64_t dwg_hosts_skipped = 0;
  bool dwgread_available = false;
  std::uint64_t edges = 0;  // a count here, unlike the graph result's list
  std::vector<XrefImpactWarning> warnings;
  std::string note;                                 // after warnings here, unlike the graph result
  std::vector<XrefUnreadableHost> unreadable = {};  // the first of hosts_unreadable, in host order
  // Links the batch would leave leading nowhere, by file of the batch then link; left out of
  // the JSON when none is known (no moves were given).
  std::optional<std::vector<XrefLinkBreak>> broken_links = std::nullopt;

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
  // Each reference counted in `unresolved`, with its host, in plan order.
  std::vector<XrefEdge> unresolved_references = {};
  // The drawings read for references, and those whose references could not be read (so none
  // of theirs is in the plan): how many, and the first of them with the reason, in host order.
  std::uint64_t hosts_scanned = 0;
  std::uint64_t hosts_unreadable = 0;
  std::vector<XrefUnreadableHost> unreadable = {};

  bool operator==(const RepathResult&) const = default;
};

template <>
struct RecordDef<XrefEdge> {
  static constexpr std::string_view name = "XrefEdge";
  static constexpr auto members = std::tuple{
      required("host_path", &XrefEdge::host_path),
      required("host_name", &XrefEdge::host_name),
      required("block", &XrefEdge::block),
      required("raw_path", &XrefEdge::raw_path),
      required("referenced_name", &XrefEdge::referenced_name),
  };
};

template <>
struct RecordDef<XrefReference> {
  static constexpr std::string_view name = "XrefReference";
  static constexpr auto members = std::tuple{
      required("referenced_name", &XrefReference::referenced_name),
      required("hosts", &XrefReference::hosts),
      required("present", &XrefReference::present),
  };
};

template <>
struct RecordDef<XrefUnreadableHost> {
  static constexpr std::string_view name = "XrefUnreadableHost";
  static constexpr auto members = std::tuple{
      required("host_path", &XrefUnreadableHost::host_path),
      required("reason", &XrefUnreadableHost::reason),
  };
};

template <>
struct RecordDef<XrefGraphResult> {
  static constexpr std::string_view name = "XrefGraphResult";
  static constexpr auto members = std::tuple{
      required("hosts_scanned", &XrefGraphResult::hosts_scanned),
      required("hosts_unreadable", &XrefGraphResult::hosts_unreadable),
      required("dwg_hosts_skipped", &XrefGraphResult::dwg_hosts_skipped),
      required("dwgread_available", &XrefGraphResult::dwgread_available),
      required("note", &XrefGraphResult::note),
      required("edges", &XrefGraphResult::edges),
      required("references", &XrefGraphResult::references),
      defaulted("unreadable", &XrefGraphResult::unreadable),
  };
};

template <>
struct RecordDef<XrefImpactWarning> {
  static constexpr std::string_view name = "XrefImpactWarning";
  static constexpr auto members = std::tuple{
      required("target_name", &XrefImpactWarning::target_name),
      required("target_path", &XrefImpactWarning::target_path),
      required("hosts", &XrefImpactWarning::hosts),
  };
};

template <>
struct RecordDef<XrefImpactResult> {
  static constexpr std::string_view name = "XrefImpactResult";
  static constexpr auto members = std::tuple{
      required("hosts_scanned", &XrefImpactResult::hosts_scanned),
      required("hosts_unreadable", &XrefImpactResult::hosts_unreadable),
      required("dwg_hosts_skipped", &XrefImpactResult::dwg_hosts_skipped),
      required("dwgread_available", &XrefImpactResult::dwgread_available),
      required("edges", &XrefImpactResult::edges),
      required("warnings", &XrefImpactResult::warnings),
      required("note", &XrefImpactResult::note),
      defaulted("unreadable", &XrefImpactResult::unreadable),
      optional("broken_links", &XrefImpactResult::broken_links).omitted_when_absent(),
  };
};

template <>
struct RecordDef<XrefLinkBreak> {
  static constexpr std::string_view name = "XrefLinkBreak";
  static constexpr auto members = std::tuple{
      required("link_path", &XrefLinkBreak::link_path),
      required("target_path", &XrefLinkBreak::target_path),
  };
};

template <>
struct RecordDef<RepathEntry> {
  static constexpr std::string_view name = "RepathEntry";
  static constexpr auto members = std::tuple{
      required("block", &RepathEntry::block),
      required("old_path", &RepathEntry::old_path),
      required("new_path", &RepathEntry::new_path),
  };
};

template <>
struct RecordDef<RepathHost> {
  static constexpr std::string_view name = "RepathHost";
  static constexpr auto members = std::tuple{
      required("host_path", &RepathHost::host_path),
      required("host_name", &RepathHost::host_name),
      required("entries", &RepathHost::entries),
  };
};

template <>
struct RecordDef<RepathResult> {
  static constexpr std::string_view name = "RepathResult";
  static constexpr auto members = std::tuple{
      required("mode", &RepathResult::mode),
      required("script_text", &RepathResult::script_text),
      required("lisp_text", &RepathResult::lisp_text),
      required("hosts_affected", &RepathResult::hosts_affected),
      required("repaths_total", &RepathResult::repaths_total),
      required("unresolved", &RepathResult::unresolved),
      required("dwg_hosts_skipped", &RepathResult::dwg_hosts_skipped),
      required("dwgread_available", &RepathResult::dwgread_available),
      required("note", &RepathResult::note),
      required("per_host", &RepathResult::per_host),
      defaulted("unresolved_references", &RepathResult::unresolved_references),
      defaulted("hosts_scanned", &RepathResult::hosts_scanned),
      defaulted("hosts_unreadable", &RepathResult::hosts_unreadable),
      defaulted("unreadable", &RepathResult::unreadable),
  };
};

// Compact writers of single records.
std::string serialize_xref_edge(const XrefEdge& edge);
std::string serialize_xref_reference(const XrefReference& reference);
std::string serialize_xref_impact_warning(const XrefImpactWarning& warning);

// The answers of xref_graph, xref_impact and xref_repath_script.
std::string xref_graph_to_json(const XrefGraphResult& result);
std::string xref_impact_to_json(const XrefImpactResult& result);
std::string repath_result_to_json(const RepathResult& result);

}  // namespace dravolint::records
