/*
 * Reads one batch back from the journal, opened read-only. Each function prepares one query bound
 * to the batch id and walks its rows with each_row; failing to open, prepare or read a column
 * returns that error. query_batch_root keeps the first root found, and read_batch_renames gathers
 * the batch's done and in_progress rows in id order, dropping in_progress rows the disk does not
 * bear out.
 */
#include "journal/batch_renames.h"

#include "journal/sqlite.h"
#include "platform/fs.h"

namespace dravolint::journal {

Result<std::optional<std::string>> query_batch_root(const std::string& changelog_path,
                                                    std::int64_t batch_id) {
  auto changelog = open_changelog_to_read(changelog_path);
  if (!changelog.ok()) return changelog.error();
  sqlite3* db = raw_db(*changelog);
  auto stmt = prepare(db, "SELECT root FROM batches WHERE id=?1");
  if (!stmt.ok()) return stmt.error();
  bind(stmt->get(), 1, batch_id);
  std::optional<std::string> root;
  Status read = each_row(db, stmt->get(), [&](Columns& c) -> Status {
    // Only the first row's root is kept; any later row is passed over.
    if (root) return Ok{};
    std::string text;
    if (!c.text(0, text)) return c.error();
    root = std::move(text);
    return Ok{};
  });
  if (!read.ok()) return read.error();
  // Left empty when no row matched, so a missing batch is not an error.
  return root;
}

Result<std::vector<RenamePair>> read_batch_renames(const std::string& changelog_path,
                                                   std::int64_t batch_id) {
  auto changelog = open_changelog_to_read(changelog_path);
  if (!changelog.ok()) return changelog.error();
  sqlite3* db = raw_db(*changelog);
  auto stmt =
      prepare(db,
              "SELECT old_path, new_path, status FROM renames\n"
              "             WHERE batch_id=?1 AND status IN ('done','in_progress') ORDER BY id");
  if (!stmt.ok()) return stmt.error();
  bind(stmt->get(), 1, batch_id);
  std::vector<RenamePair> pairs;
  Status read = each_row(db, stmt->get(), [&](Columns& c) -> Status {
    RenamePair pair;
    std::string status;
    if (!c.text(0, pair.old_path) || !c.text(1, pair.new_path) || !c.text(2, status))
      return c.error();
    // A row begun but never finished counts only where the file really arrived.
    if (status == "in_progress" &&
        (!platform::is_present(pair.new_path) || platform::is_present(pair.old_path))) {
      // Returning Ok skips this row but lets the walk go on to the next one.
      return Ok{};
    }
    pairs.push_back(std::move(pair));
    return Ok{};
  });
  if (!read.ok()) return read.error();
  return pairs;
}

}  // namespace dravolint::journal
