/*
 * Reads the id and both paths of a batch's rename rows, either to apply them (pending rows,
 * ascending id) or to undo them (done and in_progress rows, descending id, which reverses the
 * apply order). Each row is checked column by column before it is copied, so a bad row stops the
 * read with an error. read_batch_root returns an empty string on any failure.
 */
#include "engine/journal_rows.h"

#include "engine/journal.h"

namespace dravolint::engine {
namespace {

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

// Builds the same message format that the history readers use.
Error column_type_error(sqlite3_stmt* stmt, int index) {
  const char* name = sqlite3_column_name(stmt, index);
  return Error{std::string("Invalid column type ") + type_name(sqlite3_column_type(stmt, index)) +
               " at index: " + std::to_string(index) + ", name: " + (name ? name : "")};
}

// `sql` must take the batch id as ?1 and select id, old_path and new_path in that order. The first
// step error or bad row ends the read.
Result<std::vector<PendingRow>> read_rows(sqlite3* db, const char* sql, std::int64_t batch_id) {
  auto stmt = prepare(db, sql);
  if (!stmt.ok()) return stmt.error();
  sqlite3_bind_int64(stmt->get(), 1, batch_id);
  std::vector<PendingRow> rows;
  for (;;) {
    const int rc = sqlite3_step(stmt->get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return Error{sql_error_text(db)};
    auto row = read_pending_rename_row(stmt->get());
    if (!row.ok()) return row.error();
    rows.push_back(std::move(row.value()));
  }
  return rows;
}

}  // namespace

// All three storage classes are checked before anything is copied, so no half-filled row is
// returned.
Result<PendingRow> read_pending_rename_row(sqlite3_stmt* stmt) {
  if (sqlite3_column_type(stmt, 0) != SQLITE_INTEGER) return column_type_error(stmt, 0);
  for (int i : {1, 2}) {
    if (sqlite3_column_type(stmt, i) != SQLITE_TEXT) return column_type_error(stmt, i);
  }
  PendingRow row;
  row.id = sqlite3_column_int64(stmt, 0);
  row.old_path.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                      static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
  row.new_path.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)),
                      static_cast<std::size_t>(sqlite3_column_bytes(stmt, 2)));
  return row;
}

Result<std::vector<PendingRow>> read_pending_rows(sqlite3* db, std::int64_t batch_id) {
  return read_rows(db,
                   "SELECT id, old_path, new_path FROM renames WHERE batch_id=?1 AND "
                   "status='pending' ORDER BY id",
                   batch_id);
}

// Highest id first, so the move applied last is undone first.
Result<std::vector<PendingRow>> read_undo_rows(sqlite3* db, std::int64_t batch_id) {
  return read_rows(db,
                   "SELECT id, old_path, new_path FROM renames WHERE batch_id=?1 AND "
                   "status IN ('done','in_progress') ORDER BY id DESC",
                   batch_id);
}

// An empty result means there is no such batch, the statement could not be prepared, or the root
// is not text; callers cannot tell these cases apart.
std::string read_batch_root(sqlite3* db, std::int64_t batch_id) {
  auto stmt = prepare(db, "SELECT root FROM batches WHERE id=?1");
  if (!stmt.ok()) return {};
  sqlite3_bind_int64(stmt->get(), 1, batch_id);
  if (sqlite3_step(stmt->get()) != SQLITE_ROW) return {};
  if (sqlite3_column_type(stmt->get(), 0) != SQLITE_TEXT) return {};
  return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt->get(), 0)),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt->get(), 0)));
}

}  // namespace dravolint::engine
