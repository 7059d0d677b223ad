// journal/apply_hook.h: the points in apply_batch where a test may act, for apply.h and
// move.h alike, and the notice of each file a batch is about to put in place.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/fs.h"

namespace dravolint::journal {

// Points in apply_batch where a test may stop the process to prove that undo recovers, or
// change the disk between rows.
enum class ApplyStep {
  before_move,  // the row is durably in_progress; its file has not moved
  after_move,   // the file has moved; its row still says in_progress
  after_chunk,  // a group of rows is durably done or failed; the next group not yet begun
  before_tidy,  // a folder the moves left empty is about to be removed (row id 0)
};
using ApplyHook = std::function<void(ApplyStep step, std::int64_t row_id)>;

// Told, just before a file is renamed or moved (by an apply, a move batch or an undo), the
// path it is about to have and which file it is: a rename keeps a file's identity and birth,
// so the folder watch can tell the program's own arrivals from everyone else's.
using MoveNotice = std::function<void(const std::string& new_path, const platform::FileMark& file)>;

// Asked at the very moment a file would move, after every other check, with the row's old
// path and the file as held in its folder: why it must stay where it is (the journal's message
// and the reason's keyword, records::NotDone), or nothing. An archive asks whether each copy
// still holds its keeper's bytes.
struct MoveRefused {
  std::string message;
  std::string reason;
};
using MoveGate = std::function<std::optional<MoveRefused>(
    const std::string& old_path, const platform::OpenFolder& folder, const std::string& name)>;

}  // namespace dravolint::journal
