#include "journal/rows.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "journal/keys.h"
#include "journal/place_codes.h"

namespace dravolint::journal {
namespace {

Result<std::vector<PendingRow>> read_rows(sqlite3* db, const char* sql, std::int64_t batch_id) {
  auto stmt = prepare(db, sql);
  if (!stmt.ok()) return stmt.error();
  bind(stmt->get(), 1, batch_id);
  std::vector<PendingRow> rows;
  Status read = each_row(db, stmt->get(), [&rows](Columns& c) -> Status {
    PendingRow row;
    if (!c.integer(0, row.id) || !c.text(1, row.old_path) || !c.text(2, row.new_path) ||
        !c.text(3, row.old_at) || !c.text(4, row.new_at) || !c.text(5, row.file_id)) {
      return c.error();
    }
    rows.push_back(std::move(row));
    return Ok{};
  });
  if (!read.ok()) return read.error();
  return rows;
}

// The first column of every row `sql` yields for `batch_id` (bound as ?1); a value that is
// not text fails the whole read rather than becoming an empty or guessed path.
Result<std::vector<std::string>> read_texts(sqlite3* db, const char* sql, std::int64_t batch_id) {
  auto stmt = prepare(db, sql);
  if (!stmt.ok()) return stmt.error();
  bind(stmt->get(), 1, batch_id);
  std::vector<std::string> texts;
  Status read = each_row(db, stmt->get(), [&texts](Columns& c) -> Status {
    std::string text;
    if (!c.text(0, text)) return c.error();
    texts.push_back(std::move(text));
    return Ok{};
  });
  if (!read.ok()) return read.error();
  return texts;
}

}  // namespace

Result<std::vector<PendingRow>> read_pending_rows(sqlite3* db, std::int64_t batch_id) {
  auto stmt = prepare(db,
                      "SELECT id, old_path, new_path, COALESCE(new_place, '') <> '' "
                      "FROM renames WHERE batch_id=?1 AND status='pending' ORDER BY id");
  if (!stmt.ok()) return stmt.error();
  bind(stmt->get(), 1, batch_id);
  std::vector<PendingRow> rows;
  Status read = each_row(db, stmt->get(), [&rows](Columns& c) -> Status {
    PendingRow row;
    std::int64_t known = 0;
    if (!c.integer(0, row.id) || !c.text(1, row.old_path) || !c.text(2, row.new_path) ||
        !c.integer(3, known)) {
      return c.error();
    }
    row.new_place_known = known != 0;
    rows.push_back(std::move(row));
    return Ok{};
  });
  if (!read.ok()) return read.error();
  return rows;
}

Result<std::vector<PendingRow>> read_in_progress_rows(sqlite3* db, std::int64_t batch_id) {
  const std::string sql = "SELECT id, old_path, new_path, " + place_of_column("old_place") + ", " +
                          place_of_column("new_place") + ", " + file_id_of_row("renames") +
                          " FROM renames WHERE batch_id=?1 AND status='in_progress' ORDER BY id";
  return read_rows(db, sql.c_str(), batch_id);
}

namespace {

// The keys besides its places by which a row's claim is matched: its paths (lexically) and,
// where a place names the mount it was reached through, that place without it.
template <typename Visit>
void other_keys(const std::string& old_path, const std::string& new_path, const std::string& old_at,
                const std::string& new_at, Visit visit) {
  visit("p" + lexical_key(old_path));
  visit("p" + lexical_key(new_path));
  for (const std::string* place : {&old_at, &new_at}) {
    const std::size_t slash = place->find('/');
    if (place->find('@') < slash) visit("m" + place_without_mount(*place));
  }
}

// Raises each row's later batch to the newest later batch that holds a claim on it by a key
// other than its places. One pass over the later batches' rows, done only where there are any.
Status add_claims_by_other_keys(sqlite3* db, std::int64_t batch_id, std::vector<UndoRow>& rows) {
  auto later = prepare(db, "SELECT batch_id, old_path, new_path, " + place_of_column("old_place") +
                               ", " + place_of_column("new_place") +
                               " FROM renames WHERE batch_id > ?1 AND "
                               "status IN ('done','in_progress')");
  if (!later.ok()) return later.error();
  bind(later->get(), 1, batch_id);
  std::unordered_map<std::string, std::int64_t> claims;
  Status read = each_row(db, later->get(), [&claims](Columns& c) -> Status {
    std::int64_t batch = 0;
    std::string old_path, new_path, old_at, new_at;
    if (!c.integer(0, batch) || !c.text(1, old_path) || !c.text(2, new_path) ||
        !c.text(3, old_at) || !c.text(4, new_at)) {
      return c.error();
    }
    other_keys(old_path, new_path, old_at, new_at, [&claims, batch](std::string key) {
      std::int64_t& newest = claims[std::move(key)];
      newest = std::max(newest, batch);
    });
    return Ok{};
  });
  if (!read.ok()) return read;
  for (UndoRow& undo : rows) {
    const PendingRow& row = undo.row;
    other_keys(row.old_path, row.new_path, row.old_at, row.new_at, [&](const std::string& key) {
      if (auto claim = claims.find(key); claim != claims.end()) {
        undo.later_batch = std::max(undo.later_batch, claim->second);
      }
    });
  }
  return Ok{};
}

}  // namespace

Status add_claims_after_hand_over(sqlite3* db, std::int64_t batch_id,
                                  const std::map<std::string, std::string>& stand_ins,
                                  std::vector<UndoRow>& rows) {
  auto stmt = prepare(db,
                      "SELECT COALESCE(MAX(batch_id), 0) FROM renames WHERE batch_id > ?1 AND "
                      "status IN ('done','in_progress') AND (old_place = ?2 OR new_place = ?2 OR "
                      "new_place = ?3 OR old_place = ?3)");
  if (!stmt.ok()) return stmt.error();
  PlaceCodes codes(db);
  // The place as the hand-over leaves it; nullopt where it does not change (or the folder is
  // made anew, where no claim can be).
  auto handed = [&stand_ins](const std::string& place) -> std::optional<std::string> {
    const std::size_t slash = place.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const auto to = stand_ins.find(place.substr(0, slash));
    if (to == stand_ins.end() || to->second.empty()) return std::nullopt;
    return to->second + place.substr(slash);
  };
  for (UndoRow& undo : rows) {
    const auto old_at = handed(undo.row.old_at);
    const auto new_at = handed(undo.row.new_at);
    if (!old_at && !new_at) continue;
    // A place in a folder no row was ever given a number for is claimed by no row (NULL
    // matches nothing).
    auto old_place = codes.stored_if_numbered(old_at.value_or(undo.row.old_at));
    if (!old_place.ok()) return old_place.error();
    auto new_place = codes.stored_if_numbered(new_at.value_or(undo.row.new_at));
    if (!new_place.ok()) return new_place.error();
    if (!*old_place && !*new_place) continue;
    sqlite3_reset(stmt->get());
    bind(stmt->get(), 1, batch_id);
    for (const auto& [index, place] : {std::pair{2, &*new_place}, std::pair{3, &*old_place}}) {
      if (*place) {
        bind(stmt->get(), index, std::string_view(**place));
      } else {
        sqlite3_bind_null(stmt->get(), index);
      }
    }
    Status read = each_row(db, stmt->get(), [&undo](Columns& c) -> Status {
      std::int64_t later = 0;
      if (!c.integer(0, later)) return c.error();
      undo.later_batch = std::max(undo.later_batch, later);
      return Ok{};
    });
    if (!read.ok()) return read;
  }
  return Ok{};
}

Result<std::vector<UndoRow>> read_undo_rows(sqlite3* db, std::int64_t batch_id, bool* later_rows) {
  const ReadSnapshot reading(db);  // one snapshot for both statements
  // No later batch holds a file where it moved it: no row has a claim on it to look for (the
  // usual case, undoing the newest batch).
  auto later = prepare(db,
                       "SELECT 1 FROM renames WHERE batch_id > ?1 AND "
                       "status IN ('done','in_progress') LIMIT 1");
  if (!later.ok()) return later.error();
  bind(later->get(), 1, batch_id);
  bool any_later = false;
  Status asked = each_row(db, later->get(), [&any_later](Columns&) -> Status {
    any_later = true;
    return Ok{};
  });
  if (!asked.ok()) return asked.error();
  if (later_rows != nullptr) *later_rows = any_later;
  // The places as stored, each read back here with its folder's identity looked up once for
  // the batch (StoredPlaces), not once per row by the statement.
  auto stmt = prepare(db, std::string("SELECT r.id, r.old_path, r.new_path, "
                                      "COALESCE(CAST(r.old_place AS TEXT), ''), "
                                      "COALESCE(CAST(r.new_place AS TEXT), ''), ") +
                              file_id_of_row("r") + ", " + (any_later ? kLaterBatchColumn : "0") +
                              " FROM renames r WHERE r.batch_id=?1 AND "
                              "r.status IN ('done','in_progress') ORDER BY r.id DESC");
  if (!stmt.ok()) return stmt.error();
  bind(stmt->get(), 1, batch_id);
  std::vector<UndoRow> rows;
  StoredPlaces places(db);
  std::string old_place;
  std::string new_place;
  Status read = each_row(db, stmt->get(), [&](Columns& c) -> Status {
    UndoRow undo;
    if (!c.integer(0, undo.row.id) || !c.text(1, undo.row.old_path) ||
        !c.text(2, undo.row.new_path) || !c.text(3, old_place) || !c.text(4, new_place) ||
        !c.text(5, undo.row.file_id) || !c.integer(6, undo.later_batch)) {
      return c.error();
    }
    auto old_at = places.place(old_place);
    if (!old_at.ok()) return old_at.error();
    auto new_at = places.place(new_place);
    if (!new_at.ok()) return new_at.error();
    undo.row.old_at = std::move(old_at.value());
    undo.row.new_at = std::move(new_at.value());
    rows.push_back(std::move(undo));
    return Ok{};
  });
  if (!read.ok()) return read.error();
  if (any_later && !rows.empty()) {
    if (Status claimed = add_claims_by_other_keys(db, batch_id, rows); !claimed.ok()) {
      return claimed.error();
    }
  }
  return rows;
}

namespace {

// One text column of the batch's own row, or the empty text.
std::string read_batch_text(sqlite3* db, const char* sql, std::int64_t batch_id) {
  auto stmt = prepare(db, sql);
  if (!stmt.ok()) return {};
  bind(stmt->get(), 1, batch_id);
  std::string text;
  (void)each_row(db, stmt->get(), [&text](Columns& c) -> Status {
    if (!c.text(0, text)) text.clear();
    return Ok{};
  });
  return text;
}

}  // namespace

BatchRecord read_batch(sqlite3* db, std::int64_t batch_id) {
  BatchRecord batch;
  batch.id = batch_id;
  auto stmt = prepare(db,
                      "SELECT status, kind, root, COALESCE(root_id, ''), made_kept, created_at "
                      "FROM batches WHERE id=?1");
  if (!stmt.ok()) return batch;
  bind(stmt->get(), 1, batch_id);
  (void)each_row(db, stmt->get(), [&batch](Columns& c) -> Status {
    std::int64_t made_kept = 0;
    if (!c.text(0, batch.status) || !c.text(1, batch.kind) || !c.text(2, batch.root)) {
      return c.error();
    }
    batch.found = true;
    // An earlier version's value of another type reads as none, as each read apart did.
    if (!c.text(3, batch.root_id)) batch.root_id.clear();
    if (!c.integer(4, made_kept)) made_kept = 0;
    if (!c.integer(5, batch.created_at)) batch.created_at = 0;
    batch.made_kept = made_kept != 0;
    return Ok{};
  });
  return batch;
}

std::string read_batch_root(sqlite3* db, std::int64_t batch_id) {
  return read_batch_text(db, "SELECT root FROM batches WHERE id=?1", batch_id);
}

std::string read_batch_kind(sqlite3* db, std::int64_t batch_id) {
  return read_batch_text(db, "SELECT kind FROM batches WHERE id=?1", batch_id);
}

// A folder identity as the journal keeps it: "device:inode", then ":fs=" and the file
// system's UUID in 32 hex digits where it has one, then ":per-mount" where its inode numbers
// last one mount only, then ":type=" (the file system's magic number in hex), ":subvol=" and
// ":gen=" (decimal) where known. Journals written before the UUID was kept hold
// "device:inode" alone, which reads as a file system that names itself nowhere: after a
// remount its inode decides.
std::string root_id_text(const platform::FolderIdentity& id) {
  std::string text = std::to_string(static_cast<unsigned long long>(id.id.device)) + ":" +
                     std::to_string(static_cast<unsigned long long>(id.id.inode));
  if (id.fs_uuid) {
    static constexpr char kHex[] = "0123456789abcdef";
    text += ":fs=";
    for (const std::uint8_t byte : *id.fs_uuid) {
      text += kHex[byte >> 4];
      text += kHex[byte & 0xF];
    }
  }
  if (id.inode_per_mount) text += ":per-mount";
  if (id.fs_type) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(*id.fs_type));
    text += ":type=" + std::string(hex);
  }
  if (id.subvolume) text += ":subvol=" + std::to_string(*id.subvolume);
  if (id.generation) text += ":gen=" + std::to_string(*id.generation);
  return text;
}

namespace {

bool read_number(std::string_view text, unsigned long long& value, int base = 10) {
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return err == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::optional<platform::FileSystemUuid> read_uuid(std::string_view hex) {
  platform::FileSystemUuid uuid{};
  if (hex.size() != uuid.size() * 2) return std::nullopt;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    const auto [end, err] =
        std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, uuid[i], 16);
    if (err != std::errc() || end != hex.data() + 2 * i + 2) return std::nullopt;
  }
  return uuid;
}

}  // namespace

std::optional<platform::FolderIdentity> parse_root_id(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t colon = text.find(':', from);
    parts.push_back(text.substr(from, colon == std::string_view::npos ? colon : colon - from));
    if (colon == std::string_view::npos) break;
    from = colon + 1;
  }
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (parts.size() < 2 || !read_number(parts[0], device) || !read_number(parts[1], inode)) {
    return std::nullopt;
  }
  platform::FolderIdentity id;
  id.id = platform::FileId{static_cast<dev_t>(device), static_cast<ino_t>(inode)};
  for (std::size_t i = 2; i < parts.size(); ++i) {
    unsigned long long n = 0;
    if (parts[i].starts_with("fs=")) {
      id.fs_uuid = read_uuid(parts[i].substr(3));
    } else if (parts[i] == "per-mount") {
      id.inode_per_mount = true;
    } else if (parts[i].starts_with("type=")) {
      if (read_number(parts[i].substr(5), n, 16)) id.fs_type = n;
    } else if (parts[i].starts_with("subvol=")) {
      if (read_number(parts[i].substr(7), n)) id.subvolume = n;
    } else if (parts[i].starts_with("gen=")) {
      if (read_number(parts[i].substr(4), n) && n <= 0xFFFFFFFFull) {
        id.generation = static_cast<std::uint32_t>(n);
      }
    }
  }
  return id;
}

std::string read_batch_root_id(sqlite3* db, std::int64_t batch_id) {
  return read_batch_text(db, "SELECT root_id FROM batches WHERE id=?1", batch_id);
}

bool is_recorded_folder(std::string_view recorded, const platform::FolderIdentity& now) {
  if (recorded.empty()) return true;  // kept nothing: nothing to hold it to
  // An earlier version's form starts with the device number.
  if (recorded.front() >= '0' && recorded.front() <= '9') {
    const auto then = parse_root_id(recorded);
    return !then || platform::is_same_folder(*then, now);
  }
  return recorded == platform::identity_text(now);
}

Status record_batch_root_id(sqlite3* db, std::int64_t batch_id,
                            const platform::FolderIdentity& id) {
  auto stmt = prepare(db, "UPDATE batches SET root_id=?2 WHERE id=?1 AND root_id IS NULL");
  if (!stmt.ok()) return stmt.error();
  bind(stmt->get(), 1, batch_id);
  const std::string text = platform::identity_text(id);
  bind(stmt->get(), 2, std::string_view(text));
  return step_done(db, stmt->get());
}

std::string read_batch_status(sqlite3* db, std::int64_t batch_id) {
  auto status = read_texts(db, "SELECT status FROM batches WHERE id=?1", batch_id);
  if (!status.ok() || status->empty()) return {};
  return status->front();
}

Result<std::vector<std::string>> read_batch_targets(sqlite3* db, std::int64_t batch_id) {
  return read_texts(db, "SELECT new_path FROM renames WHERE batch_id=?1 ORDER BY id DESC",
                    batch_id);
}

Result<RowMarker> RowMarker::make(sqlite3* db) {
  auto stmt = prepare(db, "UPDATE renames SET status=?2 WHERE id=?1");
  if (!stmt.ok()) return stmt.error();
  auto failed = prepare(db, "UPDATE renames SET status='failed', reason=?2 WHERE id=?1");
  if (!failed.ok()) return failed.error();
  // The rows are found by their ids (the batch's rows are numbered one after another); the
  // batch is a check on each, not the way in ("+": the batch's index would visit every row of
  // the batch for each group). OR FAIL: a statement that changes many rows would otherwise
  // copy every page it changes to a temporary file first, to take back its own part alone on
  // a failure; here a failure takes back the caller's whole transaction anyway.
  auto span = prepare(db,
                      "UPDATE OR FAIL renames SET status=?5 WHERE id BETWEEN ?2 AND ?3 AND "
                      "+batch_id=?1 AND status=?4");
  if (!span.ok()) return span.error();
  auto back = prepare(db,
                      "UPDATE OR FAIL renames SET status='rolledback' WHERE id BETWEEN ?2 AND ?3 "
                      "AND +batch_id=?1 AND status IN ('done','in_progress')");
  if (!back.ok()) return back.error();
  return RowMarker(db, std::move(stmt.value()), std::move(failed.value()), std::move(span.value()),
                   std::move(back.value()));
}

Status RowMarker::mark_back(std::int64_t batch_id, std::vector<std::int64_t> ids) {
  std::sort(ids.begin(), ids.end());
  for (std::size_t first = 0; first < ids.size();) {
    std::size_t last = first;
    while (last + 1 < ids.size() && ids[last + 1] == ids[last] + 1) ++last;
    bind(back_.get(), 1, batch_id);
    bind(back_.get(), 2, ids[first]);
    bind(back_.get(), 3, ids[last]);
    if (Status s = step_done(db_, back_.get()); !s.ok()) return s;
    // A row of the run not done or in progress was changed by something else meanwhile: the
    // caller's transaction, with every mark in it, is taken back.
    if (sqlite3_changes(db_) != static_cast<int>(last - first + 1)) {
      return Error{
          "The change journal's rows of this batch were changed by something else "
          "while it was being undone, so it stopped"};
    }
    first = last + 1;
  }
  return Ok{};
}

Result<std::int64_t> RowMarker::mark_span(std::int64_t batch_id, std::int64_t first,
                                          std::int64_t last, std::string_view from,
                                          std::string_view to) {
  bind(span_.get(), 1, batch_id);
  bind(span_.get(), 2, first);
  bind(span_.get(), 3, last);
  bind(span_.get(), 4, from);
  bind(span_.get(), 5, to);
  if (Status s = step_done(db_, span_.get()); !s.ok()) return s.error();
  return static_cast<std::int64_t>(sqlite3_changes(db_));
}

Status RowMarker::mark_failed(std::int64_t row_id, std::string_view reason) {
  bind(failed_.get(), 1, row_id);
  bind(failed_.get(), 2, reason);
  return step_done(db_, failed_.get());
}

Status RowMarker::mark(std::int64_t row_id, std::string_view status) {
  bind(stmt_.get(), 1, row_id);
  bind(stmt_.get(), 2, status);
  return step_done(db_, stmt_.get());
}

}  // namespace dravolint::journal
