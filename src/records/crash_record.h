// records/crash_record.h: one line of the crash queue (crashes/pending.jsonl).
//
// The record holds whatever text it is given: scrubbing and the 500-character cut are
// the crash capture's work, done before a record is built.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace dravolint::records {

struct CrashRecord {
  std::string kind;         // "panic"
  std::string location;     // source file and line joined by ':', scrubbed
  std::string message;      // scrubbed, at most 500 characters
  std::string app_version;  // the version text the capture records
  std::string os;           // operating system and processor, joined by one blank
  std::uint64_t at = 0;     // Unix seconds; 0 when the clock reads before 1970
  std::optional<std::string> install_id;  // filled only by the upload; written as null when absent

  bool operator==(const CrashRecord&) const = default;
};

}  // namespace dravolint::records
