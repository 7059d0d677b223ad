// journal/history.h: reading the change journal back: the batch list, the search over single
// renames and moves, and the whole journal for the compliance report.
//
// Nothing here writes. Every filter value is bound as a statement parameter; the only
// number written into a statement's text is the search cap, after clamping.
//   auto found = journal::search_history(path, filters, journal::kHistorySearchCap);
//   if (!found.ok()) return found.error();  // the journal's own text, unchanged
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "records/command_args.h"
#include "records/journal.h"
#include "result.h"

namespace dravolint::journal {

// The most rows one search returns to the page; `total` still counts every match.
inline constexpr std::int64_t kHistorySearchCap = 500;

// Every batch with its number of rows (whatever their status) and how many of them are done,
// undone and refused, highest id first; one grouped pass over the rows.
Result<std::vector<records::BatchSummary>> query_batches(const std::string& changelog_path);

// The longest search text, in characters once trimmed. Escaped for LIKE, such a text stays
// well inside the longest pattern the database takes (50,000 bytes), whatever it holds.
inline constexpr std::size_t kSearchTextLimit = 10000;
// The answer to a longer one, given before the journal is opened.
inline constexpr const char* kSearchTextTooLong =
    "The search text is too long: search for at most 10,000 characters.";

// The done, rolledback and in_progress rows that match `filters`, newest batch first and,
// within a batch, newest row first; at most `cap` of them (a cap below 1 returns none).
// Blank texts filter nothing. `text` is matched as a literal substring of either path:
// its "%", "_" and "\" are escaped before it reaches LIKE.
Result<records::HistorySearchResult> search_history(const std::string& changelog_path,
                                                    const records::SearchFilters& filters,
                                                    std::int64_t cap);

// The rows of one batch that undo would move back (done and in_progress), in the order undo
// takes them (newest first): what an undo preview lists. Rows already restored, failed or
// never started are left out. Each row says what would keep undo from restoring it now
// (`blocked`: "later batch", "name taken", "missing", "in use" or "link target", as the undo
// would say), and `restorable` counts the rows, shown or past the cap, that undo can restore now.
// A batch id the journal never gave is refused as its undo refuses it (unknown_batch).
Result<records::HistorySearchResult> preview_undo(const std::string& changelog_path,
                                                  std::int64_t batch_id, std::int64_t cap);

// The LIKE pattern for a search text: the text trimmed, "\" doubled, then "%" and "_"
// escaped with "\", the whole between two "%". Public for the tests.
std::string like_pattern(std::string_view text);

// One journal row as the report shows it.
struct ReportRename {
  std::string old_path;
  std::string new_path;
  std::int64_t size = 0;  // as stored
  std::string status;
  std::string reason = {};  // a failed row's keyword (records::NotDone); empty when none

  bool operator==(const ReportRename&) const = default;
};

// One batch with every row it has, in row id order.
struct ReportBatch {
  std::int64_t id = 0;
  std::string root;
  std::int64_t created_at = 0;  // Unix seconds
  std::string status;
  std::string kind;
  std::vector<ReportRename> renames;

  bool operator==(const ReportBatch&) const = default;
};

// Every batch in ascending id order with all of its rows, read inside one read transaction
// so the report shows one state of the journal even while another connection writes.
Result<std::vector<ReportBatch>> read_history_for_report(const std::string& changelog_path);

// A column of another type than expected in any row fails the whole read:
// "Invalid column type {Type} at index: {i}, name: {name}".

}  // namespace dravolint::journal
