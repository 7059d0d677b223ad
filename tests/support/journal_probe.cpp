/*
 * Opens the journal read-only through the SQLite C API for each query and flattens every result
 * row into one string, so tests compare plain text. row_statuses and batch_status are fixed
 * queries built on query_rows, with the batch id spliced into the SQL as a number.
 */
#include "support/journal_probe.h"

#include <gtest/gtest.h>

namespace dravolint::testing {

std::vector<std::string> query_rows(const std::string& path, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  // On failure sqlite3_open_v2 may still hand back a handle that carries the error message, so the
  // handle is read for the message and then closed here too.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  } else {
    // Stepping stops at the first result that is not a row, so an error partway through ends the
    // rows without a test failure.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (i > 0) row += "|";
        const unsigned char* text = sqlite3_column_text(stmt, i);
        row += text ? reinterpret_cast<const char*>(text) : "NULL";
      }
      rows.push_back(row);
    }
  }
  // When prepare failed, stmt is still null, and finalizing a null statement does nothing.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

std::vector<std::string> row_statuses(const std::string& path, std::int64_t batch_id) {
  return query_rows(path, "SELECT status FROM renames WHERE batch_id=" + std::to_string(batch_id) +
                              " ORDER BY id");
}

std::string batch_status(const std::string& path, std::int64_t batch_id) {
  auto rows = query_rows(path, "SELECT status FROM batches WHERE id=" + std::to_string(batch_id));
  // A missing batch yields no rows, hence "".
  return rows.empty() ? "" : rows.front();
}

}  // namespace dravolint::testing
