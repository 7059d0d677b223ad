/*
 * Opens the change journal and writes new batches into it. open_changelog makes the parent
 * folders, opens the SQLite file, sets write-ahead logging and full sync, creates the tables, adds
 * the kind column to journals that lack it, and then creates the index; each later step needs the
 * tables to exist. prepare and exec_sql wrap SQLite so that a failure carries the engine's
 * message, and create_batch uses them to write a batch and its pending rows in one transaction.
 */
#include "engine/journal.h"

#include <chrono>

#include "engine/path_text.h"
#include "platform/fs.h"

namespace dravolint::engine {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS batches ("
    "id INTEGER PRIMARY KEY, root TEXT NOT NULL, created_at INTEGER NOT NULL, "
    "status TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS renames ("
    "id INTEGER PRIMARY KEY, batch_id INTEGER NOT NULL, old_path TEXT NOT NULL, "
    "new_path TEXT NOT NULL, size INTEGER NOT NULL, status TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS pruned_dirs ("
    "id INTEGER PRIMARY KEY, batch_id INTEGER NOT NULL, path TEXT NOT NULL);";

// Every per-batch read and update selects rows by batch; without this each is a full scan.
constexpr const char* kIndexes =
    "CREATE INDEX IF NOT EXISTS renames_batch_id ON renames(batch_id);";

// If the probe cannot be prepared, has_kind stays false and the ALTER is tried; its error, if any,
// is what gets returned. With the default 'rename', batches written before the column existed read
// as rename batches.
Status add_kind_column(sqlite3* db) {
  bool has_kind = false;
  if (auto probe = prepare(db, "SELECT 1 FROM pragma_table_info('batches') WHERE name='kind'");
      probe.ok()) {
    has_kind = sqlite3_step(probe->get()) == SQLITE_ROW;
  }
  if (has_kind) return Ok{};
  return exec_sql(db, "ALTER TABLE batches ADD COLUMN kind TEXT NOT NULL DEFAULT 'rename';");
}

// SQLITE_TRANSIENT makes SQLite take its own copy, so `text` need only live through this call.
void bind_text(sqlite3_stmt* stmt, int index, std::string_view text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

std::string sql_error_text(sqlite3* db) {
  return sqlite3_errmsg(db);
}

Result<Stmt> prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
      SQLITE_OK) {
    // `raw` may be null here, and sqlite3_finalize accepts null.
    sqlite3_finalize(raw);
    return Error{sql_error_text(db)};
  }
  return Stmt(raw);
}

Status exec_sql(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // The message from sqlite3_exec is used first, with the connection's message as a fallback; it
    // was allocated by SQLite, so it is freed with sqlite3_free.
    std::string text = message != nullptr ? message : sql_error_text(db);
    sqlite3_free(message);
    return Error{text};
  }
  return Ok{};
}

std::int64_t unix_seconds_now() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  // A clock set before 1970 gives 0 rather than a negative time.
  return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

Result<Db> open_changelog(const std::string& path) {
  if (auto parent = parent_folder(path)) {
    if (auto made = platform::make_folders(*parent); !made.ok()) {
      return Error{"create data dir: " + made.error().text};
    }
  }
  sqlite3* raw = nullptr;
  // No SQLITE_OPEN_URI: the path is a file name, and a "file:" text must not be able to
  // turn into query options.
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // The handle is owned before rc is checked, because sqlite3_open_v2 can return a handle even
  // when it fails; that handle holds the error message and must still be closed.
  Db db(raw);
  if (rc != SQLITE_OK) {
    return Error{db ? sql_error_text(db.get()) : std::string(sqlite3_errstr(rc))};
  }
  sqlite3_busy_timeout(db.get(), 5000);
  if (auto s = exec_sql(db.get(), "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"); !s.ok()) {
    return s.error();
  }
  if (auto s = exec_sql(db.get(), kSchema); !s.ok()) return s.error();
  if (auto s = add_kind_column(db.get()); !s.ok()) return s.error();
  if (auto s = exec_sql(db.get(), kIndexes); !s.ok()) return s.error();
  return db;
}

// `fail` reads the message before its ROLLBACK, since the rollback would replace the connection's
// last error.
Result<std::int64_t> create_batch(sqlite3* db, std::string_view kind, const std::string& root,
                                  const std::vector<PlannedRename>& items) {
  if (auto begun = exec_sql(db, "BEGIN DEFERRED"); !begun.ok()) return begun.error();
  auto fail = [db]() -> Error {
    Error error{sql_error_text(db)};
    if (sqlite3_get_autocommit(db) == 0) (void)exec_sql(db, "ROLLBACK");
    return error;
  };
  std::int64_t batch_id = 0;
  {
    auto insert = prepare(
        db, "INSERT INTO batches(root, created_at, status, kind) VALUES(?1, ?2, 'planned', ?3)");
    if (!insert.ok()) return fail();
    bind_text(insert->get(), 1, root);
    sqlite3_bind_int64(insert->get(), 2, unix_seconds_now());
    bind_text(insert->get(), 3, kind);
    if (sqlite3_step(insert->get()) != SQLITE_DONE) return fail();
    // The rowid of the insert just made on this connection, used as batch_id for every rename row
    // below.
    batch_id = sqlite3_last_insert_rowid(db);
  }
  {
    auto insert = prepare(db,
                          "INSERT INTO renames(batch_id, old_path, new_path, size, status) "
                          "VALUES(?1, ?2, ?3, ?4, 'pending')");
    if (!insert.ok()) return fail();
    for (const PlannedRename& item : items) {
      // Reset lets the one statement run again; ?1 to ?4 are all rebound for each item.
      sqlite3_reset(insert->get());
      sqlite3_bind_int64(insert->get(), 1, batch_id);
      bind_text(insert->get(), 2, item.old_path);
      bind_text(insert->get(), 3, item.new_path);
      sqlite3_bind_int64(insert->get(), 4, static_cast<sqlite3_int64>(item.size));
      if (sqlite3_step(insert->get()) != SQLITE_DONE) return fail();
    }
  }
  // A failed COMMIT can leave the transaction open, so a rollback is done only when autocommit is
  // off.
  if (auto committed = exec_sql(db, "COMMIT"); !committed.ok()) {
    if (sqlite3_get_autocommit(db) == 0) (void)exec_sql(db, "ROLLBACK");
    return committed.error();
  }
  return batch_id;
}

}  // namespace dravolint::engine
