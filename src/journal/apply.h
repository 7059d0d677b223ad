// journal/apply.h: carrying out journalled batches of renames and moves.
//
// Every item is checked against the disk before anything is written; the accepted ones are
// journalled as one batch (create_batch) and then moved file by file, each row made
// `in_progress` durably before its file moves and `done` or `failed` after. Problems with
// single items become messages; only a failure of the journal itself ends the call.
// No rename or move ever replaces an existing name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "records/command_args.h"
#include "records/journal.h"
#include "result.h"

namespace dravolint::journal {

struct BatchCounts {
  std::uint64_t moved = 0;
  std::uint64_t failed = 0;
};

// Rows handled per journal commit by apply_batch and undo_batch. Grouping is safe because
// the writer holds the apply lock throughout, and a batch whose writer died is settled
// against the disk (journal/recover.h) before any other batch is written or undone.
inline constexpr std::size_t kRowsPerCommit = 512;

// Points in apply_batch where a test may stop the process to prove that undo recovers.
enum class ApplyStep {
  before_move,  // the row is durably in_progress; its file has not moved
  after_move,   // the file has moved; its row still says in_progress
  after_chunk,  // a group of rows is durably done or failed; the next group not yet begun
};
using ApplyHook = std::function<void(ApplyStep step, std::int64_t row_id)>;

// Applies the renames: checks, journals a "rename" batch rooted at the first accepted
// file's folder, and carries it out. The result's applied + skipped is the item count.
Result<records::ApplyResult> apply_rename_items(const std::string& changelog_path,
                                                const std::vector<records::RenameItem>& items);

// Carries out the pending rows of `batch_id` in id order, holding the apply lock (taken
// here if `changelog` does not hold it yet), appending one message per failed
// row. With `create_folders` (move batches) each target's folder is made first, must stay
// inside the batch's root once resolved, and must be on the source's device.
Result<BatchCounts> apply_batch(Changelog& changelog, std::int64_t batch_id, bool create_folders,
                                std::vector<std::string>& messages, const ApplyHook& hook = {});

}  // namespace dravolint::journal
