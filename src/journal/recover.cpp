#include "journal/recover.h"

#include <cstdint>
#include <string>
#include <vector>

#include "journal/file_ops.h"
#include "journal/journal.h"
#include "journal/rows.h"
#include "journal/sqlite.h"
#include "platform/fs.h"

namespace dravolint::journal {
namespace {

Result<std::vector<std::int64_t>> read_planned_batches(sqlite3* db) {
  auto stmt = prepare(db, "SELECT id FROM batches WHERE status='planned' ORDER BY id");
  if (!stmt.ok()) return stmt.error();
  std::vector<std::int64_t> ids;
  Status read = each_row(db, stmt->get(), [&ids](Columns& c) -> Status {
    std::int64_t id = 0;
    if (!c.integer(0, id)) return c.error();
    ids.push_back(id);
    return Ok{};
  });
  if (!read.ok()) return read.error();
  return ids;
}

// Where the row's file is. A change of letter case of one file on a file system that
// ignores case answers to both names: the folder's own spelling tells which one is real.
std::string_view settle_row(const PendingRow& row) {
  bool at_new = platform::is_present(row.new_path);
  bool at_old = platform::is_present(row.old_path);
  if (at_new && at_old && is_case_change_of_same_file(row.old_path, row.new_path)) {
    const auto folder = parent_folder(row.new_path);
    at_new = folder && platform::folder_lists_name(*folder, last_component(row.new_path));
    at_old = folder && platform::folder_lists_name(*folder, last_component(row.old_path));
  }
  return settled_status(at_new, at_old);
}

}  // namespace

std::string_view settled_status(bool new_path_present, bool old_path_present) {
  if (new_path_present && !old_path_present) return kRowDone;
  if (!new_path_present && old_path_present) return kRowPending;
  return kRowFailed;
}

Status settle_interrupted_batches(sqlite3* db) {
  auto batches = read_planned_batches(db);
  if (!batches.ok()) return batches.error();
  std::vector<PendingRow> in_doubt;
  for (const std::int64_t batch_id : batches.value()) {
    auto rows = read_in_progress_rows(db, batch_id);
    if (!rows.ok()) return rows.error();
    for (PendingRow& row : rows.value()) in_doubt.push_back(std::move(row));
  }
  if (in_doubt.empty()) return Ok{};

  auto settling = Transaction::begin(db);
  if (!settling.ok()) return settling.error();
  auto marker = RowMarker::make(db);
  if (!marker.ok()) return marker.error();
  for (const PendingRow& row : in_doubt) {
    if (Status marked = marker->mark(row.id, settle_row(row)); !marked.ok()) return marked.error();
  }
  return settling->commit();
}

}  // namespace dravolint::journal
