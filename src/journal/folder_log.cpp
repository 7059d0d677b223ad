#include "journal/folder_log.h"

#include <optional>

#include "journal/rows.h"

namespace dravolint::journal {

FoldersBeneathRoot::Events FolderLog::events() {
  return FoldersBeneathRoot::Events{
      [this](const std::string& path, const platform::FolderIdentity& id) { made(path, id); },
      [this](const std::string& path, const platform::FolderIdentity& id) { removed(path, id); }};
}

// Each step is kept as well as it can be: a step not kept costs a later undo its tidying or
// its folder, never a file, and must not stop the files' own work.
void FolderLog::made(const std::string& path, const platform::FolderIdentity& id) {
  if (records_made_) {
    if (auto insert = prepare(db_, "INSERT INTO made_dirs(batch_id, path) VALUES(?1, ?2)");
        insert.ok()) {
      bind(insert->get(), 1, batch_id_);
      bind(insert->get(), 2, std::string_view(path));
      (void)step_done(db_, insert->get());
    }
  }
  const std::string key = keys_.of(path);
  std::optional<std::string> was;
  if (auto gone = prepare(db_, "SELECT folder_id FROM gone_dirs WHERE key=?1"); gone.ok()) {
    bind(gone->get(), 1, std::string_view(key));
    (void)each_row(db_, gone->get(), [&was](Columns& c) -> Status {
      std::string text;
      if (c.text(0, text)) was = std::move(text);
      return Ok{};
    });
  }
  if (!was) return;
  const std::string now = root_id_text(id);
  if (auto take = prepare(db_, "UPDATE batches SET root_id=?2 WHERE root_id=?1"); take.ok()) {
    bind(take->get(), 1, std::string_view(*was));
    bind(take->get(), 2, std::string_view(now));
    (void)step_done(db_, take->get());
  }
  if (auto done = prepare(db_, "DELETE FROM gone_dirs WHERE key=?1"); done.ok()) {
    bind(done->get(), 1, std::string_view(key));
    (void)step_done(db_, done->get());
  }
}

void FolderLog::removed(const std::string& path, const platform::FolderIdentity& id) {
  const std::string key = keys_.of(path);
  const std::string had = root_id_text(id);
  if (auto note = prepare(db_, "INSERT OR REPLACE INTO gone_dirs(key, folder_id) VALUES(?1, ?2)");
      note.ok()) {
    bind(note->get(), 1, std::string_view(key));
    bind(note->get(), 2, std::string_view(had));
    (void)step_done(db_, note->get());
  }
  if (auto forget = prepare(db_, "DELETE FROM made_dirs WHERE batch_id=?1 AND path=?2");
      forget.ok()) {
    bind(forget->get(), 1, batch_id_);
    bind(forget->get(), 2, std::string_view(path));
    (void)step_done(db_, forget->get());
  }
}

Result<std::vector<std::string>> read_made_dirs(sqlite3* db, std::int64_t batch_id) {
  auto stmt = prepare(db, "SELECT path FROM made_dirs WHERE batch_id=?1 ORDER BY id");
  if (!stmt.ok()) return stmt.error();
  bind(stmt->get(), 1, batch_id);
  std::vector<std::string> paths;
  Status read = each_row(db, stmt->get(), [&paths](Columns& c) -> Status {
    std::string path;
    if (!c.text(0, path)) return c.error();
    paths.push_back(std::move(path));
    return Ok{};
  });
  if (!read.ok()) return read.error();
  return paths;
}

bool batch_keeps_made_dirs(sqlite3* db, std::int64_t batch_id) {
  auto stmt = prepare(db, "SELECT made_kept FROM batches WHERE id=?1");
  if (!stmt.ok()) return false;
  bind(stmt->get(), 1, batch_id);
  std::int64_t kept = 0;
  (void)each_row(db, stmt->get(), [&kept](Columns& c) -> Status {
    if (!c.integer(0, kept)) kept = 0;
    return Ok{};
  });
  return kept != 0;
}

}  // namespace dravolint::journal
