#include "journal/sqlite.h"

#include <cerrno>
#include <utility>

#include "platform/path_text.h"

namespace dravolint::journal {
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

// The data folder's disk (or the user's quota on it) is full. SQLite reports a log index it
// could not size as an I/O error, so the system's own error number decides.
bool disk_is_full(sqlite3* db) {
  const int code = sqlite3_errcode(db) & 0xff;
  if (code == SQLITE_FULL) return true;
  if (code != SQLITE_IOERR && code != SQLITE_CANTOPEN) return false;
  const int err = sqlite3_system_errno(db);
  return err == ENOSPC || err == EDQUOT;
}

// A data folder or disk that refuses writes: mounted read-only, or not this account's to
// change. SQLite opens such a journal read-only where it can and says so at the first write,
// or cannot make the write-ahead log beside it.
bool cannot_write(sqlite3* db) {
  const int code = sqlite3_errcode(db) & 0xff;
  if (code == SQLITE_READONLY) return true;
  if (code != SQLITE_CANTOPEN) return false;
  const int err = sqlite3_system_errno(db);
  return err == EROFS || err == EACCES || err == EPERM;
}

bool is_locked(sqlite3* db) {
  const int code = sqlite3_errcode(db) & 0xff;
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// The folder holding the journal `db` has open, or the empty text.
std::string journal_folder(sqlite3* db) {
  const char* file = sqlite3_db_filename(db, "main");
  if (file == nullptr || *file == '\0') return {};
  return platform::parent_folder(file).value_or(std::string());
}

}  // namespace

std::string unwritable_journal_text(const std::string& folder, std::string_view engine) {
  return "Dravolint's data folder" + (folder.empty() ? "" : " (" + folder + ")") +
         " can't be written, so the change journal cannot record anything there: make the "
         "folder writable (or its disk no longer read-only), then try again (" +
         std::string(engine) + ").";
}

std::string sql_error_text(sqlite3* db) {
  const std::string engine = sqlite3_errmsg(db);
  if (disk_is_full(db)) {
    const std::string folder = journal_folder(db);
    return "The disk holding Dravolint's data folder" +
           (folder.empty() ? "" : " (" + folder + ")") +
           " is full: free some space on it, then try again (" + engine + ").";
  }
  if (const int code = sqlite3_errcode(db) & 0xff;
      code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
    // Met after the journal opened well (a damaged page deep in it): setting it aside is the
    // user's act, while no window or command has it open.
    const char* file = sqlite3_db_filename(db, "main");
    const std::string named = file == nullptr || *file == '\0' ? "" : std::string(file) + " ";
    return "The change journal " + named + "is damaged (" + engine +
           "). Close every Dravolint window, then set it aside by adding .corrupt to its name; "
           "a new, empty journal then starts in its place.";
  }
  if (cannot_write(db)) return unwritable_journal_text(journal_folder(db), engine);
  if (is_locked(db)) {
    return "Another program has the change journal open and locked: close it, then try again (" +
           engine + ").";
  }
  if ((sqlite3_errcode(db) & 0xff) == SQLITE_IOERR) {
    // A write or a flush the disk refused. SQLite says only "disk I/O error", and the system's
    // error number is often gone by the time it reports (a failed flush is followed by the
    // rollback's own calls), so a full disk cannot always be told from a failing one.
    const std::string folder = journal_folder(db);
    return "The disk holding Dravolint's change journal" +
           (folder.empty() ? "" : " (" + folder + ")") +
           " could not save it: it may be full or failing. Free some space on it or check the "
           "disk, then try again (" +
           engine + ").";
  }
  return engine;
}

Error sql_error(sqlite3* db) {
  const int code = sqlite3_errcode(db) & 0xff;
  const bool damaged = code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
  return Error{sql_error_text(db), disk_is_full(db) ? ENOSPC : damaged ? EUCLEAN : 0};
}

Result<Stmt> prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(raw);
    return sql_error(db);
  }
  return Stmt(raw);
}

Status exec_sql(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    sqlite3_free(message);  // the same text as the connection's own message
    return sql_error(db);
  }
  return Ok{};
}

void bind(sqlite3_stmt* stmt, int index, std::int64_t value) {
  sqlite3_bind_int64(stmt, index, value);
}

void bind(sqlite3_stmt* stmt, int index, std::string_view value) {
  sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

void bind_uncopied(sqlite3_stmt* stmt, int index, std::string_view value) {
  sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
}

Status step_done(sqlite3* db, sqlite3_stmt* stmt) {
  const int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  if (rc != SQLITE_DONE) return sql_error(db);
  return Ok{};
}

Result<Transaction> Transaction::begin(sqlite3* db, Mode mode) {
  const char* sql = mode == Mode::immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED";
  if (Status begun = exec_sql(db, sql); !begun.ok()) return begun.error();
  return Transaction(db);
}

Transaction::Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Transaction::~Transaction() {
  if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) (void)exec_sql(db_, "ROLLBACK");
}

Status Transaction::commit() {
  sqlite3* db = std::exchange(db_, nullptr);
  if (Status committed = exec_sql(db, "COMMIT"); !committed.ok()) {
    if (sqlite3_get_autocommit(db) == 0) (void)exec_sql(db, "ROLLBACK");
    return committed.error();
  }
  return Ok{};
}

ReadSnapshot::ReadSnapshot(sqlite3* db) {
  // Reads still work without it, each on its own snapshot.
  if (sqlite3_get_autocommit(db) != 0 && exec_sql(db, "BEGIN DEFERRED").ok()) db_ = db;
}

ReadSnapshot::~ReadSnapshot() {
  if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) (void)exec_sql(db_, "COMMIT");
}

bool Columns::integer(int index, std::int64_t& out) {
  if (sqlite3_column_type(stmt_, index) != SQLITE_INTEGER) return fail(index);
  out = sqlite3_column_int64(stmt_, index);
  return true;
}

bool Columns::text(int index, std::string& out) {
  if (sqlite3_column_type(stmt_, index) != SQLITE_TEXT) return fail(index);
  out.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index)),
             static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
  return true;
}

bool Columns::fail(int index) {
  const char* name = sqlite3_column_name(stmt_, index);
  error_ =
      Error{std::string("Invalid column type ") + type_name(sqlite3_column_type(stmt_, index)) +
            " at index: " + std::to_string(index) + ", name: " + (name ? name : "")};
  return false;
}

}  // namespace dravolint::journal
