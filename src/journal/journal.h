// journal/journal.h: the change journal, changelog.sqlite.
//
// Every rename or move is written here before the file is touched, and every step of
// carrying it out is recorded, so that a batch can be listed, searched and undone later.
// Each operation opens its own connection with open_changelog and closes it on return.
// How the journal keeps its rows (SQLite) is private to this module.
//
// This header is the module's index: it declares the journal itself and includes the
// operations on it (apply.h, move.h, undo.h, history.h).
//   auto changelog = journal::open_changelog(path);
//   if (!changelog.ok()) return changelog.error();
//   auto id = journal::create_batch(*changelog, journal::kKindRename, root, planned);
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace dravolint::journal {

// Batch kinds (batches.kind).
inline constexpr std::string_view kKindRename = "rename";
inline constexpr std::string_view kKindReorg = "reorg";
inline constexpr std::string_view kKindArchive = "archive";

// Batch statuses (batches.status).
inline constexpr std::string_view kBatchPlanned = "planned";
inline constexpr std::string_view kBatchApplied = "applied";
inline constexpr std::string_view kBatchRolledBack = "rolledback";
inline constexpr std::string_view kBatchPartial = "partial";
// Applying ended with no row carried out (every one skipped or refused), or stopped before its
// first move and was settled so (journal/recover.h): nothing changed on disk, so the batch is
// not applied and there is nothing to undo.
inline constexpr std::string_view kBatchNotApplied = "notapplied";
// Files of the batch are moving: written before the apply's first move, and replaced by
// applied or notapplied when the apply ends. One that stays so had its apply stopped part-way
// (a full disk, a journal another program holds, the process killed) until the next holder of
// the apply lock settles it (journal/recover.h).
inline constexpr std::string_view kBatchUnderway = "underway";
// An apply stopped part-way, settled: its rows say, by the disk, which files moved (done) and
// which were never tried (failed, "stopped"). Undone like an applied batch.
inline constexpr std::string_view kBatchStopped = "stopped";
// The keyword (records::NotDone) of a row its apply never reached because it stopped.
inline constexpr std::string_view kReasonStopped = "stopped";

// Row statuses (renames.status). An in_progress row may have its file at either path:
// applying never retries it and undo treats it like a done row. It stays so only while its
// writer lives: the next opener after the writer's death settles it by the disk
// (journal/recover.h).
inline constexpr std::string_view kRowPending = "pending";
inline constexpr std::string_view kRowInProgress = "in_progress";
inline constexpr std::string_view kRowDone = "done";
inline constexpr std::string_view kRowFailed = "failed";
inline constexpr std::string_view kRowRolledBack = "rolledback";

// One file to journal: where it is, where it goes, and its size when planned. A file the
// apply was asked for and refused before anything moved is journalled too, as a failed row
// with `refused` its reason's keyword (records::NotDone), so that the batch's history counts
// every file it was asked for.
struct PlannedRename {
  std::string old_path;
  std::string new_path;
  std::uint64_t size = 0;
  std::string refused = {};
  // The file's own identity as it was planned (journal/keys.h file_id_text); empty where not
  // known.
  std::string file_id = {};
};

namespace detail {
struct ChangelogAccess;
}

// One open connection to a journal. Move-only; closing happens on destruction.
class Changelog {
 public:
  struct Connection;  // journal/sqlite.h
  explicit Changelog(std::unique_ptr<Connection> connection);
  Changelog(Changelog&&) noexcept;
  Changelog& operator=(Changelog&&) noexcept;
  ~Changelog();

 private:
  friend struct detail::ChangelogAccess;
  std::unique_ptr<Connection> connection_;
};

// Opens (creating when missing) the journal at `path`: parent folders made ("create data
// dir: {}" on failure), write-ahead log with full synchronous commits, a 5000 ms wait for
// another connection's lock, the schema, and the upgrade of a journal without `kind`. When
// no process holds the apply lock ("{path}.lock"), batches a dead writer left in doubt are
// settled first.
Result<Changelog> open_changelog(const std::string& path);

// open_changelog for an operation that only reads. When the data folder's disk is full, a
// journal that exists is still read: through a connection that writes nothing (not even the
// index of the write-ahead log, which a full disk has no room for), with nothing settled or
// upgraded. A journal that cannot be read even so gives the full disk's words.
Result<Changelog> open_changelog_to_read(const std::string& path);

// Writes a planned batch and one row per item (pending, or failed with its reason when the
// item was refused), in one transaction: either all of it is in the journal or nothing is. Returns
// the new batch id. Takes the apply lock for `changelog` first (held until it closes): waits up to
// 5 s for another process that is applying or undoing, then refuses with a message saying so.
Result<std::int64_t> create_batch(Changelog& changelog, std::string_view kind,
                                  const std::string& root, const std::vector<PlannedRename>& items);

// Whole seconds since the Unix epoch, 0 before it.
std::int64_t unix_seconds_now();

}  // namespace dravolint::journal

#include "journal/apply.h"    // IWYU pragma: export
#include "journal/history.h"  // IWYU pragma: export
#include "journal/move.h"     // IWYU pragma: export
#include "journal/undo.h"     // IWYU pragma: export
