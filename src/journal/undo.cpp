#include "journal/undo.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>

#include "journal/apply.h"
#include "journal/file_ops.h"
#include "journal/folder_log.h"
#include "journal/journal.h"
#include "journal/rows.h"
#include "journal/sqlite.h"
#include "platform/fs.h"
#include "platform/path_text.h"

namespace dravolint::journal {
namespace {

// Whether `name` in `folder` is taken by something other than the file now at `current` in
// `current_folder`. Presence is judged without following links: a dangling link still holds
// the name. A name that is the current file itself under another letter case does not count.
bool old_name_taken(const platform::OpenFolder& folder, const std::string& name,
                    const platform::OpenFolder& current_folder, const std::string& current) {
  return platform::is_present_in(folder, name) &&
         !(folder.id == current_folder.id && is_case_change_in(folder, current, name));
}

// Moves one row's file back, or explains why not. Both of its folders are reached from the
// batch's root one level at a time without following a link (FoldersBeneathRoot): a link
// planted where a folder was, before or during the undo, is never crossed, so no file outside
// the root moves and no folder is made outside it. A row that a later batch still holds a
// claim on is left for after that batch's undo: what stands at its paths now is that batch's
// doing. Fails only when a restored row cannot be marked: the undo then stops at once.
Status undo_row(RowMarker& marker, FoldersBeneathRoot& folders, const UndoRow& undo,
                records::ApplyResult& result, const UndoHook& hook, const MoveNotice& notice) {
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
  if (undo.later_batch != 0) {
    return skip("undo skipped (changed by a later batch (#" + std::to_string(undo.later_batch) +
                    "): undo that one first): " + row.new_path,
                "later batch", undo.later_batch);
  }
  auto taken = [&](std::string_view reappeared) {
    return skip("undo skipped (" + std::string(reappeared) + "): " + row.old_path, "name taken");
  };
  auto outside = [&](const char* which, const std::string& path) {
    return skip("undo skipped (" + std::string(which) + " path outside audited folder): " + path,
                "outside folder");
  };
  // At the batch's folder stands another one now (not the same folder mounted anew): nothing
  // beneath it is this batch's.
  if (folders.root_replaced()) {
    return skip("undo skipped (" + folders.root() +
                    " is no longer the folder this batch changed): " + row.new_path,
                "outside folder");
  }
  const std::string current_name(last_component(row.new_path));
  const std::string old_name(last_component(row.old_path));
  const std::string old_parent = parent_folder(row.old_path).value_or(std::string());
  auto from = folders.open(parent_folder(row.new_path).value_or(std::string()), false);
  if (!from.ok() && from.error().os_errno == ELOOP) return outside("current", row.new_path);
  const bool current_present = from.ok() && platform::is_present_in(**from, current_name);
  if (current_present) {
    auto existing = folders.open(old_parent, false);
    if (!existing.ok() && existing.error().os_errno == ELOOP) {
      return outside("original", row.old_path);
    }
    if (!existing.ok() || !old_name_taken(**existing, old_name, **from, current_name)) {
      // The old folder is made again from the root, level by level, when it is missing.
      auto into = folders.open(old_parent, true);
      if (!into.ok()) {
        if (into.error().os_errno == ELOOP) return outside("original", row.old_path);
        return skip("undo failed: " + row.new_path + " (" + into.error().text + ")",
                    "create folder");
      }
      if (old_name_taken(**into, old_name, **from, current_name)) {
        return taken("a file reappeared at the original path");
      }
      // A drawing opened in CAD since the batch stays under the name CAD has it open by.
      if (auto held = held_open_words(folders, **from, current_name)) {
        return skip("undo skipped (in use): " + row.new_path + " \u2014 " + held->words, "in use",
                    0, held->lock);
      }
      if (notice) {
        if (const auto file = platform::file_mark_in(**from, current_name)) {
          notice(row.old_path, *file);
        }
      }
      auto moved = move_at(**from, current_name, **into, old_name);
      if (!moved.ok()) {
        // Never replaced: a name that appeared at the old path in the last instant stays.
        if (moved.error().os_errno == EEXIST || moved.error().os_errno == ENOTEMPTY) {
          return taken("a file reappeared at the original path");
        }
        return skip("undo failed: " + row.new_path + " (" + moved.error().text + ")",
                    refusal_reason(moved.error().os_errno));
      }
      if (hook) hook(UndoStep::after_move, row.id);
      if (auto marked = marker.mark(row.id, kRowRolledBack); !marked.ok()) return marked.error();
      ++result.applied;
      return Ok{};
    }
  }
  // Fresh tests, old path first.
  auto old_folder = folders.open(old_parent, false);
  const bool old_present =
      old_folder.ok() && (from.ok() ? old_name_taken(**old_folder, old_name, **from, current_name)
                                    : platform::is_present_in(**old_folder, old_name));
  const bool still_current = from.ok() && platform::is_present_in(**from, current_name);
  if (old_present && !still_current) {
    (void)marker.mark(row.id, kRowRolledBack);  // already back where it was
    return Ok{};
  }
  if (old_present) return taken("another file has the original name");
  return skip("undo skipped (the file is no longer where the batch put it): " + row.new_path,
              "missing");
}

// The root a rename batch's files are reached beneath, as when it was applied: the deepest
// folder holding every file it renamed. (A move batch's is its own root, the audited folder.)
std::string rename_undo_root(const std::vector<UndoRow>& rows,
                             const std::vector<std::string>& targets) {
  std::vector<std::string> paths = targets;
  for (const UndoRow& undo : rows) paths.push_back(undo.row.old_path);
  return folder_holding_all(paths);
}

// Removes each folder of `folders` (deepest first) that is empty now. Never fails.
void remove_empty_dirs(FoldersBeneathRoot& beneath, const std::vector<std::string>& folders,
                       const UndoHook& hook) {
  for (const std::string& folder : folders) {
    if (!platform::folder_is_empty(folder)) continue;
    if (hook) hook(UndoStep::before_tidy, 0);
    (void)remove_empty_folder_beneath(beneath, folder);
  }
}

}  // namespace

Result<records::ApplyResult> undo_batch(const std::string& changelog_path, std::int64_t batch_id,
                                        const UndoHook& hook, const MoveNotice& notice) {
  auto changelog = open_changelog(changelog_path);
  if (!changelog.ok()) return changelog.error();
  if (Status locked = hold_apply_lock(*changelog); !locked.ok()) return locked.error();
  sqlite3* db = raw_db(*changelog);
  records::ApplyResult result;
  result.batch_id = batch_id;
  // Nothing of a batch that was not applied ever moved: there is nothing to undo, and it
  // stays not applied.
  if (read_batch_status(db, batch_id) == kBatchNotApplied) return result;

  const std::string root = read_batch_root(db, batch_id);
  const bool move_batch = read_batch_kind(db, batch_id) != kKindRename;
  std::optional<FoldersBeneathRoot> folders;
  // Beneath the very folder the batch was carried out in: at its path now may stand another.
  const std::optional<platform::FolderIdentity> root_id = read_batch_root_id(db, batch_id);
  FolderLog folder_log(db, batch_id, FolderLog::Mode::undo);
  if (move_batch) {
    folders.emplace(root, root_id);
    folders->set_events(folder_log.events());
  }

  auto pruned = read_pruned_folders(db, batch_id);
  if (!pruned.ok()) return pruned.error();
  std::stable_sort(
      pruned->begin(), pruned->end(),
      [](const PrunedFolder& a, const PrunedFolder& b) { return a.path.size() < b.path.size(); });
  if (folders) {
    for (const PrunedFolder& folder : pruned.value()) {
      folder_log.restoring(folder.path, folder.owner);
      (void)folders->open(folder.path, true);
    }
  }

  auto rows = read_undo_rows(db, batch_id);
  if (!rows.ok()) return rows.error();
  // The folders to tidy are those of every row's target, not only of the rows restored now:
  // an undo stopped after restoring rows, but before tidying, leaves those rows rolledback,
  // and the undo run after it must still remove the folders the batch made for them.
  auto targets = read_batch_targets(db, batch_id);
  if (!targets.ok()) return targets.error();
  if (!folders) {
    // A batch that records its folders names its root as it was carried out beneath; an older
    // one's is found again from its rows.
    folders.emplace(batch_keeps_made_dirs(db, batch_id)
                        ? root
                        : rename_undo_root(rows.value(), targets.value()),
                    root_id);
    folders->set_events(folder_log.events());
  }

  auto marker = RowMarker::make(db);
  if (!marker.ok()) return marker.error();
  std::vector<std::string> to_tidy;
  std::set<std::string> tidy_seen;
  for (const std::string& target : targets.value()) {
    if (auto parent = parent_folder(target); parent && tidy_seen.insert(*parent).second) {
      to_tidy.push_back(*parent);
    }
  }
  const std::vector<UndoRow>& all = rows.value();
  for (std::size_t start = 0; start < all.size(); start += kRowsPerCommit) {
    const std::size_t end = std::min(all.size(), start + kRowsPerCommit);
    // The marks of a group commit together. A stop before the commit leaves restored files
    // whose rows still say done: the next undo finds each back at its old path and marks
    // it without moving anything.
    auto marking = Transaction::begin(db);
    if (!marking.ok()) return marking.error();
    for (std::size_t i = start; i < end; ++i) {
      if (auto s = undo_row(*marker, *folders, all[i], result, hook, notice); !s.ok())
        return s.error();
    }
    if (auto s = marking->commit(); !s.ok()) return s.error();
    if (hook) hook(UndoStep::after_chunk, all[end - 1].row.id);
  }

  // A folder made again for a file that then stayed where it was goes again: an undo that
  // restores nothing leaves the tree as it found it.
  remove_made_folders(*folders);
  // A rename never leaves its folder, so its undo empties none: only a move batch tidies, and
  // only the folders it made (a folder the user had made, empty or not, stays). A batch
  // journalled before made folders were recorded tidies as it always did.
  if (move_batch) {
    if (batch_keeps_made_dirs(db, batch_id)) {
      auto made = folders_to_unmake(db, batch_id, root, targets.value());
      if (!made.ok()) return made.error();
      remove_empty_dirs(*folders, made.value(), hook);
    } else if (!root.empty()) {
      // Every target's folder and its ancestors beneath the root, as batches always were.
      remove_empty_dirs(*folders, folders_to_tidy(root, to_tidy), hook);
    }
  }

  auto mark = prepare(db, "UPDATE batches SET status=?2 WHERE id=?1");
  if (!mark.ok()) return mark.error();
  bind(mark->get(), 1, batch_id);
  bind(mark->get(), 2, result.skipped == 0 ? kBatchRolledBack : kBatchPartial);
  if (Status marked = step_done(db, mark->get()); !marked.ok()) return marked.error();
  return result;
}

}  // namespace dravolint::journal
