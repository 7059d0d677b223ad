// records/journal.h: the answers of the change-journal commands (list of batches, history
// search, applying and undoing batches).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dravolint::records {

struct BatchSummary {
  std::int64_t id = 0;
  std::string root;
  std::int64_t created_at = 0;  // Unix seconds
  std::string status;           // "planned", "applied", "rolledback" or "partial"
  std::int64_t count = 0;       // file entries recorded for the batch
  std::string kind;             // "rename", "reorg" or "archive"

  bool operator==(const BatchSummary&) const = default;
};

struct HistoryRow {
  std::string old_path;
  std::string new_path;
  std::int64_t size = 0;  // bytes, as recorded when the batch was planned
  std::int64_t batch_id = 0;
  std::string batch_kind;
  std::string batch_status;
  std::int64_t created_at = 0;  // the batch's creation time, Unix seconds

  bool operator==(const HistoryRow&) const = default;
};

struct HistorySearchResult {
  std::vector<HistoryRow> rows;  // newest batch first, then latest entry first; at most cap
  std::int64_t total = 0;        // every match, also those past the cap
  bool truncated = false;        // total > cap
  std::int64_t cap = 0;

  bool operator==(const HistorySearchResult&) const = default;
};

// The answer of apply_renames, apply_reorg, apply_archive and rollback_batch.
struct ApplyResult {
  std::int64_t batch_id = 0;  // 0 when no batch was written
  std::uint64_t applied = 0;
  std::uint64_t skipped = 0;
  std::vector<std::string> messages;  // the journal's notes on what was not done, in order

  bool operator==(const ApplyResult&) const = default;
};

}  // namespace dravolint::records
