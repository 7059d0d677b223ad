#include "records/settings.h"

#include "records/record_io.h"

namespace dravolint::records {

Result<Settings> settings_from_json_text(std::string_view text) {
  return from_json_text<Settings>(text);
}

std::string settings_to_json(const Settings& settings) {
  return to_compact_json(settings);
}

std::string settings_to_indented_json(const Settings& settings) {
  return to_indented_json(settings);
}

}  // namespace dravolint::records
