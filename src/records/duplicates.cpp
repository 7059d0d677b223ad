/*
 * Writes the duplicate finder's report, groups and members included, compactly as JSON.
 */
#include "records/duplicates.h"

#include "records/record_io.h"

namespace dravolint::records {

std::string duplicate_report_to_json(const DuplicateReport& report) {
  return to_compact_json(report);
}

}  // namespace dravolint::records
