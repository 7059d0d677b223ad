/*
 * Translates between a place written as a folder identity, '/', a name and its stored form with
 * the folder's number from the `folders` table in place of the identity. Two functions build SQL
 * expressions that read stored columns back inside a statement. PlaceCodes turns identities into
 * numbers, preparing its statements on first use and caching each number in `known_`; only
 * `stored` may insert a new folder row, while `number_of` and `stored_if_numbered` only look.
 * StoredPlaces reads numbers back to identities, caching misses as well as hits.
 */
#include "journal/place_codes.h"

#include "journal/keys.h"

namespace dravolint::journal {

std::string place_of_column(std::string_view column) {
  // The number before the slash is cast to an integer, and the slash and name are kept, so
  // "12/plan.dwg" gives folder 12's identity followed by "/plan.dwg".
  const std::string c(column);
  // A stored place without a '/' (empty) gives number 0, which no folder has: the empty text.
  return "COALESCE((SELECT f.identity || substr(" + c + ", instr(" + c +
         ", '/')) FROM folders f WHERE f.id = CAST(substr(" + c + ", 1, instr(" + c +
         ", '/') - 1) AS INTEGER)), '')";
}

std::string file_id_of_row(std::string_view table) {
  const std::string t(table);
  // In SQLite, `||` with NULL gives NULL, so when the batch or its planned_ns is missing, COALESCE
  // falls back to the bare file_id, and to '' when that is NULL too.
  return "COALESCE(" + t +
         ".file_id || (SELECT ':' || pb.planned_ns FROM batches pb WHERE pb.id = " + t +
         ".batch_id), " + t + ".file_id, '')";
}

Result<std::optional<std::string>> PlaceCodes::look_up(std::string_view folder_id, bool give) {
  if (auto known = known_.find(folder_id); known != known_.end())
    return std::optional<std::string>(known->second);
  if (!find_) {
    auto find = prepare(db_, "SELECT id FROM folders WHERE identity=?1");
    if (!find.ok()) return find.error();
    find_ = std::move(find.value());
  }
  // The cached statement is reused on every call, so it is reset before it is bound again.
  sqlite3_reset(find_.get());
  bind(find_.get(), 1, folder_id);
  std::int64_t number = 0;
  Status read = each_row(db_, find_.get(), [&number](Columns& c) -> Status {
    if (!c.integer(0, number)) return c.error();
    return Ok{};
  });
  if (!read.ok()) return read.error();
  // `each_row` found no row and left `number` at 0.
  if (number == 0) {
    if (!give) return std::optional<std::string>();
    if (!add_) {
      auto add = prepare(db_, "INSERT INTO folders(identity) VALUES(?1)");
      if (!add.ok()) return add.error();
      add_ = std::move(add.value());
    }
    bind(add_.get(), 1, folder_id);
    if (Status added = step_done(db_, add_.get()); !added.ok()) return added.error();
    // The folder's number is the id of the row just inserted.
    number = sqlite3_last_insert_rowid(db_);
  }
  // Only a number found or given is kept: one not given yet may be given by a later call.
  return std::optional<std::string>(
      known_.emplace(std::string(folder_id), std::to_string(number)).first->second);
}

Result<std::string> PlaceCodes::stored(std::string_view place) {
  if (place.empty()) return std::string();
  const std::size_t slash = place.find('/');
  auto number = look_up(place.substr(0, slash), true);
  if (!number.ok()) return number.error();
  // A place with no slash, such as "abc", still gets one: "12/", so the stored form always parses.
  return **number + std::string(slash == std::string_view::npos ? "/" : place.substr(slash));
}

Result<std::optional<std::string>> PlaceCodes::number_of(std::string_view folder_id) {
  return look_up(folder_id, false);
}

Result<std::optional<std::string>> PlaceCodes::stored_if_numbered(std::string_view place) {
  if (place.empty()) return std::optional<std::string>(std::string());
  const std::size_t slash = place.find('/');
  auto number = look_up(place.substr(0, slash), false);
  if (!number.ok()) return number.error();
  // No folder row is added here, so an unnumbered folder gives nullopt.
  if (!*number) return std::optional<std::string>();
  return std::optional<std::string>(
      **number + std::string(slash == std::string_view::npos ? "/" : place.substr(slash)));
}

Result<std::string> StoredPlaces::place(std::string_view stored) {
  // Number 0, which no folder has, where there is no '/' (the empty text among them).
  const std::size_t slash = stored.find('/');
  if (slash == std::string_view::npos) return std::string();
  const std::string_view number = stored.substr(0, slash);
  auto known = identities_.find(number);
  if (known == identities_.end()) {
    if (!find_) {
      // The folder as place_of_column finds it, the number read as SQL reads it.
      auto find = prepare(db_, "SELECT identity FROM folders WHERE id = CAST(?1 AS INTEGER)");
      if (!find.ok()) return find.error();
      find_ = std::move(find.value());
    }
    sqlite3_reset(find_.get());
    bind(find_.get(), 1, number);
    std::optional<std::string> identity;
    Status read = each_row(db_, find_.get(), [&identity](Columns& c) -> Status {
      identity.emplace();
      if (!c.text(0, *identity)) return c.error();
      return Ok{};
    });
    if (!read.ok()) return read.error();
    // A number no folder has is cached as nullopt, so it is not queried again.
    known = identities_.emplace(std::string(number), std::move(identity)).first;
  }
  // A number no folder has names no place: the empty text.
  if (!known->second) return std::string();
  // The identity found for the number is joined with the name after the slash.
  return place_text(*known->second, stored.substr(slash + 1));
}

}  // namespace dravolint::journal
