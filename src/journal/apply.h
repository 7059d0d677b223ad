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
#include <string>
#include <vector>

#include "journal/apply_hook.h"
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

// Applies the renames: checks, journals a "rename" batch rooted at the first accepted
// file's folder, and carries it out (`hook` as for apply_batch). The result's applied +
// skipped is the item count.
Result<records::ApplyResult> apply_rename_items(const std::string& changelog_path,
                                                const std::vector<records::RenameItem>& items,
                                                const ApplyHook& hook = {},
                                                const MoveNotice& notice = {});

// Carries out the pending rows of `batch_id` in id order, holding the apply lock (taken
// here if `changelog` does not hold it yet), appending one message per failed
// row. Every file is taken from, and put into, folders reached from a root one level at a
// time without following a link, checked again just before it moves: a move batch's root
// (with `create_folders`), or for renames the deepest folder holding all the batch's files.
// A row whose folder is met as a link is skipped. With `create_folders` each target's folder
// is made first and must be on the source's device. The batch is then applied, or not
// applied ("notapplied") when no row was carried out. Each failed row's old path and reason
// are appended to `not_done` when given. `notice` hears of each file just before it moves;
// `gate`, asked last, may keep it where it is.
Result<BatchCounts> apply_batch(Changelog& changelog, std::int64_t batch_id, bool create_folders,
                                std::vector<std::string>& messages, const ApplyHook& hook = {},
                                std::vector<records::NotDone>* not_done = nullptr,
                                const MoveNotice& notice = {}, const MoveGate& gate = {});

}  // namespace dravolint::journal
