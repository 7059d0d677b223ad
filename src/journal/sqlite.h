// journal/sqlite.h: the journal's own use of SQLite. Private to journal/: no other module
// and no public header of this one includes it.
//
// One owner per handle (Db, Stmt), one Transaction guard that rolls back unless committed,
// one typed column reader and one row loop, so every statement in the module is written the
// same way:
//   auto stmt = prepare(db, "SELECT id, root FROM batches WHERE id=?1");
//   if (!stmt.ok()) return stmt.error();
//   bind(stmt->get(), 1, batch_id);
//   Status read = each_row(db, stmt->get(), [&](Columns& c) -> Status { ... });
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "journal/journal.h"
#include "platform/process_lock.h"
#include "result.h"

namespace dravolint::journal {

struct DbClose {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct StmtFinalize {
  void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

// What a Changelog holds: the connection, and once it writes batches this process's hold
// on the apply lock, which tells every other process that a writer is alive.
struct Changelog::Connection {
  Db db;
  std::string path;
  std::optional<platform::ProcessLock> apply_lock;  // released before the connection closes
};

// Takes this process's hold on the journal's apply lock for `changelog` and keeps it until
// the changelog closes. Waits up to 5 s for another process that writes; then refuses with
// kApplyLockBusy. When no holder in this process had it, every batch a dead writer left in
// doubt is settled first. Everything that creates, applies or undoes a batch calls it.
Status hold_apply_lock(Changelog& changelog);

// The lock is a plain file lock any program may take (a backup or sync tool that locks what
// it copies), so the words never claim that Dravolint holds it.
inline constexpr std::string_view kApplyLockBusy =
    "Another Dravolint window or another program is holding the change journal's lock, so no "
    "batch can be applied or undone now. Try again when it has finished.";

namespace detail {
struct ChangelogAccess {
  static Changelog::Connection& connection(Changelog& changelog) { return *changelog.connection_; }
  static sqlite3* db(const Changelog& changelog) { return changelog.connection_->db.get(); }
  static const std::string& path(const Changelog& changelog) { return changelog.connection_->path; }
};
}  // namespace detail

inline sqlite3* raw_db(const Changelog& changelog) {
  return detail::ChangelogAccess::db(changelog);
}

// The database engine's message for the last failure on `db`. Where the failure has a cause
// the user can act on, plain words saying what to do come first and the engine's message
// follows in brackets: the data folder's disk is full ("disk I/O error" is all SQLite says
// when it cannot size the log's index there), another program holds the journal locked, or
// the disk refused a write or a flush of the journal for a reason it does not tell (full or
// failing).
std::string sql_error_text(sqlite3* db);

// The words for a data folder (`folder`, may be empty) whose disk or permissions refuse the
// journal's writes; `engine` is what SQLite or the system said, shown in brackets.
std::string unwritable_journal_text(const std::string& folder, std::string_view engine);

// sql_error_text as an Error; os_errno is ENOSPC when the data folder's disk is full, and
// EUCLEAN when the journal is damaged (no database, or a malformed one).
Error sql_error(sqlite3* db);

// Prepares one statement; the error is the engine's message.
Result<Stmt> prepare(sqlite3* db, std::string_view sql);

// Runs statements that take no parameters and return no rows.
Status exec_sql(sqlite3* db, const char* sql);

// Binds one positional parameter (text is copied).
void bind(sqlite3_stmt* stmt, int index, std::int64_t value);
void bind(sqlite3_stmt* stmt, int index, std::string_view value);
// Binds text without copying it: the text must outlive the statement's next step.
void bind_uncopied(sqlite3_stmt* stmt, int index, std::string_view value);

// Runs a statement that returns no rows, once, and resets it for the next use.
Status step_done(sqlite3* db, sqlite3_stmt* stmt);

// An open write transaction: BEGIN IMMEDIATE on creation (or DEFERRED for read-only work),
// ROLLBACK on destruction unless commit() succeeded. A failed commit rolls back too.
class Transaction {
 public:
  enum class Mode { immediate, deferred };
  static Result<Transaction> begin(sqlite3* db, Mode mode = Mode::immediate);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  Status commit();

 private:
  explicit Transaction(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

// One snapshot for a run of reads (and one take of the file's locks, not one per
// statement): a deferred transaction, ended when this goes, or nothing where the caller's own
// transaction is open already.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(sqlite3* db);
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;
  ~ReadSnapshot();

 private:
  sqlite3* db_ = nullptr;  // set while this holds a transaction of its own
};

// Reads typed columns of the current row. A journal written by another program may hold
// other types, and guessing a value would put a wrong fact in front of the user: a column
// of another type fails with "Invalid column type {Type} at index: {i}, name: {name}".
class Columns {
 public:
  explicit Columns(sqlite3_stmt* stmt) : stmt_(stmt) {}
  bool integer(int index, std::int64_t& out);
  bool text(int index, std::string& out);
  const Error& error() const { return error_; }

 private:
  bool fail(int index);
  sqlite3_stmt* stmt_;
  Error error_{""};
};

// Steps `stmt` to the end, handing each row to `read_row(Columns&)`, which returns Status.
// Stops at the first failure of either.
template <typename ReadRow>
Status each_row(sqlite3* db, sqlite3_stmt* stmt, ReadRow read_row) {
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return Ok{};
    if (rc != SQLITE_ROW) return sql_error(db);
    Columns columns(stmt);
    if (Status read = read_row(columns); !read.ok()) return read.error();
  }
}

}  // namespace dravolint::journal
