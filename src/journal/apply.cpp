#include "journal/apply.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <optional>
#include <set>

#include "journal/file_ops.h"
#include "journal/journal.h"
#include "journal/rows.h"
#include "platform/fs.h"
#include "platform/path_text.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::journal {
namespace {

bool is_reserved_device_name(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}

// Names that could not be a plain file name in the item's folder, or that Windows users of
// the same share could not open.
bool is_invalid_new_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return true;
  if (name.find_first_of("/\\:") != std::string_view::npos) return true;
  // The one definition of a control character (C0, DEL and C1) that every name the
  // program writes is held to.
  if (text::has_control_or_invalid(name)) return true;
  return is_reserved_device_name(name);
}

std::string target_folder_message(const PendingRow& row, const Error& error) {
  if (error.os_errno == ELOOP) return "skipped (target outside audited folder): " + row.new_path;
  return "failed (create dir): " + row.new_path + " (" + error.text + ")";
}

// The checks a move batch adds before each file moves. Returns the row's message when it
// must not move.
std::optional<std::string> prepare_target_folder(const PendingRow& row,
                                                 FoldersBeneathRoot& targets) {
  const auto parent = parent_folder(row.new_path);
  auto folder = targets.open(parent.value_or(std::string()), true);
  if (!folder.ok()) return target_folder_message(row, folder.error());
  const auto source = platform::file_id(row.old_path);
  if (!source || source->device != folder.value()->id.device) {
    return "skipped (cross-volume move not supported): " + row.new_path;
  }
  if (platform::is_present_in(*folder.value(), std::string(last_component(row.new_path)))) {
    return "skipped (target appeared after preview): " + row.new_path;
  }
  return std::nullopt;
}

// Moves a row's file: a move batch's into its target folder as held open, a rename in its
// own folder by path.
Status move_row(const PendingRow& row, FoldersBeneathRoot* targets) {
  if (targets == nullptr) return move_file(row.old_path, row.new_path);
  auto folder = targets->open(parent_folder(row.new_path).value_or(std::string()), false);
  if (!folder.ok()) return Error{target_folder_message(row, folder.error())};
  return platform::rename_no_replace_into(row.old_path, *folder.value(),
                                          std::string(last_component(row.new_path)));
}

}  // namespace

Result<BatchCounts> apply_batch(Changelog& changelog, std::int64_t batch_id, bool create_folders,
                                std::vector<std::string>& messages, const ApplyHook& hook) {
  if (Status locked = hold_apply_lock(changelog); !locked.ok()) return locked.error();
  sqlite3* db = raw_db(changelog);
  auto rows = read_pending_rows(db, batch_id);
  if (!rows.ok()) return rows.error();
  std::optional<FoldersBeneathRoot> targets;
  if (create_folders) targets.emplace(read_batch_root(db, batch_id));
  auto marker = RowMarker::make(db);
  if (!marker.ok()) return marker.error();

  BatchCounts counts;
  const std::vector<PendingRow>& all = rows.value();
  for (std::size_t start = 0; start < all.size(); start += kRowsPerCommit) {
    const std::size_t end = std::min(all.size(), start + kRowsPerCommit);
    std::vector<std::optional<std::string>> outcome(end - start);  // a message = failed
    std::vector<bool> ready(end - start, false);

    for (std::size_t i = start; i < end; ++i) {
      const PendingRow& row = all[i];
      std::optional<std::string> refused;
      if (targets) {
        refused = prepare_target_folder(row, *targets);
      } else if (platform::is_present(row.new_path) &&
                 !is_case_change_of_same_file(row.old_path, row.new_path)) {
        refused = "skipped (target appeared after preview): " + row.new_path;
      }
      outcome[i - start] = std::move(refused);
      ready[i - start] = !outcome[i - start].has_value();
    }

    // Rows are made in_progress, moved and marked done a group at a time: two commits per
    // group instead of two per file. Every row about to move is durably in_progress before
    // the first of them moves; if the process dies inside a group, the next process to open
    // the journal settles each of those rows by where its file is (journal/recover.h).
    {
      auto marking = Transaction::begin(db);
      if (!marking.ok()) return marking.error();
      for (std::size_t i = start; i < end; ++i) {
        if (ready[i - start]) {
          if (auto s = marker->mark(all[i].id, kRowInProgress); !s.ok()) return s.error();
        } else {
          (void)marker->mark(all[i].id, kRowFailed);
        }
      }
      if (auto s = marking->commit(); !s.ok()) return s.error();
    }

    std::vector<bool> moved(end - start, false);
    for (std::size_t i = start; i < end; ++i) {
      if (!ready[i - start]) continue;
      const PendingRow& row = all[i];
      if (hook) hook(ApplyStep::before_move, row.id);
      auto done = move_row(row, targets ? &*targets : nullptr);
      if (!done.ok() && done.error().os_errno == 0) {
        outcome[i - start] = done.error().text;  // the target folder's own message
      } else if (done.ok()) {
        moved[i - start] = true;
        if (hook) hook(ApplyStep::after_move, row.id);
      } else if (done.error().os_errno == EEXIST || done.error().os_errno == ENOTEMPTY) {
        // The name was taken between the check and the move; nothing was replaced.
        outcome[i - start] = "skipped (target appeared after preview): " + row.new_path;
      } else if (done.error().os_errno == EXDEV) {
        outcome[i - start] = "skipped (cross-volume move not supported): " + row.new_path;
      } else {
        outcome[i - start] = "failed: " + row.old_path + " (" + done.error().text + ")";
      }
    }

    {
      auto marking = Transaction::begin(db);
      if (!marking.ok()) return marking.error();
      for (std::size_t i = start; i < end; ++i) {
        if (!ready[i - start]) continue;
        if (moved[i - start]) {
          if (auto s = marker->mark(all[i].id, kRowDone); !s.ok()) return s.error();
        } else {
          (void)marker->mark(all[i].id, kRowFailed);
        }
      }
      if (auto s = marking->commit(); !s.ok()) return s.error();
    }

    for (std::size_t i = start; i < end; ++i) {
      if (moved[i - start]) {
        ++counts.moved;
      } else {
        ++counts.failed;
        messages.push_back(std::move(*outcome[i - start]));
      }
    }
    if (hook) hook(ApplyStep::after_chunk, all[end - 1].id);
  }

  auto applied = prepare(db, "UPDATE batches SET status='applied' WHERE id=?1");
  if (!applied.ok()) return applied.error();
  bind(applied->get(), 1, batch_id);
  if (Status marked = step_done(db, applied->get()); !marked.ok()) return marked.error();
  return counts;
}

Result<records::ApplyResult> apply_rename_items(const std::string& changelog_path,
                                                const std::vector<records::RenameItem>& items) {
  auto db = open_changelog(changelog_path);
  if (!db.ok()) return db.error();

  records::ApplyResult result;
  std::vector<PlannedRename> planned;
  std::set<std::string> taken;  // lower-cased targets accepted in this call
  std::string root;
  std::uint64_t refused = 0;

  for (const records::RenameItem& item : items) {
    const std::string& old_path = item.old_path;
    // The message names what is wrong: the file's path, or else the new name.
    if (!is_acceptable_path(old_path) || last_component(old_path).empty()) {
      ++refused;
      result.messages.push_back("skipped (invalid path): " + lossy_utf8(old_path));
      continue;
    }
    if (is_invalid_new_name(item.new_name)) {
      ++refused;
      result.messages.push_back("skipped (invalid name): " + lossy_utf8(item.new_name));
      continue;
    }
    const auto size = platform::file_size_if_file(old_path);
    if (!size) {
      ++refused;
      result.messages.push_back("skipped (missing): " + old_path);
      continue;
    }
    const std::string target = join_path(*parent_folder(old_path), item.new_name);
    if (same_components(target, old_path)) {
      ++refused;
      continue;
    }
    std::string lowered = text::to_lower(target);
    // A name already on disk is a collision unless it is this very file under another
    // spelling of letter case.
    if (taken.count(lowered) != 0 ||
        (platform::is_present(target) && !is_case_change_of_same_file(old_path, target))) {
      ++refused;
      result.messages.push_back("skipped (name collision): " + item.new_name);
      continue;
    }
    if (root.empty()) root = *parent_folder(old_path);
    taken.insert(std::move(lowered));
    planned.push_back(PlannedRename{old_path, target, *size});
  }

  result.skipped = refused;
  if (planned.empty()) return result;

  auto batch_id = create_batch(*db, kKindRename, root, planned);
  if (!batch_id.ok()) return batch_id.error();
  auto counts = apply_batch(*db, batch_id.value(), false, result.messages);
  if (!counts.ok()) return counts.error();
  result.batch_id = batch_id.value();
  result.applied = counts->moved;
  result.skipped = refused + counts->failed;
  return result;
}

}  // namespace dravolint::journal
