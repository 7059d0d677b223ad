// engine/journal_rows.h: reading the rows that apply and undo work through.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "result.h"

namespace dravolint::engine {

// One row of a batch as apply and undo hold it.
struct PendingRow {
  std::int64_t id = 0;
  std::string old_path;
  std::string new_path;
};

// Reads columns 0..2 of the current result row as id, old_path, new_path. A column of
// another type fails with the database layer's text.
Result<PendingRow> read_pending_rename_row(sqlite3_stmt* stmt);

// The batch's pending rows in id order, all read before anything moves.
Result<std::vector<PendingRow>> read_pending_rows(sqlite3* db, std::int64_t batch_id);

// The batch's done and in_progress rows, newest first.
Result<std::vector<PendingRow>> read_undo_rows(sqlite3* db, std::int64_t batch_id);

// The batch's root, or the empty text when the batch is unknown or cannot be read.
std::string read_batch_root(sqlite3* db, std::int64_t batch_id);

}  // namespace dravolint::engine
