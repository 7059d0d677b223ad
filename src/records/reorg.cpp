/*
 * Turns move rows, whole reorganisation plans and layout preview rows into compact JSON through
 * the record_io helpers, using the RecordDef member tables declared in the header.
 */
#include "records/reorg.h"

#include "records/record_io.h"

namespace dravolint::records {

std::string serialize_move_plan_row(const PlannedMove& move) {
  return to_compact_json(move);
}

std::string reorg_plan_to_json(const ReorgPlan& plan) {
  return to_compact_json(plan);
}

std::string layout_preview_to_json(const std::vector<LayoutPreviewRow>& rows) {
  // Starts empty and fills via layout_preview_rows_json, so both functions yield identical array
  // text.
  std::string out;
  layout_preview_rows_json(out, rows);
  return out;
}

void layout_preview_rows_json(std::string& out, const std::vector<LayoutPreviewRow>& rows) {
  append_compact_json(out, rows);
}

}  // namespace dravolint::records
