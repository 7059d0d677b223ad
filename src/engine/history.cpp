/*
 * Reads the change journal for listing, searching, undo previews and reports, turning a result row
 * into a record only when every column holds the expected SQLite storage class. Each public query
 * opens its own connection with open_changelog, prepares its SQL with prepare and steps it with
 * each_row, which hands every row to a reader built on Columns. search_history and preview_undo
 * build a WHERE clause and a list of positional Params, and run_search then runs a COUNT and a
 * capped SELECT with the same bindings. read_history_for_report reads batches and then their
 * renames inside one deferred read transaction, which it always rolls back.
 */
#include "engine/history.h"

#include <utility>

#include "engine/journal.h"
#include "text/unicode.h"

namespace dravolint::engine {
namespace {

// Maps a storage-class code to the word used in error text; any other code, SQLITE_NULL included,
// reads "Null".
const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

// The message names the column's actual storage class, its zero-based index, and its name, or an
// empty name when sqlite3_column_name gives null.
Error column_type_error(sqlite3_stmt* stmt, int index) {
  const char* name = sqlite3_column_name(stmt, index);
  return Error{std::string("Invalid column type ") + type_name(sqlite3_column_type(stmt, index)) +
               " at index: " + std::to_string(index) + ", name: " + (name ? name : "")};
}

// Reads typed columns of the current row; a journal written by another program may hold
// other types, and guessing a value would put a wrong fact in front of the user.
class Columns {
 public:
  // Does not own `stmt`; the statement must be on a row, that is, its last step returned
  // SQLITE_ROW.
  explicit Columns(sqlite3_stmt* stmt) : stmt_(stmt) {}

  // No conversion is done: a REAL or TEXT column fails rather than being cast by SQLite, and `out`
  // is left as it was.
  bool integer(int index, std::int64_t& out) {
    if (sqlite3_column_type(stmt_, index) != SQLITE_INTEGER) return fail(index);
    out = sqlite3_column_int64(stmt_, index);
    return true;
  }
  // The length comes from sqlite3_column_bytes, called after sqlite3_column_text, so bytes after
  // an embedded NUL are kept and no terminator is relied on.
  bool text(int index, std::string& out) {
    if (sqlite3_column_type(stmt_, index) != SQLITE_TEXT) return fail(index);
    out.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index)),
               static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
    return true;
  }
  // Meaningful only after integer or text has returned false.
  Error error() const { return error_; }

 private:
  // Returns false so that the readers below can chain calls with ||; the chain stops at the first
  // bad column, so error_ names that column.
  bool fail(int index) {
    error_ = column_type_error(stmt_, index);
    return false;
  }
  sqlite3_stmt* stmt_;
  Error error_;
};

// One value bound to a positional parameter.
struct Param {
  // Picks which of `text` and `number` is bound; the other field is ignored.
  bool is_text = false;
  std::string text;
  std::int64_t number = 0;
};

// SQLite parameters are 1-based, so params[0] binds ?1: the vector must list values in the order
// their ? marks appear in the SQL. With SQLITE_TRANSIENT, SQLite copies the text, so `params` need
// not outlive the statement.
Status bind_params(sqlite3* db, sqlite3_stmt* stmt, const std::vector<Param>& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int index = static_cast<int>(i + 1);
    const Param& p = params[i];
    const int rc = p.is_text ? sqlite3_bind_text(stmt, index, p.text.data(),
                                                 static_cast<int>(p.text.size()), SQLITE_TRANSIENT)
                             : sqlite3_bind_int64(stmt, index, p.number);
    if (rc != SQLITE_OK) return Error{sql_error_text(db)};
  }
  return Ok{};
}

// Steps `stmt` to the end, handing each row to `read_row`, which returns Status.
template <typename ReadRow>
Status each_row(sqlite3* db, sqlite3_stmt* stmt, ReadRow read_row) {
  // Ends on SQLITE_DONE. Any other code that is not a row, such as a lock still held when the busy
  // wait runs out, ends with the engine's message. A failing row stops the loop, and rows already
  // handed to the caller stay where the caller put them.
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return Ok{};
    if (rc != SQLITE_ROW) return Error{sql_error_text(db)};
    if (auto read = read_row(stmt); !read.ok()) return read.error();
  }
}

// An absent filter and a filter of only white space both become empty, and the callers treat empty
// as "no filter".
std::string trimmed(const std::optional<std::string>& text) {
  if (!text) return {};
  return std::string(text::trim_white_space(*text));
}

}  // namespace

// The column order must match the SELECT in query_batches: id, root, created_at, status, count,
// kind.
Result<records::BatchSummary> read_batch_summary_row(sqlite3_stmt* stmt) {
  records::BatchSummary b;
  Columns c(stmt);
  if (!c.integer(0, b.id) || !c.text(1, b.root) || !c.integer(2, b.created_at) ||
      !c.text(3, b.status) || !c.integer(4, b.count) || !c.text(5, b.kind)) {
    return c.error();
  }
  return b;
}

// The column order must match the row SELECT in run_search.
Result<records::HistoryRow> read_history_row(sqlite3_stmt* stmt) {
  records::HistoryRow r;
  Columns c(stmt);
  if (!c.text(0, r.old_path) || !c.text(1, r.new_path) || !c.integer(2, r.size) ||
      !c.integer(3, r.batch_id) || !c.text(4, r.batch_kind) || !c.text(5, r.batch_status) ||
      !c.integer(6, r.created_at)) {
    return c.error();
  }
  return r;
}

// The column order must match the batch SELECT in read_history_for_report.
Result<ReportBatch> read_report_batch_row(sqlite3_stmt* stmt) {
  ReportBatch b;
  Columns c(stmt);
  if (!c.integer(0, b.id) || !c.text(1, b.root) || !c.integer(2, b.created_at) ||
      !c.text(3, b.status) || !c.text(4, b.kind)) {
    return c.error();
  }
  return b;
}

// The column order must match the rename SELECT in read_history_for_report.
Result<ReportRename> read_report_rename_row(sqlite3_stmt* stmt) {
  ReportRename r;
  Columns c(stmt);
  if (!c.text(0, r.old_path) || !c.text(1, r.new_path) || !c.integer(2, r.size) ||
      !c.text(3, r.status)) {
    return c.error();
  }
  return r;
}

// The LEFT JOIN keeps a batch that has no renames, and COUNT(r.id) gives it 0 because it counts
// only non-null ids. Batches come out newest id first.
Result<std::vector<records::BatchSummary>> query_batches(const std::string& changelog_path) {
  auto db = open_changelog(changelog_path);
  if (!db.ok()) return db.error();
  auto stmt = prepare(db->get(),
                      "SELECT b.id, b.root, b.created_at, b.status, COUNT(r.id), b.kind\n"
                      "FROM batches b LEFT JOIN renames r ON r.batch_id=b.id\n"
                      "GROUP BY b.id ORDER BY b.id DESC");
  if (!stmt.ok()) return stmt.error();
  std::vector<records::BatchSummary> batches;
  auto read = each_row(db->get(), stmt->get(), [&batches](sqlite3_stmt* s) -> Status {
    auto row = read_batch_summary_row(s);
    if (!row.ok()) return row.error();
    batches.push_back(std::move(row.value()));
    return Ok{};
  });
  if (!read.ok()) return read.error();
  return batches;
}

// Matches the trimmed text anywhere in a path. Backslash is the escape character, which agrees
// with ESCAPE '\' in search_history. Example: " a_b% " trims to "a_b%" and becomes "%a\_b\%%".
std::string like_pattern(std::string_view text) {
  const std::string_view core = text::trim_white_space(text);
  std::string pattern = "%";
  // Backslashes first, so the escapes added for "%" and "_" are not doubled again.
  for (char ch : core) {
    if (ch == '\\') pattern += "\\\\";
    else if (ch == '%') pattern += "\\%";
    else if (ch == '_') pattern += "\\_";
    else pattern += ch;
  }
  pattern += '%';
  return pattern;
}

namespace {

// The count query and the row query share this source, so `conditions` may use the aliases r and b
// in both.
constexpr const char* kRowSource = "FROM renames r JOIN batches b ON b.id = r.batch_id";

// Counts every row that meets `conditions`, then reads at most `cap` of them in `order`.
Result<records::HistorySearchResult> run_search(const std::string& changelog_path,
                                                const std::string& conditions,
                                                const std::vector<Param>& params,
                                                const char* order, std::int64_t cap) {
  auto db = open_changelog(changelog_path);
  if (!db.ok()) return db.error();
  // `conditions` is pasted into the SQL text. It must be a non-empty expression, and its values
  // must come only through `params`.
  const std::string where = "WHERE " + conditions;

  records::HistorySearchResult result;
  {
    // The count statement sits in its own block, so it is finalized before the row query is
    // prepared.
    auto count = prepare(db->get(), std::string("SELECT COUNT(*) ") + kRowSource + " " + where);
    if (!count.ok()) return count.error();
    if (auto bound = bind_params(db->get(), count->get(), params); !bound.ok()) {
      return bound.error();
    }
    // COUNT(*) always yields one row, so any other result is treated as an error.
    if (sqlite3_step(count->get()) != SQLITE_ROW) return Error{sql_error_text(db->get())};
    result.total = sqlite3_column_int64(count->get(), 0);
  }

  // A cap below 1 becomes 0, and LIMIT 0 returns no rows while the total is still counted.
  // Example: with cap -5 and 3 matches, rows is empty and truncated is true.
  result.cap = cap < 1 ? 0 : cap;
  auto rows = prepare(db->get(),
                      std::string("SELECT r.old_path, r.new_path, r.size, r.batch_id, b.kind, "
                                  "b.status, b.created_at\n") +
                          kRowSource + "\n" + where + "\n" + order + "\nLIMIT " +
                          std::to_string(result.cap));
  if (!rows.ok()) return rows.error();
  // Each statement has its own bindings, so the same params are bound again here.
  if (auto bound = bind_params(db->get(), rows->get(), params); !bound.ok()) return bound.error();
  auto read = each_row(db->get(), rows->get(), [&result](sqlite3_stmt* s) -> Status {
    auto row = read_history_row(s);
    if (!row.ok()) return row.error();
    result.rows.push_back(std::move(row.value()));
    return Ok{};
  });
  if (!read.ok()) return read.error();
  // Compares the full count with the cap, not with the number of rows read.
  result.truncated = result.total > result.cap;
  return result;
}

}  // namespace

// Each filter adds one AND clause and pushes its values in the order of its ? marks. Results are
// ordered newest batch first, and by newest row within a batch.
Result<records::HistorySearchResult> search_history(const std::string& changelog_path,
                                                    const records::SearchFilters& filters,
                                                    std::int64_t cap) {
  // Pending and failed rows never appear in a search.
  std::string conditions = "r.status IN ('done','rolledback','in_progress')";
  std::vector<Param> params;
  if (const std::string text = trimmed(filters.text); !text.empty()) {
    // The C++ escape yields ESCAPE '\' in SQL, and the same pattern is pushed twice, once for each
    // LIKE.
    conditions += " AND (r.old_path LIKE ? ESCAPE '\\' OR r.new_path LIKE ? ESCAPE '\\')";
    const std::string pattern = like_pattern(text);
    params.push_back({true, pattern, 0});
    params.push_back({true, pattern, 0});
  }
  if (filters.batch_id) {
    conditions += " AND r.batch_id = ?";
    params.push_back({false, {}, *filters.batch_id});
  }
  if (const std::string kind = trimmed(filters.kind); !kind.empty()) {
    conditions += " AND b.kind = ?";
    params.push_back({true, kind, 0});
  }
  if (const std::string status = trimmed(filters.status); !status.empty()) {
    conditions += " AND b.status = ?";
    params.push_back({true, status, 0});
  }
  if (filters.from) {
    conditions += " AND b.created_at >= ?";
    params.push_back({false, {}, *filters.from});
  }
  if (filters.to) {
    conditions += " AND b.created_at <= ?";
    params.push_back({false, {}, *filters.to});
  }
  return run_search(changelog_path, conditions, params, "ORDER BY b.created_at DESC, r.id DESC",
                    cap);
}

// Selects the same rows as read_undo_rows, done and in_progress, in the same newest-id-first
// order, so the preview lists them as undo would take them.
Result<records::HistorySearchResult> preview_undo(const std::string& changelog_path,
                                                  std::int64_t batch_id, std::int64_t cap) {
  return run_search(changelog_path,
                    "r.batch_id = ? AND r.status IN ('done','in_progress')",
                    {Param{false, {}, batch_id}}, "ORDER BY r.id DESC", cap);
}

// The deferred transaction makes both queries read one snapshot, so every rename matches a listed
// batch. Nothing is written, so the transaction always ends in ROLLBACK. `fail` rolls back only
// while a transaction is still open.
Result<std::vector<ReportBatch>> read_history_for_report(const std::string& changelog_path) {
  auto db = open_changelog(changelog_path);
  if (!db.ok()) return db.error();
  sqlite3* handle = db->get();
  if (auto begun = exec_sql(handle, "BEGIN DEFERRED"); !begun.ok()) return begun.error();
  auto fail = [handle](Error error) -> Error {
    if (sqlite3_get_autocommit(handle) == 0) (void)exec_sql(handle, "ROLLBACK");
    return error;
  };

  std::vector<ReportBatch> batches;
  {
    // Batches come out in ascending id order, oldest first.
    auto stmt = prepare(handle, "SELECT id, root, created_at, status, kind FROM batches ORDER BY id ASC");
    if (!stmt.ok()) return fail(stmt.error());
    auto read = each_row(handle, stmt->get(), [&batches](sqlite3_stmt* s) -> Status {
      auto row = read_report_batch_row(s);
      if (!row.ok()) return row.error();
      batches.push_back(std::move(row.value()));
      return Ok{};
    });
    if (!read.ok()) return fail(read.error());
  }
  {
    auto stmt = prepare(handle,
                        "SELECT old_path, new_path, size, status FROM renames WHERE batch_id=?1 "
                        "ORDER BY id ASC");
    if (!stmt.ok()) return fail(stmt.error());
    // One prepared statement is reused: reset lets it run again, and rebinding ?1 replaces the
    // previous batch id.
    for (ReportBatch& batch : batches) {
      sqlite3_reset(stmt->get());
      sqlite3_bind_int64(stmt->get(), 1, batch.id);
      auto read = each_row(handle, stmt->get(), [&batch](sqlite3_stmt* s) -> Status {
        auto row = read_report_rename_row(s);
        if (!row.ok()) return row.error();
        batch.renames.push_back(std::move(row.value()));
        return Ok{};
      });
      if (!read.ok()) return fail(read.error());
    }
  }
  // Ends the read transaction; if this fails, `fail` rolls back only when a transaction is still
  // open.
  if (auto ended = exec_sql(handle, "ROLLBACK"); !ended.ok()) return fail(ended.error());
  return batches;
}

}  // namespace dravolint::engine
