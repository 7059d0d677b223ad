/*
 * Both writers append one event payload to a fresh string, with the keys and their order set by
 * the RecordDef entries in watch.h.
 */
#include "records/watch.h"

#include "records/record_io.h"

namespace dravolint::records {

std::string serialize_watch_alert(const WatchAlert& alert) {
  std::string out;
  append_compact_json(out, alert);
  return out;
}

std::string serialize_watch_checked(const WatchChecked& checked) {
  std::string out;
  append_compact_json(out, checked);
  return out;
}

}  // namespace dravolint::records
