// records/audit.h: the results of name evaluation on their way to the page, and the audit
// rows the page sends back for the CSV export.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravolint::records {

// The tester's answer for one typed name (evaluate_name).
struct NameCheck {
  std::string status;    // "compliant", "fix", "review" or "ignored"
  std::string new_name;  // the proposed name for "fix", else the evaluated name itself
  std::string reason;    // empty for "compliant"
  std::optional<std::string> cleaned;  // what the clean-up rules alone make of the name

  bool operator==(const NameCheck&) const = default;
};

// One non-compliant file of a scan.
struct RenameProposal {
  std::string old_name;
  std::string new_name;  // empty for "review"
  std::string path;      // full path, as a display path
  std::string status;    // "fix" or "review"
  std::string reason;

  bool operator==(const RenameProposal&) const = default;
};

// The answer of scan_folder.
struct ScanResult {
  std::string root;
  std::uint64_t total = 0;      // files examined
  std::uint64_t compliant = 0;
  std::vector<RenameProposal> proposals;  // in the order of the walk
  std::uint64_t unreadable = 0;  // folders whose listing failed

  bool operator==(const ScanResult&) const = default;
};

// One row of export_csv. The same five texts as RenameProposal, in another order.
struct AuditRow {
  std::string status;
  std::string old_name;
  std::string new_name;
  std::string path;
  std::string reason;

  bool operator==(const AuditRow&) const = default;
};

}  // namespace dravolint::records
