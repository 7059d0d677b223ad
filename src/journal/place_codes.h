// journal/place_codes.h: how a row keeps its places and its file's identity. Private to
// journal/.
//
// A place (journal/keys.h) is a folder's identity, '/', a name; the identity is some forty
// characters, and one batch names a few folders for thousands of rows. So a row keeps its
// places in the columns old_place and new_place as the folder's number in the table `folders`
// (each identity written there once), '/', the name: "12/plan.dwg". The numbers are unique to
// their identities, so two rows name one place exactly when their stored places are equal, and
// the rows in one folder are those whose stored place lies between "<n>/" and "<n>0", as with
// the identities themselves. The empty text stays the empty text (a place not known).
//   PlaceCodes codes(db);
//   auto stored = codes.stored("u3f…:1835012:77/plan.dwg");  // "12/plan.dwg"
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "journal/sqlite.h"
#include "result.h"

namespace dravolint::journal {

// An SQL expression giving the place that `column` (a stored place of a `renames` row, e.g.
// "r.old_place") holds, as journal/keys.h writes it: the empty text where the column is empty
// or NULL.
std::string place_of_column(std::string_view column);

// An SQL expression giving the file identity (journal/keys.h file_id_text) that the row of
// `renames` known as `table` (e.g. "r") recorded: its file_id, then the batch's planned_ns
// where the batch keeps that part once for its rows; the empty text where it kept none.
std::string file_id_of_row(std::string_view table);

// Stored places for one operation on one connection; each folder's number is looked up (or
// given) once.
class PlaceCodes {
 public:
  explicit PlaceCodes(sqlite3* db) : db_(db) {}
  // The stored form of `place`; the folder gets its number here if it has none yet (inside the
  // caller's transaction, so a number is never kept without the rows that use it).
  Result<std::string> stored(std::string_view place);
  // The number of the folder identity `folder_id` as text, or nullopt where no row was ever
  // given it (so no row names a place in it).
  Result<std::optional<std::string>> number_of(std::string_view folder_id);
  // The stored form of `place` where its folder has a number; nullopt where it has none.
  Result<std::optional<std::string>> stored_if_numbered(std::string_view place);

 private:
  Result<std::optional<std::string>> look_up(std::string_view folder_id, bool give);
  sqlite3* db_;
  Stmt find_;
  Stmt add_;
  std::map<std::string, std::string, std::less<>> known_;
};

// The places that stored forms name, read back here rather than by place_of_column in the
// statement: each folder's identity is looked up once for all the rows that name it, not once
// per row. Gives what place_of_column gives for the same text.
class StoredPlaces {
 public:
  explicit StoredPlaces(sqlite3* db) : db_(db) {}
  Result<std::string> place(std::string_view stored);

 private:
  sqlite3* db_;
  Stmt find_;
  // The number as stored -> its folder's identity; nullopt where no folder has it.
  std::map<std::string, std::optional<std::string>, std::less<>> identities_;
};

}  // namespace dravolint::journal
