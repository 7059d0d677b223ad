// journal/undo.h: replaying one batch of the change journal backwards.
//
// Every row that was carried out, or that may have been cut short (done or in_progress), is
// reversed newest first; folders a move batch removed are made again before anything moves
// back; folders the undo leaves empty are removed, never the root or anything outside it.
// Interrupted batches (still `planned`) are undone the same way: nothing else can bring
// their files back. By the time undo reads them, a dead writer's in_progress rows have been
// settled (journal/recover.h), so only files that really moved are moved back.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "journal/apply_hook.h"
#include "records/journal.h"
#include "result.h"

namespace dravolint::journal {

// Points in undo_batch where a test may stop the process to prove that a later undo ends the
// work.
enum class UndoStep {
  after_move,   // a file is back at its old path; its row still says done
  after_chunk,  // a group of rows is durably rolledback; the folders are not tidied yet
  before_tidy,  // a folder the undo left empty is about to be removed (row id 0)
  before_make,  // the folders the batch removed are noted as about to be made (row id 0)
};
using UndoHook = std::function<void(UndoStep step, std::int64_t row_id)>;

// The answer to an undo, or an undo's preview, of a batch id the journal never gave (another
// data folder's batch, a page out of date): "No batch N in the journal".
Error unknown_batch(std::int64_t batch_id);

// Undoes batch `batch_id`. An unknown id is refused (unknown_batch): nothing moves.
// `notice` hears of each file just before it moves back (journal/apply_hook.h).
Result<records::ApplyResult> undo_batch(const std::string& changelog_path, std::int64_t batch_id,
                                        const UndoHook& hook = {}, const MoveNotice& notice = {});

}  // namespace dravolint::journal
