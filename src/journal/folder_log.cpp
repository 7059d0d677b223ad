#include "journal/folder_log.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "journal/rows.h"
#include "platform/path_text.h"

namespace dravolint::journal {

FoldersBeneathRoot::Events FolderLog::events() {
  return FoldersBeneathRoot::Events{
      [this](const std::string& path, const platform::FolderIdentity& id) { made(path, id); },
      [this](const std::string& path, const platform::FolderIdentity& id) { removed(path, id); }};
}

void FolderLog::set_owner(const std::string& key, std::int64_t owner) {
  auto stmt =
      owner != 0
          ? prepare(db_, "INSERT OR REPLACE INTO folder_owners(key, batch_id) VALUES(?1, ?2)")
          : prepare(db_, "DELETE FROM folder_owners WHERE key=?1");
  if (!stmt.ok()) return;
  bind(stmt->get(), 1, std::string_view(key));
  if (owner != 0) bind(stmt->get(), 2, owner);
  (void)step_done(db_, stmt->get());
}

// Each step is kept as well as it can be: a step not kept costs a later undo its tidying or
// its folder, never a file, and must not stop the files' own work.
void FolderLog::made(const std::string& path, const platform::FolderIdentity& id) {
  const std::string key = keys_.of(path);
  if (mode_ == Mode::apply) {
    if (auto insert = prepare(db_, "INSERT INTO made_dirs(batch_id, path, key) VALUES(?1, ?2, ?3)");
        insert.ok()) {
      bind(insert->get(), 1, batch_id_);
      bind(insert->get(), 2, std::string_view(path));
      bind(insert->get(), 3, std::string_view(key));
      (void)step_done(db_, insert->get());
    }
    set_owner(key, batch_id_);
  } else if (auto restored = restoring_.find(path); restored != restoring_.end()) {
    set_owner(key, restored->second);
  }
  // A folder made on the way to another keeps the owner its key had.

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
  // A folder an apply made and removed again, because nothing moved into it, was never the
  // batch's. One a move batch or an undo removes keeps its owner: made again, it is that
  // batch's again.
  if (mode_ != Mode::apply) return;
  if (auto forget = prepare(db_, "DELETE FROM made_dirs WHERE batch_id=?1 AND key=?2");
      forget.ok()) {
    bind(forget->get(), 1, batch_id_);
    bind(forget->get(), 2, std::string_view(key));
    (void)step_done(db_, forget->get());
  }
  set_owner(key, 0);
}

Result<std::vector<PrunedFolder>> read_pruned_folders(sqlite3* db, std::int64_t batch_id) {
  auto stmt = prepare(db, "SELECT path, COALESCE(owner, 0) FROM pruned_dirs WHERE batch_id=?1");
  if (!stmt.ok()) return stmt.error();
  bind(stmt->get(), 1, batch_id);
  std::vector<PrunedFolder> folders;
  Status read = each_row(db, stmt->get(), [&folders](Columns& c) -> Status {
    PrunedFolder folder;
    if (!c.text(0, folder.path) || !c.integer(1, folder.owner)) return c.error();
    folders.push_back(std::move(folder));
    return Ok{};
  });
  if (!read.ok()) return read.error();
  return folders;
}

Result<std::vector<std::string>> folders_to_unmake(sqlite3* db, std::int64_t batch_id,
                                                   const std::string& root,
                                                   const std::vector<std::string>& targets) {
  auto own = prepare(db, "SELECT path FROM made_dirs WHERE batch_id=?1 ORDER BY id");
  if (!own.ok()) return own.error();
  bind(own->get(), 1, batch_id);
  std::vector<std::string> starts;
  Status read = each_row(db, own->get(), [&starts](Columns& c) -> Status {
    std::string path;
    if (!c.text(0, path)) return c.error();
    starts.push_back(std::move(path));
    return Ok{};
  });
  if (!read.ok()) return read.error();
  for (const std::string& target : targets) {
    if (auto folder = platform::parent_folder(target)) starts.push_back(*folder);
  }

  // The batch that made the folder at a key, when it is this one or one undone since.
  auto owner = prepare(db,
                       "SELECT o.batch_id FROM folder_owners o JOIN batches b ON b.id = o.batch_id "
                       "WHERE o.key=?1 AND (o.batch_id=?2 OR b.status='rolledback')");
  if (!owner.ok()) return owner.error();
  const auto lexical_root = platform::normalize_lexically(root);
  PathKeys keys;
  std::set<std::string> seen;
  std::vector<std::string> folders;
  for (const std::string& start : starts) {
    for (std::optional<std::string> at = start; at; at = platform::parent_folder(*at)) {
      const auto lexical = platform::normalize_lexically(*at);
      if (!lexical || !lexical_root || !platform::lies_inside(*lexical, *lexical_root)) break;
      if (seen.count(*at) != 0) break;  // climbed from here before
      sqlite3_reset(owner->get());
      bind(owner->get(), 1, std::string_view(keys.of(*at)));
      bind(owner->get(), 2, batch_id);
      bool removable = false;
      (void)each_row(db, owner->get(), [&removable](Columns&) -> Status {
        removable = true;
        return Ok{};
      });
      // A folder the user made, or one made for a batch still applied, stays, and so does
      // every folder above it.
      if (!removable) break;
      seen.insert(*at);
      folders.push_back(*at);
    }
  }
  std::stable_sort(folders.begin(), folders.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return folders;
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
