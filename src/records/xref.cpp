#include "records/xref.h"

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

void edge_list_field_json(JsonWriter& out, std::string_view key,
                          const std::vector<XrefEdge>& edges) {
  out.key(key);
  write_json(out, edges);
}

void references_field_json(JsonWriter& out, const std::vector<XrefReference>& references) {
  out.key("references");
  write_json(out, references);
}

void warnings_field_json(JsonWriter& out, const std::vector<XrefImpactWarning>& warnings) {
  out.key("warnings");
  write_json(out, warnings);
}

std::string xref_graph_to_json(const XrefGraphResult& result) {
  return to_compact_json(result);
}

std::string xref_impact_to_json(const XrefImpactResult& result) {
  return to_compact_json(result);
}

std::string repath_result_to_json(const RepathResult& result) {
  return to_compact_json(result);
}

}  // namespace dravolint::records
