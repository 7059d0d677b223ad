#include "journal/undo.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "journal/apply.h"
#include "journal/file_ops.h"
#include "journal/journal.h"
#include "journal/rows.h"
#include "journal/sqlite.h"
#include "platform/fs.h"
#include "platform/path_text.h"

namespace dravolint::journal {
namespace {

// Keeps a move row's file inside the batch's root. The folder it goes back to is made again
// only from the root, level by level without following a link (FoldersBeneathRoot), and the
// file moves into that folder as held open: a link planted where a pruned folder was must
// not carry the file, or a new folder, out of the root. The folder it comes from must resolve
// inside the root, as apply required of it. Verdicts are kept per folder: rows share folders.
class FolderGuard {
 public:
  explicit FolderGuard(const std::string& root)
      : resolved_root_(root.empty() ? std::string() : canonical_or_written(root)), beneath_(root) {}

  // `folder` held open, made with its missing levels when that stays inside the root;
  // nothing when it cannot be reached from the root without crossing a link.
  const platform::OpenFolder* return_to(const std::string& folder) {
    if (resolved_root_.empty()) return nullptr;
    auto opened = beneath_.open(folder, true);
    return opened.ok() ? opened.value() : nullptr;
  }

  bool may_leave(const std::string& folder) {
    auto [slot, fresh] = leave_.try_emplace(folder, false);
    if (fresh && !resolved_root_.empty()) {
      const std::string resolved = canonical_or_written(folder);
      slot->second = resolved == resolved_root_ || lies_inside(resolved, resolved_root_);
    }
    return slot->second;
  }

 private:
  std::string resolved_root_;
  FoldersBeneathRoot beneath_;
  std::map<std::string, bool> leave_;
};

// Whether the old path is taken by something other than the file now at the current path.
// Presence is judged without following links: a dangling link still holds the name. A name
// that is the current file itself under another letter case does not count.
bool old_path_taken(const PendingRow& row) {
  return platform::is_present(row.old_path) &&
         !is_case_change_of_same_file(row.new_path, row.old_path);
}

// Moves one row's file back, or explains why not. Fails only when a restored row cannot be
// marked: the undo then stops at once.
Status undo_row(RowMarker& marker, FolderGuard& guard, const PendingRow& row,
                records::ApplyResult& result, const UndoHook& hook) {
  if (platform::is_present(row.new_path) && !old_path_taken(row)) {
    const auto old_parent = parent_folder(row.old_path);
    const auto new_parent = parent_folder(row.new_path);
    const platform::OpenFolder* into = nullptr;
    if (old_parent && new_parent && *old_parent != *new_parent) {
      // A move: the file crosses folders, so both ends must be inside the root.
      if (!guard.may_leave(*new_parent)) {
        result.messages.push_back("undo skipped (current path outside audited folder): " +
                                  row.new_path);
        ++result.skipped;
        return Ok{};
      }
      into = guard.return_to(*old_parent);
      if (into == nullptr) {
        result.messages.push_back("undo skipped (original path outside audited folder): " +
                                  row.old_path);
        ++result.skipped;
        return Ok{};
      }
    } else if (old_parent) {
      (void)platform::make_folders(*old_parent);  // a rename in place: its folder is there
    }
    if (old_path_taken(row)) {
      result.messages.push_back("undo skipped (a file reappeared at the original path): " +
                                row.old_path);
      ++result.skipped;
      return Ok{};
    }
    auto moved = into == nullptr
                     ? move_file(row.new_path, row.old_path)
                     : platform::rename_no_replace_into(row.new_path, *into,
                                                        std::string(last_component(row.old_path)));
    if (!moved.ok()) {
      // Never replaced: a name that appeared at the old path in the last instant stays.
      if (moved.error().os_errno == EEXIST || moved.error().os_errno == ENOTEMPTY) {
        result.messages.push_back("undo skipped (a file reappeared at the original path): " +
                                  row.old_path);
      } else {
        result.messages.push_back("undo failed: " + row.new_path + " (" + moved.error().text + ")");
      }
      ++result.skipped;
      return Ok{};
    }
    if (hook) hook(UndoStep::after_move, row.id);
    if (auto marked = marker.mark(row.id, kRowRolledBack); !marked.ok()) return marked.error();
    ++result.applied;
    return Ok{};
  }
  const bool old_present = old_path_taken(row);
  const bool current_present = platform::is_present(row.new_path);
  if (old_present && !current_present) {
    (void)marker.mark(row.id, kRowRolledBack);  // already back where it was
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

Result<records::ApplyResult> undo_batch(const std::string& changelog_path, std::int64_t batch_id,
                                        const UndoHook& hook) {
  auto changelog = open_changelog(changelog_path);
  if (!changelog.ok()) return changelog.error();
  if (Status locked = hold_apply_lock(*changelog); !locked.ok()) return locked.error();
  sqlite3* db = raw_db(*changelog);
  records::ApplyResult result;
  result.batch_id = batch_id;

  const std::string root = read_batch_root(db, batch_id);
  FolderGuard guard(root);

  auto pruned = read_pruned_dirs(db, batch_id);
  if (!pruned.ok()) return pruned.error();
  std::stable_sort(pruned->begin(), pruned->end(),
                   [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  for (const std::string& folder : pruned.value()) (void)guard.return_to(folder);

  auto rows = read_undo_rows(db, batch_id);
  if (!rows.ok()) return rows.error();
  auto marker = RowMarker::make(db);
  if (!marker.ok()) return marker.error();

  // The folders to tidy are those of every row's target, not only of the rows restored now:
  // an undo stopped after restoring rows, but before tidying, leaves those rows rolledback,
  // and the undo run after it must still remove the folders the batch made for them.
  auto targets = read_batch_targets(db, batch_id);
  if (!targets.ok()) return targets.error();
  std::vector<std::string> to_tidy;
  std::set<std::string> tidy_seen;
  for (const std::string& target : targets.value()) {
    if (auto parent = parent_folder(target); parent && tidy_seen.insert(*parent).second) {
      to_tidy.push_back(*parent);
    }
  }
  const std::vector<PendingRow>& all = rows.value();
  for (std::size_t start = 0; start < all.size(); start += kRowsPerCommit) {
    const std::size_t end = std::min(all.size(), start + kRowsPerCommit);
    // The marks of a group commit together. A stop before the commit leaves restored files
    // whose rows still say done: the next undo finds each back at its old path and marks
    // it without moving anything.
    auto marking = Transaction::begin(db);
    if (!marking.ok()) return marking.error();
    for (std::size_t i = start; i < end; ++i) {
      if (auto s = undo_row(*marker, guard, all[i], result, hook); !s.ok()) return s.error();
    }
    if (auto s = marking->commit(); !s.ok()) return s.error();
    if (hook) hook(UndoStep::after_chunk, all[end - 1].id);
  }

  remove_empty_dirs(root, to_tidy);

  auto mark = prepare(db, "UPDATE batches SET status=?2 WHERE id=?1");
  if (!mark.ok()) return mark.error();
  bind(mark->get(), 1, batch_id);
  bind(mark->get(), 2, result.skipped == 0 ? kBatchRolledBack : kBatchPartial);
  if (Status marked = step_done(db, mark->get()); !marked.ok()) return marked.error();
  return result;
}

}  // namespace dravolint::journal
