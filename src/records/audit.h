// records/audit.h: the results of name evaluation on their way to the page, and the audit
// rows the page sends back for the CSV export.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_def.h"
#include "result.h"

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
  // Why a rename would leave the file as it is, as the scan found it (NotDone's words, as the
  // dry run gives them): "in use" (a CAD lock stands beside the drawing), "held by system"
  // (the file itself is immutable or append-only) or "read-only" (the system refuses a
  // change of names in its folder). Absent when nothing stops it. The apply asks again.
  std::optional<std::string> held = std::nullopt;
  std::optional<std::string> lock_file = std::nullopt;  // "in use": the lock, as it stands
  // A fix's new name as its folder already holds it, in this or another letter case or
  // Unicode spelling: the name of that other entry, as it stands (it may be a file the same
  // scan proposes to rename). Absent when no other entry holds it.
  std::optional<std::string> taken_by = std::nullopt;

  bool operator==(const RenameProposal&) const = default;
};

// The answer of scan_folder.
struct ScanResult {
  std::string root;
  std::uint64_t total = 0;  // files examined
  std::uint64_t compliant = 0;
  std::vector<RenameProposal> proposals;  // in the order of the walk
  std::uint64_t unreadable = 0;           // folders whose listing failed
  // Links to folders under root, in the order of the walk: never entered, so never audited.
  std::vector<std::string> linked_folders;
  // Files the standard's ignore rules left out (".bak", "Thumbs.db"); an ignored folder is
  // never entered, so what it holds is not counted here: the folder is, in ignored_folders.
  std::uint64_t ignored = 0;
  // Folders the ignore rules left out, never entered; left out of the answer while 0.
  std::uint64_t ignored_folders = 0;

  bool operator==(const ScanResult&) const = default;
};

// The payload of "scan:progress": "discovering" while the tree is walked (total 0), then
// "checking" with the number of files found as total.
struct ScanProgress {
  std::string phase;
  std::uint64_t done = 0;
  std::uint64_t total = 0;

  bool operator==(const ScanProgress&) const = default;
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

// "cleaned" is left out when absent, never written as null: the page tests for the key.
template <>
struct RecordDef<NameCheck> {
  static constexpr std::string_view name = "NameCheck";
  static constexpr auto members = std::tuple{
      required("status", &NameCheck::status),
      required("new_name", &NameCheck::new_name),
      required("reason", &NameCheck::reason),
      optional("cleaned", &NameCheck::cleaned).omitted_when_absent(),
  };
};

template <>
struct RecordDef<RenameProposal> {
  static constexpr std::string_view name = "RenameProposal";
  static constexpr auto members = std::tuple{
      required("old_name", &RenameProposal::old_name),
      required("new_name", &RenameProposal::new_name),
      required("path", &RenameProposal::path),
      required("status", &RenameProposal::status),
      required("reason", &RenameProposal::reason),
      optional("held", &RenameProposal::held).omitted_when_absent(),
      optional("lock_file", &RenameProposal::lock_file).omitted_when_absent(),
      optional("taken_by", &RenameProposal::taken_by).omitted_when_absent(),
  };
};

template <>
struct RecordDef<ScanResult> {
  static constexpr std::string_view name = "ScanResult";
  static constexpr auto members = std::tuple{
      required("root", &ScanResult::root),
      required("total", &ScanResult::total),
      required("compliant", &ScanResult::compliant),
      required("proposals", &ScanResult::proposals),
      required("unreadable", &ScanResult::unreadable),
      defaulted("linked_folders", &ScanResult::linked_folders),
      defaulted("ignored", &ScanResult::ignored),
      defaulted("ignored_folders", &ScanResult::ignored_folders).omitted_when_absent(),
  };
};

template <>
struct RecordDef<ScanProgress> {
  static constexpr std::string_view name = "ScanProgress";
  static constexpr auto members = std::tuple{
      required("phase", &ScanProgress::phase),
      required("done", &ScanProgress::done),
      required("total", &ScanProgress::total),
  };
};

template <>
struct RecordDef<AuditRow> {
  static constexpr std::string_view name = "AuditRow";
  static constexpr auto members = std::tuple{
      required("status", &AuditRow::status),     required("old_name", &AuditRow::old_name),
      required("new_name", &AuditRow::new_name), required("path", &AuditRow::path),
      required("reason", &AuditRow::reason),
  };
};

// Compact writers of the answers of evaluate_name and scan_folder.
std::string name_check_to_json(const NameCheck& check);
// Writes the whole result in one pass into one string reserved up front: a scan of 100,000
// files answers with tens of megabytes.
std::string scan_result_to_json(const ScanResult& result);
// Appends one proposal's compact object to `out`.
void rename_proposal_json(std::string& out, const RenameProposal& proposal);
// The compact payload of one "scan:progress" event.
std::string serialize_scan_progress(const ScanProgress& progress);

}  // namespace dravolint::records
