#include "journal/undo_judge.h"

#include <linux/magic.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "journal/folder_log.h"
#include "journal/journal.h"
#include "platform/fs.h"
#include "platform/link_move.h"
#include "platform/move_holds.h"

namespace dravolint::journal {

bool old_name_taken(const platform::OpenFolder& folder, const std::string& name,
                    const platform::OpenFolder& current_folder, const std::string& current) {
  return platform::is_present_in(folder, name) &&
         !(folder.id == current_folder.id && is_case_change_in(folder, current, name));
}

bool UndoJudge::tells_apart(const platform::OpenFolder& folder, const std::string& place) {
  return is_real_folder_id(std::string_view(place).substr(0, place.find('/'))) &&
         is_recorded(folder, place) && names_generation(ids_.of(folder));
}

bool UndoJudge::is_recorded(const platform::OpenFolder& folder, const std::string& place) {
  const std::string_view recorded = std::string_view(place).substr(0, place.find('/'));
  if (!is_real_folder_id(recorded)) return true;
  // Only a preview knows of folders to be handed over: an undo asks its rows' folders as they
  // are, without copying their identities.
  if (!stand_ins_.empty()) {
    if (auto stand_in = stand_ins_.find(std::string(recorded)); stand_in != stand_ins_.end()) {
      return ids_.of(folder) == stand_in->second;
    }
  }
  return ids_.of(folder) == recorded;
}

bool UndoJudge::serves_elsewhere(const std::string& place, const std::string& now_id) const {
  std::string_view recorded = unretired(std::string_view(place).substr(0, place.find('/')));
  if (auto stand_in = stand_ins_.find(std::string(recorded)); stand_in != stand_ins_.end()) {
    recorded = stand_in->second;
  }
  return is_known_by_place(recorded) && is_known_by_place(now_id) && recorded != now_id;
}

namespace {

// What the disk cannot tell, both halves: neither the folder nor the file there (changed since
// the batch) is proven the batch's, nor proven another.
const std::string kFolderUntold =
    "undo skipped (the file where the batch put it changed since, and this disk cannot tell "
    "whether its folder is still the one this batch changed, nor whether the file is the one "
    "the batch put there): ";

}  // namespace

Verdict UndoJudge::judge(const UndoRow& undo) {
  const PendingRow& row = undo.row;
  auto refused = [](std::string reason, std::string message, std::int64_t later_batch = 0,
                    std::optional<std::string> lock = std::nullopt) {
    return Verdict{std::move(reason),
                   std::move(message),
                   later_batch,
                   std::move(lock),
                   false,
                   nullptr,
                   nullptr};
  };
  if (undo.later_batch != 0) {
    return refused("later batch",
                   "undo skipped (changed by a later batch (#" + std::to_string(undo.later_batch) +
                       "): undo that one first): " + row.new_path,
                   undo.later_batch);
  }
  auto outside = [&](const char* which, const std::string& path) {
    return refused("outside folder", "undo skipped (" + std::string(which) +
                                         " path outside audited folder): " + path);
  };
  auto replaced = [&](const std::string& path) {
    return refused("outside folder",
                   "undo skipped (its folder is no longer the one this batch changed): " + path);
  };
  auto root_replaced = [&] {
    return refused("outside folder",
                   "undo skipped (" + folders_.root() +
                       " is no longer the folder this batch changed): " + row.new_path);
  };
  // At the batch's folder stands another one now: nothing beneath it is this batch's.
  if (folders_.root_replaced()) return root_replaced();
  const std::string current_name(last_component(row.new_path));
  const std::string old_name(last_component(row.old_path));
  const std::string new_parent = parent_folder(row.new_path).value_or(std::string());
  auto from = folders_.open(new_parent, false);
  if (!from.ok() && from.error().os_errno == ELOOP) return outside("current", row.new_path);
  // Another folder stands where the batch put the file (another user's undo, say, removed the
  // batch's folder and made one again there): the row is undone only where the file in it is
  // surely the batch's own, by its inode and its birth. A copy of the folder keeps its files'
  // sizes and times, so those prove nothing here, except on a mount that knows its folders by
  // their place alone: there the batch's own file standing where the batch put it makes that
  // place the batch's.
  // A mount that knows its folders by what it serves names another export (or another path
  // on it) by another identity: no file there is the batch's, however alike.
  if (from.ok() && !is_recorded(**from, row.new_at)) {
    const auto there = links_in(**from, current_name);
    const std::string& now_id = ids_.of(**from);
    const bool surely = !is_known_by_place(now_id) || !records_contents(row.file_id);
    if (serves_elsewhere(row.new_at, now_id) || !there || row.file_id.empty() ||
        prove_file(row.file_id, file_now(*there), false, surely) != FileProof::batch_file) {
      return folders_.root_stands_in() ? root_replaced() : replaced(row.new_path);
    }
  }
  // A rename stays in its folder: the folder just reached is the old one too.
  const std::string old_parent = parent_folder(row.old_path).value_or(std::string());
  auto old = old_parent == new_parent ? from : folders_.open(old_parent, false);
  if (!old.ok() && old.error().os_errno == ELOOP) return outside("original", row.old_path);
  // The file goes back to its old place beneath the batch's folder, in whatever folder stands
  // there now (one the user or another program made again, or the undo makes): only where the
  // batch put it must be the batch's own folder. A claim on the old name holds the row still.

  const auto current = from.ok() ? links_in(**from, current_name) : std::nullopt;
  if (!current) {
    // Back at its old name only where the file there is proven the batch's own: a colleague's
    // file saved under that name since is not the batch's file restored. A file born there
    // since the batch proves nothing: whether it is a save of the batch's drawing put back, or
    // a colleague's new one, no disk can tell.
    if (old.ok()) {
      if (const auto back = links_in(**old, old_name);
          back && prove_file(row.file_id, now_in(**old, *back), false) == FileProof::batch_file) {
        return Verdict{{}, {}, 0, std::nullopt, true, nullptr, nullptr};  // already back
      }
    }
    return refused("missing",
                   "undo skipped (the file is no longer where the batch put it): " + row.new_path);
  }
  if (records_contents(row.file_id)) {
    // What stands where the batch put the file must be proven the batch's own.
    switch (prove_file(row.file_id, now_in(**from, *current), tells_apart(**from, row.new_at))) {
      case FileProof::batch_file:
        break;
      case FileProof::other_file:
        return refused("missing",
                       "undo skipped (the file where the batch put it is another one, there "
                       "before the batch): " +
                           row.new_path);
      case FileProof::cannot_tell:
        // Where the disk tells neither the folder (no generation, nor known by its place) nor
        // the file, the folder is what it cannot tell first. A tmpfs keeps no generation, but
        // never gives a number out twice while it is mounted, and the identity names the mount:
        // the folder matched is the batch's own, and only the file is in doubt.
        if (const std::string& id = ids_.of(**from);
            !names_generation(id) && !is_known_by_place(id) &&
            folders_.identity(**from).fs_type != std::optional<std::uint64_t>(TMPFS_MAGIC)) {
          return refused("outside folder", kFolderUntold + row.new_path);
        }
        return refused("unproven",
                       "undo skipped (the file where the batch put it changed since, and this "
                       "disk cannot tell whether it is the one the batch put there): " +
                           row.new_path);
    }
  } else if (!row.file_id.empty() && !names_generation(ids_.of(**from)) &&
             prove_file(row.file_id, file_now(*current), false) != FileProof::batch_file) {
    // An earlier version's row, where the disk keeps no generation: a folder removed and made
    // again with its old inode number reads as the batch's folder, so the file in it must be
    // the batch's own file too.
    return refused("outside folder", kFolderUntold + row.new_path);
  }
  const bool same_folder = old.ok() && (*old)->id == (*from)->id;
  // One file under both names (two links): a move made as a link then an unlink, stopped
  // between the two. The file is back at its old name already; only the new name goes.
  bool second_name = false;
  if (old.ok() && current->is_regular && current->links >= 2 &&
      prove_file(row.file_id, now_in(**from, *current), tells_apart(**from, row.new_at)) ==
          FileProof::batch_file) {
    const auto at_old = platform::file_links_in(**old, old_name);
    second_name = at_old && at_old->mark.id == current->mark.id &&
                  !(same_folder && is_case_change_in(**old, current_name, old_name));
  }
  if (old.ok() && !second_name) {
    if (old_name_taken(**old, old_name, **from, current_name)) {
      return refused("name taken",
                     "undo skipped (another file has the original name): " + row.old_path);
    }
    // A name that composes to another name of the folder stands beside its twin, as the
    // apply refuses it.
    if (composed_.taken(old_parent, old_name,
                        same_folder ? std::string_view(current_name) : std::string_view())) {
      return refused("name taken",
                     "undo skipped (another file has the original name): " + row.old_path);
    }
  }
  if (!old.ok() && old.error().os_errno != ENOENT) {
    return refused("create folder", "undo failed: " + row.new_path + " (" + old.error().text + ")");
  }
  // A link reads its relative target from its own folder: put back where it would lead to
  // another file, or to nothing, it stays where it is, as the apply leaves such a link.
  if (!current->is_regular && !same_folder &&
      platform::link_after_move(row.new_path, old_parent) == platform::LinkMove::leads_elsewhere) {
    return refused("link target", "undo skipped (link would lead elsewhere): " + row.new_path);
  }
  // A drawing opened in CAD since the batch stays under the name CAD has it open by.
  if (auto held = held_open_words(folders_, **from, current_name)) {
    return refused("in use", "undo skipped (in use): " + row.new_path + " \u2014 " + held->words, 0,
                   held->lock);
  }
  // A file the system holds (immutable or append-only: an issued sheet an administrator
  // locked) keeps its name whatever the undo asks, as the apply and the scan say of it. Asked
  // only on a disk that keeps such flags.
  auto kept = holds_kept_.find((*from)->id);
  if (kept == holds_kept_.end()) {
    kept = holds_kept_.emplace((*from)->id, platform::keeps_system_holds(**from)).first;
  }
  if (kept->second) {
    if (const platform::SystemHold hold = platform::system_hold_in(**from, current_name);
        hold != platform::SystemHold::none) {
      return refused("held by system", "undo skipped (held by the system: " +
                                           std::string(platform::system_hold_text(hold)) +
                                           "): " + row.new_path);
    }
  }
  // The undo's rename would be refused: a folder it cannot change the names of.
  int why = 0;
  if (!takes_new_names(**from, why) || (old.ok() && !takes_new_names(**old, why))) {
    return refused(refusal_reason(why),
                   "undo failed: " + row.new_path + " (" + platform::os_error_text(why) + ")");
  }
  Verdict verdict{{}, {}, 0, std::nullopt, false, *from, old.ok() ? *old : nullptr};
  verdict.second_name = second_name;
  verdict.file = current->mark.id;
  return verdict;
}

bool UndoJudge::takes_new_names(const platform::OpenFolder& folder, int& why) {
  auto known = writable_.find(folder.id);
  if (known == writable_.end()) {
    int err = 0;
    if (platform::folder_takes_new_names(folder, &err)) err = 0;
    known = writable_.emplace(folder.id, err).first;
  }
  why = known->second;
  return why == 0;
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

namespace {

// The root a batch's undo works beneath: a move batch's own (the audited folder), and a rename
// batch's as it was carried out beneath; an older rename batch's is found again from its rows
// and their targets, as the deepest folder holding every file it renamed.
std::string undo_root(const BatchRecord& batch, const std::vector<UndoRow>& rows,
                      const std::vector<std::string>& targets) {
  // A batch that recorded its folder's identity in this version's form recorded the root it
  // was carried out beneath with it.
  const std::string& root_id = batch.root_id;
  const bool named_root = !root_id.empty() && std::isalpha(static_cast<unsigned char>(root_id[0]));
  if (batch.kind != kKindRename || batch.made_kept || named_root) return batch.root;
  return rename_undo_root(rows, targets);
}

// `path` beneath `from` taken beneath `to` instead; as it is where it lies elsewhere.
std::string rebased(const std::string& path, const std::string& from, const std::string& to) {
  const std::string lexical = normalize_lexically(path).value_or(path);
  if (lexical == from) return to;
  if (!lies_inside(lexical, from)) return path;
  return join_path(to, std::string_view(lexical).substr(from.size() + (from == "/" ? 0 : 1)));
}

// Other paths by which batches reached the folder `root_id` names, newest first.
std::vector<std::string> other_roots(sqlite3* db, std::int64_t batch_id,
                                     const std::string& root_id) {
  std::vector<std::string> roots;
  auto stmt = prepare(db,
                      "SELECT root FROM batches WHERE root_id=?1 AND id<>?2 GROUP BY root "
                      "ORDER BY MAX(id) DESC LIMIT 32");
  if (!stmt.ok()) return roots;
  bind(stmt->get(), 1, std::string_view(root_id));
  bind(stmt->get(), 2, batch_id);
  (void)each_row(db, stmt->get(), [&roots](Columns& c) -> Status {
    std::string root;
    if (c.text(0, root)) roots.push_back(std::move(root));
    return Ok{};
  });
  return roots;
}

}  // namespace

Status UndoGround::reread(sqlite3* db, std::int64_t batch_id) {
  auto read = read_undo_rows(db, batch_id);
  if (!read.ok()) return read.error();
  rows = std::move(read.value());
  if (root != recorded_root) {
    const std::string from = normalize_lexically(recorded_root).value_or(recorded_root);
    for (UndoRow& undo : rows) {
      undo.row.old_path = rebased(undo.row.old_path, from, root);
      undo.row.new_path = rebased(undo.row.new_path, from, root);
    }
  }
  return Ok{};
}

void UndoGround::take_handed(const HandedOver& handed) {
  if (handed.empty()) return;
  // As the journal does it: a place in folder `from` ("<from>/<name>") becomes "<to>/<name>",
  // one hand-over after another (a folder handed on again follows).
  std::map<std::string_view, std::vector<std::size_t>> by_from;
  for (std::size_t i = 0; i < handed.size(); ++i) by_from[handed[i].first].push_back(i);
  auto take = [&](std::string& place) {
    const std::size_t slash = place.find('/');
    if (slash == std::string::npos) return;
    std::string folder = place.substr(0, slash);
    bool moved = false;
    for (std::size_t next = 0;;) {
      const auto found = by_from.find(folder);
      if (found == by_from.end()) break;
      const auto at = std::lower_bound(found->second.begin(), found->second.end(), next);
      if (at == found->second.end()) break;
      folder = handed[*at].second;
      next = *at + 1;
      moved = true;
    }
    if (moved) place = folder + place.substr(slash);
  };
  for (UndoRow& undo : rows) {
    take(undo.row.old_at);
    take(undo.row.new_at);
  }
}

Result<UndoGround> undo_ground(sqlite3* db, const BatchRecord& batch) {
  const std::int64_t batch_id = batch.id;
  UndoGround ground;
  auto rows = read_undo_rows(db, batch_id, &ground.later_rows);
  if (!rows.ok()) return rows.error();
  auto targets = read_batch_targets(db, batch_id);
  if (!targets.ok()) return targets.error();
  ground.rows = std::move(rows.value());
  ground.targets = std::move(targets.value());
  ground.recorded_root = undo_root(batch, ground.rows, ground.targets);
  ground.root = ground.recorded_root;
  const std::string& root_id = batch.root_id;
  ground.folders = std::make_unique<FoldersBeneathRoot>(ground.root, root_id);
  const bool found = !ground.folders->root_replaced() && ground.folders->root_id().has_value();
  if (found || !is_real_folder_id(root_id) ||
      !std::isalpha(static_cast<unsigned char>(root_id[0]))) {
    return ground;
  }
  for (const std::string& other : other_roots(db, batch_id, root_id)) {
    auto there = std::make_unique<FoldersBeneathRoot>(other, root_id);
    if (there->root_replaced() || !there->root_id()) continue;
    const auto lexical = normalize_lexically(other);
    if (!lexical) continue;
    ground.folders = std::move(there);
    ground.root = *lexical;
    const std::string from =
        normalize_lexically(ground.recorded_root).value_or(ground.recorded_root);
    for (UndoRow& undo : ground.rows) {
      undo.row.old_path = rebased(undo.row.old_path, from, ground.root);
      undo.row.new_path = rebased(undo.row.new_path, from, ground.root);
    }
    for (std::string& target : ground.targets) target = rebased(target, from, ground.root);
    break;
  }
  // A rename batch's folder removed and made again at its path (by another user's undo, say):
  // its files stay in whatever folder stands there, and each is undone only where it is surely
  // the batch's own file (UndoJudge::judge). A move batch's folder is the folder the user
  // chose: another one there is not it.
  if (batch.kind == kKindRename && ground.folders->root_replaced()) {
    auto standing = std::make_unique<FoldersBeneathRoot>(ground.root);
    if (standing->root_id()) {
      standing->mark_stand_in();
      ground.folders = std::move(standing);
    }
  }
  return ground;
}

}  // namespace dravolint::journal
