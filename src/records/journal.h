// records/journal.h: the answers of the change-journal commands (list of batches, history
// search, applying and undoing batches).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_def.h"
#include "result.h"

namespace dravolint::records {

// How many of a batch's files were refused for one reason (a NotDone keyword).
struct RefusalCount {
  std::string reason;
  std::int64_t count = 0;

  bool operator==(const RefusalCount&) const = default;
};

struct BatchSummary {
  std::int64_t id = 0;
  std::string root;
  std::int64_t created_at = 0;  // Unix seconds
  // "planned", "applied", "notapplied", "rolledback" or "partial"; "underway" while its apply
  // moves files (or stopped part-way, not yet settled), "stopped" once such a stop is settled
  // (journal/journal.h). Both are undone like "applied".
  std::string status;
  std::int64_t count = 0;  // file entries recorded for the batch
  std::string kind;        // "rename", "reorg" or "archive"
  // The rows by what became of them: carried out, moved back by an undo, and refused while
  // the batch was applied. Rows never started count in none.
  std::int64_t done = 0;
  std::int64_t undone = 0;
  std::int64_t refused = 0;
  // The refused rows by reason, most first: every file the apply was asked for and refused,
  // whether before anything moved or when its turn came.
  std::vector<RefusalCount> refusals = {};
  // Rows whose move was under way (a batch running, or stopped and not settled yet: its disk
  // or journal out of reach): each moved or not, which only the settle tells. Up to
  // done + in_progress files are changed.
  std::int64_t in_progress = 0;

  bool operator==(const BatchSummary&) const = default;
};

struct HistoryRow {
  std::string old_path;
  std::string new_path;
  std::int64_t size = 0;  // bytes, as recorded when the batch was planned
  std::int64_t batch_id = 0;
  std::string batch_kind;
  std::string batch_status;
  std::int64_t created_at = 0;  // the batch's creation time, Unix seconds
  // In an undo preview: the newest later batch, still applied, that moved this row's file
  // away or put another file at one of its paths (undo leaves the row until that batch is
  // undone); 0 when none, and always 0 in a search.
  std::int64_t later_batch = 0;
  // In an undo preview: what keeps the undo from restoring the row now ("later batch", "name
  // taken", "missing" or "in use"); empty when it can be restored, and always in a search.
  std::string blocked = {};

  bool operator==(const HistoryRow&) const = default;
};

struct HistorySearchResult {
  std::vector<HistoryRow> rows;  // newest batch first, then latest entry first; at most cap
  std::int64_t total = 0;        // every match, also those past the cap
  bool truncated = false;        // total > cap
  std::int64_t cap = 0;
  // In an undo preview: how many of all the batch's rows (shown or not) undo can restore now.
  std::optional<std::int64_t> restorable = std::nullopt;

  bool operator==(const HistorySearchResult&) const = default;
};

// One item of an apply, or one row of an undo, that was not done: the item's own old path
// (for an undo, the path the file would have been restored to), and why, as one keyword the
// page puts in words: "invalid path", "invalid name", "missing" (for an undo: the file is no
// longer where the batch put it), "unchanged", "name taken" (for an undo: another file now
// holds the old path), "later batch" (undo only: a later batch still applied moved the file
// away or took one of its paths; `later_batch` names it), "outside folder", "cross-volume",
// "create folder", "read-only" (the system refused to write there: EACCES, EPERM, EROFS),
// "in use" (EBUSY, ETXTBSY), "name too long", "no safe rename" (the disk has neither a
// no-replace rename nor hard links, so no rename there is safe: platform::kNoSafeRename),
// "hidden name" (the new name, or a folder of the new path, begins with "." and no scan would
// see the file again), "link target" (a link whose relative target would reach another file,
// or none, from its new folder), "breaks link" (a link that stays leads to the file, or to a
// folder the batch would empty and remove; `links` names it), "changed" (an archived copy no longer
// holds its keeper's bytes), "unproven" (undo only: the file where the batch put it changed
// since, and the disk cannot show it is still the batch's), "stopped" (never tried: its apply
// stopped part-way before its turn) or "failed" (any other refusal; its message gives the
// system's text).
struct NotDone {
  std::string old_path;
  std::string reason;
  std::int64_t later_batch = 0;  // the batch to undo first ("later batch"); 0 otherwise
  // "in use" by CAD only: the lock file's name that stands beside the drawing
  std::optional<std::string> lock_file = std::nullopt;
  // "breaks link" only: the links (full paths) that would have led nowhere once it moved
  std::optional<std::vector<std::string>> links = std::nullopt;

  bool operator==(const NotDone&) const = default;
};

// The answer of apply_renames, apply_reorg, apply_archive and rollback_batch.
// (Lists added after the first callers start empty by their own `= {}`, so a caller that
// builds one from braces need not name them.)
struct ApplyResult {
  std::int64_t batch_id = 0;  // 0 when no batch was written
  std::uint64_t applied = 0;
  std::uint64_t skipped = 0;
  std::vector<std::string> messages = {};  // the journal's notes on what was not done, in order
  std::vector<NotDone> not_done = {};      // one per item skipped, or per row an undo left

  bool operator==(const ApplyResult&) const = default;
};

template <>
struct RecordDef<NotDone> {
  static constexpr std::string_view name = "NotDone";
  static constexpr auto members = std::tuple{
      required("old_path", &NotDone::old_path),
      required("reason", &NotDone::reason),
      defaulted("later_batch", &NotDone::later_batch).omitted_when_absent(),
      optional("lock_file", &NotDone::lock_file).omitted_when_absent(),
      optional("links", &NotDone::links).omitted_when_absent(),
  };
};

template <>
struct RecordDef<RefusalCount> {
  static constexpr std::string_view name = "RefusalCount";
  static constexpr auto members = std::tuple{
      required("reason", &RefusalCount::reason),
      required("count", &RefusalCount::count),
  };
};

template <>
struct RecordDef<BatchSummary> {
  static constexpr std::string_view name = "BatchSummary";
  static constexpr auto members = std::tuple{
      required("id", &BatchSummary::id),
      required("root", &BatchSummary::root),
      required("created_at", &BatchSummary::created_at),
      required("status", &BatchSummary::status),
      required("count", &BatchSummary::count),
      required("kind", &BatchSummary::kind),
      defaulted("done", &BatchSummary::done),
      defaulted("undone", &BatchSummary::undone),
      defaulted("refused", &BatchSummary::refused),
      defaulted("in_progress", &BatchSummary::in_progress),
      defaulted("refusals", &BatchSummary::refusals),
  };
};

template <>
struct RecordDef<HistoryRow> {
  static constexpr std::string_view name = "HistoryRow";
  static constexpr auto members = std::tuple{
      required("old_path", &HistoryRow::old_path),
      required("new_path", &HistoryRow::new_path),
      required("size", &HistoryRow::size),
      required("batch_id", &HistoryRow::batch_id),
      required("batch_kind", &HistoryRow::batch_kind),
      required("batch_status", &HistoryRow::batch_status),
      required("created_at", &HistoryRow::created_at),
      defaulted("later_batch", &HistoryRow::later_batch),
      defaulted("blocked", &HistoryRow::blocked).omitted_when_absent(),
  };
};

template <>
struct RecordDef<HistorySearchResult> {
  static constexpr std::string_view name = "HistorySearchResult";
  static constexpr auto members = std::tuple{
      required("rows", &HistorySearchResult::rows),
      required("total", &HistorySearchResult::total),
      required("truncated", &HistorySearchResult::truncated),
      required("cap", &HistorySearchResult::cap),
      optional("restorable", &HistorySearchResult::restorable).omitted_when_absent(),
  };
};

template <>
struct RecordDef<ApplyResult> {
  static constexpr std::string_view name = "ApplyResult";
  static constexpr auto members = std::tuple{
      required("batch_id", &ApplyResult::batch_id),  required("applied", &ApplyResult::applied),
      required("skipped", &ApplyResult::skipped),    required("messages", &ApplyResult::messages),
      defaulted("not_done", &ApplyResult::not_done),
  };
};

// The answer of list_batches: a JSON array of batch objects, "[]" for an empty journal.
std::string batch_rows_to_json(const std::vector<BatchSummary>& batches);
// Appends that array to `out`.
void batch_rows_json(std::string& out, const std::vector<BatchSummary>& batches);
std::string serialize_batch_summary(const BatchSummary& batch);
std::string serialize_history_row(const HistoryRow& row);
// The answer of search_changes.
std::string serialize_search_result(const HistorySearchResult& result);
// The answer of apply_renames, apply_reorg, apply_archive and rollback_batch.
std::string serialize_apply_result(const ApplyResult& result);

}  // namespace dravolint::records
