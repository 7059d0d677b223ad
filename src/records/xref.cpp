#include "records/xref.h"

#include "json/writer.h"
#include "records/record_io.h"

namespace dravolint::records {

std::string serialize_xref_edge(const XrefEdge& edge) {
  return to_compact_json(edge);
}

std::string serialize_xref_reference(const XrefReference& reference) {
  return to_compact_json(reference);
}

std::string serialize_xref_impact_warning(const XrefImpactWarning& warning) {
  return to_compact_json(warning);
}

namespace {

// What one edge takes in an answer: its texts as written, their quotes, its keys and
// punctuation.
std::size_t edge_json_size(const XrefEdge& edge) {
  return json::escaped_size(edge.host_path) + json::escaped_size(edge.host_name) +
         json::escaped_size(edge.block) + json::escaped_size(edge.raw_path) +
         json::escaped_size(edge.referenced_name) + 96;
}

// Writes `result` into a string made large enough first: a string grown while it is
// written holds its old and its new buffer at once, up to three times the answer.
template <typename T>
std::string sized_json(const T& result, std::size_t size) {
  std::string out;
  out.reserve(size);
  append_compact_json(out, result);
  return out;
}

}  // namespace

std::string xref_graph_to_json(const XrefGraphResult& result) {
  std::size_t size = 512 + json::escaped_size(result.note);
  for (const XrefEdge& edge : result.edges) size += edge_json_size(edge);
  for (const XrefReference& reference : result.references) {
    size += json::escaped_size(reference.referenced_name) + 64;
    for (const XrefEdge& edge : reference.hosts) size += edge_json_size(edge);
  }
  return sized_json(result, size);
}

std::string xref_impact_to_json(const XrefImpactResult& result) {
  std::size_t size = 512 + json::escaped_size(result.note);
  for (const XrefImpactWarning& warning : result.warnings) {
    size += json::escaped_size(warning.target_name) + json::escaped_size(warning.target_path) + 64;
    for (const XrefEdge& edge : warning.hosts) size += edge_json_size(edge);
  }
  return sized_json(result, size);
}

std::string repath_result_to_json(const RepathResult& result) {
  return to_compact_json(result);
}

}  // namespace dravolint::records
