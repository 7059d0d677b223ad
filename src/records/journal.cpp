/*
 * Turns the change-journal answers (batch lists, history rows, search results and apply or undo
 * results) into compact JSON text. Each serializer writes the member table that the header
 * declares for its record.
 */
#include "records/journal.h"

#include "records/record_io.h"

namespace dravolint::records {

// An empty vector gives "[]", because the vector codec writes both brackets whatever the element
// count.
std::string batch_rows_to_json(const std::vector<BatchSummary>& batches) {
  std::string out;
  batch_rows_json(out, batches);
  return out;
}

void batch_rows_json(std::string& out, const std::vector<BatchSummary>& batches) {
  append_compact_json(out, batches);
}

std::string serialize_batch_summary(const BatchSummary& batch) {
  return to_compact_json(batch);
}

std::string serialize_history_row(const HistoryRow& row) {
  return to_compact_json(row);
}

std::string serialize_search_result(const HistorySearchResult& result) {
  return to_compact_json(result);
}

std::string serialize_apply_result(const ApplyResult& result) {
  return to_compact_json(result);
}

}  // namespace dravolint::records
