#include "journal/recover.h"

#include <unistd.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "journal/file_ops.h"
#include "journal/folder_log.h"
#include "journal/journal.h"
#include "journal/keys.h"
#include "journal/place_codes.h"
#include "journal/rows.h"
#include "journal/sqlite.h"
#include "journal/undo_judge.h"
#include "platform/file_stream.h"
#include "platform/fs.h"

namespace dravolint::journal {
namespace {

// The batches whose apply ended without its end being written: underway ones, and planned
// ones. Every apply journals its batch and carries it out in one call, so a planned batch whose
// writer is gone stopped before its first move, or (an earlier version wrote no underway) with
// rows in progress or done.
Result<std::vector<std::int64_t>> read_batches_in_doubt(sqlite3* db) {
  auto stmt =
      prepare(db, "SELECT id FROM batches WHERE status IN ('underway','planned') ORDER BY id");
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

// A move made as a hard link then an unlink (a disk without a no-replace rename), stopped
// between the two: `left` and `kept` are one regular file (two links of it), the batch's own
// where the row recorded it. The name left goes. Answers whether the file is the batch's,
// and, in `removed`, whether the name left could be removed.
// A share that numbers each name afresh (SFTP) shows the two names of one file as two files
// of one link each: there the name left goes only where the kept one is proven the batch's
// file (journal/keys.h prove_file) and the name left holds the very same bytes, size and
// modification time. Removing it then loses nothing, whatever it is.
bool finish_linked(const PendingRow& row, const std::string& left, const std::string& kept,
                   bool& removed) {
  removed = false;
  const auto left_folder = parent_folder(left);
  const auto kept_folder = parent_folder(kept);
  if (!left_folder || !kept_folder) return false;
  auto from = platform::open_folder(*left_folder);
  auto to = platform::open_folder(*kept_folder);
  if (!from.ok() || !to.ok()) return false;
  const std::string left_name(last_component(left));
  const std::string kept_name(last_component(kept));
  const auto at_kept = platform::file_links_in(*to, kept_name);
  const auto at_left = platform::file_links_in(*from, left_name);
  if (!at_kept || !at_left || !at_kept->is_regular || !at_left->is_regular ||
      prove_file(row.file_id, file_now(*at_kept), false) != FileProof::batch_file) {
    return false;
  }
  if (at_kept->mark.id == at_left->mark.id) {
    removed = platform::remove_second_link_in(*from, left_name, at_kept->mark.id).ok();
    return true;
  }
  if (!records_contents(row.file_id) || at_left->size != at_kept->size ||
      at_left->modified_ns != at_kept->modified_ns) {
    return false;
  }
  HeldFolderIds ids;
  if (!is_known_by_place(ids.of(*from)) || !is_known_by_place(ids.of(*to))) return false;
  auto kept_bytes = platform::open_regular_file_in(*to, kept_name);
  auto left_bytes = platform::open_regular_file_in(*from, left_name);
  if (!kept_bytes.ok() || !left_bytes.ok() || !platform::same_bytes(*kept_bytes, *left_bytes)) {
    return false;
  }
  removed = platform::remove_file_name_in(*from, left_name).ok();
  return true;
}

// An apply's move stopped between link and unlink: true when the file is the batch's under
// its new name, moved, whether or not its old name could go (the undo then takes back the new
// name alone, journal/undo_judge.h).
bool finish_linked_move(const PendingRow& row) {
  bool removed = false;
  return finish_linked(row, row.old_path, row.new_path, removed);
}

// An undo's move stopped between link and unlink: true when the new name went, so that the
// file is back.
bool finish_linked_undo(const PendingRow& row) {
  bool removed = false;
  return finish_linked(row, row.new_path, row.old_path, removed) && removed;
}

// The batch a stopped undo put files of back, some row of it still standing (or its folder
// no longer the batch's): partly undone. A rename batch none of whose rows stands is undone.
Status mark_undo_stopped(sqlite3* db, std::int64_t batch_id) {
  auto mark = prepare(db,
                      "UPDATE batches SET status=CASE WHEN kind='rename' AND NOT EXISTS("
                      "SELECT 1 FROM renames r WHERE r.batch_id=?1 AND "
                      "r.status IN ('done','in_progress')) THEN 'rolledback' ELSE 'partial' END "
                      "WHERE id=?1 AND EXISTS(SELECT 1 FROM renames r WHERE r.batch_id=?1 AND "
                      "r.status='rolledback')");
  if (!mark.ok()) return mark.error();
  bind(mark->get(), 1, batch_id);
  return step_done(db, mark->get());
}

// Whether any row of the batch still stands: done or in progress, not put back.
Result<bool> any_row_stands(sqlite3* db, std::int64_t batch_id) {
  auto stands = prepare(db,
                        "SELECT 1 FROM renames WHERE batch_id=?1 AND "
                        "status IN ('done','in_progress') LIMIT 1");
  if (!stands.ok()) return stands.error();
  bind(stands->get(), 1, batch_id);
  bool any = false;
  Status asked = each_row(db, stands->get(), [&any](Columns&) -> Status {
    any = true;
    return Ok{};
  });
  if (!asked.ok()) return asked.error();
  return any;
}

// A batch whose undo died, or whose marks a failed commit lost (a sync the disk refused):
// each file the undo's judge finds at its old place, proven the batch's own, and nothing at
// its new one, is back, and its row is rolled back, as the next undo would find it. Where
// every row is then back, the undo's end is made here as the undo makes it (the folders the
// batch made tidied away): the batch is undone, without asking the user to undo it again only
// to hear that nothing was left. Otherwise it is partly undone (mark_undo_stopped).
Status settle_stopped_undo(sqlite3* db, RowMarker& marker, std::int64_t batch_id) {
  const BatchRecord batch = read_batch(db, batch_id);
  if (!batch.found) return Ok{};
  auto ground = undo_ground(db, batch);
  if (!ground.ok()) return ground.error();
  UndoJudge judge(*ground->folders);
  for (const UndoRow& undo : ground->rows) {
    if (!judge.judge(undo).already_back) continue;
    if (Status marked = marker.mark(undo.row.id, kRowRolledBack); !marked.ok()) {
      return marked.error();
    }
  }
  auto stands = any_row_stands(db, batch_id);
  if (!stands.ok()) return stands.error();
  auto undone_any = prepare(db, "SELECT 1 FROM renames WHERE batch_id=?1 AND status='rolledback'");
  if (!undone_any.ok()) return undone_any.error();
  bind(undone_any->get(), 1, batch_id);
  bool undone = false;
  Status asked = each_row(db, undone_any->get(), [&undone](Columns&) -> Status {
    undone = true;
    return Ok{};
  });
  if (!asked.ok()) return asked;
  if (*stands || !undone || ground->folders->root_replaced()) {
    return mark_undo_stopped(db, batch_id);
  }
  auto removed = tidy_after_undo(db, batch, *ground, {});
  if (!removed.ok()) return removed.error();
  return note_undo_end(db, batch_id, *ground->folders, *removed, kBatchRolledBack);
}

// The done rows of every batch whose undo died, or stopped, while it moved files: a file it
// left under both names is back once its new name goes, and a file it moved back whole is
// back; each such row is rolled back, and the batch says it is partly undone (or undone),
// never that a change stands that does not. Its undo_underway ends here.
Status settle_interrupted_undos(sqlite3* db) {
  auto underway = prepare(db, "SELECT 1 FROM batches WHERE undo_underway = 1 LIMIT 1");
  if (!underway.ok()) return underway.error();
  bool any = false;
  Status asked = each_row(db, underway->get(), [&any](Columns&) -> Status {
    any = true;
    return Ok{};
  });
  if (!asked.ok()) return asked.error();
  if (!any) return Ok{};  // no undo died: nothing is written
  auto batches = prepare(db, "SELECT id FROM batches WHERE undo_underway = 1 ORDER BY id");
  if (!batches.ok()) return batches.error();
  std::vector<std::int64_t> batch_ids;
  Status listed = each_row(db, batches->get(), [&batch_ids](Columns& c) -> Status {
    std::int64_t id = 0;
    if (!c.integer(0, id)) return c.error();
    batch_ids.push_back(id);
    return Ok{};
  });
  if (!listed.ok()) return listed.error();
  auto rows = prepare(db, "SELECT r.id, r.old_path, r.new_path, " + file_id_of_row("r") +
                              " FROM renames r "
                              "JOIN batches b ON b.id = r.batch_id "
                              "WHERE b.undo_underway = 1 AND r.status = 'done'");
  if (!rows.ok()) return rows.error();
  std::vector<PendingRow> done;
  Status read = each_row(db, rows->get(), [&done](Columns& c) -> Status {
    PendingRow row;
    if (!c.integer(0, row.id) || !c.text(1, row.old_path) || !c.text(2, row.new_path) ||
        !c.text(3, row.file_id)) {
      return c.error();
    }
    done.push_back(std::move(row));
    return Ok{};
  });
  if (!read.ok()) return read.error();
  auto settling = Transaction::begin(db);
  if (!settling.ok()) return settling.error();
  auto marker = RowMarker::make(db);
  if (!marker.ok()) return marker.error();
  for (const PendingRow& row : done) {
    if (!finish_linked_undo(row)) continue;
    if (Status marked = marker->mark(row.id, kRowRolledBack); !marked.ok()) return marked.error();
  }
  for (const std::int64_t batch_id : batch_ids) {
    if (Status s = settle_stopped_undo(db, *marker, batch_id); !s.ok()) return s;
  }
  if (Status s = exec_sql(db, "UPDATE batches SET undo_underway=0 WHERE undo_underway=1;");
      !s.ok()) {
    return s;
  }
  return settling->commit();
}

// Whether the file at `path` is the one the row moved, by the proof the undo asks of it
// (journal/keys.h prove_file): a name that merely holds something proves nothing. Born after
// the batch counts for nothing here: a save at the new name and a colleague's at the old one
// read alike, and only the undo, folder by folder, tells them apart.
bool holds_batch_file(const PendingRow& row, const std::string& path) {
  if (row.file_id.empty()) return false;  // a row that kept nothing of its file proves nothing
  const auto folder = parent_folder(path);
  if (!folder) return false;
  auto opened = platform::open_folder(*folder);
  if (!opened.ok()) return false;
  HeldFolderIds ids;
  const std::string name(last_component(path));
  const auto links = ids.on_fuse(*opened) ? platform::file_links_fresh_in(*opened, name)
                                          : platform::file_links_in(*opened, name);
  return links && links->is_regular &&
         prove_file(row.file_id, file_now(*links, ids.keeps_numbers(*opened)), false) ==
             FileProof::batch_file;
}

// Where the row's file is. A change of letter case of one file on a file system that
// ignores case answers to both names: the folder's own spelling tells which one is real.
// One file under both names is a move made as a hard link then an unlink (a disk without a
// no-replace rename), stopped between the two: the move is finished (its old name, a second
// link of the file now at the new one, goes), and the row is done. Two files under the two
// names are the row's moved file and another saved at its old name since (CAD writes a new
// file and renames it over the name) when the file at the new name proves the batch's: the row
// is done, and its undo refuses the taken name rather than forget the file it moved.
std::string_view settle_row(const PendingRow& row) {
  bool at_new = platform::is_present(row.new_path);
  bool at_old = platform::is_present(row.old_path);
  if (at_new && at_old && is_case_change_of_same_file(row.old_path, row.new_path)) {
    const auto folder = parent_folder(row.new_path);
    at_new = folder && platform::folder_lists_name(*folder, last_component(row.new_path));
    at_old = folder && platform::folder_lists_name(*folder, last_component(row.old_path));
  } else if (at_new && at_old) {
    at_old = !finish_linked_move(row) && !holds_batch_file(row, row.new_path);
  }
  return settled_status(at_new, at_old);
}

// A move's row done in a new folder whose identity its writer died before writing: the folder
// at its path now, or the row's folder by path where none stands.
Status settle_new_places(sqlite3* db) {
  auto rows = prepare(db,
                      "SELECT r.id, r.new_path FROM renames r JOIN batches b ON b.id = r.batch_id "
                      "WHERE b.status IN ('planned','underway') AND r.new_place='' AND "
                      "r.status IN ('done','in_progress')");
  if (!rows.ok()) return rows.error();
  std::vector<std::pair<std::int64_t, std::string>> found;
  FolderPlaces places;
  Status read = each_row(db, rows->get(), [&](Columns& c) -> Status {
    std::int64_t id = 0;
    std::string path;
    if (!c.integer(0, id) || !c.text(1, path)) return c.error();
    const std::string folder = parent_folder(path).value_or(path);
    found.emplace_back(
        id, places.of(path).value_or(place_text(stand_in_folder_id(folder), last_component(path))));
    return Ok{};
  });
  if (!read.ok()) return read.error();
  auto update = prepare(db, "UPDATE renames SET new_place=?2 WHERE id=?1");
  if (!update.ok()) return update.error();
  PlaceCodes codes(db);
  for (const auto& [id, place] : found) {
    auto stored = codes.stored(place);
    if (!stored.ok()) return stored.error();
    bind(update->get(), 1, id);
    bind(update->get(), 2, std::string_view(*stored));
    if (Status s = step_done(db, update->get()); !s.ok()) return s;
  }
  return Ok{};
}

// A folder its writer was about to make when it died: made, it is the batch's, with the
// identity it has; not made, it is forgotten.
Status settle_made_folders(sqlite3* db) {
  auto folders = prepare(db, "SELECT id, path FROM made_dirs WHERE folder_id=''");
  if (!folders.ok()) return folders.error();
  std::vector<std::pair<std::int64_t, std::optional<std::string>>> found;
  std::map<std::int64_t, std::string> paths;
  Status read = each_row(db, folders->get(), [&found, &paths](Columns& c) -> Status {
    std::int64_t id = 0;
    std::string path;
    if (!c.integer(0, id) || !c.text(1, path)) return c.error();
    paths[id] = path;
    std::optional<std::string> folder_id;
    // Only a folder standing there itself, not a link to one.
    if (auto opened = platform::open_folder(path);
        opened.ok() && platform::file_id(path) == opened->id) {
      folder_id = platform::identity_text(platform::folder_identity(opened.value()));
    }
    found.emplace_back(id, std::move(folder_id));
    return Ok{};
  });
  if (!read.ok()) return read.error();
  auto set = prepare(db, "UPDATE made_dirs SET folder_id=?2 WHERE id=?1");
  auto drop = prepare(db, "DELETE FROM made_dirs WHERE id=?1");
  auto taken_over = prepare(db, "UPDATE made_dirs SET taken_over=1 WHERE id=?1");
  if (!taken_over.ok()) return taken_over.error();
  if (!set.ok()) return set.error();
  if (!drop.ok()) return drop.error();
  for (const auto& [id, folder_id] : found) {
    sqlite3_stmt* stmt = folder_id ? set->get() : drop->get();
    bind(stmt, 1, id);
    if (folder_id) bind(stmt, 2, std::string_view(*folder_id));
    if (Status s = step_done(db, stmt); !s.ok()) return s;
  }
  TakeOverRemoved take_over_removed(db);
  FolderPlaces where;
  for (const auto& [id, folder_id] : found) {
    if (!folder_id) continue;
    const auto path = paths.find(id);
    if (path == paths.end()) continue;
    auto taken =
        take_over_removed(path->second, *folder_id, where.of(path->second).value_or(std::string()));
    if (!taken.ok()) return taken.error();
    if (*taken) {  // the removed folder again, the batch's to remove only by its own undo
      bind(taken_over->get(), 1, id);
      if (Status s = step_done(db, taken_over->get()); !s.ok()) return s;
    }
  }
  return Ok{};
}

}  // namespace

std::string_view settled_status(bool new_path_present, bool old_path_present) {
  if (new_path_present && !old_path_present) return kRowDone;
  if (!new_path_present && old_path_present) return kRowPending;
  return kRowFailed;
}

Status settle_interrupted_batches(sqlite3* db) {
  // An undo is no batch in doubt, but it may have died between noting a folder it was about
  // to make and making it.
  if (Status s = settle_folder_notes(db); !s.ok()) return s;
  if (Status s = settle_interrupted_undos(db); !s.ok()) return s;
  auto batches = read_batches_in_doubt(db);
  if (!batches.ok()) return batches.error();
  if (batches->empty()) return Ok{};
  std::vector<std::pair<std::int64_t, PendingRow>> in_doubt;  // batch id, row
  for (const std::int64_t batch_id : batches.value()) {
    auto rows = read_in_progress_rows(db, batch_id);
    if (!rows.ok()) return rows.error();
    for (PendingRow& row : rows.value()) in_doubt.emplace_back(batch_id, std::move(row));
  }

  auto settling = Transaction::begin(db);
  if (!settling.ok()) return settling.error();
  auto marker = RowMarker::make(db);
  if (!marker.ok()) return marker.error();
  // The batches a file of may have moved: a row found moved, or one the disk cannot tell of
  // (its file at neither path, or at both).
  std::set<std::int64_t> may_have_moved;
  for (const auto& [batch_id, row] : in_doubt) {
    const std::string_view settled = settle_row(row);
    if (settled != kRowPending) may_have_moved.insert(batch_id);
    if (Status marked = marker->mark(row.id, settled); !marked.ok()) return marked.error();
  }
  if (Status s = settle_new_places(db); !s.ok()) return s;
  if (Status s = settle_made_folders(db); !s.ok()) return s;
  // What never moved was never tried: the apply stopped before it. The batch is stopped, and
  // undone like an applied one; or, where no file of it moved (every row still where it was
  // planned from, or refused), it changed nothing and is not applied, as an apply that ends
  // with nothing moved says: never a batch still to be carried out, which nothing ever does.
  // The folders such an apply made for its first files stay, empty: the settle cannot tell
  // them from a colleague's made at the same path since, and a user's folder is never the
  // batch's to remove.
  auto untried = prepare(db,
                         "UPDATE renames SET status='failed', reason=?2 "
                         "WHERE batch_id=?1 AND status='pending'");
  auto any_moved = prepare(db,
                           "SELECT 1 FROM renames WHERE batch_id=?1 AND "
                           "status IN ('done','in_progress','rolledback') LIMIT 1");
  auto stopped = prepare(db, "UPDATE batches SET status=?2 WHERE id=?1");
  if (!untried.ok()) return untried.error();
  if (!any_moved.ok()) return any_moved.error();
  if (!stopped.ok()) return stopped.error();
  for (const std::int64_t batch_id : batches.value()) {
    sqlite3_reset(untried->get());
    bind(untried->get(), 1, batch_id);
    bind(untried->get(), 2, kReasonStopped);
    if (Status s = step_done(db, untried->get()); !s.ok()) return s;
    bool moved = may_have_moved.count(batch_id) != 0;
    sqlite3_reset(any_moved->get());
    bind(any_moved->get(), 1, batch_id);
    Status asked = each_row(db, any_moved->get(), [&moved](Columns&) -> Status {
      moved = true;
      return Ok{};
    });
    if (!asked.ok()) return asked;
    sqlite3_reset(stopped->get());
    bind(stopped->get(), 1, batch_id);
    bind(stopped->get(), 2, moved ? kBatchStopped : kBatchNotApplied);
    if (Status s = step_done(db, stopped->get()); !s.ok()) return s;
  }
  return settling->commit();
}

}  // namespace dravolint::journal
