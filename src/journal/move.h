// journal/move.h: batches that move files within an audited folder (reorganisation and the
// archiving of duplicates).
//
// Every move is checked, journalled as one batch of kind "reorg" or "archive" and carried
// out by apply_batch with target folders made on demand. A move stays inside its root by
// resolved containment, so a link inside the root cannot carry a file elsewhere. Folders the
// moves leave empty are recorded in `pruned_dirs` before they are removed, so undo can make
// them again.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "journal/apply_hook.h"
#include "records/command_args.h"
#include "records/journal.h"
#include "result.h"

namespace dravolint::journal {

// Applies the moves as one batch of `kind` ("reorg" or "archive") rooted at `root` (`hook`
// and `notice` as for apply_batch).
Result<records::ApplyResult> apply_move_batch(const std::string& changelog_path,
                                              std::string_view kind, const std::string& root,
                                              const std::vector<records::MoveItem>& items,
                                              const ApplyHook& hook = {},
                                              const MoveNotice& notice = {});

}  // namespace dravolint::journal
