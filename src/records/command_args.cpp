/*
 * Reads command arguments into records through from_json_value and each type's RecordDef member
 * table. A list is read as a sequence of the item record.
 */
#include "records/command_args.h"

namespace dravolint::records {

Result<Ruleset> ruleset_from_command_arg(const json::Value& value) { return from_json_value<Ruleset>(value); }

Result<std::vector<RenameItem>> rename_items_from_command_arg(const json::Value& value) {
  return from_json_value<std::vector<RenameItem>>(value);
}

Result<std::vector<MoveItem>> move_items_from_command_arg(const json::Value& value) {
  return from_json_value<std::vector<MoveItem>>(value);
}

Result<SearchFilters> search_filters_from_command_arg(const json::Value& value) {
  return from_json_value<SearchFilters>(value);
}

Result<DupOptions> dup_options_from_command_arg(const json::Value& value) {
  // Null gives the default options, both false, whereas the other readers here refuse null.
  if (value.is_null()) return DupOptions{};
  return from_json_value<DupOptions>(value);
}

}  // namespace dravolint::records
