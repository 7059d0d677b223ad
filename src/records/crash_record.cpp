/*
 * Reads and writes one crash-queue line as compact JSON.
 */
#include "records/crash_record.h"

#include "records/record_io.h"

namespace dravolint::records {

Result<CrashRecord> crash_record_from_json_text(std::string_view line) {
  return from_json_text<CrashRecord>(line);
}

// The compact form keeps each record on one line.
std::string crash_record_to_json(const CrashRecord& record) {
  return to_compact_json(record);
}

}  // namespace dravolint::records
