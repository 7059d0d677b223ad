#include "journal/undo.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <set>

#include "journal/apply.h"
#include "journal/file_ops.h"
#include "journal/folder_log.h"
#include "journal/journal.h"
#include "journal/keys.h"
#include "journal/rows.h"
#include "journal/sqlite.h"
#include "journal/undo_judge.h"
#include "platform/fs.h"
#include "platform/move_holds.h"
#include "platform/path_text.h"

namespace dravolint::journal {
namespace {

// Moves one row's file back, or explains why not, as the judge finds it the moment before
// (journal/undo_judge.h). Both of its folders are reached from the batch's root one level at a
// time without following a link (FoldersBeneathRoot): a link planted where a folder was,
// before or during the undo, is never crossed, so no file outside the root moves and no folder
// is made outside it. The rows put back (or found back) are added to `put_back`, which the
// group marks together (RowMarker::mark_back) in the transaction that marks the group.
Status undo_row(std::vector<std::int64_t>& put_back, FoldersBeneathRoot& folders, UndoJudge& judge,
                const UndoRow& undo, records::ApplyResult& result, const UndoHook& hook,
                const MoveNotice& notice) {
  const PendingRow& row = undo.row;
  // One message and one keyword per row left (records::NotDone).
  auto skip = [&result, &row](std::string message, std::string reason, std::int64_t later_batch = 0,
                              std::optional<std::string> lock_file = std::nullopt) {
    result.messages.push_back(std::move(message));
    result.not_done.push_back(
        records::NotDone{row.old_path, std::move(reason), later_batch, std::move(lock_file)});
    ++result.skipped;
    return Status(Ok{});
  };
  Verdict verdict = judge.judge(undo);
  if (verdict.already_back) {
    put_back.push_back(row.id);
    return Ok{};
  }
  if (!verdict.restorable()) {
    return skip(std::move(verdict.message), std::move(verdict.reason), verdict.later_batch,
                std::move(verdict.lock));
  }
  const std::string current_name(last_component(row.new_path));
  const std::string old_name(last_component(row.old_path));
  const FoldersBeneathRoot::Held from = verdict.from;
  if (verdict.second_name) {
    // The file stands at its old name already: its second name, at the new one, goes.
    Status removed = platform::remove_second_link_in(*from, current_name, verdict.file);
    if (!removed.ok()) {
      if (removed.error().os_errno == EEXIST) {
        return skip("undo skipped (another file has the original name): " + row.old_path,
                    "name taken");
      }
      return skip("undo failed: " + row.new_path + " (" + removed.error().text + ")",
                  refusal_reason(removed.error().os_errno));
    }
    if (hook) hook(UndoStep::after_move, row.id);
    put_back.push_back(row.id);
    ++result.applied;
    return Ok{};
  }
  // The old folder is made again from the root, level by level, when it is missing.
  Result<FoldersBeneathRoot::Held> into =
      verdict.old ? Result<FoldersBeneathRoot::Held>(verdict.old)
                  : folders.open(parent_folder(row.old_path).value_or(std::string()), true);
  if (!into.ok()) {
    if (into.error().os_errno == ELOOP) {
      return skip("undo skipped (original path outside audited folder): " + row.old_path,
                  "outside folder");
    }
    return skip("undo failed: " + row.new_path + " (" + into.error().text + ")", "create folder");
  }
  auto taken = [&] {
    return skip("undo skipped (a file reappeared at the original path): " + row.old_path,
                "name taken");
  };
  // The judge asked of the old folder a moment ago; a name taken since is refused by the
  // move itself, which never replaces. Only a folder made just now is asked here.
  if (!verdict.old && old_name_taken(**into, old_name, *from, current_name)) return taken();
  if (notice) {
    if (const auto file = platform::file_mark_in(*from, current_name)) {
      notice(row.old_path, *file);
    }
  }
  auto moved = move_at(*from, current_name, **into, old_name);
  if (!moved.ok()) {
    // Never replaced: a name that appeared at the old path in the last instant stays.
    if (moved.error().os_errno == EEXIST || moved.error().os_errno == ENOTEMPTY) return taken();
    // Held by the system since the judge asked: refused for itself, as the judge would.
    if (const platform::SystemHold hold = platform::system_hold_in(*from, current_name);
        hold != platform::SystemHold::none) {
      return skip("undo skipped (held by the system: " +
                      std::string(platform::system_hold_text(hold)) + "): " + row.new_path,
                  "held by system");
    }
    return skip("undo failed: " + row.new_path + " (" + moved.error().text + ")",
                refusal_reason(moved.error().os_errno));
  }
  if (hook) hook(UndoStep::after_move, row.id);
  put_back.push_back(row.id);
  ++result.applied;
  return Ok{};
}

// Marks the batch's undo as moving files, in a commit of its own that the disk is not waited
// for: the journal's log holds it as soon as the system has taken the write, which is all a
// killed process needs; the moves after it are no more durable than that either.
Status note_undo_underway(sqlite3* db, std::int64_t batch_id) {
  if (Status s = exec_sql(db, "PRAGMA synchronous=NORMAL;"); !s.ok()) return s;
  Status noted = [&]() -> Status {
    auto note = prepare(db, "UPDATE batches SET undo_underway=1 WHERE id=?1");
    if (!note.ok()) return note.error();
    bind(note->get(), 1, batch_id);
    return step_done(db, note->get());
  }();
  Status back = exec_sql(db, "PRAGMA synchronous=FULL;");
  return noted.ok() ? back : noted;
}

// Removes each folder of `folders` (deepest first) that is empty now. Never fails.
void remove_empty_dirs(FoldersBeneathRoot& beneath, const std::vector<std::string>& folders,
                       const std::function<void()>& before_tidy) {
  for (const std::string& folder : folders) {
    if (!is_empty_beneath(beneath, folder)) continue;
    if (before_tidy) before_tidy();
    (void)remove_empty_folder_beneath(beneath, folder);
  }
}

// The folders the rows came from that no longer stand, each once, with the identity the rows
// recorded (only where they recorded one: an older journal's stand-in is made by path alone).
std::vector<GoneFolder> gone_folders(FoldersBeneathRoot& folders,
                                     const std::vector<UndoRow>& rows) {
  std::vector<GoneFolder> gone;
  std::set<std::string> seen;
  for (const UndoRow& undo : rows) {
    const std::string recorded = undo.row.old_at.substr(0, undo.row.old_at.find('/'));
    if (!is_real_folder_id(recorded) || undo.later_batch != 0) continue;
    const auto folder = parent_folder(undo.row.old_path);
    if (!folder || !seen.insert(recorded).second) continue;
    auto held = folders.open(*folder, false);
    if (held.ok() || held.error().os_errno != ENOENT) continue;
    gone.push_back(GoneFolder{normalize_lexically(*folder).value_or(*folder), recorded});
  }
  return gone;
}

// "3000" as "3,000", as the apply's words write counts.
std::string grouped_count(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// Marks the batch partly undone, in the caller's transaction. Its undo_underway stays until
// the undo ends: a later group may still die between a link and an unlink, and the next holder
// of the apply lock settles that only while the note is there.
Status note_partly_undone(sqlite3* db, std::int64_t batch_id) {
  auto mark = prepare(db, "UPDATE batches SET status=?2 WHERE id=?1");
  if (!mark.ok()) return mark.error();
  bind(mark->get(), 1, batch_id);
  bind(mark->get(), 2, kBatchPartial);
  return step_done(db, mark->get());
}

// The cause as a sentence of its own: a system's words ("disk I/O error") end with a stop.
std::string as_sentence(const std::string& text) {
  if (text.empty() || text.back() == '.' || text.back() == '!' || text.back() == '?') return text;
  return text + ".";
}

// A journal failure after files were put back ends the undo there. Those the journal had
// marked stay undone; any others are found back at their old paths by the next undo, which
// finishes the batch (and tidies the folders it made); the words say how far it got.
Error stopped_part_way(Error error, std::uint64_t moved, std::size_t total) {
  if (moved == 0) return error;
  error.text = "Put back " + grouped_count(moved) + " of " + grouped_count(total) +
               " files, then stopped. " + as_sentence(error.text) +
               " Undo this batch again in History to finish it.";
  return error;
}

}  // namespace

Error unknown_batch(std::int64_t batch_id) {
  return Error{"No batch " + std::to_string(batch_id) + " in the journal"};
}

Result<std::vector<std::string>> tidy_after_undo(sqlite3* db, const BatchRecord& batch,
                                                 UndoGround& ground,
                                                 const std::function<void()>& before_tidy) {
  FoldersBeneathRoot& folders = *ground.folders;
  // The folders this undo removes, by the identity each had. A folder a share knows by its
  // place reads, once removed, as a place no folder has (the system marks its path deleted):
  // its identity is read at its path just before, as a batch's prune notes it. It is the
  // identity a folder the user makes there later reads as too, so it must be retired: else
  // the record that this batch made it would take the user's folder for the batch's, and an
  // earlier batch's undo would remove it.
  std::vector<std::string> removed_ids;
  std::map<std::string, std::string> by_place;  // path -> identity, read before removal
  const auto note_places = [&folders, &by_place](const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      auto held = folders.open(path, false);
      if (!held.ok()) continue;
      std::string id = platform::identity_text(folders.identity(*held.value()));
      if (is_known_by_place(id)) by_place[path] = std::move(id);
    }
  };
  folders.set_events({nullptr, [&removed_ids, &by_place](const std::string& path,
                                                         const platform::FolderIdentity& id) {
                        const auto placed = by_place.find(path);
                        removed_ids.push_back(placed != by_place.end()
                                                  ? placed->second
                                                  : platform::identity_text(id));
                      }});
  // A folder made again for a file that then stayed where it was goes again: an undo that
  // restores nothing leaves the tree as it found it.
  note_places(folders.made());
  remove_made_folders(folders);
  // A rename never leaves its folder, so its undo empties none: only a move batch tidies, and
  // only the folders it made (a folder the user had made, empty or not, stays). A batch
  // journalled before made folders were recorded leaves them: an empty folder left is better
  // than a user's folder removed.
  if (batch.kind != kKindRename && batch.made_kept && !folders.root_replaced()) {
    auto made = folders_to_unmake(db, batch.id, folders, ground.targets);
    if (!made.ok()) {
      folders.set_events({});
      return made.error();
    }
    note_places(made.value());
    remove_empty_dirs(folders, made.value(), before_tidy);
  }
  folders.set_events({});
  return removed_ids;
}

Status note_undo_end(sqlite3* db, std::int64_t batch_id, FoldersBeneathRoot& folders,
                     const std::vector<std::string>& removed_ids, std::string_view status) {
  // A removed folder made again and then removed again, nothing having come back into it, is
  // noted as made by the undo no more; and the undo no longer moves files.
  if (Status s = forget_unmade_again(db, batch_id, folders); !s.ok()) return s;
  if (Status s = retire_removed_folders(db, removed_ids); !s.ok()) return s;
  // An undo that left rows is partial only where some row of the batch is back: one that put
  // nothing back leaves the batch as it was (applied, or stopped part-way), as its files are.
  auto mark = prepare(db,
                      "UPDATE batches SET undo_underway=0, status=CASE WHEN ?2<>'partial' OR "
                      "EXISTS(SELECT 1 FROM renames r WHERE r.batch_id=?1 AND "
                      "r.status='rolledback') THEN ?2 ELSE status END WHERE id=?1");
  if (!mark.ok()) return mark.error();
  bind(mark->get(), 1, batch_id);
  bind(mark->get(), 2, status);
  return step_done(db, mark->get());
}

Result<records::ApplyResult> undo_batch(const std::string& changelog_path, std::int64_t batch_id,
                                        const UndoHook& hook, const MoveNotice& notice) {
  auto changelog = open_changelog(changelog_path);
  if (!changelog.ok()) return changelog.error();
  if (Status locked = hold_apply_lock(*changelog); !locked.ok()) return locked.error();
  sqlite3* db = raw_db(*changelog);
  records::ApplyResult result;
  result.batch_id = batch_id;
  // The batch read once: every fact of it below is taken from this record.
  const BatchRecord batch = read_batch(db, batch_id);
  // An id the journal never gave (another data folder's batch, a page out of date): nothing is
  // undone, and the answer says so rather than "nothing left to put back".
  if (!batch.found) return unknown_batch(batch_id);
  // Nothing of a batch that was not applied ever moved: there is nothing to undo, and it
  // stays not applied.
  if (batch.status == kBatchNotApplied) return result;

  const bool move_batch = batch.kind != kKindRename;
  // The rows, the folders to tidy (those of every row's target, not only of the rows restored
  // now: an undo stopped after restoring rows, but before tidying, leaves those rows
  // rolledback, and the undo run after it must still remove the folders the batch made for
  // them), and the very folder the batch was carried out beneath.
  auto ground = undo_ground(db, batch);
  if (!ground.ok()) return ground.error();
  FoldersBeneathRoot& folders = *ground->folders;
  HandedOver handed;
  bool own_later = false;
  if (!folders.root_replaced()) {
    // The folders the batch removed come back first, and whatever stands at their paths takes
    // their place in the journal and in the rows: read again, or, where no later batch holds
    // a row (so no claim can change), given the hand-over in memory. The journal's copy of
    // the batch's own rows then takes it only where any is left to undo at the end; an undo
    // that dies first finds its removed folders' notes not handed over, and hands them over in
    // full when it runs again. A folder a row came from that another batch removed comes back
    // as that batch's removed folder; one the user renamed or removed keeps its identity
    // wherever it went: the row's file goes back to its old place in whatever folder stands
    // there then, or one made for it.
    const std::vector<GoneFolder> gone = gone_folders(folders, ground->rows);
    if (move_batch || !gone.empty()) {
      own_later = !ground->later_rows;
      const auto noted = [&hook] {
        if (hook) hook(UndoStep::before_make, 0);
      };
      if (Status restored =
              restore_pruned_folders(db, batch_id, folders, gone, &handed, own_later, noted);
          !restored.ok()) {
        return restored.error();
      }
      if (own_later) {
        ground->take_handed(handed);
      } else if (Status reread = ground->reread(db, batch_id); !reread.ok()) {
        return reread.error();
      }
    }
  }

  // Noted, without waiting for the disk, that this undo moves files: one killed between the
  // two steps of a move made as a hard link and an unlink (a disk without a no-replace rename)
  // leaves the file under both names, and the next holder of the apply lock finishes the step
  // (journal/recover.h). A kill loses no write the system has taken; where a power cut loses
  // the note, the next undo of the batch finishes the step (journal/undo_judge.h).
  if (Status s = note_undo_underway(db, batch_id); !s.ok()) return s.error();
  auto marker = RowMarker::make(db);
  if (!marker.ok()) return marker.error();
  UndoJudge judge(folders);
  const std::vector<UndoRow>& all = ground->rows;
  auto stopped = [&](Error error) {
    return stopped_part_way(std::move(error), result.applied, all.size());
  };
  bool noted_partial = false;
  for (std::size_t start = 0; start < all.size(); start += kRowsPerCommit) {
    const std::size_t end = std::min(all.size(), start + kRowsPerCommit);
    // The marks of a group commit together. A stop before the commit leaves restored files
    // whose rows still say done: the next undo finds each back at its old path and marks
    // it without moving anything.
    auto marking = Transaction::begin(db);
    if (!marking.ok()) return stopped(marking.error());
    std::vector<std::int64_t> put_back;
    for (std::size_t i = start; i < end; ++i) {
      if (auto s = undo_row(put_back, folders, judge, all[i], result, hook, notice); !s.ok())
        return stopped(s.error());
    }
    if (auto s = marker->mark_back(batch_id, std::move(put_back)); !s.ok()) {
      return stopped(s.error());
    }
    // With the first marks of files put back, the batch is partly undone until the end says
    // otherwise: an undo stopped later (a full disk, a lock) leaves History telling the truth.
    if (!noted_partial && result.applied > 0) {
      if (auto s = note_partly_undone(db, batch_id); !s.ok()) return stopped(s.error());
      noted_partial = true;
    }
    if (auto s = marking->commit(); !s.ok()) return stopped(s.error());
    if (hook) hook(UndoStep::after_chunk, all[end - 1].row.id);
  }

  // The rows left to undo another time are found in the folders handed over.
  if (own_later && result.skipped > 0) {
    if (Status s = hand_over_own(db, batch_id, handed); !s.ok()) return stopped(s.error());
  }

  auto removed_ids = tidy_after_undo(db, batch, *ground, [&hook] {
    if (hook) hook(UndoStep::before_tidy, 0);
  });
  if (!removed_ids.ok()) return stopped(removed_ids.error());

  // With the batch's status, in one commit.
  auto marking = Transaction::begin(db);
  if (!marking.ok()) return stopped(marking.error());
  if (Status s = note_undo_end(db, batch_id, folders, *removed_ids,
                               result.skipped == 0 ? kBatchRolledBack : kBatchPartial);
      !s.ok()) {
    return stopped(s.error());
  }
  if (Status s = marking->commit(); !s.ok()) return stopped(s.error());
  return result;
}

}  // namespace dravolint::journal
