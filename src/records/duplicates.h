// records/duplicates.h: the report of the duplicate finder.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_def.h"
#include "result.h"

namespace dravolint::records {

struct DuplicateMember {
  std::string name;
  std::string path;
  std::uint64_t size = 0;            // 0 when the file system gave no details
  std::uint64_t mtime = 0;           // Unix seconds; 0 without details or before 1970
  std::uint64_t created = 0;         // the same unit and rule
  std::uint64_t stripped = 0;        // noise words removed from the end of the stem
  bool is_suggested_keeper = false;  // exactly one per group

  bool operator==(const DuplicateMember&) const = default;
};

struct DuplicateGroup {
  std::string key;   // the shared words; two groups of one report may share it
  std::string tier;  // "high" or "review"
  std::vector<DuplicateMember> members;

  bool operator==(const DuplicateGroup&) const = default;
};

// The answer of find_duplicates.
struct DuplicateReport {
  std::string root;
  std::uint64_t total = 0;   // files examined
  std::uint64_t groups = 0;  // groups in duplicates
  std::vector<DuplicateGroup> duplicates;
  std::uint64_t dismissed = 0;  // groups left out because they were hidden earlier
  // Folders the search could not list (their files are in no group), as the audit scan
  // counts them; left out of the JSON while 0.
  std::uint64_t unreadable = 0;

  bool operator==(const DuplicateReport&) const = default;
};

template <>
struct RecordDef<DuplicateMember> {
  static constexpr std::string_view name = "DuplicateMember";
  static constexpr auto members = std::tuple{
      required("name", &DuplicateMember::name),
      required("path", &DuplicateMember::path),
      required("size", &DuplicateMember::size),
      required("mtime", &DuplicateMember::mtime),
      required("created", &DuplicateMember::created),
      required("stripped", &DuplicateMember::stripped),
      required("is_suggested_keeper", &DuplicateMember::is_suggested_keeper),
  };
};

template <>
struct RecordDef<DuplicateGroup> {
  static constexpr std::string_view name = "DuplicateGroup";
  static constexpr auto members = std::tuple{
      required("key", &DuplicateGroup::key),
      required("tier", &DuplicateGroup::tier),
      required("members", &DuplicateGroup::members),
  };
};

template <>
struct RecordDef<DuplicateReport> {
  static constexpr std::string_view name = "DuplicateReport";
  static constexpr auto members = std::tuple{
      required("root", &DuplicateReport::root),
      required("total", &DuplicateReport::total),
      required("groups", &DuplicateReport::groups),
      required("duplicates", &DuplicateReport::duplicates),
      required("dismissed", &DuplicateReport::dismissed),
      defaulted("unreadable", &DuplicateReport::unreadable).omitted_when_absent(),
  };
};

// The answer of find_duplicates, groups and members included.
std::string duplicate_report_to_json(const DuplicateReport& report);

}  // namespace dravolint::records
