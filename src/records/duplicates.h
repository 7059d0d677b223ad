// records/duplicates.h: the report of the duplicate finder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dravolint::records {

struct DuplicateMember {
  std::string name;
  std::string path;
  std::uint64_t size = 0;     // 0 when the file system gave no details
  std::uint64_t mtime = 0;    // Unix seconds; 0 without details or before 1970
  std::uint64_t created = 0;  // the same unit and rule
  std::uint64_t stripped = 0; // noise words removed from the end of the stem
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

  bool operator==(const DuplicateReport&) const = default;
};

}  // namespace dravolint::records
