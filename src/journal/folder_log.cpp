#include "journal/folder_log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "journal/place_codes.h"
#include "journal/rows.h"
#include "platform/path_text.h"

namespace dravolint::journal {

namespace {

// `from` becomes `to` wherever the journal names it: the places of every row in that folder,
// the root of every batch carried out beneath it, the folders moves removed and those removed
// or made in it; with `owned`, the folders batches made too. Inside the caller's transaction; the
// statements are prepared once for every folder handed over. An undo may leave its own batch's rows
// and removed folders (Scope::all_but_batch) to one pass at its end (Scope::batch_only).
class HandOver {
 public:
  enum class Scope { all, all_but_batch, batch_only };
  explicit HandOver(sqlite3* db, HandedOver* handed = nullptr, Scope scope = Scope::all,
                    std::int64_t batch_id = 0)
      : db_(db), handed_(handed), scope_(scope), batch_id_(scope == Scope::all ? 0 : batch_id) {}

  Status operator()(const std::string& from, const std::string& to, bool owned) {
    if (stmts_.empty()) {
      if (Status prepared = prepare_all(); !prepared.ok()) return prepared;
    }
    // The rows know the folders by their numbers (journal/place_codes.h): `from` has none where
    // no row names a place in it, and `to` gets one only where rows are handed over to it.
    auto from_number = codes_.number_of(from);
    if (!from_number.ok()) return from_number.error();
    bool named[kCount] = {};
    sqlite3_reset(found_.get());
    bind(found_.get(), 1, std::string_view(from));
    if (*from_number) {
      bind(found_.get(), 2, std::string_view(**from_number));
    } else {
      sqlite3_bind_null(found_.get(), 2);
    }
    bind(found_.get(), 3, batch_id_);
    Status asked = each_row(db_, found_.get(), [&named](Columns& c) -> Status {
      for (std::size_t i = 0; i < kCount; ++i) {
        std::int64_t any = 0;
        if (!c.integer(static_cast<int>(i), any)) return c.error();
        named[i] = any != 0;
      }
      return Ok{};
    });
    if (!asked.ok()) return asked;
    std::string to_number;
    if (named[0] || named[1]) {
      auto given = codes_.stored(to + "/");
      if (!given.ok()) return given.error();
      to_number = given->substr(0, given->size() - 1);
    }
    for (std::size_t i = 0; i < (owned ? kCount : kCount - 1); ++i) {
      sqlite3_stmt* stmt = stmts_[i].get();
      if (!named[i] || stmt == nullptr) continue;
      sqlite3_reset(stmt);
      const bool rows = i < 2;  // the statements on the rows' places
      bind(stmt, 1, rows ? std::string_view(**from_number) : std::string_view(from));
      bind(stmt, 2, rows ? std::string_view(to_number) : std::string_view(to));
      if (sqlite3_bind_parameter_count(stmt) >= 3) bind(stmt, 3, batch_id_);
      if (Status s = step_done(db_, stmt); !s.ok()) return s;
    }
    if (handed_ != nullptr) handed_->emplace_back(from, to);
    return Ok{};
  }

 private:
  static constexpr std::size_t kCount = 7;  // statements; the last only when `owned`

  Status prepare_all() {
    // A place is the folder's identity, '/', then a name: the rows in the folder are those
    // whose place lies between "<from>/" and "<from>0" ('0' follows '/'); the rows' own places
    // name the folder by its number, bound as ?1 and ?2 there. ?3 is the batch left out (0,
    // none, for Scope::all) or the only one.
    const bool only = scope_ == Scope::batch_only;
    // The rows and removed folders of a batch undone whole are never looked at again: they
    // keep the places they had, so that a folder removed and made again many times over does
    // not drag every batch ever undone in it along each time.
    const std::string in_scope = only ? " AND batch_id = ?3"
                                      : " AND batch_id <> ?3 AND batch_id NOT IN "
                                        "(SELECT id FROM batches WHERE status='rolledback')";
    const std::string statements[kCount] = {
        "UPDATE renames SET old_place = ?2 || substr(old_place, length(?1) + 1) "
        "WHERE old_place >= ?1 || '/' AND old_place < ?1 || '0'" +
            in_scope,
        "UPDATE renames SET new_place = ?2 || substr(new_place, length(?1) + 1) "
        "WHERE new_place >= ?1 || '/' AND new_place < ?1 || '0'" +
            in_scope,
        "UPDATE pruned_dirs SET folder_id = ?2 WHERE folder_id = ?1" + in_scope,
        "UPDATE pruned_dirs SET at = ?2 || substr(at, length(?1) + 1) "
        "WHERE at >= ?1 || '/' AND at < ?1 || '0'" +
            in_scope,
        // Batches' roots and the records of who made a folder are never one batch's alone.
        // A folder made inside the one handed over is found there by its place, whoever made
        // the folder that stands there now: a level an undo makes again on the way to a
        // removed folder is known for the one a batch made there by that place.
        only ? std::string()
             : "UPDATE made_dirs SET at = ?2 || substr(at, length(?1) + 1) "
               "WHERE at >= ?1 || '/' AND at < ?1 || '0'",
        only ? std::string() : "UPDATE batches SET root_id = ?2 WHERE root_id = ?1",
        only ? std::string() : "UPDATE made_dirs SET folder_id = ?2 WHERE folder_id = ?1",
    };
    // Which of them find anything, asked in one look at each index: most folders are named
    // by one or two of the tables. ?2 is the folder's number, NULL where it has none. Asked
    // within the scope as the statements are: an undo leaves its own batch's rows to the end,
    // and a folder named by those alone has nothing to hand over now (nor a number to give).
    const std::string found_sql =
        "SELECT EXISTS(SELECT 1 FROM renames WHERE old_place >= ?2 || '/' AND "
        "old_place < ?2 || '0'" +
        in_scope +
        "), "
        "EXISTS(SELECT 1 FROM renames WHERE new_place >= ?2 || '/' AND new_place < ?2 || '0'" +
        in_scope +
        "), "
        "EXISTS(SELECT 1 FROM pruned_dirs WHERE folder_id = ?1" +
        in_scope +
        "), "
        "EXISTS(SELECT 1 FROM pruned_dirs WHERE at >= ?1 || '/' AND at < ?1 || '0'" +
        in_scope +
        "), "
        "EXISTS(SELECT 1 FROM made_dirs WHERE at >= ?1 || '/' AND at < ?1 || '0'), "
        "EXISTS(SELECT 1 FROM batches WHERE root_id = ?1), "
        "EXISTS(SELECT 1 FROM made_dirs WHERE folder_id = ?1)";
    std::vector<Stmt> prepared;
    for (const std::string& sql : statements) {
      if (sql.empty()) {
        prepared.emplace_back();
        continue;
      }
      auto stmt = prepare(db_, sql);
      if (!stmt.ok()) return stmt.error();
      prepared.push_back(std::move(stmt.value()));
    }
    auto found = prepare(db_, found_sql);
    if (!found.ok()) return found.error();
    found_ = std::move(found.value());
    stmts_ = std::move(prepared);
    return Ok{};
  }

 private:
  sqlite3* db_;
  HandedOver* handed_;
  Scope scope_;
  std::int64_t batch_id_;
  std::vector<Stmt> stmts_;
  Stmt found_;
  PlaceCodes codes_{db_};
};

// Hand-overs that take effect at once. A disk that gives a removed folder's inode number to
// the next folder made, and keeps no generation, can give one folder's new identity as
// another's old one: handed over one after the other, the rows the first gave to that identity
// would be taken on by the second. Where any folder's new identity is another's old one, each
// goes first to a name no folder has, then to its own.
class HandOversAtOnce {
 public:
  void add(HandOver& by, std::string from, std::string to, bool owned) {
    pending_.push_back({&by, std::move(from), std::move(to), owned});
  }

  Status run() {
    std::set<std::string_view> froms;
    for (const Pending& p : pending_) froms.insert(p.from);
    const bool crossed = std::any_of(pending_.begin(), pending_.end(),
                                     [&](const Pending& p) { return froms.count(p.to) != 0; });
    if (!crossed) {
      for (const Pending& p : pending_) {
        if (Status s = (*p.by)(p.from, p.to, p.owned); !s.ok()) return s;
      }
      return Ok{};
    }
    // "h:" begins no identity the journal writes (journal/keys.h).
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      const Pending& p = pending_[i];
      if (Status s = (*p.by)(p.from, "h:" + std::to_string(i), p.owned); !s.ok()) return s;
    }
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      const Pending& p = pending_[i];
      if (Status s = (*p.by)("h:" + std::to_string(i), p.to, p.owned); !s.ok()) return s;
    }
    return Ok{};
  }

 private:
  struct Pending {
    HandOver* by;
    std::string from;
    std::string to;
    bool owned;
  };
  std::vector<Pending> pending_;
};

}  // namespace

Result<bool> TakeOverRemoved::operator()(const std::string& path, const std::string& folder_id,
                                         const std::string& at) {
  if (!removed_) {
    // By where it was (a folder reached another way, through a bind mount or a link, is
    // there all the same), or by path where an older version noted no place.
    auto removed = prepare(db_,
                           "SELECT DISTINCT p.folder_id FROM pruned_dirs p JOIN batches b ON "
                           "b.id = p.batch_id WHERE p.id IN (SELECT id FROM pruned_dirs "
                           "WHERE path=?1 UNION SELECT id FROM pruned_dirs WHERE at=?3 AND ?3<>'') "
                           "AND b.status<>'rolledback' AND "
                           "p.folder_id IS NOT NULL AND p.folder_id<>?2");
    if (!removed.ok()) return removed.error();
    removed_ = std::move(removed.value());
  }
  sqlite3_reset(removed_.get());
  bind(removed_.get(), 1, std::string_view(path));
  bind(removed_.get(), 2, std::string_view(folder_id));
  bind(removed_.get(), 3, std::string_view(at));
  std::vector<std::string> ids;
  Status read = each_row(db_, removed_.get(), [&ids](Columns& c) -> Status {
    std::string id;
    if (!c.text(0, id)) return c.error();
    ids.push_back(std::move(id));
    return Ok{};
  });
  if (!read.ok()) return read.error();
  if (ids.empty()) return false;
  HandOver hand_over(db_);
  for (const std::string& id : ids) {
    if (Status s = hand_over(id, folder_id, true); !s.ok()) return s.error();
  }
  return true;
}

FoldersBeneathRoot::Events MadeFolders::events() {
  return FoldersBeneathRoot::Events{
      [this](const std::string& path, const platform::FolderIdentity& id) {
        made_[path] = platform::identity_text(id);
      },
      [this](const std::string& path, const platform::FolderIdentity&) {
        made_.erase(path);
        removed_.push_back(path);
      }};
}

Status MadeFolders::about_to_make(const std::vector<std::string>& paths) {
  auto insert = prepare(db_,
                        "INSERT INTO made_dirs(batch_id, path, key, folder_id) "
                        "VALUES(?1, ?2, ?2, '')");
  if (!insert.ok()) return insert.error();
  for (const std::string& path : paths) {
    if (noted_.count(path) != 0) continue;
    bind(insert->get(), 1, batch_id_);
    bind(insert->get(), 2, std::string_view(path));
    if (Status s = step_done(db_, insert->get()); !s.ok()) return s;
    noted_.emplace(path, sqlite3_last_insert_rowid(db_));
  }
  return Ok{};
}

Status MadeFolders::record_made() {
  if (made_.empty()) return Ok{};
  auto update =
      prepare(db_, "UPDATE made_dirs SET folder_id=?2, at=?3 WHERE id=?1 AND folder_id=''");
  if (!update.ok()) return update.error();
  auto forget = prepare(db_, "UPDATE made_dirs SET taken_over=1 WHERE batch_id=?1 AND path=?2");
  if (!forget.ok()) return forget.error();
  FolderPlaces places;
  TakeOverRemoved take_over_removed(db_);
  for (const auto& [path, id] : made_) {
    const std::string at = places.of(path).value_or(std::string());
    // The note written before the folder was made (none, none to fill).
    if (const auto noted = noted_.find(path); noted != noted_.end()) {
      bind(update->get(), 1, noted->second);
      bind(update->get(), 2, std::string_view(id));
      bind(update->get(), 3, std::string_view(at));
      if (Status s = step_done(db_, update->get()); !s.ok()) return s;
    }
    // Made where a move batch had removed a folder: the program made it again, so it is that
    // folder for every batch that knew it, and its maker's (or the user's). This batch's undo
    // may still remove it, empty, as it was before the batch; no other undo may.
    auto taken = take_over_removed(path, id, at);
    if (!taken.ok()) return taken.error();
    if (*taken) {
      bind(forget->get(), 1, batch_id_);
      bind(forget->get(), 2, std::string_view(path));
      if (Status s = step_done(db_, forget->get()); !s.ok()) return s;
    }
  }
  made_.clear();
  return Ok{};
}

Status MadeFolders::forget_unmade() {
  if (Status s = record_made(); !s.ok()) return s;
  auto unmade = prepare(db_, "DELETE FROM made_dirs WHERE batch_id=?1 AND folder_id=''");
  if (!unmade.ok()) return unmade.error();
  bind(unmade->get(), 1, batch_id_);
  if (Status s = step_done(db_, unmade->get()); !s.ok()) return s;
  auto gone = prepare(db_, "DELETE FROM made_dirs WHERE batch_id=?1 AND path=?2");
  if (!gone.ok()) return gone.error();
  for (const std::string& path : removed_) {
    bind(gone->get(), 1, batch_id_);
    bind(gone->get(), 2, std::string_view(path));
    if (Status s = step_done(db_, gone->get()); !s.ok()) return s;
  }
  removed_.clear();
  return Ok{};
}

namespace {

// The identity of the folder at `path` beneath the root, reached without following a link;
// nullopt when nothing (or no folder) stands there, or it cannot be reached.
std::optional<std::string> standing_id(FoldersBeneathRoot& folders, const std::string& path,
                                       int* os_errno = nullptr) {
  auto held = folders.open(path, false);
  if (!held.ok()) {
    if (os_errno != nullptr) *os_errno = held.error().os_errno;
    return std::nullopt;
  }
  return platform::identity_text(folders.identity(*held.value()));
}

// pruned_dirs.made_again: 0, the folder standing at the path (if any) is not the undo's; an
// undo is about to make it (a note for a step not done yet: settled with the hand-overs in
// the same run, or by the next open when the undo died); an undo made it.
constexpr std::int64_t kAboutToMakeAgain = 2;
constexpr std::int64_t kMadeAgain = 1;
// A folder a row came from, which a batch still applied removed, noted with the undo's batch
// as about to be made: made, it is noted as made again; not made, the note goes.
constexpr std::int64_t kAboutToMakeOthers = 3;

struct Pruned {
  std::int64_t id = 0;
  std::string path;
  std::string folder_id;
  bool made_again = false;
  std::int64_t note = 0;  // made_again as written
};

Result<std::vector<Pruned>> read_pruned(sqlite3* db, std::int64_t batch_id) {
  auto stmt = prepare(db,
                      "SELECT id, path, COALESCE(folder_id, ''), COALESCE(made_again, 0) "
                      "FROM pruned_dirs WHERE batch_id=?1");
  if (!stmt.ok()) return stmt.error();
  bind(stmt->get(), 1, batch_id);
  std::vector<Pruned> folders;
  Status read = each_row(db, stmt->get(), [&folders](Columns& c) -> Status {
    Pruned folder;
    std::int64_t made_again = 0;
    if (!c.integer(0, folder.id) || !c.text(1, folder.path) || !c.text(2, folder.folder_id) ||
        !c.integer(3, made_again)) {
      return c.error();
    }
    folder.made_again = made_again == kMadeAgain;
    folder.note = made_again;
    folders.push_back(std::move(folder));
    return Ok{};
  });
  if (!read.ok()) return read.error();
  // Shallowest first: a folder is put back before the folders inside it.
  std::stable_sort(folders.begin(), folders.end(),
                   [](const Pruned& a, const Pruned& b) { return a.path.size() < b.path.size(); });
  return folders;
}

}  // namespace

namespace {

// The folders of `candidates` (deepest first) that are empty once the empty ones inside them
// are gone: what a prune removes.
std::vector<std::string> emptied_folders(const std::vector<std::string>& candidates) {
  std::set<std::string> going;
  std::vector<std::string> emptied;
  // Each folder once, by its lexical path, as every folder the journal notes.
  std::vector<std::string> lexical;
  std::set<std::string> seen;
  for (const std::string& folder : candidates) {
    std::string path = platform::normalize_lexically(folder).value_or(folder);
    if (seen.insert(path).second) lexical.push_back(std::move(path));
  }
  std::stable_sort(lexical.begin(), lexical.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& folder : lexical) {
    auto listing = platform::list_folder(folder, platform::FinalLink::refuse);
    if (!listing.ok()) continue;
    const bool empty = std::all_of(
        listing->entries.begin(), listing->entries.end(), [&](const platform::DirEntry& entry) {
          return entry.is_folder && going.count(platform::join_path(folder, entry.name)) != 0;
        });
    if (!empty) continue;
    going.insert(folder);
    emptied.push_back(folder);
  }
  return emptied;
}

}  // namespace

void prune_folders(sqlite3* db, std::int64_t batch_id, FoldersBeneathRoot& folders,
                   const std::vector<std::string>& candidates, std::vector<std::string>& messages,
                   const ApplyHook& hook) {
  auto left_in_place = [&messages](const std::string& folder, const std::string& why) {
    messages.push_back("note: left directory in place: " + folder + " (" + why + ")");
  };
  const std::vector<std::string> emptied = emptied_folders(candidates);
  if (emptied.empty()) return;
  std::vector<std::string> noted;
  std::map<std::string, std::string> noted_ids;  // folder -> its identity
  {
    auto writing = Transaction::begin(db);
    auto insert = prepare(
        db, "INSERT INTO pruned_dirs(batch_id, path, folder_id, at) VALUES(?1, ?2, ?3, ?4)");
    if (!writing.ok() || !insert.ok()) {
      const std::string why = !writing.ok() ? writing.error().text : insert.error().text;
      for (const std::string& folder : emptied) left_in_place(folder, why);
      return;
    }
    std::set<std::string> refused;  // a folder not noted keeps every folder above it
    for (const std::string& folder : emptied) {
      const auto id = standing_id(folders, folder);
      if (!id) continue;
      bool above_refused = false;
      for (const std::string& below : refused) above_refused |= lies_inside(below, folder);
      if (above_refused) continue;
      // Where it is: its parent as reached beneath the root, and its name.
      const auto parent = parent_folder(folder);
      const auto parent_id = parent ? standing_id(folders, *parent) : std::nullopt;
      const std::string at =
          parent_id ? place_text(*parent_id, last_component(folder)) : std::string();
      bind(insert->get(), 1, batch_id);
      bind(insert->get(), 2, std::string_view(folder));
      bind(insert->get(), 3, std::string_view(*id));
      bind(insert->get(), 4, std::string_view(at));
      if (Status s = step_done(db, insert->get()); !s.ok()) {
        left_in_place(folder, s.error().text);
        refused.insert(folder);
        continue;
      }
      noted.push_back(folder);
      noted_ids[folder] = *id;
    }
    // Without the notes an undo could not put the folders back: then none is removed.
    if (Status s = writing->commit(); !s.ok()) {
      for (const std::string& folder : noted) left_in_place(folder, s.error().text);
      return;
    }
  }
  std::vector<std::string> stayed;
  std::vector<std::string> removed_ids;
  for (const std::string& folder : noted) {
    if (!is_empty_beneath(folders, folder)) {
      stayed.push_back(folder);
      continue;
    }
    if (hook) hook(ApplyStep::before_tidy, 0);
    if (auto removed = remove_empty_folder_beneath(folders, folder); !removed.ok()) {
      left_in_place(folder, removed.error().text);
      stayed.push_back(folder);
    } else {
      removed_ids.push_back(noted_ids[folder]);
    }
  }
  // A folder that stayed was not removed: its note goes, or a folder made at its path later
  // would be taken for it while it still stands (renamed away, say). Not fatal: the note of
  // a folder that still stands with its identity hands nothing over to the undo. A folder
  // removed is known by a name of its own where the next folder made could take its identity.
  const bool retire = std::any_of(removed_ids.begin(), removed_ids.end(),
                                  [](const std::string& id) { return !names_generation(id); });
  if (stayed.empty() && !retire) return;
  auto writing = Transaction::begin(db);
  if (!writing.ok()) return;
  if (retire && !retire_removed_folders(db, removed_ids).ok()) return;
  auto forget = prepare(db, "DELETE FROM pruned_dirs WHERE batch_id=?1 AND path=?2");
  if (!forget.ok()) return;
  for (const std::string& folder : stayed) {
    bind(forget->get(), 1, batch_id);
    bind(forget->get(), 2, std::string_view(folder));
    if (!step_done(db, forget->get()).ok()) return;
  }
  (void)writing->commit();
}

Result<StandIns> find_stand_ins(sqlite3* db, std::int64_t batch_id, FoldersBeneathRoot& folders) {
  auto pruned = read_pruned(db, batch_id);
  if (!pruned.ok()) return pruned.error();
  StandIns stand_ins;
  for (const Pruned& folder : pruned.value()) {
    if (folder.folder_id.empty()) continue;
    int err = 0;
    const auto now = standing_id(folders, folder.path, &err);
    if (now && *now == folder.folder_id) continue;
    if (now) {
      stand_ins[folder.folder_id] = *now;
    } else if (err == ENOENT) {
      stand_ins[folder.folder_id] = "";
    }
  }
  return stand_ins;
}

namespace {

// While it lives, the commits made do not wait for the disk: the journal's log holds each as
// soon as the system has taken the write, which is all a killed undo needs to find its notes.
// The first group of rows the undo marks waits for the disk, and makes these lasting with it.
// A power cut before that may lose them while a folder made again stands: the next undo then
// finds that folder standing at the removed one's path and takes it as the removed folder, not
// as one it made (it is never removed for the batch: an empty folder left is better than a
// user's folder lost), and finds the files put back at their old names, as after any undo
// stopped midway. Made before the transaction begins (the engine takes the setting only then).
class UnwaitedCommits {
 public:
  explicit UnwaitedCommits(sqlite3* db)
      : db_(db), on_(exec_sql(db, "PRAGMA synchronous=NORMAL;").ok()) {}
  UnwaitedCommits(const UnwaitedCommits&) = delete;
  UnwaitedCommits& operator=(const UnwaitedCommits&) = delete;
  ~UnwaitedCommits() { (void)end(); }
  // Commits wait for the disk again (the transaction committed or rolled back first).
  Status end() {
    if (!std::exchange(on_, false)) return Ok{};
    return exec_sql(db_, "PRAGMA synchronous=FULL;");
  }

 private:
  sqlite3* db_;
  bool on_;
};

}  // namespace

Status restore_pruned_folders(sqlite3* db, std::int64_t batch_id, FoldersBeneathRoot& folders,
                              const std::vector<GoneFolder>& gone, HandedOver* handed,
                              bool own_later, const std::function<void()>& about_to_make) {
  // The rows' folders that are gone, where a batch still applied removed them, join the
  // batch's own removed folders as about to be made again by this undo: run again, it finds
  // them there as its own. One the batch removed itself is noted already. A folder no batch
  // removed is none of the undo's.
  std::vector<const GoneFolder*> to_note;
  if (!gone.empty()) {
    auto before = read_pruned(db, batch_id);
    if (!before.ok()) return before.error();
    std::set<std::pair<std::string, std::string>> noted;
    for (const Pruned& folder : before.value()) noted.emplace(folder.path, folder.folder_id);
    // By its identity; where an earlier version noted none (or only a stand-in), by its name
    // (that version noted the path as the batch reached it, perhaps through a bind mount).
    auto removed = prepare(db,
                           "SELECT 1 FROM pruned_dirs p JOIN batches b ON b.id = p.batch_id "
                           "WHERE p.id IN (SELECT id FROM pruned_dirs WHERE folder_id=?1 "
                           "UNION SELECT id FROM pruned_dirs WHERE (COALESCE(folder_id, '')='' OR "
                           "(folder_id >= 'p:' AND folder_id < 'p;')) "
                           "AND substr(path, -length(?2) - 1)='/' || ?2) "
                           "AND b.status<>'rolledback' LIMIT 1");
    if (!removed.ok()) return removed.error();
    for (const GoneFolder& folder : gone) {
      if (noted.count({folder.path, folder.folder_id}) != 0) continue;
      sqlite3_reset(removed->get());
      bind(removed->get(), 1, std::string_view(folder.folder_id));
      bind(removed->get(), 2, last_component(folder.path));
      bool by_a_batch = false;
      Status asked = each_row(db, removed->get(), [&by_a_batch](Columns&) -> Status {
        by_a_batch = true;
        return Ok{};
      });
      if (!asked.ok()) return asked;
      if (by_a_batch) to_note.push_back(&folder);
    }
  }
  if (!to_note.empty()) {
    UnwaitedCommits unwaited(db);
    auto noting = Transaction::begin(db);
    if (!noting.ok()) return noting.error();
    auto insert = prepare(db,
                          "INSERT INTO pruned_dirs(batch_id, path, folder_id, made_again, at) "
                          "VALUES(?1, ?2, ?3, ?4, ?5)");
    if (!insert.ok()) return insert.error();
    for (const GoneFolder* gone_folder : to_note) {
      const GoneFolder& folder = *gone_folder;
      bind(insert->get(), 1, batch_id);
      bind(insert->get(), 2, std::string_view(folder.path));
      bind(insert->get(), 3, std::string_view(folder.folder_id));
      bind(insert->get(), 4, kAboutToMakeOthers);
      const auto parent = parent_folder(folder.path);
      const auto parent_id = parent ? standing_id(folders, *parent) : std::nullopt;
      const std::string at =
          parent_id ? place_text(*parent_id, last_component(folder.path)) : std::string();
      bind(insert->get(), 5, std::string_view(at));
      if (Status s = step_done(db, insert->get()); !s.ok()) return s;
    }
    if (Status s = noting->commit(); !s.ok()) return s;
    if (Status s = unwaited.end(); !s.ok()) return s;
  }
  auto pruned = read_pruned(db, batch_id);
  if (!pruned.ok()) return pruned.error();
  std::vector<const Pruned*> to_make;
  // The notes this run writes itself, as they stand in the journal from then on: the notes as
  // read before lag behind.
  std::map<std::int64_t, std::int64_t> noted_now;
  // The folder standing at each removed folder's path, as reached now or made below: what
  // takes its place in the journal.
  std::map<std::int64_t, FoldersBeneathRoot::Held> standing;
  for (const Pruned& folder : pruned.value()) {
    auto held = folders.open(folder.path, false);
    if (held.ok()) standing.emplace(folder.id, std::move(held.value()));
    if (!held.ok() && held.error().os_errno == ENOENT) to_make.push_back(&folder);
  }
  if (!to_make.empty()) {
    // Noted before any is made: an undo that dies after making one and before handing it over
    // still knows, when it runs again, that the folder there is its own.
    UnwaitedCommits unwaited(db);
    auto noting = Transaction::begin(db);
    if (!noting.ok()) return noting.error();
    auto note = prepare(db, "UPDATE pruned_dirs SET made_again=?2 WHERE id=?1");
    if (!note.ok()) return note.error();
    for (const Pruned* folder : to_make) {
      if (folder->note == kAboutToMakeOthers) continue;  // noted just above
      bind(note->get(), 1, folder->id);
      bind(note->get(), 2, kAboutToMakeAgain);
      if (Status s = step_done(db, note->get()); !s.ok()) return s;
      noted_now[folder->id] = kAboutToMakeAgain;
    }
    if (Status s = noting->commit(); !s.ok()) return s;
    if (Status s = unwaited.end(); !s.ok()) return s;
    if (about_to_make) about_to_make();
    for (const Pruned* folder : to_make) {
      if (auto made = folders.open(folder->path, true); made.ok()) {
        standing.emplace(folder->id, std::move(made.value()));
      }
    }
  }
  // Those this run made itself (not one another made meanwhile).
  std::set<std::int64_t> made_now;
  if (!to_make.empty()) {
    const std::set<std::string> made(folders.made().begin(), folders.made().end());
    for (const Pruned* folder : to_make) {
      if (standing.count(folder->id) != 0 && made.count(folder->path) != 0) {
        made_now.insert(folder->id);
      }
    }
  }

  UnwaitedCommits unwaited(db);
  auto handing = Transaction::begin(db);
  if (!handing.ok()) return handing.error();
  // Each note settled with the hand-overs: made, the folder is the undo's; not made (the
  // batch's folder is out of reach, a level is refused, another made it meanwhile), nothing
  // there is the undo's, and a folder noted for a row alone is noted no more.
  std::set<std::int64_t> unnoted;
  {
    auto settle = prepare(db, "UPDATE pruned_dirs SET made_again=?2 WHERE id=?1");
    if (!settle.ok()) return settle.error();
    auto forget = prepare(db, "DELETE FROM pruned_dirs WHERE id=?1");
    if (!forget.ok()) return forget.error();
    for (const Pruned& folder : pruned.value()) {
      // A note written just above is settled too: left as it is, the next open would take
      // whatever folder stands there then (one the user made since) for the undo's own.
      const auto now = noted_now.find(folder.id);
      const std::int64_t note = now != noted_now.end() ? now->second : folder.note;
      if (note != kAboutToMakeAgain && note != kAboutToMakeOthers) continue;
      const bool made_it = made_now.count(folder.id) != 0;
      sqlite3_stmt* stmt = !made_it && note == kAboutToMakeOthers ? forget->get() : settle->get();
      bind(stmt, 1, folder.id);
      if (stmt == settle->get()) bind(stmt, 2, made_it ? kMadeAgain : std::int64_t{0});
      if (Status s = step_done(db, stmt); !s.ok()) return s;
      if (stmt == forget->get()) unnoted.insert(folder.id);
    }
  }
  // A level made on the way to one of them where a batch had made a folder that no longer
  // stands (an undo tidied it away) is that batch's folder again.
  auto made_there = prepare(db,
                            "SELECT DISTINCT folder_id FROM made_dirs WHERE (path=?1 OR at=?3) AND "
                            "folder_id NOT IN ('', '-') AND folder_id<>?2");
  if (!made_there.ok()) return made_there.error();
  // The levels' hand-overs are the batch's too at once: a run after a death finds nothing left
  // of them to hand over. The removed folders' notes are found again, not handed over.
  HandOver hand_over(db, handed);
  HandOver hand_over_removed(
      db, handed, own_later ? HandOver::Scope::all_but_batch : HandOver::Scope::all, batch_id);
  FolderPlaces places;
  std::set<std::string> put_back;  // the removed folders themselves: theirs is handed below
  for (const Pruned& folder : pruned.value()) put_back.insert(folder.path);
  for (const std::string& path : folders.made()) {
    if (put_back.count(path) != 0) continue;
    const auto now = standing_id(folders, path);
    if (!now) continue;
    const std::string at = places.of(path).value_or(std::string());
    sqlite3_reset(made_there->get());
    bind(made_there->get(), 1, std::string_view(path));
    bind(made_there->get(), 2, std::string_view(*now));
    bind(made_there->get(), 3, std::string_view(at));
    std::vector<std::string> before;
    Status read = each_row(db, made_there->get(), [&before](Columns& c) -> Status {
      std::string id;
      if (c.text(0, id)) before.push_back(std::move(id));
      return Ok{};
    });
    if (!read.ok()) return read;
    for (const std::string& id : before) {
      if (Status s = hand_over(id, *now, true); !s.ok()) return s;
    }
  }
  // A folder noted twice (an earlier version noted a row's folder that was gone beside the
  // batch's own removed folder) is handed over once: nothing of it is left to hand over again,
  // but the record of who made it, when only the second makes it the undo's own.
  std::map<std::string, bool> done;  // identity -> handed with its maker's record
  HandOversAtOnce removed_handed;
  for (const Pruned& folder : pruned.value()) {
    const auto held = standing.find(folder.id);
    if (folder.folder_id.empty() || held == standing.end() || unnoted.count(folder.id) != 0) {
      continue;
    }
    const bool owned = folder.made_again || made_now.count(folder.id) != 0;
    if (const auto before = done.find(folder.folder_id);
        before != done.end() && (before->second || !owned)) {
      continue;
    }
    const auto now = platform::identity_text(folders.identity(*held->second));
    if (now == folder.folder_id) continue;
    removed_handed.add(hand_over_removed, folder.folder_id, now, owned);
    done[folder.folder_id] = owned;
  }
  if (Status s = removed_handed.run(); !s.ok()) return s;
  if (Status s = handing->commit(); !s.ok()) return s;
  return unwaited.end();
}

Status forget_unmade_again(sqlite3* db, std::int64_t batch_id, FoldersBeneathRoot& folders) {
  if (folders.made().empty()) return Ok{};
  std::vector<std::string> gone;
  for (const std::string& path : folders.made()) {
    auto held = folders.open(path, false);
    if (!held.ok() && held.error().os_errno == ENOENT) gone.push_back(path);
  }
  if (gone.empty()) return Ok{};
  auto forget = prepare(db,
                        "UPDATE pruned_dirs SET made_again=0 WHERE batch_id=?1 AND path=?2 AND "
                        "made_again<>0");
  if (!forget.ok()) return forget.error();
  for (const std::string& path : gone) {
    bind(forget->get(), 1, batch_id);
    bind(forget->get(), 2, std::string_view(path));
    if (Status s = step_done(db, forget->get()); !s.ok()) return s;
  }
  return Ok{};
}

Status settle_folder_notes(sqlite3* db) {
  auto pending =
      prepare(db, "SELECT id, path, made_again FROM pruned_dirs WHERE made_again IN (?1, ?2)");
  if (!pending.ok()) return pending.error();
  bind(pending->get(), 1, kAboutToMakeAgain);
  bind(pending->get(), 2, kAboutToMakeOthers);
  struct Found {
    std::int64_t id;
    std::int64_t note;
    bool stands;
  };
  std::vector<Found> found;
  Status read = each_row(db, pending->get(), [&found](Columns& c) -> Status {
    Found note{};
    std::string path;
    if (!c.integer(0, note.id) || !c.text(1, path) || !c.integer(2, note.note)) {
      return c.error();
    }
    // Only a folder standing there itself, not a link to one.
    auto opened = platform::open_folder(path);
    note.stands = opened.ok() && platform::file_id(path) == opened->id;
    found.push_back(note);
    return Ok{};
  });
  if (!read.ok()) return read;
  if (found.empty()) return Ok{};
  auto settling = Transaction::begin(db);
  if (!settling.ok()) return settling.error();
  auto settle = prepare(db, "UPDATE pruned_dirs SET made_again=?2 WHERE id=?1");
  if (!settle.ok()) return settle.error();
  auto forget = prepare(db, "DELETE FROM pruned_dirs WHERE id=?1");
  if (!forget.ok()) return forget.error();
  for (const Found& note : found) {
    const bool drop = !note.stands && note.note == kAboutToMakeOthers;
    sqlite3_stmt* stmt = drop ? forget->get() : settle->get();
    bind(stmt, 1, note.id);
    if (!drop) bind(stmt, 2, note.stands ? kMadeAgain : std::int64_t{0});
    if (Status s = step_done(db, stmt); !s.ok()) return s;
  }
  return settling->commit();
}

Status retire_removed_folders(sqlite3* db, const std::vector<std::string>& removed_ids) {
  std::optional<HandOver> hand_over;
  static std::atomic<std::uint64_t> retired{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string stamp =
      std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  for (const std::string& id : removed_ids) {
    if (!is_real_folder_id(id) || names_generation(id) || id.starts_with(kRetiredPrefix)) {
      continue;
    }
    if (!hand_over) hand_over.emplace(db);
    const std::string name =
        std::string(kRetiredPrefix) + stamp + "." + std::to_string(++retired) + ":" + id;
    if (Status s = (*hand_over)(id, name, true); !s.ok()) return s;
  }
  return Ok{};
}

Status hand_over_own(sqlite3* db, std::int64_t batch_id, const HandedOver& handed) {
  if (handed.empty()) return Ok{};
  auto writing = Transaction::begin(db);
  if (!writing.ok()) return writing.error();
  HandOver hand_over(db, nullptr, HandOver::Scope::batch_only, batch_id);
  for (const auto& [from, to] : handed) {
    if (Status s = hand_over(from, to, false); !s.ok()) return s;
  }
  return writing->commit();
}

Result<std::vector<std::string>> folders_to_unmake(sqlite3* db, std::int64_t batch_id,
                                                   FoldersBeneathRoot& folders,
                                                   const std::vector<std::string>& targets) {
  const ReadSnapshot reading(db);  // one read of the journal for every folder asked of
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

  // Whether the folder with this identity was made by this batch or by one undone since.
  auto maker = prepare(db,
                       "SELECT 1 FROM made_dirs m JOIN batches b ON b.id = m.batch_id "
                       "WHERE m.folder_id=?1 AND (m.batch_id=?2 OR "
                       "(b.status='rolledback' AND m.taken_over=0)) LIMIT 1");
  if (!maker.ok()) return maker.error();
  // Whether a row of a later batch not undone names a file in the folder: that batch's undo
  // must find this very folder, so it stays (the batch that is undone last removes it). An
  // earlier batch knows a folder this batch made only where it had removed a folder there,
  // which its own undo makes again.
  auto named =
      prepare(db,
              "SELECT 1 FROM renames WHERE batch_id>?2 AND status IN ('done','in_progress') "
              "AND ((old_place >= ?1 || '/' AND old_place < ?1 || '0') OR "
              "(new_place >= ?1 || '/' AND new_place < ?1 || '0')) LIMIT 1");
  if (!named.ok()) return named.error();
  // Where no later batch has a row done or in progress at all (the usual case: the newest
  // batch undone), none names a file in any folder, and no folder is asked of.
  bool any_later = false;
  {
    auto later = prepare(db,
                         "SELECT 1 FROM renames WHERE batch_id>?1 AND "
                         "status IN ('done','in_progress') LIMIT 1");
    if (!later.ok()) return later.error();
    bind(later->get(), 1, batch_id);
    Status asked = each_row(db, later->get(), [&any_later](Columns&) -> Status {
      any_later = true;
      return Ok{};
    });
    if (!asked.ok()) return asked.error();
  }
  PlaceCodes codes(db);
  const auto lexical_root = platform::normalize_lexically(folders.root());
  std::set<std::string> seen;
  // Each folder is climbed from once: the rows of a folder share it, and a second climb from
  // it meets what the first did.
  std::set<std::string> climbed;
  std::vector<std::string> found;
  for (const std::string& start : starts) {
    // Climbed by the lexical path: "D/./x" is D/x, and its parent D.
    std::optional<std::string> at = platform::normalize_lexically(start);
    if (at && !climbed.insert(*at).second) continue;
    for (; at; at = platform::parent_folder(*at)) {
      const auto lexical = platform::normalize_lexically(*at);
      if (!lexical || !lexical_root || !platform::lies_inside(*lexical, *lexical_root)) break;
      if (seen.count(*lexical) != 0) break;  // climbed from here before
      const auto id = standing_id(folders, *lexical);
      if (!id) break;
      sqlite3_reset(maker->get());
      bind(maker->get(), 1, std::string_view(*id));
      bind(maker->get(), 2, batch_id);
      bool removable = false;
      (void)each_row(db, maker->get(), [&removable](Columns&) -> Status {
        removable = true;
        return Ok{};
      });
      // A folder no row was ever given a number for holds no row's place.
      Result<std::optional<std::string>> number = std::optional<std::string>();
      if (removable && any_later) number = codes.number_of(*id);
      if (!number.ok()) return number.error();
      if (removable && *number) {
        sqlite3_reset(named->get());
        bind(named->get(), 1, std::string_view(**number));
        bind(named->get(), 2, batch_id);
        (void)each_row(db, named->get(), [&removable](Columns&) -> Status {
          removable = false;
          return Ok{};
        });
      }
      // A folder the user made, or one a batch still applied knows, stays, and so does every
      // folder above it.
      if (!removable) break;
      seen.insert(*lexical);
      found.push_back(*lexical);
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return found;
}

Status resolve_stand_ins(sqlite3* db) {
  // Stand-ins sort between "p:" and "p;": one look in the folders' index and one in the
  // roots' finds whether any is left that a row or a batch still stands on. An earlier
  // version's batch whose folder was removed by a later one stands on the removed folder's
  // stand-in too (journal/journal.cpp).
  auto left = prepare(db,
                      "SELECT f.identity FROM folders f WHERE f.identity >= 'p:' AND "
                      "f.identity < 'p;' AND (EXISTS(SELECT 1 FROM renames WHERE "
                      "old_place >= f.id || '/' AND old_place < f.id || '0') OR "
                      "EXISTS(SELECT 1 FROM renames WHERE new_place >= f.id || '/' AND "
                      "new_place < f.id || '0')) UNION SELECT DISTINCT root_id "
                      "FROM batches WHERE root_id >= 'p:' AND root_id < 'p;'");
  if (!left.ok()) return left.error();
  std::vector<std::string> stand_ins;
  Status read = each_row(db, left->get(), [&stand_ins](Columns& c) -> Status {
    std::string id;
    if (c.text(0, id) && !id.empty()) stand_ins.push_back(std::move(id));
    return Ok{};
  });
  if (!read.ok()) return read;
  if (stand_ins.empty()) return Ok{};
  FolderPlaces places;
  std::vector<std::pair<std::string, std::string>> found;
  for (const std::string& stand_in : stand_ins) {
    std::string path = stand_in.substr(2);
    std::replace(path.begin(), path.end(), '\x1f', '/');
    if (auto id = places.folder_id(path)) found.emplace_back(stand_in, *id);
  }
  if (found.empty()) return Ok{};
  auto writing = Transaction::begin(db);
  if (!writing.ok()) return writing.error();
  HandOver hand_over(db);
  for (const auto& [stand_in, id] : found) {
    if (Status s = hand_over(stand_in, id, true); !s.ok()) return s;
  }
  return writing->commit();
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
