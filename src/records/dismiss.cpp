/*
 * Reads and writes the hidden duplicate groups of dismissed-dupes.json: the whole store from text,
 * and one group from text or from an already parsed value.
 */
#include "records/dismiss.h"

#include "records/record_io.h"

namespace dravolint::records {

Result<DismissStore> dismiss_store_from_json_text(std::string_view text) {
  return from_json_text<DismissStore>(text);
}

Result<DismissedGroup> dismissed_group_from_json_text(std::string_view text) {
  return from_json_text<DismissedGroup>(text);
}

Result<DismissedGroup> dismissed_group_from_json_value(const json::Value& value) {
  return from_json_value<DismissedGroup>(value);
}

// Writes the store file's indented form.
std::string dismiss_store_to_indented_json(const DismissStore& store) {
  return to_indented_json(store);
}

}  // namespace dravolint::records
