#include "engine/undo.h"

#include <algorithm>
#include <cerrno>
#include <set>

#include "engine/apply.h"
#include "engine/file_ops.h"
#include "engine/journal.h"
#include "engine/journal_rows.h"
#include "engine/path_text.h"
#include "platform/fs.h"

namespace dravolint::engine {
namespace {

Result<std::vector<std::string>> read_pruned_dirs(sqlite3* db, std::int64_t batch_id) {
  auto stmt = prepare(db, "SELECT path FROM pruned_dirs WHERE batch_id=?1");
  if (!stmt.ok()) return stmt.error();
  sqlite3_bind_int64(stmt->get(), 1, batch_id);
  std::vector<std::string> paths;
  for (;;) {
    const int rc = sqlite3_step(stmt->get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return Error{sql_error_text(db)};
    if (sqlite3_column_type(stmt->get(), 0) != SQLITE_TEXT) {
      return Error{"Invalid column type at index: 0, name: path"};
    }
    paths.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt->get(), 0)),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt->get(), 0)));
  }
  return paths;
}

Status mark_rolled_back(sqlite3* db, std::int64_t row_id) {
  auto stmt = prepare(db, "UPDATE renames SET status='rolledback' WHERE id=?1");
  if (!stmt.ok()) return stmt.error();
  sqlite3_bind_int64(stmt->get(), 1, row_id);
  if (sqlite3_step(stmt->get()) != SQLITE_DONE) return Error{sql_error_text(db)};
  return Ok{};
}

// Whether the old path is taken by something other than the file now at the current path.
// Presence is judged without following links: a dangling link still holds the name. A name
// that is the current file itself under another letter case does not count.
bool old_path_taken(const PendingRow& row) {
  return platform::is_present(row.old_path) &&
         !is_case_change_of_same_file(row.new_path, row.old_path);
}

Status rollback_on(sqlite3* db, Error error) {
  if (sqlite3_get_autocommit(db) == 0) (void)exec_sql(db, "ROLLBACK");
  return error;
}

// Moves one row's file back, or explains why not. Fails only when a restored row cannot be
// marked: the undo then stops at once.
Status undo_row(sqlite3* db, const PendingRow& row, records::ApplyResult& result) {
  if (platform::is_present(row.new_path) && !old_path_taken(row)) {
    if (auto parent = parent_folder(row.old_path)) (void)platform::make_folders(*parent);
    if (old_path_taken(row)) {
      result.messages.push_back("undo skipped (a file reappeared at the original path): " +
                                row.old_path);
      ++result.skipped;
      return Ok{};
    }
    auto moved = move_file(row.new_path, row.old_path);
    if (!moved.ok()) {
      // Never replaced: a name that appeared at the old path in the last instant stays.
      if (has_os_error(moved.error(), EEXIST) || has_os_error(moved.error(), ENOTEMPTY)) {
        result.messages.push_back("undo skipped (a file reappeared at the original path): " +
                                  row.old_path);
      } else {
        result.messages.push_back("undo failed: " + row.new_path + " (" + moved.error().text + ")");
      }
      ++result.skipped;
      return Ok{};
    }
    if (auto marked = mark_rolled_back(db, row.id); !marked.ok()) return marked.error();
    ++result.applied;
    return Ok{};
  }
  const bool old_present = old_path_taken(row);
  const bool current_present = platform::is_present(row.new_path);
  if (old_present && !current_present) {
    (void)mark_rolled_back(db, row.id);  // already back where it was
    return Ok{};
  }
  result.messages.push_back("undo skipped (unexpected state): " + row.new_path);
  ++result.skipped;
  return Ok{};
}

}  // namespace

void remove_empty_dirs(const std::string& root, const std::vector<std::string>& folders) {
  if (root.empty()) return;
  for (const std::string& folder : folders_to_tidy(root, folders)) {
    if (platform::folder_is_empty(folder)) (void)platform::remove_empty_folder(folder);
  }
}

Result<records::ApplyResult> undo_batch(const std::string& changelog_path, std::int64_t batch_id) {
  auto db = open_changelog(changelog_path);
  if (!db.ok()) return db.error();
  records::ApplyResult result;
  result.batch_id = batch_id;

  const std::string root = read_batch_root(db->get(), batch_id);

  auto pruned = read_pruned_dirs(db->get(), batch_id);
  if (!pruned.ok()) return pruned.error();
  std::stable_sort(pruned->begin(), pruned->end(),
                   [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  for (const std::string& folder : pruned.value()) (void)platform::make_folders(folder);

  auto rows = read_undo_rows(db->get(), batch_id);
  if (!rows.ok()) return rows.error();

  std::vector<std::string> to_tidy;
  std::set<std::string> tidy_seen;
  const std::vector<PendingRow>& all = rows.value();
  for (std::size_t start = 0; start < all.size(); start += kRowsPerCommit) {
    const std::size_t end = std::min(all.size(), start + kRowsPerCommit);
    // The marks of a group commit together. A stop before the commit leaves restored files
    // whose rows still say done: the next undo finds each back at its old path and marks
    // it without moving anything.
    if (auto begun = exec_sql(db->get(), "BEGIN IMMEDIATE"); !begun.ok()) return begun.error();
    for (std::size_t i = start; i < end; ++i) {
      const PendingRow& row = all[i];
      if (auto parent = parent_folder(row.new_path); parent && tidy_seen.insert(*parent).second) {
        to_tidy.push_back(*parent);
      }
      if (auto s = undo_row(db->get(), row, result); !s.ok()) {
        return rollback_on(db->get(), s.error()).error();
      }
    }
    if (auto s = exec_sql(db->get(), "COMMIT"); !s.ok()) {
      return rollback_on(db->get(), s.error()).error();
    }
  }

  remove_empty_dirs(root, to_tidy);

  auto mark = prepare(db->get(), "UPDATE batches SET status=?2 WHERE id=?1");
  if (!mark.ok()) return mark.error();
  const std::string_view status = result.skipped == 0 ? kBatchRolledBack : kBatchPartial;
  sqlite3_bind_int64(mark->get(), 1, batch_id);
  sqlite3_bind_text(mark->get(), 2, status.data(), static_cast<int>(status.size()), SQLITE_STATIC);
  if (sqlite3_step(mark->get()) != SQLITE_DONE) return Error{sql_error_text(db->get())};
  return result;
}

}  // namespace dravolint::engine
