// journal/rows.h: reading the rows that apply and undo work through. Private to journal/.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "journal/sqlite.h"
#include "platform/folder_identity.h"
#include "result.h"

namespace dravolint::journal {

// One row of a batch as apply and undo hold it.
struct PendingRow {
  std::int64_t id = 0;
  std::string old_path;
  std::string new_path;
  // Where the paths are (journal/keys.h); empty where not known yet (a move's new folder
  // before it is made) or never (a refused row).
  std::string old_at = {};
  std::string new_at = {};
  // Whether the new place is known (a pending row's places are not read: read_pending_rows).
  bool new_place_known = false;
  // The moved file's own identity (journal/keys.h file_id_text); empty where the row kept none.
  std::string file_id = {};
};

// One batch as the journal holds it, read once and handed on: what an undo and its preview
// ask of the batch itself.
struct BatchRecord {
  std::int64_t id = 0;
  bool found = false;  // false for an unknown batch, or one that cannot be read
  std::string status;
  std::string kind;
  std::string root;
  // As record_batch_root_id wrote it (read_batch_root_id); empty where none was kept.
  std::string root_id;
  // Whether it records the folders it made (batch_keeps_made_dirs).
  bool made_kept = false;
  std::int64_t created_at = 0;
};
BatchRecord read_batch(sqlite3* db, std::int64_t batch_id);

// The batch's pending rows in id order, all read before anything moves. Their places are not
// read (left empty): applying asks only whether the new place is known (new_place_known).
Result<std::vector<PendingRow>> read_pending_rows(sqlite3* db, std::int64_t batch_id);

// The batch's in_progress rows in id order.
Result<std::vector<PendingRow>> read_in_progress_rows(sqlite3* db, std::int64_t batch_id);

// A row undo would move back, with the newest later batch that still holds a claim on its
// places: one whose done or in_progress row moved this row's file away (its old place is this
// row's new place), put another file at this row's new place, took this row's old place, or
// must itself go back to this row's old place (its old place is this row's old place: a file
// saved there since, which that batch moved away). Moving this row back would take that
// batch's file, or leave that batch unable to undo; the row waits until that batch is undone.
// 0 when there is none.
struct UndoRow {
  PendingRow row;
  std::int64_t later_batch = 0;
};

// The later batch of a row of `renames r`, as a column: one statement reads it for every
// row of a batch, each by the indexes on the stored places (journal/place_codes.h), so that a
// batch that reached the same folder another way is found all the same.
inline constexpr const char* kLaterBatchColumn =
    "COALESCE((SELECT MAX(l.batch_id) FROM renames l WHERE l.batch_id > r.batch_id AND "
    "l.status IN ('done','in_progress') AND (l.old_place = r.new_place OR "
    "l.new_place = r.new_place OR l.new_place = r.old_place OR l.old_place = r.old_place)), 0)";

// The batch's done and in_progress rows, newest first, each with its later batch. With
// `later_rows`, also whether any later batch has a done or in_progress row at all.
// A claim counts if any key says "the same place": the places (kLaterBatchColumn), the places
// with the mount they were reached through left out (journal/keys.h place_without_mount: one
// folder of a disk that does not name itself, reached through two mounts), or the paths as the
// batches recorded them (lexically).
Result<std::vector<UndoRow>> read_undo_rows(sqlite3* db, std::int64_t batch_id,
                                            bool* later_rows = nullptr);

// Raises the later batch of each row of `rows` (batch `batch_id`'s) whose places lie in a folder
// `stand_ins` names (journal/folder_log.h: what an undo will hand over) to the newest later
// batch holding a claim on the places the hand-over gives it: what the undo finds once it has
// handed them over.
Status add_claims_after_hand_over(sqlite3* db, std::int64_t batch_id,
                                  const std::map<std::string, std::string>& stand_ins,
                                  std::vector<UndoRow>& rows);

// The batch's root, or the empty text when the batch is unknown or cannot be read.
std::string read_batch_root(sqlite3* db, std::int64_t batch_id);

// The batch's kind ("rename", "reorg", "archive"), or the empty text when the batch is
// unknown or cannot be read.
std::string read_batch_kind(sqlite3* db, std::int64_t batch_id);

// The identity of the folder batch `batch_id` was carried out beneath, as record_batch_root_id
// wrote it (platform::identity_text, or an earlier version's own form); the empty text for a
// batch journalled before identities were kept, or never applied.
std::string read_batch_root_id(sqlite3* db, std::int64_t batch_id);

// Whether `now` is the folder `recorded` (as read_batch_root_id gives it) names.
bool is_recorded_folder(std::string_view recorded, const platform::FolderIdentity& now);

// An earlier version's form of a folder identity, and back: nullopt when `text` holds no
// identity at all; a part this program does not know is passed over.
std::string root_id_text(const platform::FolderIdentity& id);
std::optional<platform::FolderIdentity> parse_root_id(std::string_view text);

// Writes `id` as the identity of batch `batch_id`'s folder, unless one is written already.
Status record_batch_root_id(sqlite3* db, std::int64_t batch_id, const platform::FolderIdentity& id);

// The batch's stored status; "" for an unknown batch or an unreadable one.
std::string read_batch_status(sqlite3* db, std::int64_t batch_id);

// The new path of every row of the batch, whatever its status, newest first.
Result<std::vector<std::string>> read_batch_targets(sqlite3* db, std::int64_t batch_id);

// Sets the status of one row; the statements are prepared once, not once per row.
class RowMarker {
 public:
  static Result<RowMarker> make(sqlite3* db);
  Status mark(std::int64_t row_id, std::string_view status);
  // Marks the row failed, with why (records::NotDone's keyword).
  Status mark_failed(std::int64_t row_id, std::string_view reason);
  // Sets to `to` the status of every row of batch `batch_id` with an id from `first` to `last`
  // whose status is `from`: a group of rows in one statement, where a statement per row costs
  // the engine a statement's setting up and ending for each. Returns how many rows it set.
  Result<std::int64_t> mark_span(std::int64_t batch_id, std::int64_t first, std::int64_t last,
                                 std::string_view from, std::string_view to);
  // Marks rolledback the rows `ids` of batch `batch_id` (rows an undo put back, each done or in
  // progress until now), each run of ids one after another in one statement. Fails, marking
  // none, where any of them is not done or in progress.
  Status mark_back(std::int64_t batch_id, std::vector<std::int64_t> ids);

 private:
  RowMarker(sqlite3* db, Stmt stmt, Stmt failed, Stmt span, Stmt back)
      : db_(db),
        stmt_(std::move(stmt)),
        failed_(std::move(failed)),
        span_(std::move(span)),
        back_(std::move(back)) {}
  sqlite3* db_;
  Stmt stmt_;
  Stmt failed_;
  Stmt span_;
  Stmt back_;
};

}  // namespace dravolint::journal
