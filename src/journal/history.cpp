#include "journal/history.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "journal/file_ops.h"
#include "journal/journal.h"
#include "journal/rows.h"
#include "journal/sqlite.h"
#include "journal/undo_judge.h"
#include "platform/cad_files.h"
#include "platform/fs.h"
#include "text/unicode.h"

namespace dravolint::journal {
namespace {

// One value bound to a positional parameter.
struct Param {
  bool is_text = false;
  std::string text;
  std::int64_t number = 0;
};

void bind_params(sqlite3_stmt* stmt, const std::vector<Param>& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int index = static_cast<int>(i + 1);
    if (params[i].is_text) {
      bind(stmt, index, std::string_view(params[i].text));
    } else {
      bind(stmt, index, params[i].number);
    }
  }
}

// The characters of UTF-8 text: every byte but the continuation bytes.
std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::string trimmed(const std::optional<std::string>& text) {
  if (!text) return {};
  return std::string(text::trim_white_space(*text));
}

Result<records::BatchSummary> read_batch_summary_row(Columns& c) {
  records::BatchSummary b;
  if (!c.integer(0, b.id) || !c.text(1, b.root) || !c.integer(2, b.created_at) ||
      !c.text(3, b.status) || !c.integer(4, b.count) || !c.text(5, b.kind) ||
      !c.integer(6, b.done) || !c.integer(7, b.undone) || !c.integer(8, b.refused) ||
      !c.integer(9, b.in_progress)) {
    return c.error();
  }
  return b;
}

Result<records::HistoryRow> read_history_row(Columns& c) {
  records::HistoryRow r;
  if (!c.text(0, r.old_path) || !c.text(1, r.new_path) || !c.integer(2, r.size) ||
      !c.integer(3, r.batch_id) || !c.text(4, r.batch_kind) || !c.text(5, r.batch_status) ||
      !c.integer(6, r.created_at) || !c.integer(7, r.later_batch)) {
    return c.error();
  }
  return r;
}

Result<ReportBatch> read_report_batch_row(Columns& c) {
  ReportBatch b;
  if (!c.integer(0, b.id) || !c.text(1, b.root) || !c.integer(2, b.created_at) ||
      !c.text(3, b.status) || !c.text(4, b.kind)) {
    return c.error();
  }
  return b;
}

Result<ReportRename> read_report_rename_row(Columns& c) {
  ReportRename r;
  if (!c.text(0, r.old_path) || !c.text(1, r.new_path) || !c.integer(2, r.size) ||
      !c.text(3, r.status) || !c.text(4, r.reason)) {
    return c.error();
  }
  return r;
}

// A row reader that appends each row `read` gives to `out`.
template <typename Row, typename Read>
auto append_to(std::vector<Row>& out, Read read) {
  return [&out, read](Columns& c) -> Status {
    auto row = read(c);
    if (!row.ok()) return row.error();
    out.push_back(std::move(row.value()));
    return Ok{};
  };
}

// A batch still planned with none of its rows carried out or undone had its apply stop before
// its first move (the journal taken by another program, its disk full or failing, the program
// closed), or never begun: nothing on disk changed. It reads as not applied, never as pending
// work, and the rows it never tried count as refused for that reason ("stopped"), most first
// with the others.
void never_begun_not_applied(records::BatchSummary& batch) {
  if (batch.status != kBatchPlanned || batch.done != 0 || batch.undone != 0) return;
  batch.status = std::string(kBatchNotApplied);
  const std::int64_t untried = batch.count - batch.refused;
  if (untried <= 0) return;
  batch.refused += untried;
  auto at = std::find_if(batch.refusals.begin(), batch.refusals.end(),
                         [untried](const records::RefusalCount& r) { return r.count < untried; });
  batch.refusals.insert(at, records::RefusalCount{std::string(kReasonStopped), untried});
}

}  // namespace

Result<std::vector<records::BatchSummary>> query_batches(const std::string& changelog_path) {
  auto changelog = open_changelog_to_read(changelog_path);
  if (!changelog.ok()) return changelog.error();
  sqlite3* db = raw_db(*changelog);
  // A batch an undo was moving files of, that undo not ended (it stopped, and its marks are
  // not in yet: the disk is still full, another program holds the journal), is partly undone
  // until the next writer settles it: files of it may be back, so it is never said to stand.
  // (A journal read where it stands, never upgraded, has no such note.)
  // A row in progress is counted apart, not as done: a batch stopped and not yet settled (its
  // journal held, its data disk full) may have moved any number of that group's files, and
  // listing reads no disk of the batch's to tell.
  const bool notes_undos = prepare(db, "SELECT undo_underway FROM batches LIMIT 0").ok();
  auto stmt = prepare(db, std::string("SELECT b.id, b.root, b.created_at,\n") +
                              (notes_undos ? "CASE WHEN b.undo_underway=1 AND b.status IN "
                                             "('applied','underway','stopped') THEN 'partial' ELSE "
                                             "b.status END,\n"
                                           : "b.status,\n") +
                              "COUNT(r.id), b.kind,\n"
                              "COUNT(CASE WHEN r.status='done' THEN 1 END),\n"
                              "COUNT(CASE WHEN r.status='rolledback' THEN 1 END),\n"
                              "COUNT(CASE WHEN r.status='failed' THEN 1 END),\n"
                              "COUNT(CASE WHEN r.status='in_progress' THEN 1 END)\n"
                              "FROM batches b LEFT JOIN renames r ON r.batch_id=b.id\n"
                              "GROUP BY b.id ORDER BY b.id DESC");
  if (!stmt.ok()) return stmt.error();
  std::vector<records::BatchSummary> batches;
  if (Status read = each_row(db, stmt->get(), append_to(batches, read_batch_summary_row));
      !read.ok()) {
    return read.error();
  }
  // Why each batch's refused rows were refused, counted by reason; a row refused before
  // reasons were kept counts as "failed".
  auto reasons = prepare(db,
                         "SELECT batch_id, COALESCE(reason, 'failed'), COUNT(*) FROM renames "
                         "WHERE status='failed' GROUP BY batch_id, COALESCE(reason, 'failed') "
                         "ORDER BY batch_id DESC, COUNT(*) DESC, 2");
  if (!reasons.ok()) return reasons.error();
  std::size_t at = 0;
  Status read = each_row(db, reasons->get(), [&batches, &at](Columns& c) -> Status {
    std::int64_t batch_id = 0;
    records::RefusalCount refusal;
    if (!c.integer(0, batch_id) || !c.text(1, refusal.reason) || !c.integer(2, refusal.count)) {
      return c.error();
    }
    // Both lists run highest batch first.
    while (at < batches.size() && batches[at].id > batch_id) ++at;
    if (at < batches.size() && batches[at].id == batch_id) {
      batches[at].refusals.push_back(std::move(refusal));
    }
    return Ok{};
  });
  if (!read.ok()) return read.error();
  for (records::BatchSummary& batch : batches) never_begun_not_applied(batch);
  return batches;
}

std::string like_pattern(std::string_view text) {
  const std::string_view core = text::trim_white_space(text);
  std::string pattern = "%";
  // Backslashes first, so the escapes added for "%" and "_" are not doubled again.
  for (char ch : core) {
    if (ch == '\\')
      pattern += "\\\\";
    else if (ch == '%')
      pattern += "\\%";
    else if (ch == '_')
      pattern += "\\_";
    else
      pattern += ch;
  }
  pattern += '%';
  return pattern;
}

namespace {

constexpr const char* kRowSource = "FROM renames r JOIN batches b ON b.id = r.batch_id";

// A change's batch status as History tells it: a batch whose apply never carried out a row reads
// not applied (never_begun_not_applied, above), in the rows found and in the filter alike.
constexpr const char* kShownBatchStatus =
    "(CASE WHEN b.status = 'planned' AND NOT EXISTS(SELECT 1 FROM renames x WHERE x.batch_id = "
    "b.id AND x.status IN ('done', 'in_progress', 'rolledback')) THEN 'notapplied' ELSE b.status "
    "END)";

// Counts every row that meets `conditions`, then reads at most `cap` of them in `order`,
// each with `later_batch` (a column of `renames r`) as its later batch.
Result<records::HistorySearchResult> run_search(const std::string& changelog_path,
                                                const std::string& conditions,
                                                const std::vector<Param>& params, const char* order,
                                                std::int64_t cap, const char* later_batch = "0") {
  auto changelog = open_changelog_to_read(changelog_path);
  if (!changelog.ok()) return changelog.error();
  sqlite3* db = raw_db(*changelog);
  const std::string where = "WHERE " + conditions;

  records::HistorySearchResult result;
  {
    auto count = prepare(db, std::string("SELECT COUNT(*) ") + kRowSource + " " + where);
    if (!count.ok()) return count.error();
    bind_params(count->get(), params);
    Status counted = each_row(db, count->get(), [&result](Columns& c) -> Status {
      if (!c.integer(0, result.total)) return c.error();
      return Ok{};
    });
    if (!counted.ok()) return counted.error();
  }

  result.cap = cap < 1 ? 0 : cap;
  auto rows =
      prepare(db, std::string("SELECT r.old_path, r.new_path, r.size, r.batch_id, b.kind, ") +
                      kShownBatchStatus + ", b.created_at, " + later_batch + "\n" + kRowSource +
                      "\n" + where + "\n" + order + "\nLIMIT " + std::to_string(result.cap));
  if (!rows.ok()) return rows.error();
  bind_params(rows->get(), params);
  if (Status read = each_row(db, rows->get(), append_to(result.rows, read_history_row));
      !read.ok()) {
    return read.error();
  }
  result.truncated = result.total > result.cap;
  return result;
}

}  // namespace

Result<records::HistorySearchResult> search_history(const std::string& changelog_path,
                                                    const records::SearchFilters& filters,
                                                    std::int64_t cap) {
  // The changes made, and those an undo put back. A batch that changed nothing has none: asked
  // for by its status, its files are found as the ones it left as they were, so the filter
  // finds every batch it names.
  const std::string status = trimmed(filters.status);
  std::string conditions = status == kBatchNotApplied
                               ? "r.status IN ('pending','failed')"
                               : "r.status IN ('done','rolledback','in_progress')";
  std::vector<Param> params;
  // Counted before anything is copied: the text may be as long as the arguments allow.
  if (filters.text && character_count(text::trim_white_space(*filters.text)) > kSearchTextLimit) {
    return Error{kSearchTextTooLong};
  }
  if (const std::string text = trimmed(filters.text); !text.empty()) {
    conditions += " AND (r.old_path LIKE ? ESCAPE '\\' OR r.new_path LIKE ? ESCAPE '\\')";
    const std::string pattern = like_pattern(text);
    params.push_back({true, pattern, 0});
    params.push_back({true, pattern, 0});
  }
  if (filters.batch_id) {
    conditions += " AND r.batch_id = ?";
    params.push_back({false, {}, *filters.batch_id});
  }
  if (const std::string kind = trimmed(filters.kind); !kind.empty()) {
    conditions += " AND b.kind = ?";
    params.push_back({true, kind, 0});
  }
  if (status == kBatchStopped) {
    // History shows a batch whose apply stopped part-way alike whether or not the next writer
    // has settled it yet, and its filter finds both.
    conditions += std::string(" AND ") + kShownBatchStatus + " IN (?, ?)";
    params.push_back({true, status, 0});
    params.push_back({true, std::string(kBatchUnderway), 0});
  } else if (!status.empty()) {
    conditions += std::string(" AND ") + kShownBatchStatus + " = ?";
    params.push_back({true, status, 0});
  }
  if (filters.from) {
    conditions += " AND b.created_at >= ?";
    params.push_back({false, {}, *filters.from});
  }
  if (filters.to) {
    conditions += " AND b.created_at <= ?";
    params.push_back({false, {}, *filters.to});
  }
  return run_search(changelog_path, conditions, params, "ORDER BY b.created_at DESC, r.id DESC",
                    cap);
}

Result<records::HistorySearchResult> preview_undo(const std::string& changelog_path,
                                                  std::int64_t batch_id, std::int64_t cap) {
  auto changelog = open_changelog_to_read(changelog_path);
  if (!changelog.ok()) return changelog.error();
  sqlite3* db = raw_db(*changelog);
  // One read transaction, never committed: the rows, their sizes and the batch agree.
  auto reading = Transaction::begin(db, Transaction::Mode::deferred);
  if (!reading.ok()) return reading.error();
  // The batch read once, as the undo reads it; an id the journal never gave is refused as the
  // undo refuses it, never previewed as a batch with nothing left to put back.
  const BatchRecord batch = read_batch(db, batch_id);
  if (!batch.found) return unknown_batch(batch_id);
  auto ground = undo_ground(db, batch);
  if (!ground.ok()) return ground.error();
  FoldersBeneathRoot& folders = *ground->folders;

  records::HistoryRow shared;
  shared.batch_id = batch_id;
  shared.batch_kind = batch.kind;
  shared.batch_status = batch.status;
  shared.created_at = batch.created_at;
  Status read = Ok{};
  std::map<std::int64_t, std::int64_t> sizes;
  auto size_of = prepare(db,
                         "SELECT id, size FROM renames WHERE batch_id=?1 AND "
                         "status IN ('done','in_progress')");
  if (!size_of.ok()) return size_of.error();
  bind(size_of->get(), 1, batch_id);
  read = each_row(db, size_of->get(), [&sizes](Columns& c) -> Status {
    std::int64_t id = 0, size = 0;
    if (!c.integer(0, id) || !c.integer(1, size)) return c.error();
    sizes.emplace(id, size);
    return Ok{};
  });
  if (!read.ok()) return read.error();

  // The very judge the undo asks, beneath the same folder, with the folders the undo will
  // hand over first counted as handed over.
  StandIns stand_ins;
  if (shared.batch_kind != kKindRename && !folders.root_replaced()) {
    auto found = find_stand_ins(db, batch_id, folders);
    if (!found.ok()) return found.error();
    stand_ins = std::move(found.value());
  }
  // A claim the undo sees only once the removed folders are handed over (its rows read again
  // then) is looked for here at the places the hand-over will give the rows.
  if (ground->later_rows && !stand_ins.empty()) {
    if (Status claimed = add_claims_after_hand_over(db, batch_id, stand_ins, ground->rows);
        !claimed.ok()) {
      return claimed.error();
    }
  }
  UndoJudge judge(folders, std::move(stand_ins));

  // Every row the undo leaves comes first, whatever the cap, so that none is hidden behind
  // the ones it restores; then the rest, each group in the order the undo takes them.
  records::HistorySearchResult result;
  std::vector<records::HistoryRow> held;
  std::vector<records::HistoryRow> rest;
  std::int64_t restorable = 0;
  // The paths shown are those the batch recorded, not those the folder is reached by now.
  auto recorded = read_undo_rows(db, batch_id);
  if (!recorded.ok()) return recorded.error();
  for (std::size_t i = 0; i < ground->rows.size(); ++i) {
    const UndoRow& undo = ground->rows[i];
    const UndoRow& shown = i < recorded->size() ? (*recorded)[i] : undo;
    const Verdict verdict = judge.judge(undo);
    if (verdict.restorable()) ++restorable;
    records::HistoryRow row = shared;
    row.old_path = shown.row.old_path;
    row.new_path = shown.row.new_path;
    row.size = sizes.count(undo.row.id) != 0 ? sizes[undo.row.id] : 0;
    row.later_batch = undo.later_batch;
    row.blocked = verdict.reason;
    (verdict.reason.empty() ? rest : held).push_back(std::move(row));
  }
  result.total = static_cast<std::int64_t>(ground->rows.size());
  result.cap = cap < 1 ? 0 : cap;
  const std::size_t shown =
      std::max(held.size(), static_cast<std::size_t>(std::min(result.cap, result.total)));
  result.rows = std::move(held);
  for (records::HistoryRow& row : rest) {
    if (result.rows.size() >= shown) break;
    result.rows.push_back(std::move(row));
  }
  result.truncated = static_cast<std::int64_t>(result.rows.size()) < result.total;
  result.restorable = restorable;
  return result;
}

Result<std::vector<ReportBatch>> read_history_for_report(const std::string& changelog_path) {
  auto changelog = open_changelog_to_read(changelog_path);
  if (!changelog.ok()) return changelog.error();
  sqlite3* db = raw_db(*changelog);
  // One read transaction, never committed: the guard ends it.
  auto reading = Transaction::begin(db, Transaction::Mode::deferred);
  if (!reading.ok()) return reading.error();

  std::vector<ReportBatch> batches;
  auto stmt = prepare(db, "SELECT id, root, created_at, status, kind FROM batches ORDER BY id ASC");
  if (!stmt.ok()) return stmt.error();
  if (Status read = each_row(db, stmt->get(), append_to(batches, read_report_batch_row));
      !read.ok()) {
    return read.error();
  }
  auto rows = prepare(db,
                      "SELECT old_path, new_path, size, status, COALESCE(reason, '') FROM "
                      "renames WHERE batch_id=?1 ORDER BY id ASC");
  if (!rows.ok()) return rows.error();
  for (ReportBatch& batch : batches) {
    sqlite3_reset(rows->get());
    bind(rows->get(), 1, batch.id);
    if (Status read = each_row(db, rows->get(), append_to(batch.renames, read_report_rename_row));
        !read.ok()) {
      return read.error();
    }
  }
  return batches;
}

}  // namespace dravolint::journal
