/*
 * Writes AiStatus compactly as the answer of ai_status and set_ai_config.
 */
#include "records/ai_status.h"

#include "records/record_io.h"

namespace dravolint::records {

std::string ai_status_to_json(const AiStatus& status) {
  return to_compact_json(status);
}

}  // namespace dravolint::records
