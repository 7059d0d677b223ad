// journal/batch_renames.h: one batch read back from the journal: its root and the renames it
// performed (what repath scripts are planned from).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "result.h"

namespace dravolint::journal {

// The root of batch `batch_id` as stored; nothing when the journal holds no such batch.
Result<std::optional<std::string>> query_batch_root(const std::string& changelog_path,
                                                    std::int64_t batch_id);

struct RenamePair {
  std::string old_path;
  std::string new_path;
};

// The files batch `batch_id` performed, oldest first: its "done" rows, and its
// "in_progress" rows (a crash mid-apply) only where the new path is present and the old one
// is not, as undo judges them.
Result<std::vector<RenamePair>> read_batch_renames(const std::string& changelog_path,
                                                   std::int64_t batch_id);

}  // namespace dravolint::journal
