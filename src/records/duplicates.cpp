#include "records/duplicates.h"

namespace dravolint::records {

std::string duplicate_report_to_json(const DuplicateReport& report) {
  return to_compact_json(report);
}

}  // namespace dravolint::records
