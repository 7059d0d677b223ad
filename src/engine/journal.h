// engine/journal.h: the change journal, changelog.sqlite.
//
// Every rename or move is written here before the file is touched, and every step of
// carrying it out is recorded, so that a batch can be listed, searched and undone later.
// Each operation opens its own connection with open_changelog and closes it on return.
//   auto db = engine::open_changelog(path);
//   if (!db.ok()) return db.error();
//   auto id = engine::create_batch(db->get(), engine::kKindRename, root, planned);
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace dravolint::engine {

struct DbClose {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct StmtFinalize {
  void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

// Batch kinds (batches.kind).
inline constexpr std::string_view kKindRename = "rename";
inline constexpr std::string_view kKindReorg = "reorg";
inline constexpr std::string_view kKindArchive = "archive";

// Batch statuses (batches.status).
inline constexpr std::string_view kBatchPlanned = "planned";
inline constexpr std::string_view kBatchApplied = "applied";
inline constexpr std::string_view kBatchRolledBack = "rolledback";
inline constexpr std::string_view kBatchPartial = "partial";

// Row statuses (renames.status). An in_progress row may have its file at either path:
// applying never retries it and undo treats it like a done row.
inline constexpr std::string_view kRowPending = "pending";
inline constexpr std::string_view kRowInProgress = "in_progress";
inline constexpr std::string_view kRowDone = "done";
inline constexpr std::string_view kRowFailed = "failed";
inline constexpr std::string_view kRowRolledBack = "rolledback";

// One file to journal: where it is, where it goes, and its size when planned.
struct PlannedRename {
  std::string old_path;
  std::string new_path;
  std::uint64_t size = 0;
};

// The database engine's own message for the last failure on `db`, with no words added.
std::string sql_error_text(sqlite3* db);

// Prepares one statement; the error is the engine's message.
Result<Stmt> prepare(sqlite3* db, std::string_view sql);

// Runs statements that take no parameters and return no rows.
Status exec_sql(sqlite3* db, const char* sql);

// Opens (creating when missing) the journal at `path`: parent folders made ("create data
// dir: {}" on failure), write-ahead log with full synchronous commits, a 5000 ms wait for
// another connection's lock, the schema, and the upgrade of a journal without `kind`.
Result<Db> open_changelog(const std::string& path);

// Writes a planned batch and one pending row per item, in one transaction: either all of
// it is in the journal or nothing is. Returns the new batch id.
Result<std::int64_t> create_batch(sqlite3* db, std::string_view kind, const std::string& root,
                                  const std::vector<PlannedRename>& items);

// Whole seconds since the Unix epoch, 0 before it.
std::int64_t unix_seconds_now();

}  // namespace dravolint::engine
