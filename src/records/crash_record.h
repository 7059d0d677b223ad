// records/crash_record.h: one line of the crash queue (crashes/pending.jsonl).
//
// The record holds whatever text it is given: scrubbing and the 500-character cut are
// the crash capture's work, done before a record is built.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/record_def.h"
#include "result.h"

namespace dravolint::records {

struct CrashRecord {
  std::string kind;                       // "panic"
  std::string location;                   // source file and line joined by ':', scrubbed
  std::string message;                    // scrubbed, at most 500 characters
  std::string app_version;                // the version text the capture records
  std::string os;                         // operating system and processor, joined by one blank
  std::uint64_t at = 0;                   // Unix seconds; 0 when the clock reads before 1970
  std::optional<std::string> install_id;  // filled only by the upload; written as null when absent

  bool operator==(const CrashRecord&) const = default;
};

// install_id may be left off in both forms; the array form needs the first six elements.
template <>
struct RecordDef<CrashRecord> {
  static constexpr std::string_view name = "CrashRecord";
  static constexpr auto members = std::tuple{
      required("kind", &CrashRecord::kind),
      required("location", &CrashRecord::location),
      required("message", &CrashRecord::message),
      required("app_version", &CrashRecord::app_version),
      required("os", &CrashRecord::os),
      required("at", &CrashRecord::at),
      defaulted("install_id", &CrashRecord::install_id),
  };
};

// One line of pending.jsonl, without its line feed (a carriage return before it is white
// space and reads), -> the record, or the reader's message with its position.
Result<CrashRecord> crash_record_from_json_text(std::string_view line);
// The compact one-line form, install_id null when absent. Holds no line feed: every line
// feed or carriage return inside a text is escaped.
std::string crash_record_to_json(const CrashRecord& record);

}  // namespace dravolint::records
