#include "journal/journal.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include "journal/folder_log.h"
#include "journal/keys.h"
#include "journal/place_codes.h"
#include "journal/recover.h"
#include "journal/rows.h"
#include "journal/sqlite.h"
#include "platform/fs.h"
#include "platform/json_store.h"
#include "platform/path_text.h"

namespace dravolint::journal {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS batches ("
    "id INTEGER PRIMARY KEY, root TEXT NOT NULL, created_at INTEGER NOT NULL, "
    "status TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS renames ("
    "id INTEGER PRIMARY KEY, batch_id INTEGER NOT NULL, old_path TEXT NOT NULL, "
    "new_path TEXT NOT NULL, size INTEGER NOT NULL, status TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS pruned_dirs ("
    "id INTEGER PRIMARY KEY, batch_id INTEGER NOT NULL, path TEXT NOT NULL);";

// Every per-batch read and update selects rows by batch; without this each is a full scan.
// An undo asks, for each of its rows, whether a later batch still holds a claim on either
// of its paths, by the paths' places (journal/place_codes.h): those are indexed so that this
// stays a look-up, however long the journal; so are the identities of the folders batches made
// and removed, and of their roots, which an undo hands over from one folder to another; and the
// paths of the folders batches made and removed, which each folder made is looked up by.
// The places as earlier versions kept them (old_at, new_at) are read once, at the upgrade:
// their indexes go.
constexpr const char* kIndexes =
    "CREATE INDEX IF NOT EXISTS renames_batch_id ON renames(batch_id);"
    "CREATE INDEX IF NOT EXISTS renames_old_place ON renames(old_place);"
    "CREATE INDEX IF NOT EXISTS renames_new_place ON renames(new_place);"
    "CREATE INDEX IF NOT EXISTS made_dirs_batch_id ON made_dirs(batch_id);"
    "CREATE INDEX IF NOT EXISTS made_dirs_folder_id ON made_dirs(folder_id);"
    "CREATE INDEX IF NOT EXISTS pruned_dirs_folder_id ON pruned_dirs(folder_id);"
    "CREATE INDEX IF NOT EXISTS batches_root_id ON batches(root_id);"
    "CREATE INDEX IF NOT EXISTS made_dirs_path ON made_dirs(path);"
    "CREATE INDEX IF NOT EXISTS made_dirs_at ON made_dirs(at);"
    "CREATE INDEX IF NOT EXISTS pruned_dirs_batch_id ON pruned_dirs(batch_id);"
    "CREATE INDEX IF NOT EXISTS pruned_dirs_path ON pruned_dirs(path);"
    "CREATE INDEX IF NOT EXISTS pruned_dirs_at ON pruned_dirs(at);"
    "DROP INDEX IF EXISTS renames_old_key;"
    "DROP INDEX IF EXISTS renames_new_key;"
    "DROP INDEX IF EXISTS renames_old_path;"
    "DROP INDEX IF EXISTS renames_new_path;"
    "DROP INDEX IF EXISTS renames_old_at;"
    "DROP INDEX IF EXISTS renames_new_at;";

// Tables added since the first journals.
//   made_dirs: the folders a batch made (as made, and their keys), so that its undo removes
//     those and no other.
//   folder_owners, gone_dirs: what an earlier version kept of the folders the program made and
//     removed, by path; read once, when that version's batches are upgraded.
//   folders: the identity of each folder rows name a place in, once, by its number
//     (journal/place_codes.h).
constexpr const char* kLaterTables =
    "CREATE TABLE IF NOT EXISTS made_dirs ("
    "id INTEGER PRIMARY KEY, batch_id INTEGER NOT NULL, path TEXT NOT NULL, key TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS folder_owners ("
    "key TEXT PRIMARY KEY, batch_id INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS gone_dirs ("
    "key TEXT PRIMARY KEY, folder_id TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS folders ("
    "id INTEGER PRIMARY KEY, identity TEXT NOT NULL UNIQUE);";

// Columns added since the first journals: table, column, its declaration.
struct AddedColumn {
  const char* table;
  const char* column;
  const char* declaration;
};
constexpr AddedColumn kAddedColumns[] = {
    {"batches", "kind", "TEXT NOT NULL DEFAULT 'rename'"},
    // The identity of the folder a batch was carried out beneath (its form: journal/rows.cpp),
    // written before its first file moves; an undo refuses any other folder at that path.
    {"batches", "root_id", "TEXT"},
    // 1 when the batch records the folders it made (made_dirs); batches written before that
    // have their undo tidy as it always did.
    {"batches", "made_kept", "INTEGER NOT NULL DEFAULT 0"},
    // What a path is, whatever its spelling: its folder resolved through every link, then its
    // name (journal/keys.h). Rows written before keys were kept read their paths lexically
    // normalised.
    {"renames", "old_key", "TEXT"},
    {"renames", "new_key", "TEXT"},
    // Where each path is (journal/keys.h): its folder's identity and its name. NULL on a row
    // an earlier version wrote (every open gives it one); empty on a refused row, which
    // nothing is matched against, and on a move's new path until its folder is made.
    {"renames", "old_at", "TEXT"},
    {"renames", "new_at", "TEXT"},
    // Why a failed row was not carried out: the refusal's keyword (records::NotDone).
    {"renames", "reason", "TEXT"},
    // The batch that had made the folder a move batch removed (folder_owners), if any: its undo
    // makes the folder again as that batch's.
    {"pruned_dirs", "owner", "INTEGER"},
    // The identity of the folder a batch made (empty from the moment it is about to be made
    // until it is), or a move batch removed. NULL where an earlier version wrote the row.
    {"made_dirs", "folder_id", "TEXT"},
    // Where a made folder stands: its parent's identity and its name (journal/keys.h), so that
    // a level made again there is found however the path to it is spelled.
    {"made_dirs", "at", "TEXT"},
    // 1 where the folder made took the place of one a batch still applied had removed: it is
    // that folder again, and its maker may remove it only by undoing this very batch.
    {"made_dirs", "taken_over", "INTEGER NOT NULL DEFAULT 0"},
    {"pruned_dirs", "folder_id", "TEXT"},
    // 1 once an undo is about to make the removed folder again: the folder then at its path is
    // the undo's, even if it died before handing the identity over.
    {"pruned_dirs", "made_again", "INTEGER NOT NULL DEFAULT 0"},
    // Where the removed folder was: its parent's identity, '/', its name (journal/keys.h), so
    // that a folder made there again, however it was reached, is known for that folder.
    {"pruned_dirs", "at", "TEXT"},
    // The moved file's own identity (journal/keys.h file_id_text), so that its undo tells the
    // batch's file from another saved at either name since. NULL on rows written before it
    // was kept, and where the file gave none.
    {"renames", "file_id", "TEXT"},
    // 1 while an undo of the batch moves files (journal/recover.h): what the next holder of
    // the apply lock looks at when that undo died.
    {"batches", "undo_underway", "INTEGER NOT NULL DEFAULT 0"},
    // Where each path is, as old_at and new_at, with the folder as its number in `folders`
    // (journal/place_codes.h). NULL on a row an earlier version wrote (every open gives it
    // them, from its old_at and new_at where it has those); old_at and new_at stay NULL on the
    // rows this version writes.
    {"renames", "old_place", "TEXT"},
    {"renames", "new_place", "TEXT"},
    // When the batch was planned, on the births' clock: the last part of every row's file
    // identity (journal/keys.h file_id_text), kept once for the batch, its rows' file_id then
    // without it (journal/place_codes.h file_id_of_row). NULL where each row keeps it whole.
    {"batches", "planned_ns", "INTEGER"},
};

bool has_column(sqlite3* db, const char* table, const char* name) {
  auto probe = prepare(db, "SELECT 1 FROM pragma_table_info(?1) WHERE name=?2");
  if (!probe.ok()) return false;
  bind(probe->get(), 1, std::string_view(table));
  bind(probe->get(), 2, std::string_view(name));
  return sqlite3_step(probe->get()) == SQLITE_ROW;
}

bool schema_is_complete(sqlite3* db) {
  auto probe = prepare(db,
                       "SELECT count(*) FROM sqlite_master WHERE name IN "
                       "('batches','renames','pruned_dirs','made_dirs','folder_owners','gone_dirs',"
                       "'folders','renames_batch_id','renames_old_place','renames_new_place',"
                       "'made_dirs_batch_id','made_dirs_folder_id','pruned_dirs_folder_id',"
                       "'batches_root_id','made_dirs_path','made_dirs_at','pruned_dirs_batch_id',"
                       "'pruned_dirs_path','pruned_dirs_at')");
  if (!probe.ok() || sqlite3_step(probe->get()) != SQLITE_ROW ||
      sqlite3_column_int64(probe->get(), 0) != 19) {
    return false;
  }
  for (const AddedColumn& added : kAddedColumns) {
    if (!has_column(db, added.table, added.column)) return false;
  }
  return true;
}

// Whether any row lacks its places: a journal upgraded just now, or rows an earlier version
// of the program wrote since. One look-up in the index.
bool has_rows_without_places(sqlite3* db) {
  auto probe = prepare(db, "SELECT 1 FROM renames WHERE old_place IS NULL LIMIT 1");
  return probe.ok() && sqlite3_step(probe->get()) == SQLITE_ROW;
}

// Gives every row an earlier version wrote its places: the ones it kept (old_at, new_at) where
// it kept them, else each folder, as the row's key (the resolved form that version kept) or
// else its path names it, resolved once where it exists, a stand-in where it does not. And the
// folders that version's batches made or removed get the identity of the folder there now
// where that version's own records say it is the batch's; other made folders stay unknown and
// are never removed (an empty folder left is better than a user's folder lost).
Status fill_missing_places(sqlite3* db) {
  auto rows = prepare(db,
                      "SELECT id, old_path, new_path, COALESCE(old_key, ''), "
                      "COALESCE(new_key, ''), status, old_at IS NOT NULL, COALESCE(old_at, ''), "
                      "COALESCE(new_at, '') FROM renames WHERE old_place IS NULL");
  if (!rows.ok()) return rows.error();
  struct Places {
    std::int64_t id;
    std::string old_at;
    std::string new_at;
  };
  FolderPlaces places;
  auto place_of = [&places](const std::string& key, const std::string& path) {
    for (const std::string* at : {&key, &path}) {
      if (at->empty()) continue;
      if (auto place = places.of(*at)) return *place;
    }
    const std::string& named = key.empty() ? path : key;
    return place_text(stand_in_folder_id(platform::parent_folder(named).value_or(named)),
                      platform::last_component(named));
  };
  std::vector<Places> filled;
  Status read = each_row(db, rows->get(), [&](Columns& c) -> Status {
    Places row{};
    std::string old_path, new_path, old_key, new_key, status;
    std::int64_t kept = 0;
    if (!c.integer(0, row.id) || !c.text(1, old_path) || !c.text(2, new_path) ||
        !c.text(3, old_key) || !c.text(4, new_key) || !c.text(5, status) || !c.integer(6, kept)) {
      return c.error();
    }
    if (kept != 0) {  // written with its places, in their earlier form
      if (!c.text(7, row.old_at) || !c.text(8, row.new_at)) return c.error();
    } else if (status != kRowFailed) {  // a refused row never moved; nothing is matched against it
      row.old_at = place_of(old_key, old_path);
      row.new_at = place_of(new_key, new_path);
    }
    filled.push_back(std::move(row));
    return Ok{};
  });
  if (!read.ok()) return read.error();
  auto update = prepare(db, "UPDATE renames SET old_place=?2, new_place=?3 WHERE id=?1");
  if (!update.ok()) return update.error();
  PlaceCodes codes(db);
  for (const Places& row : filled) {
    auto old_place = codes.stored(row.old_at);
    if (!old_place.ok()) return old_place.error();
    auto new_place = codes.stored(row.new_at);
    if (!new_place.ok()) return new_place.error();
    bind(update->get(), 1, row.id);
    bind(update->get(), 2, std::string_view(*old_place));
    bind(update->get(), 3, std::string_view(*new_place));
    if (Status s = step_done(db, update->get()); !s.ok()) return s.error();
  }

  // Folders an earlier version's batches made: the folder there now where that version
  // still named the batch its maker, else unknown ("-", which no folder ever is).
  auto made = prepare(db,
                      "SELECT m.id, m.path, EXISTS(SELECT 1 FROM folder_owners o WHERE "
                      "o.key = m.key AND o.batch_id = m.batch_id) FROM made_dirs m "
                      "WHERE m.folder_id IS NULL");
  if (!made.ok()) return made.error();
  std::vector<std::pair<std::int64_t, std::string>> made_ids;
  read = each_row(db, made->get(), [&](Columns& c) -> Status {
    std::int64_t id = 0, owned = 0;
    std::string path;
    if (!c.integer(0, id) || !c.text(1, path) || !c.integer(2, owned)) return c.error();
    std::optional<std::string> folder = owned != 0 ? places.folder_id(path) : std::nullopt;
    made_ids.emplace_back(id, folder.value_or("-"));
    return Ok{};
  });
  if (!read.ok()) return read.error();
  auto set_made = prepare(db, "UPDATE made_dirs SET folder_id=?2 WHERE id=?1");
  if (!set_made.ok()) return set_made.error();
  for (const auto& [id, folder] : made_ids) {
    bind(set_made->get(), 1, id);
    bind(set_made->get(), 2, std::string_view(folder));
    if (Status s = step_done(db, set_made->get()); !s.ok()) return s.error();
  }
  // Folders an earlier version's move batches removed: the identity rows in that folder know
  // it by, where any row names a file in it by a real identity (a batch this version wrote
  // before an earlier copy removed the folder), else the stand-in the rows in it got.
  auto pruned = prepare(db, "SELECT id, path FROM pruned_dirs WHERE folder_id IS NULL");
  if (!pruned.ok()) return pruned.error();
  std::vector<std::pair<std::int64_t, std::string>> pruned_ids;
  std::map<std::string, std::string> known;  // lexical folder path -> identity rows know
  read = each_row(db, pruned->get(), [&](Columns& c) -> Status {
    std::int64_t id = 0;
    std::string path;
    if (!c.integer(0, id) || !c.text(1, path)) return c.error();
    pruned_ids.emplace_back(id, path);
    known.emplace(resolved_key(path), std::string());
    return Ok{};
  });
  if (!read.ok()) return read.error();
  if (!known.empty()) {
    auto named = prepare(db, "SELECT old_path, " + place_of_column("old_place") + ", new_path, " +
                                 place_of_column("new_place") +
                                 " FROM renames "
                                 "WHERE status IN ('done','in_progress','rolledback') ORDER BY id");
    if (!named.ok()) return named.error();
    read = each_row(db, named->get(), [&](Columns& c) -> Status {
      for (int at = 0; at < 4; at += 2) {
        std::string path, place;
        if (!c.text(at, path) || !c.text(at + 1, place)) continue;
        const std::string folder_id = place.substr(0, place.find('/'));
        if (!is_real_folder_id(folder_id)) continue;
        auto entry = known.find(resolved_key(platform::parent_folder(path).value_or(path)));
        if (entry != known.end()) entry->second = folder_id;  // the newest row's
      }
      return Ok{};
    });
    if (!read.ok()) return read.error();
  }
  for (auto& [id, path] : pruned_ids) {
    const std::string& found = known[resolved_key(path)];
    path = found.empty() ? stand_in_folder_id(path) : found;
  }
  auto set_pruned = prepare(db, "UPDATE pruned_dirs SET folder_id=?2 WHERE id=?1");
  if (!set_pruned.ok()) return set_pruned.error();
  for (const auto& [id, folder] : pruned_ids) {
    bind(set_pruned->get(), 1, id);
    bind(set_pruned->get(), 2, std::string_view(folder));
    if (Status s = step_done(db, set_pruned->get()); !s.ok()) return s.error();
  }
  return Ok{};
}

// Batches an earlier version wrote name their folder in that version's form ("device:inode",
// then what that version knew of the disk). Nothing hands a folder over in that form, so a
// folder a later batch removed, and whose undo made it again, would never be the batch's
// folder again: its undo refused for good. Each takes this version's form once:
// - where the folder recorded stands at the batch's root, its identity now;
// - where nothing stands there and a later batch removed a folder at that very path, that
//   removed folder's note (its identity, or the stand-in its rows got when no identity was
//   kept): the undo that makes it again hands the batch's root over with it;
// - otherwise (another folder there, or the folder moved away by the user) the earlier form
//   stays, which takes only the very folder recorded.
Status carry_over_root_ids(sqlite3* db) {
  // The earlier forms start with the device number; this version's with a letter.
  auto older = prepare(db,
                       "SELECT id, root, root_id FROM batches "
                       "WHERE root_id >= '0' AND root_id < ':'");
  if (!older.ok()) return older.error();
  struct Root {
    std::int64_t id = 0;
    std::string root;
    std::string root_id;
  };
  std::vector<Root> roots;
  Status read = each_row(db, older->get(), [&roots](Columns& c) -> Status {
    Root root;
    if (!c.integer(0, root.id) || !c.text(1, root.root) || !c.text(2, root.root_id)) {
      return c.error();
    }
    roots.push_back(std::move(root));
    return Ok{};
  });
  if (!read.ok() || roots.empty()) return read;
  // The newest note of a folder removed at the path after the batch, by a batch not undone.
  auto removed = prepare(db,
                         "SELECT p.folder_id FROM pruned_dirs p JOIN batches b ON b.id = "
                         "p.batch_id WHERE p.path = ?1 AND p.batch_id > ?2 AND "
                         "b.status <> 'rolledback' AND p.folder_id IS NOT NULL AND "
                         "p.folder_id NOT IN ('', '-') ORDER BY p.batch_id DESC LIMIT 1");
  if (!removed.ok()) return removed.error();
  auto update = prepare(db, "UPDATE batches SET root_id=?2 WHERE id=?1");
  if (!update.ok()) return update.error();
  platform::DiskFacts disks;
  for (const Root& root : roots) {
    const auto then = parse_root_id(root.root_id);
    if (!then) continue;
    std::string now;
    if (auto opened = platform::open_folder(root.root); opened.ok()) {
      const platform::FolderIdentity standing = disks.identity(opened.value());
      if (platform::is_same_folder(*then, standing)) now = platform::identity_text(standing);
    } else if (opened.error().os_errno == ENOENT) {
      sqlite3_reset(removed->get());
      bind(removed->get(), 1, std::string_view(lexical_key(root.root)));
      bind(removed->get(), 2, root.id);
      Status found = each_row(db, removed->get(), [&now](Columns& c) -> Status {
        if (!c.text(0, now)) return c.error();
        return Ok{};
      });
      if (!found.ok()) return found;
    }
    if (now.empty()) continue;
    sqlite3_reset(update->get());
    bind(update->get(), 1, root.id);
    bind(update->get(), 2, std::string_view(now));
    if (Status s = step_done(db, update->get()); !s.ok()) return s;
  }
  return Ok{};
}

// Creates the tables and upgrades an older journal. Several processes may open a new journal
// at once: each looks first without writing (the usual case: all is there), and otherwise
// creates and upgrades inside one immediate write transaction, looking at the columns again
// inside it, so a second process can never add a column the first just added.
Status ensure_schema(sqlite3* db) {
  if (schema_is_complete(db) && !has_rows_without_places(db)) return Ok{};
  auto creating = Transaction::begin(db);
  if (!creating.ok()) return creating.error();
  if (auto s = exec_sql(db, kSchema); !s.ok()) return s.error();
  if (auto s = exec_sql(db, kLaterTables); !s.ok()) return s.error();
  for (const AddedColumn& added : kAddedColumns) {
    if (has_column(db, added.table, added.column)) continue;
    const std::string alter = std::string("ALTER TABLE ") + added.table + " ADD COLUMN " +
                              added.column + " " + added.declaration + ";";
    if (auto s = exec_sql(db, alter.c_str()); !s.ok()) return s.error();
  }
  if (auto s = exec_sql(db, kIndexes); !s.ok()) return s.error();
  if (auto s = fill_missing_places(db); !s.ok()) return s.error();
  if (auto s = carry_over_root_ids(db); !s.ok()) return s.error();
  return creating->commit();
}

// The side file whose flock says a writer is alive: "changelog.sqlite.lock".
std::string apply_lock_path(const std::string& changelog_path) {
  return changelog_path + ".lock";
}

constexpr std::chrono::milliseconds kApplyLockWait{5000};
// How long an opener waits for another one that is setting up a new journal (or carrying an
// older one over) before it says the journal is locked: that work is short, but one opener
// does it while the others wait their turn, on a machine that may be very busy. Once the
// journal is set up, a connection waits the usual five seconds.
constexpr int kSetUpWaitMs = 30000;
constexpr int kBusyWaitMs = 5000;

// Write-ahead log with full synchronous commits. Switching a new journal to the log needs
// every other connection out of the way, and SQLite refuses at once (busy, without waiting)
// rather than let two switchers wait for each other; so when several processes open a new
// journal together, the losers try again while one sets it up. Once the journal is in the
// log, the switch is a read and never busy.
Status use_write_ahead_log(sqlite3* db) {
  // A new journal's pages are 8 KiB: a batch's rows and their places' indexes take half the
  // pages, and half the writes, of the usual 4 KiB. (Only a journal without a table yet takes
  // it; an older one keeps its own.)
  if (Status sized = exec_sql(db, "PRAGMA page_size=8192;"); !sized.ok()) return sized.error();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSetUpWaitMs);
  for (;;) {
    Status switched = exec_sql(db, "PRAGMA journal_mode=WAL;");
    if (switched.ok()) break;
    if ((sqlite3_errcode(db) & 0xff) != SQLITE_BUSY ||
        std::chrono::steady_clock::now() >= deadline) {
      return switched.error();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (Status full = exec_sql(db, "PRAGMA synchronous=FULL;"); !full.ok()) return full.error();
  // A batch of thousands of rows, and its places' indexes, outgrow SQLite's usual 2 MiB of
  // pages: the apply would then read each group's pages back from the log to mark them, and
  // write pages out before their commit. Pages are taken only as the work needs them.
  return exec_sql(db, "PRAGMA cache_size=-16384;");
}

// Whether the engine's last failure on `db` says the journal file is no database, or one
// whose pages contradict each other.
bool journal_is_damaged(sqlite3* db) {
  const int code = sqlite3_errcode(db) & 0xff;
  return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// The journal at `path` cannot be read (`engine` says why). It is set aside whole, never
// removed, to the first free "{path}.corrupt", "{path}.corrupt.2", ..., with its log and the
// log's index beside it under the same name (a log left behind would be read into the new
// journal), so the next open starts a new journal in its place. Only under the apply lock: a
// writer of another process alive on it keeps it where it is. The answer says what happened
// and names the files, in every case.
Error set_aside_damaged_journal(const std::string& path, const std::string& engine) {
  const std::string damaged =
      "The change journal " + path + " is damaged and can't be read (" + engine + ")";
  // A lock file that cannot be made (a read-only folder) means no writer can hold it either;
  // the set-aside is tried, and says why it failed.
  auto lock = platform::ProcessLock::take(apply_lock_path(path), kApplyLockWait, {});
  if (lock.ok() && !lock->has_value()) {
    return Error{damaged +
                 ". Close every other Dravolint window and command, then try again: "
                 "the journal is then set aside and a new one started."};
  }
  auto kept = platform::set_aside_damaged(path);
  if (!kept.ok()) {
    return Error{damaged + ", and it couldn't be set aside (" + kept.error().text +
                 "). Move it out of the data folder, with any files beside it whose names "
                 "begin with its own; a new journal is then started in its place."};
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    if (!platform::is_present(path + suffix)) continue;
    if (Status moved = platform::rename_no_replace(path + suffix, kept.value() + suffix);
        !moved.ok()) {
      return Error{damaged + ". It was set aside as " + kept.value() + ", but its log " + path +
                   suffix + " couldn't be moved beside it (" + moved.error().text +
                   "). Move that file out of the data folder too; a new journal is then "
                   "started in its place."};
    }
  }
  return Error{damaged + ", so it was set aside as " + kept.value() +
               " and a new, empty journal starts in its place: the batches it held can no "
               "longer be undone from History. The file is kept so it can be repaired or sent "
               "to support."};
}

}  // namespace

Status hold_apply_lock(Changelog& changelog) {
  Changelog::Connection& connection = detail::ChangelogAccess::connection(changelog);
  if (connection.apply_lock) return Ok{};
  sqlite3* db = connection.db.get();
  auto lock = platform::ProcessLock::take(apply_lock_path(connection.path), kApplyLockWait,
                                          [db] { return settle_interrupted_batches(db); });
  if (!lock.ok()) return lock.error();
  if (!lock->has_value()) return Error{std::string(kApplyLockBusy)};
  connection.apply_lock = std::move(**lock);
  return Ok{};
}

Changelog::Changelog(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
Changelog::Changelog(Changelog&&) noexcept = default;
Changelog& Changelog::operator=(Changelog&&) noexcept = default;
Changelog::~Changelog() = default;

std::int64_t unix_seconds_now() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

Result<Changelog> open_changelog(const std::string& path) {
  if (auto parent = platform::parent_folder(path)) {
    if (auto made = platform::make_data_folder(*parent); !made.ok()) return made.error();
  }
  sqlite3* raw = nullptr;
  // No SQLITE_OPEN_URI: the path is a file name, and a "file:" text must not be able to
  // turn into query options.
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) return db ? sql_error(db.get()) : Error{std::string(sqlite3_errstr(rc))};
  // SQLite opens a journal it may not write (a read-only disk or data folder, or a file not
  // this account's to change) to read instead, and fails later, at its log, in words that
  // name neither: it is said here, plainly.
  if (sqlite3_db_readonly(db.get(), "main") == 1) {
    return Error{unwritable_journal_text(platform::parent_folder(path).value_or(std::string()),
                                         sqlite3_errstr(SQLITE_READONLY)),
                 EROFS};
  }
  sqlite3_busy_timeout(db.get(), kBusyWaitMs);
  // A damaged journal shows at the first reads, here: it is set aside, and said so.
  auto refused = [&db, &path](Error error) -> Error {
    // A transaction rolled back since may have cleared the engine's own word.
    const bool damaged_now = journal_is_damaged(db.get());
    if (!damaged_now && error.os_errno != EUCLEAN) return error;
    const std::string engine =
        damaged_now ? sqlite3_errmsg(db.get()) : sqlite3_errstr(SQLITE_CORRUPT);
    // Set aside while the connection is still open: closing it would checkpoint, then remove,
    // the log found at the journal's name, which goes with the journal instead.
    Error said = set_aside_damaged_journal(path, engine);
    db.reset();
    return said;
  };
  sqlite3_busy_timeout(db.get(), kSetUpWaitMs);
  if (auto s = use_write_ahead_log(db.get()); !s.ok()) return refused(s.error());
  if (auto s = ensure_schema(db.get()); !s.ok()) return refused(s.error());
  sqlite3_busy_timeout(db.get(), kBusyWaitMs);
  // Not fatal: a row still on its stand-in is matched by it as before.
  (void)resolve_stand_ins(db.get());
  // A batch in doubt is settled by the first opener that can tell its writer is gone: the
  // apply lock is free. An opener that finds it held leaves the settling to a later one, and
  // one that cannot settle now (a read-only journal) still reads; a writer settles first.
  (void)platform::ProcessLock::take(apply_lock_path(path), std::chrono::milliseconds(0),
                                    [&db] { return settle_interrupted_batches(db.get()); });
  return Changelog(std::make_unique<Changelog::Connection>(
      Changelog::Connection{std::move(db), path, std::nullopt}));
}

namespace {

// `path` as an SQLite URI that opens it read-only and immutable: every byte that could be
// read as part of the URI's syntax is escaped, so no file name turns into an option.
std::string immutable_uri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = path.starts_with('/') ? "file://" : "file:";
  for (const char ch : path) {
    const auto byte = static_cast<unsigned char>(ch);
    if (std::isalnum(byte) != 0 || ch == '/' || ch == '.' || ch == '-' || ch == '_' || ch == '~') {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0xF];
    }
  }
  return uri + "?immutable=1";
}

// A connection that reads the journal and writes nothing at all. With the write-ahead log
// empty or gone (the last writer closed it), every commit is in the database file, read as it
// stands: no lock, no log, no index. A log still holding commits (its writer died) comes with
// the index that writer made, which a read-only connection reads beside it.
Result<Changelog> open_read_only(const std::string& path, const Error& unwritable) {
  const bool log_empty = platform::file_size_or_zero(path + "-wal") == 0;
  const std::string name = log_empty ? immutable_uri(path) : path;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(
      name.c_str(), &raw,
      SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | (log_empty ? SQLITE_OPEN_URI : 0), nullptr);
  Db db(raw);
  // Why it cannot be written is what to tell, when it cannot be read either.
  if (rc != SQLITE_OK) return unwritable;
  sqlite3_busy_timeout(db.get(), kBusyWaitMs);
  if (auto s = exec_sql(db.get(), "SELECT count(*) FROM batches"); !s.ok()) return unwritable;
  // An earlier version's journal is brought up to date by the first opener that can write it;
  // read as it stands, its batches would look missing or its queries fail on columns it lacks.
  if (!schema_is_complete(db.get())) {
    return Error{"The change journal " + path +
                     " was written by an earlier version of Dravolint and is brought up to date "
                     "the first time it can be written. " +
                     unwritable.text,
                 unwritable.os_errno};
  }
  return Changelog(std::make_unique<Changelog::Connection>(
      Changelog::Connection{std::move(db), path, std::nullopt}));
}

}  // namespace

Result<Changelog> open_changelog_to_read(const std::string& path) {
  auto opened = open_changelog(path);
  // A journal that cannot be opened for writing (a full disk, a read-only data folder or
  // disk) is read where it stands, if it stands there still: a damaged one has been set aside.
  if (opened.ok() || !platform::is_present(path)) return opened;
  return open_read_only(path, opened.error());
}

Result<std::int64_t> create_batch(Changelog& changelog, std::string_view kind,
                                  const std::string& root,
                                  const std::vector<PlannedRename>& items) {
  if (Status locked = hold_apply_lock(changelog); !locked.ok()) return locked.error();
  sqlite3* db = raw_db(changelog);
  auto writing = Transaction::begin(db, Transaction::Mode::deferred);
  if (!writing.ok()) return writing.error();
  auto batch = prepare(db,
                       "INSERT INTO batches(root, created_at, status, kind, made_kept, planned_ns) "
                       "VALUES(?1, ?2, 'planned', ?3, 1, ?4)");
  if (!batch.ok()) return batch.error();
  bind(batch->get(), 1, std::string_view(root));
  bind(batch->get(), 2, unix_seconds_now());
  bind(batch->get(), 3, kind);
  // Each row keeps its file's whole identity, the time the batch was planned included: an
  // earlier version opening this journal (the same data folder used by an older install) reads
  // a row it cannot parse as one that kept nothing, and would move any file it finds at the
  // name. Rows an earlier form of this version shortened read whole through planned_ns.
  sqlite3_bind_null(batch->get(), 4);
  if (Status inserted = step_done(db, batch->get()); !inserted.ok()) return inserted.error();
  const std::int64_t batch_id = sqlite3_last_insert_rowid(db);

  auto row = prepare(db,
                     "INSERT INTO renames(batch_id, old_path, new_path, size, status, old_place, "
                     "new_place, reason, file_id) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  if (!row.ok()) return row.error();
  FolderPlaces places;
  PlaceCodes codes(db);
  for (const PlannedRename& item : items) {
    const bool refused = !item.refused.empty();
    // The texts live until the row is inserted, just below: they are not copied.
    bind(row->get(), 1, batch_id);
    bind_uncopied(row->get(), 2, item.old_path);
    bind_uncopied(row->get(), 3, item.new_path);
    bind(row->get(), 4, static_cast<std::int64_t>(item.size));
    bind(row->get(), 5, refused ? kRowFailed : kRowPending);
    // A refused row never moves, and nothing is ever matched against it. A move's new folder
    // that is not made yet gets its identity when it is (journal/apply.cpp).
    auto old_place = codes.stored(refused ? std::string() : places.of(item.old_path).value_or(""));
    if (!old_place.ok()) return old_place.error();
    auto new_place = codes.stored(refused ? std::string() : places.of(item.new_path).value_or(""));
    if (!new_place.ok()) return new_place.error();
    bind_uncopied(row->get(), 6, *old_place);
    bind_uncopied(row->get(), 7, *new_place);
    if (refused) {
      bind_uncopied(row->get(), 8, item.refused);
    } else {
      sqlite3_bind_null(row->get(), 8);
    }
    if (refused || item.file_id.empty()) {
      sqlite3_bind_null(row->get(), 9);
    } else {
      bind_uncopied(row->get(), 9, item.file_id);
    }
    if (Status inserted = step_done(db, row->get()); !inserted.ok()) return inserted.error();
  }
  if (Status committed = writing->commit(); !committed.ok()) return committed.error();
  return batch_id;
}

}  // namespace dravolint::journal
