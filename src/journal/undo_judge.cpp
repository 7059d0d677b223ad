#include "journal/undo_judge.h"

#include <cerrno>

#include "journal/folder_log.h"
#include "journal/journal.h"
#include "platform/fs.h"

namespace dravolint::journal {

bool old_name_taken(const platform::OpenFolder& folder, const std::string& name,
                    const platform::OpenFolder& current_folder, const std::string& current) {
  return platform::is_present_in(folder, name) &&
         !(folder.id == current_folder.id && is_case_change_in(folder, current, name));
}

bool UndoJudge::is_recorded(const platform::OpenFolder& folder, const std::string& place) {
  const std::string recorded = place.substr(0, place.find('/'));
  if (!is_real_folder_id(recorded)) return true;
  std::string expected = recorded;
  if (auto stand_in = stand_ins_.find(recorded); stand_in != stand_ins_.end()) {
    expected = stand_in->second;
  }
  return ids_.of(folder) == expected;
}

Verdict UndoJudge::judge(const UndoRow& undo) {
  const PendingRow& row = undo.row;
  auto refused = [](std::string reason, std::string message, std::int64_t later_batch = 0,
                    std::optional<std::string> lock = std::nullopt) {
    return Verdict{std::move(reason), std::move(message), later_batch, std::move(lock), false,
                   nullptr, nullptr};
  };
  if (undo.later_batch != 0) {
    return refused("later batch",
                   "undo skipped (changed by a later batch (#" + std::to_string(undo.later_batch) +
                       "): undo that one first): " + row.new_path,
                   undo.later_batch);
  }
  auto outside = [&](const char* which, const std::string& path) {
    return refused("outside folder",
                   "undo skipped (" + std::string(which) + " path outside audited folder): " + path);
  };
  auto replaced = [&](const std::string& path) {
    return refused("outside folder",
                   "undo skipped (its folder is no longer the one this batch changed): " + path);
  };
  // At the batch's folder stands another one now: nothing beneath it is this batch's.
  if (folders_.root_replaced()) {
    return refused("outside folder", "undo skipped (" + folders_.root() +
                                         " is no longer the folder this batch changed): " +
                                         row.new_path);
  }
  const std::string current_name(last_component(row.new_path));
  const std::string old_name(last_component(row.old_path));
  auto from = folders_.open(parent_folder(row.new_path).value_or(std::string()), false);
  if (!from.ok() && from.error().os_errno == ELOOP) return outside("current", row.new_path);
  if (from.ok() && !is_recorded(**from, row.new_at)) return replaced(row.new_path);
  auto old = folders_.open(parent_folder(row.old_path).value_or(std::string()), false);
  if (!old.ok() && old.error().os_errno == ELOOP) return outside("original", row.old_path);
  if (old.ok() && !is_recorded(**old, row.old_at)) return replaced(row.old_path);

  const bool current_present = from.ok() && platform::is_present_in(**from, current_name);
  if (!current_present) {
    if (old.ok() && platform::is_present_in(**old, old_name)) {
      return Verdict{{}, {}, 0, std::nullopt, true, nullptr, nullptr};  // already back
    }
    return refused("missing", "undo skipped (the file is no longer where the batch put it): " +
                                  row.new_path);
  }
  if (old.ok() && old_name_taken(**old, old_name, **from, current_name)) {
    return refused("name taken", "undo skipped (another file has the original name): " +
                                     row.old_path);
  }
  if (!old.ok() && old.error().os_errno != ENOENT) {
    return refused("create folder",
                   "undo failed: " + row.new_path + " (" + old.error().text + ")");
  }
  // A drawing opened in CAD since the batch stays under the name CAD has it open by.
  if (auto held = held_open_words(folders_, **from, current_name)) {
    return refused("in use", "undo skipped (in use): " + row.new_path + " \u2014 " + held->words,
                   0, held->lock);
  }
  return Verdict{{}, {}, 0, std::nullopt, false, *from, old.ok() ? *old : nullptr};
}

namespace {

// The root a rename batch's files are reached beneath, as when it was applied: the deepest
// folder holding every file it renamed. (A move batch's is its own root, the audited folder.)
std::string rename_undo_root(const std::vector<UndoRow>& rows,
                             const std::vector<std::string>& targets) {
  std::vector<std::string> paths = targets;
  for (const UndoRow& undo : rows) paths.push_back(undo.row.old_path);
  return folder_holding_all(paths);
}

}  // namespace

std::string undo_root(sqlite3* db, std::int64_t batch_id, const std::vector<UndoRow>& rows,
                      const std::vector<std::string>& targets) {
  // A move batch's root is its own; a rename batch that records its folders names its root as
  // it was carried out beneath; an older one's is found again from its rows.
  if (read_batch_kind(db, batch_id) != kKindRename || batch_keeps_made_dirs(db, batch_id)) {
    return read_batch_root(db, batch_id);
  }
  return rename_undo_root(rows, targets);
}


}  // namespace dravolint::journal
