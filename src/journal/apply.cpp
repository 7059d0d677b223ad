#include "journal/apply.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <optional>
#include <set>

#include "journal/file_ops.h"
#include "journal/folder_log.h"
#include "journal/journal.h"
#include "journal/keys.h"
#include "journal/place_codes.h"
#include "journal/rows.h"
#include "platform/fs.h"
#include "platform/link_move.h"
#include "platform/move_holds.h"
#include "platform/path_text.h"
#include "platform/walk.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::journal {
namespace {

// Why a row is not done: the journal's message and its keyword (records::NotDone).
struct Refusal {
  std::string message;
  std::string reason;
  std::optional<std::string> lock_file = {};  // "in use" by CAD: the lock beside the drawing
};

Refusal source_folder_refusal(const PendingRow& row, const Error& error) {
  if (error.os_errno == ELOOP) {
    return {"skipped (source outside audited folder): " + row.old_path, "outside folder"};
  }
  return {"failed: " + row.old_path + " (" + error.text + ")", refusal_reason(error.os_errno)};
}

Refusal target_folder_refusal(const PendingRow& row, const Error& error) {
  if (error.os_errno == ELOOP) {
    return {"skipped (target outside audited folder): " + row.new_path, "outside folder"};
  }
  if (error.os_errno == ENAMETOOLONG) {
    return {"skipped (name too long): " + row.new_path, "name too long"};
  }
  return {"failed (create dir): " + row.new_path + " (" + error.text + ")", "create folder"};
}

// A row's two folders and its two names in them.
struct RowPlaces {
  FoldersBeneathRoot::Held from;
  FoldersBeneathRoot::Held to;
  std::string from_name;
  std::string to_name;
};

// Reaches the row's source folder and target folder from the batch's root, never through a
// link, the target's missing levels made when `make`. A source folder swapped for a link
// skips the row: what the link leads to is never the batch's file. Returns the row's message
// when either folder cannot be reached.
std::optional<Refusal> reach(const PendingRow& row, FoldersBeneathRoot& folders, bool make,
                             RowPlaces& places) {
  // Views into the row's own paths: asked twice for each row, and never kept.
  const std::string_view from_folder =
      platform::parent_folder_view(row.old_path).value_or(std::string_view());
  const std::string_view to_folder =
      platform::parent_folder_view(row.new_path).value_or(std::string_view());
  auto from = folders.open(from_folder, false);
  if (!from.ok()) return source_folder_refusal(row, from.error());
  // A rename stays in its folder: the folder just reached is the target's too.
  auto to = to_folder == from_folder ? from : folders.open(to_folder, make);
  if (!to.ok()) return target_folder_refusal(row, to.error());
  places = RowPlaces{std::move(from.value()), std::move(to.value()),
                     std::string(last_component(row.old_path)),
                     std::string(last_component(row.new_path))};
  return std::nullopt;
}

// The checks before a row's file moves, making nothing: a move's target folder that does not
// exist yet adds the levels to make to `to_make`. Returns why it must not move.
std::optional<Refusal> check_row(const PendingRow& row, FoldersBeneathRoot& folders,
                                 bool move_batch, std::vector<std::string>& to_make) {
  if (move_batch) {
    auto from = folders.open(
        platform::parent_folder_view(row.old_path).value_or(std::string_view()), false);
    if (!from.ok()) return source_folder_refusal(row, from.error());
    auto to = folders.reach(parent_folder(row.new_path).value_or(std::string()));
    if (!to.ok()) return target_folder_refusal(row, to.error());
    const std::string from_name(last_component(row.old_path));
    const auto source = platform::file_id_in(**from, from_name);
    // Gone since the batch was checked (deleted meanwhile, or moved by an earlier row that
    // named the same file): missing, whatever disk its target lies on.
    if (!source) return Refusal{"skipped (missing): " + row.old_path, "missing"};
    if (source->device != to->deepest->id.device) {
      return Refusal{"skipped (cross-volume move not supported): " + row.new_path, "cross-volume"};
    }
    if (to->missing.empty() &&
        platform::is_present_in(*to->deepest, std::string(last_component(row.new_path)))) {
      return Refusal{"skipped (target appeared after preview): " + row.new_path, "name taken"};
    }
    // A folder the system holds takes no file, as the dry run said of it: an immutable one
    // would refuse the move itself, but an append-only one takes the file and then never lets
    // it go again, so no undo could put it back.
    if (platform::system_hold_in(*to->deepest, "") != platform::SystemHold::none) {
      return Refusal{"skipped (folder can't be written): " + row.new_path, "read-only"};
    }
    to_make.insert(to_make.end(), to->missing.begin(), to->missing.end());
    return std::nullopt;
  }
  RowPlaces places;
  if (auto refused = reach(row, folders, false, places)) return refused;
  // A name already there is taken unless it is this very file under another letter case.
  if (platform::is_present_in(*places.to, places.to_name) &&
      !(places.from->id == places.to->id &&
        is_case_change_in(*places.from, places.from_name, places.to_name))) {
    return Refusal{"skipped (target appeared after preview): " + row.new_path, "name taken"};
  }
  return std::nullopt;
}

// Moves a row's file between its folders as reached again now, so that a folder swapped for
// a link since the checks is met, not followed. Returns why it did not move.
std::optional<Refusal> move_row(const PendingRow& row, FoldersBeneathRoot& folders, bool make,
                                const MoveNotice& notice, const MoveGate& gate, RowPlaces& places) {
  if (auto refused = reach(row, folders, make, places)) return refused;
  // Asked at the very moment of the move, of the folder it moves from: a drawing opened in
  // CAD since the preview is caught too.
  if (auto held = held_open_words(folders, *places.from, places.from_name)) {
    return Refusal{"skipped (in use): " + row.old_path + " \u2014 " + held->words, "in use",
                   held->lock};
  }
  if (gate) {
    if (auto refused = gate(row.old_path, *places.from, places.from_name)) {
      return Refusal{std::move(refused->message), std::move(refused->reason)};
    }
  }
  if (notice) {
    if (const auto file = platform::file_mark_in(*places.from, places.from_name))
      notice(row.new_path, *file);
  }
  auto done = move_at(*places.from, places.from_name, *places.to, places.to_name);
  if (done.ok()) return std::nullopt;
  const int err = done.error().os_errno;
  // The name was taken between the check and the move; nothing was replaced.
  if (err == EEXIST || err == ENOTEMPTY) {
    return Refusal{"skipped (target appeared after preview): " + row.new_path, "name taken"};
  }
  if (err == EXDEV) {
    return Refusal{"skipped (cross-volume move not supported): " + row.new_path, "cross-volume"};
  }
  // A file the system holds (an issued sheet made immutable or append-only) is refused for
  // itself: its folder may well take every other rename.
  if (err == EPERM || err == EACCES) {
    const platform::SystemHold hold = platform::system_hold_in(*places.from, places.from_name);
    if (hold != platform::SystemHold::none) {
      return Refusal{"skipped (held by the system: " +
                         std::string(platform::system_hold_text(hold)) + "): " + row.old_path,
                     "held by system"};
    }
    // Its folder held so (append-only lets no name go): the folder takes no change of names,
    // which the scan marks "read-only" before the confirm.
    const platform::SystemHold folder_hold = platform::system_hold_in(*places.from, "");
    if (folder_hold != platform::SystemHold::none) {
      return Refusal{"skipped (folder can't be written, held by the system: " +
                         std::string(platform::system_hold_text(folder_hold)) +
                         "): " + row.old_path,
                     "read-only"};
    }
  }
  return Refusal{"failed: " + row.old_path + " (" + done.error().text + ")", refusal_reason(err)};
}

// The root a batch is carried out beneath: a move batch's own, the audited folder; for a
// rename batch, which names no such folder, the deepest folder holding every file it renames.
std::string batch_root_beneath(sqlite3* db, std::int64_t batch_id, bool move_batch,
                               const std::vector<PendingRow>& rows) {
  if (move_batch) return read_batch_root(db, batch_id);
  std::vector<std::string> paths;
  paths.reserve(2 * rows.size());
  for (const PendingRow& row : rows) {
    paths.push_back(row.old_path);
    paths.push_back(row.new_path);
  }
  return folder_holding_all(paths);
}

// "3000" as "3,000".
std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// The cause as a sentence of its own: a system's words ("disk I/O error") end with a stop.
std::string as_sentence(const std::string& text) {
  if (text.empty() || text.back() == '.' || text.back() == '!' || text.back() == '?') return text;
  return text + ".";
}

// A journal failure after files have moved ends applying there. Those files are in the
// journal as in progress or done, and the batch as underway, so it can be undone; the words
// say how far it got and which batch to undo.
Error stopped_part_way(Error error, std::uint64_t moved, std::size_t total, bool move_batch,
                       std::int64_t batch_id) {
  if (moved == 0) return error;
  const char* verb = move_batch ? "moved" : "renamed";
  error.text = std::string(move_batch ? "Moved " : "Renamed ") + grouped(moved) + " of " +
               grouped(total) + " files, then stopped. " + as_sentence(error.text) + " The " +
               grouped(moved) + " " + verb + " files can be put back: undo batch #" +
               std::to_string(batch_id) + " in History.";
  return error;
}

// The batch's rows in the journal are not as this apply read and marked them: something
// else wrote them meanwhile.
Error rows_changed_meanwhile() {
  return Error{
      "The change journal's rows of this batch were changed by something else while it "
      "was being applied, so it stopped"};
}

// Marks the batch underway, in the caller's transaction.
Status note_apply_underway(sqlite3* db, std::int64_t batch_id) {
  auto note = prepare(db, "UPDATE batches SET status=?2 WHERE id=?1");
  if (!note.ok()) return note.error();
  bind(note->get(), 1, batch_id);
  bind(note->get(), 2, kBatchUnderway);
  return step_done(db, note->get());
}

}  // namespace

Result<BatchCounts> apply_batch(Changelog& changelog, std::int64_t batch_id, bool create_folders,
                                std::vector<std::string>& messages, const ApplyHook& hook,
                                std::vector<records::NotDone>* not_done, const MoveNotice& notice,
                                const MoveGate& gate) {
  if (Status locked = hold_apply_lock(changelog); !locked.ok()) return locked.error();
  sqlite3* db = raw_db(changelog);
  auto rows = read_pending_rows(db, batch_id);
  if (!rows.ok()) return rows.error();
  FoldersBeneathRoot folders(batch_root_beneath(db, batch_id, create_folders, rows.value()));
  // Kept before anything moves, so that an undo acts beneath this very folder or nowhere.
  if (const auto id = folders.root_id()) {
    if (Status kept = record_batch_root_id(db, batch_id, *id); !kept.ok()) return kept.error();
  }
  auto marker = RowMarker::make(db);
  if (!marker.ok()) return marker.error();
  MadeFolders made(db, batch_id);
  if (create_folders) folders.set_events(made.events());
  auto set_new_place = prepare(db, "UPDATE renames SET new_place=?2 WHERE id=?1");
  if (!set_new_place.ok()) return set_new_place.error();
  PlaceCodes codes(db);
  HeldFolderIds folder_ids;

  BatchCounts counts;
  const std::vector<PendingRow>& all = rows.value();
  std::uint64_t moved_in_group = 0;  // moved, and not yet in counts
  auto stopped = [&](Error error) {
    return stopped_part_way(std::move(error), counts.moved + moved_in_group, all.size(),
                            create_folders, batch_id);
  };
  bool noted_underway = false;
  for (std::size_t start = 0; start < all.size(); start += kRowsPerCommit) {
    const std::size_t end = std::min(all.size(), start + kRowsPerCommit);
    moved_in_group = 0;
    std::vector<std::optional<Refusal>> outcome(end - start);  // set = not done
    std::vector<bool> ready(end - start, false);
    std::vector<std::string> to_make;

    for (std::size_t i = start; i < end; ++i) {
      const PendingRow& row = all[i];
      outcome[i - start] = check_row(row, folders, create_folders, to_make);
      ready[i - start] = !outcome[i - start].has_value();
    }

    // Rows are made in_progress, moved and marked done a group at a time: two commits per
    // group instead of two per file. Every row about to move, and every folder about to be
    // made for them, is durably in the journal before the first of them moves; if the process
    // dies inside a group, the next process to open the journal settles each of those rows by
    // where its file is, and each of those folders by whether it stands (journal/recover.h).
    // The first of these commits that lets files move marks the batch underway too: from then
    // on, however the apply ends, the batch never reads as one that changed nothing. In this
    // commit, which the disk is waited for anyway, the mark costs no write of its own.
    {
      auto marking = Transaction::begin(db);
      if (!marking.ok()) return stopped(marking.error());
      const bool any_ready = std::find(ready.begin(), ready.end(), true) != ready.end();
      if (!noted_underway && any_ready) {
        if (auto s = note_apply_underway(db, batch_id); !s.ok()) return stopped(s.error());
      }
      // The group's rows are the batch's pending rows from its first id to its last: once the
      // refused ones are failed, those still pending are the ready ones, marked in one go.
      std::int64_t ready_count = 0;
      for (std::size_t i = start; i < end; ++i) {
        if (ready[i - start]) {
          ++ready_count;
        } else {
          (void)marker->mark_failed(all[i].id, outcome[i - start]->reason);
        }
      }
      if (ready_count > 0) {
        auto marked = marker->mark_span(batch_id, all[start].id, all[end - 1].id, kRowPending,
                                        kRowInProgress);
        if (!marked.ok()) return stopped(marked.error());
        // No file moves unless its own row says so: rows not as this apply read them (which
        // the apply lock rules out) stop it here.
        if (*marked != ready_count) return stopped(rows_changed_meanwhile());
      }
      if (auto s = made.about_to_make(to_make); !s.ok()) return stopped(s.error());
      if (auto s = marking->commit(); !s.ok()) return stopped(s.error());
      noted_underway = noted_underway || any_ready;
    }

    std::vector<bool> moved(end - start, false);
    std::vector<std::pair<std::int64_t, std::string>> new_places;  // rows whose folder is new
    for (std::size_t i = start; i < end; ++i) {
      if (!ready[i - start]) continue;
      const PendingRow& row = all[i];
      if (hook) hook(ApplyStep::before_move, row.id);
      RowPlaces places;
      outcome[i - start] = move_row(row, folders, create_folders, notice, gate, places);
      if (!outcome[i - start]) {
        moved[i - start] = true;
        ++moved_in_group;
        if (!row.new_place_known) {
          new_places.emplace_back(row.id, place_text(folder_ids.of(*places.to), places.to_name));
        }
        if (hook) hook(ApplyStep::after_move, row.id);
      }
    }

    {
      auto marking = Transaction::begin(db);
      if (!marking.ok()) return stopped(marking.error());
      // As above: once those that did not move are failed, the group's rows still in progress
      // are the ones that moved.
      std::int64_t moved_count = 0;
      for (std::size_t i = start; i < end; ++i) {
        if (!ready[i - start]) continue;
        if (moved[i - start]) {
          ++moved_count;
        } else {
          (void)marker->mark_failed(all[i].id, outcome[i - start]->reason);
        }
      }
      if (moved_count > 0) {
        auto marked =
            marker->mark_span(batch_id, all[start].id, all[end - 1].id, kRowInProgress, kRowDone);
        if (!marked.ok()) return stopped(marked.error());
        if (*marked != moved_count) return stopped(rows_changed_meanwhile());
      }
      for (const auto& [row_id, place] : new_places) {
        auto stored = codes.stored(place);
        if (!stored.ok()) return stopped(stored.error());
        bind(set_new_place->get(), 1, row_id);
        bind(set_new_place->get(), 2, std::string_view(*stored));
        if (auto s = step_done(db, set_new_place->get()); !s.ok()) return stopped(s.error());
      }
      if (auto s = made.record_made(); !s.ok()) return stopped(s.error());
      if (auto s = marking->commit(); !s.ok()) return stopped(s.error());
    }

    moved_in_group = 0;
    for (std::size_t i = start; i < end; ++i) {
      if (moved[i - start]) {
        ++counts.moved;
      } else {
        ++counts.failed;
        messages.push_back(std::move(outcome[i - start]->message));
        if (not_done != nullptr) {
          not_done->push_back(records::NotDone{all[i].old_path,
                                               std::move(outcome[i - start]->reason), 0,
                                               std::move(outcome[i - start]->lock_file)});
        }
      }
    }
    if (hook) hook(ApplyStep::after_chunk, all[end - 1].id);
  }

  // A folder made for a file that then did not move stays empty: it goes again, deepest
  // first, so a batch leaves no folder nothing moved into. Its record goes with the batch's
  // status; one removed and still recorded names a folder that no longer stands, which no
  // undo ever finds.
  if (create_folders) remove_made_folders(folders);

  // A batch of which no row was carried out changed nothing: it is not applied.
  auto writing = Transaction::begin(db);
  if (!writing.ok()) return stopped(writing.error());
  if (auto s = made.forget_unmade(); !s.ok()) return stopped(s.error());
  auto applied = prepare(db, "UPDATE batches SET status=?2 WHERE id=?1");
  if (!applied.ok()) return stopped(applied.error());
  bind(applied->get(), 1, batch_id);
  bind(applied->get(), 2, counts.moved > 0 ? kBatchApplied : kBatchNotApplied);
  if (Status marked = step_done(db, applied->get()); !marked.ok()) return stopped(marked.error());
  if (auto s = writing->commit(); !s.ok()) return stopped(s.error());
  return counts;
}

Result<records::ApplyResult> apply_rename_items(const std::string& changelog_path,
                                                const std::vector<records::RenameItem>& items,
                                                const ApplyHook& hook, const MoveNotice& notice) {
  auto db = open_changelog(changelog_path);
  if (!db.ok()) return db.error();

  records::ApplyResult result;
  // Every item, in the order asked: those to carry out, and those refused here, which the
  // batch keeps as failed rows with their reasons.
  std::vector<PlannedRename> planned;
  std::set<std::string> taken;  // targets, composed and lower-cased, accepted in this call
  ComposedNames composed;
  std::uint64_t refused = 0;
  std::vector<std::string> sources;   // of the items to carry out
  std::vector<std::size_t> accepted;  // index in `planned` of each rename let through
  std::vector<platform::LinkedMove> moves;
  // Sized once: each holds a few texts for each of the call's thousands of files, and growing
  // them a step at a time copies every one of those over and over.
  planned.reserve(items.size());
  sources.reserve(items.size());
  accepted.reserve(items.size());
  moves.reserve(items.size());
  auto refuse = [&](const std::string& old_path, const std::string& new_name,
                    std::optional<std::string> message, const char* reason) {
    ++refused;
    if (message) result.messages.push_back(std::move(*message));
    result.not_done.push_back({old_path, reason});
    const std::string old_text = lossy_utf8(platform::shown_part(old_path));
    const auto folder = platform::parent_folder_view(old_text);
    planned.push_back(PlannedRename{
        old_text, folder ? join_path(*folder, lossy_utf8(new_name)) : old_text, 0, reason});
  };

  // Files born after this are never those the batch moves (journal/keys.h prove_file).
  const std::int64_t planned_ns = birth_clock_ns();
  for (const records::RenameItem& item : items) {
    std::string old_path = with_climbs_resolved(item.old_path);
    const std::string& new_name = item.new_name;
    // The message names what is wrong: the file's path, or else the new name.
    if (!is_acceptable_path(old_path) || last_component(old_path).empty()) {
      refuse(old_path, new_name,
             "skipped (invalid path): " + lossy_utf8(platform::shown_part(old_path)),
             "invalid path");
      continue;
    }
    if (platform::is_invalid_new_name(new_name)) {
      refuse(old_path, new_name, "skipped (invalid name): " + lossy_utf8(new_name), "invalid name");
      continue;
    }
    // A hidden file is no drawing any scan showed: nothing the page sends names one. (A
    // rename names no root, so only the file's own name can tell; the folders above it are
    // the user's choice of where to audit.)
    if (platform::is_hidden_name(last_component(old_path))) {
      refuse(old_path, new_name,
             "skipped (hidden name): " + lossy_utf8(platform::shown_part(old_path)), "hidden name");
      continue;
    }
    // A name no scan would ever see again: the drawing would drop out of every audit.
    if (platform::is_hidden_name(new_name)) {
      refuse(old_path, new_name, "skipped (hidden name): " + new_name, "hidden name");
      continue;
    }
    const auto size = platform::sized_file_if_file(old_path);
    if (!size) {
      refuse(old_path, new_name, "skipped (missing): " + old_path, "missing");
      continue;
    }
    // A view into old_path, which stays as it is until the item is done with.
    const std::string_view folder = *platform::parent_folder_view(old_path);
    std::string target = join_path(folder, new_name);
    if (same_components(target, old_path)) {
      refuse(old_path, new_name, std::nullopt, "unchanged");
      continue;
    }
    std::string lowered = text::to_lower(text::to_nfc(target));
    // A name already on disk is a collision unless it is this very file under another
    // spelling of letter case; so is another name of the folder that is the same in another
    // letter case or Unicode spelling (a colleague's "PLAN.dwg" saved since the scan): on the
    // share the Windows users open, the two would be one name. The folder is listed once for
    // the whole call.
    if (taken.count(lowered) != 0 ||
        (platform::is_present(target) && !is_case_change_of_same_file(old_path, target)) ||
        composed.held_otherwise(folder, new_name, last_component(old_path))) {
      refuse(old_path, new_name, "skipped (name collision): " + new_name, "name taken");
      continue;
    }
    taken.insert(std::move(lowered));
    sources.push_back(old_path);
    accepted.push_back(planned.size());
    moves.push_back({old_path, target});
    std::string file_id = file_id_text(*size, planned_ns);
    planned.push_back(
        PlannedRename{std::move(old_path), std::move(target), size->size, {}, std::move(file_id)});
  }

  // The batch is listed under the deepest folder holding every file it renames.
  std::string root = sources.empty() ? std::string() : folder_holding_all(sources);
  if (root.empty() && !sources.empty()) root = *parent_folder(sources.front());
  // A link that stays and leads to a renamed file would lead nowhere: that rename stays, as a
  // move's does (journal/move.h). One walk of the batch's folder finds the links, as they
  // stand now; a link elsewhere on the disk is not the batch's to know.
  if (!sources.empty() && root != "/") {
    platform::LinksInTree links(root);
    platform::WalkHooks hooks;
    hooks.on_entry = [&links](platform::WalkEntry e) { links.note(e); };
    hooks.on_linked_folder = [&links](platform::WalkEntry e) { links.note(e); };
    platform::walk_tree(root, platform::keep_every_entry, hooks);
    std::vector<bool> held_back(moves.size(), false);
    for (const platform::LinkBreak& held : links.breaks(moves)) {
      PlannedRename& row = planned[accepted[held.move]];
      const std::string old_path = row.old_path;
      const char* reason = held.moved_link ? "link target" : "breaks link";
      ++refused;
      held_back[held.move] = true;
      if (held.moved_link) {
        result.messages.push_back("skipped (link would lead elsewhere): " + old_path);
        result.not_done.push_back({old_path, reason});
      } else {
        result.messages.push_back("skipped (link would lead nowhere): " + held.links.front() +
                                  " leads to " + old_path);
        records::NotDone not_done{old_path, reason};
        not_done.links = held.links;
        result.not_done.push_back(std::move(not_done));
      }
      row = PlannedRename{lossy_utf8(platform::shown_part(old_path)),
                          lossy_utf8(platform::shown_part(row.new_path)), 0, reason};
    }
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < moves.size(); ++i) {
      if (!held_back[i]) kept.push_back(moves[i].old_path);
    }
    sources = std::move(kept);
  }

  result.skipped = refused;
  // Nothing to carry out: nothing changes, and no batch is written.
  if (sources.empty()) return result;
  if (sources.size() != moves.size()) root = folder_holding_all(sources);
  if (root.empty()) root = *parent_folder(sources.front());
  // What the planning held is let go before the batch is written and carried out, so that the
  // journal's pages and the rows read back take its memory again rather than fresh memory the
  // system must hand over page by page.
  std::set<std::string>().swap(taken);
  composed = ComposedNames();
  std::vector<std::string>().swap(sources);
  std::vector<std::size_t>().swap(accepted);
  std::vector<platform::LinkedMove>().swap(moves);
  auto batch_id = create_batch(*db, kKindRename, root, planned);
  if (!batch_id.ok()) return batch_id.error();
  std::vector<PlannedRename>().swap(planned);
  auto counts =
      apply_batch(*db, batch_id.value(), false, result.messages, hook, &result.not_done, notice);
  if (!counts.ok()) return counts.error();
  result.batch_id = batch_id.value();
  result.applied = counts->moved;
  result.skipped = refused + counts->failed;
  return result;
}

}  // namespace dravolint::journal
