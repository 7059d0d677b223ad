/*
 * Tests the journal's history reads (search_history, query_batches, read_history_for_report,
 * preview_undo and like_pattern) against real SQLite journal files. Each test makes a fresh file
 * in its own TempDir and fills it through write_journal, mostly with kJournal. It then makes one
 * read and compares the rows, totals, truncation flags and caps it returns. The parameterised
 * suites run a table of search filters and a table of damaged column types through a single test
 * body each. On a fresh file batch ids follow insertion order, so kJournal's batches are 1 to 4
 * (/p, /q, /r, /s), and the cases refer to them by these numbers.
 */
#include "journal/history.h"

#include <gtest/gtest.h>

#include "journal/journal.h"
#include "journal/sqlite.h"
#include "support/journal_probe.h"
#include "support/temp_dir.h"

namespace dravolint::journal {
namespace {

using dravolint::testing::query_rows;
using dravolint::testing::TempDir;

// One renames row as written: both paths, the size and the row status, stored exactly as given.
struct FixtureRow {
  std::string old_path;
  std::string new_path;
  std::int64_t size;
  std::string status;
};

// One batches row with its rename rows; created_at and status go in verbatim, so a test sets times
// and states directly instead of reaching them through the journal's writers.
struct FixtureBatch {
  std::string root;
  std::int64_t created_at;
  std::string status;
  std::string kind;
  std::vector<FixtureRow> rows;
};

// Writes batches exactly as given (times and statuses included) into a real journal file.
void write_journal(const std::string& path, const std::vector<FixtureBatch>& batches) {
  // Every batch goes in under one BEGIN/COMMIT on a single connection, so the file gets the whole
  // fixture in one transaction.
  auto db = open_changelog(path);
  ASSERT_TRUE(db.ok()) << db.error().text;
  ASSERT_TRUE(exec_sql(raw_db(*db), "BEGIN").ok());
  for (const FixtureBatch& b : batches) {
    // The batch insert is prepared again for each batch, while the row insert below is prepared
    // once per batch and reused for its rows.
    auto insert = prepare(
        raw_db(*db), "INSERT INTO batches(root, created_at, status, kind) VALUES(?1,?2,?3,?4)");
    ASSERT_TRUE(insert.ok());
    // SQLITE_TRANSIENT makes SQLite copy the text before the call returns, and a length of -1
    // means the text runs to its terminating NUL.
    sqlite3_bind_text(insert->get(), 1, b.root.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert->get(), 2, b.created_at);
    sqlite3_bind_text(insert->get(), 3, b.status.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert->get(), 4, b.kind.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(insert->get()), SQLITE_DONE);
    // The rowid of the batch just inserted becomes the batch_id of each of its rows.
    const std::int64_t id = sqlite3_last_insert_rowid(raw_db(*db));
    auto row = prepare(raw_db(*db),
                       "INSERT INTO renames(batch_id, old_path, new_path, size, status) "
                       "VALUES(?1,?2,?3,?4,?5)");
    ASSERT_TRUE(row.ok());
    for (const FixtureRow& r : b.rows) {
      // Resetting lets the same statement be stepped once per row; every parameter is bound again
      // after it.
      sqlite3_reset(row->get());
      sqlite3_bind_int64(row->get(), 1, id);
      sqlite3_bind_text(row->get(), 2, r.old_path.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(row->get(), 3, r.new_path.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(row->get(), 4, r.size);
      sqlite3_bind_text(row->get(), 5, r.status.c_str(), -1, SQLITE_TRANSIENT);
      ASSERT_EQ(sqlite3_step(row->get()), SQLITE_DONE);
    }
  }
  ASSERT_TRUE(exec_sql(raw_db(*db), "COMMIT").ok());
}

// Runs one statement on its own connection. Tests use it to damage a journal or to show that a
// writer can get in; the statement is printed if it fails.
void run_sql(const std::string& path, const char* sql) {
  auto db = open_changelog(path);
  ASSERT_TRUE(db.ok()) << db.error().text;
  ASSERT_TRUE(exec_sql(raw_db(*db), sql).ok()) << sql;
}

// Four batches: every kind, every batch status, every row status, and paths that carry
// the LIKE metacharacters, a backslash, a quote and non-ASCII letters.
const std::vector<FixtureBatch> kJournal = {
    {"/p",
     1000,
     "applied",
     "rename",
     {{"/p/50%_A.dwg", "/p/X1.dwg", 10, "done"},
      {"/p/50xxA.dwg", "/p/X2.dwg", 20, "done"},
      {"/p/a\\b.dwg", "/p/X3.dwg", 30, "done"},
      {"/p/A-101.dwg", "/p/X4.dwg", 40, "done"},
      {"/p/\xC3\x89.dwg", "/p/X5.dwg", 50, "done"},  // É
      {"/p/it's.dwg", "/p/X6.dwg", 60, "done"}}},
    {"/q",
     2000,
     "partial",
     "reorg",
     {{"/q/a-101/plan.dwg", "/q/new/plan.dwg", 1, "rolledback"},
      {"/q/one.dwg", "/q/new/one.dwg", 2, "done"},
      {"/q/pend.dwg", "/q/new/pend.dwg", 3, "pending"},
      {"/q/fail.dwg", "/q/new/fail.dwg", 4, "failed"}}},
    {"/r", 3000, "applied", "archive", {{"/r/dup.dwg", "/r/_archive/dup.dwg", 5, "in_progress"}}},
    {"/s",
     3000,
     "planned",
     "rename",
     {{"/s/p.dwg", "/s/P.dwg", 6, "pending"}, {"/s/f.dwg", "/s/F.dwg", 7, "failed"}}},
};

// One search scenario. total is the number of matches before the cap, and new_paths are only the
// rows returned, so the two differ whenever truncated is true.
struct SearchCase {
  std::string name;
  records::SearchFilters filters;
  std::int64_t cap;
  std::vector<std::string> new_paths;  // in the order returned
  std::int64_t total;
  bool truncated;
};

// Only the text is set; every other filter keeps its SearchFilters default.
records::SearchFilters text_filter(std::string text) {
  records::SearchFilters f;
  f.text = std::move(text);
  return f;
}

// An empty optional leaves that filter off, so make_filters(2, {}, {}, {}, {}) filters on batch id
// alone.
records::SearchFilters make_filters(std::optional<std::int64_t> batch_id,
                                    std::optional<std::string> kind,
                                    std::optional<std::string> status,
                                    std::optional<std::int64_t> from,
                                    std::optional<std::int64_t> to) {
  records::SearchFilters f;
  f.batch_id = batch_id;
  f.kind = std::move(kind);
  f.status = std::move(status);
  f.from = from;
  f.to = to;
  return f;
}

// The nine rows with status done, rolledback or in_progress: six from batch 1, one done and one
// rolledback from batch 2, and the in_progress row of batch 3. Newest batch first (3000, 2000,
// 1000), and within a batch the row written last comes first, so one precedes plan and X6 precedes
// X1. Pending and failed rows are absent, and batch 4 adds nothing.
const std::vector<std::string> kAllFound = {
    "/r/_archive/dup.dwg", "/q/new/one.dwg", "/q/new/plan.dwg", "/p/X6.dwg", "/p/X5.dwg",
    "/p/X4.dwg",           "/p/X3.dwg",      "/p/X2.dwg",       "/p/X1.dwg"};

// Text matches old or new paths. "_" finds only the two paths that contain one, "/p/50%_A.dwg" and
// "/r/_archive/dup.dwg", where a wildcard would match all nine rows. "a-101" finds
// "/q/a-101/plan.dwg" and "/p/A-101.dwg" because ASCII case is folded, while "é" does not find
// "É". from and to include both ends: from 2000 keeps batches 2 and 3 (2 + 1 = 3 rows). With a cap
// of 0, a negative cap or 3, total stays 9 and truncated is set; a cap of exactly 9 is not
// truncated.
const SearchCase kSearchCases[] = {
    {"no_filter_finds_done_rolledback_in_progress_newest_first", {}, 500, kAllFound, 9, false},
    {"blank_text_is_no_filter", text_filter(" \t "), 500, kAllFound, 9, false},
    {"percent_and_underscore_are_literal", text_filter("50%_A"), 500, {"/p/X1.dwg"}, 1, false},
    {"percent_alone_is_literal", text_filter("%"), 500, {"/p/X1.dwg"}, 1, false},
    {"underscore_alone_is_literal",
     text_filter("_"),
     500,
     {"/r/_archive/dup.dwg", "/p/X1.dwg"},
     2,
     false},
    {"backslash_matches_a_backslash", text_filter("a\\b"), 500, {"/p/X3.dwg"}, 1, false},
    {"ascii_case_ignored", text_filter("a-101"), 500, {"/q/new/plan.dwg", "/p/X4.dwg"}, 2, false},
    {"non_ascii_case_kept", text_filter("\xC3\xA9"), 500, {}, 0, false},
    {"non_ascii_exact", text_filter("\xC3\x89"), 500, {"/p/X5.dwg"}, 1, false},
    {"quote_is_plain_text", text_filter("it's"), 500, {"/p/X6.dwg"}, 1, false},
    {"text_trimmed_and_matches_new_path",
     text_filter("  new/one "),
     500,
     {"/q/new/one.dwg"},
     1,
     false},
    {"folders_are_matched_too",
     text_filter("/q/"),
     500,
     {"/q/new/one.dwg", "/q/new/plan.dwg"},
     2,
     false},
    {"batch_only_newest_row_first",
     make_filters(2, {}, {}, {}, {}),
     500,
     {"/q/new/one.dwg", "/q/new/plan.dwg"},
     2,
     false},
    {"batch_of_pending_and_failed_finds_nothing",
     make_filters(4, {}, {}, {}, {}),
     500,
     {},
     0,
     false},
    {"kind_trimmed",
     make_filters({}, " reorg ", {}, {}, {}),
     500,
     {"/q/new/one.dwg", "/q/new/plan.dwg"},
     2,
     false},
    {"blank_kind_is_no_filter", make_filters({}, "  ", {}, {}, {}), 500, kAllFound, 9, false},
    {"status_exact",
     make_filters({}, {}, "applied", {}, {}),
     500,
     {"/r/_archive/dup.dwg", "/p/X6.dwg", "/p/X5.dwg", "/p/X4.dwg", "/p/X3.dwg", "/p/X2.dwg",
      "/p/X1.dwg"},
     7,
     false},
    {"status_case_sensitive", make_filters({}, {}, "Applied", {}, {}), 500, {}, 0, false},
    // A batch whose apply carried out no row changed nothing: found by "not applied", with the
    // files it left as they were, and never as planned work.
    {"not_applied_finds_the_files_a_batch_left",
     make_filters({}, {}, "notapplied", {}, {}),
     500,
     {"/s/F.dwg", "/s/P.dwg"},
     2,
     false},
    {"never_begun_is_not_planned", make_filters({}, {}, "planned", {}, {}), 500, {}, 0, false},
    {"from_inclusive",
     make_filters({}, {}, {}, 2000, {}),
     500,
     {"/r/_archive/dup.dwg", "/q/new/one.dwg", "/q/new/plan.dwg"},
     3,
     false},
    {"to_inclusive",
     make_filters({}, {}, {}, {}, 1000),
     500,
     {"/p/X6.dwg", "/p/X5.dwg", "/p/X4.dwg", "/p/X3.dwg", "/p/X2.dwg", "/p/X1.dwg"},
     6,
     false},
    {"from_equals_to",
     make_filters({}, {}, {}, 2000, 2000),
     500,
     {"/q/new/one.dwg", "/q/new/plan.dwg"},
     2,
     false},
    {"from_after_to", make_filters({}, {}, {}, 3000, 2000), 500, {}, 0, false},
    {"filters_combine",
     make_filters(1, "rename", "applied", 1000, 1000),
     2,
     {"/p/X6.dwg", "/p/X5.dwg"},
     6,
     true},
    {"cap_cuts_rows_not_total",
     {},
     3,
     {"/r/_archive/dup.dwg", "/q/new/one.dwg", "/q/new/plan.dwg"},
     9,
     true},
    {"cap_zero", {}, 0, {}, 9, true},
    {"cap_negative", {}, -7, {}, 9, true},
    {"cap_equal_to_total", {}, 9, kAllFound, 9, false},
};

// No shared setup: each case writes its own journal in its own TempDir, so cases cannot see each
// other's files.
class SearchHistory : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchHistory, FindsExactlyTheMatchingRows) {
  TempDir dir;
  const std::string path = dir / "changelog.sqlite";
  write_journal(path, kJournal);
  const SearchCase& c = GetParam();
  // search_history is given the file path, not an open connection, and opens the journal itself.
  auto found = search_history(path, c.filters, c.cap);
  ASSERT_TRUE(found.ok()) << found.error().text;
  std::vector<std::string> new_paths;
  for (const auto& row : found->rows) new_paths.push_back(row.new_path);
  EXPECT_EQ(new_paths, c.new_paths);
  EXPECT_EQ(found->total, c.total);
  EXPECT_EQ(found->truncated, c.truncated);
  // The cap reported back is clamped: any value below 1 reads as 0 (both 0 and -7 report 0), and
  // any other cap is returned as given.
  EXPECT_EQ(found->cap, c.cap < 1 ? 0 : c.cap);
}

// Each case's name becomes its test name, so names must stay unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Engine, SearchHistory, ::testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return info.param.name; });

// Batch 2's rows come back with size, batch id 2, kind reorg, batch status partial and time 2000.
// The row's own status (rolledback) is not used.
TEST(SearchHistoryRows, CarryTheBatchStatusKindAndTimeNotTheRowStatus) {
  TempDir dir;
  const std::string path = dir / "changelog.sqlite";
  write_journal(path, kJournal);
  // kHistorySearchCap is reported back as a cap of 500 in the tests below.
  auto found = search_history(path, make_filters(2, {}, {}, {}, {}), kHistorySearchCap);
  ASSERT_TRUE(found.ok()) << found.error().text;
  // rows[1] is the older of the two, since plan was written before one.
  ASSERT_EQ(found->rows.size(), 2u);
  // The restored row of a partial batch still reads partial.
  EXPECT_EQ(found->rows[1], (records::HistoryRow{"/q/a-101/plan.dwg", "/q/new/plan.dwg", 1, 2,
                                                 "reorg", "partial", 2000}));
}

// Quotes, semicolons and % in the text are bound and escaped as literal text, so the text matches
// no path and total is 0.
TEST(SearchHistoryRows, HostileTextIsBoundNotRun) {
  TempDir dir;
  const std::string path = dir / "changelog.sqlite";
  write_journal(path, kJournal);
  auto found = search_history(path, text_filter("%' OR 1=1; DROP TABLE renames; --"), 500);
  ASSERT_TRUE(found.ok()) << found.error().text;
  EXPECT_EQ(found->total, 0);
  // Thirteen is every row kJournal writes (6 + 4 + 1 + 2), so an unchanged count shows that no
  // statement in the text ran.
  EXPECT_EQ(query_rows(path, "SELECT COUNT(*) FROM renames"), std::vector<std::string>{"13"});
}

// The database refuses a LIKE pattern past 50,000 bytes with a text that means nothing to a
// user; a search text is held to a plain limit before the journal is asked.
TEST(SearchHistoryText, IsHeldToAPlainLimit) {
  TempDir dir;
  const std::string path = dir / "changelog.sqlite";
  write_journal(path, kJournal);
  const std::string euro = "\u20ac";      // three bytes
  const std::string face = "\U0001F600";  // four bytes
  auto repeated = [](const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  // The limit is counted in characters after trimming, not in bytes. 10,000 four-byte characters
  // (40,000 bytes) pass, but 10,001 three-byte ones are refused. 10,000 backslashes escape to a
  // pattern of 20,002 bytes, under the database's limit. 25,001 underscores would escape to 50,004
  // bytes, past it, but the plain message comes first because they are also past 10,000
  // characters.
  struct Case {
    const char* what;
    std::string text;
    bool refused;
  };
  const Case cases[] = {
      {"at the limit, every byte escaped", repeated("\\", 10000), false},
      {"at the limit, four bytes a character", repeated(face, 10000), false},
      {"at the limit, white space around it", "  " + repeated("a", 10000) + "\t ", false},
      {"one past the limit", repeated("a", 10001), true},
      {"one past the limit in three-byte characters", repeated(euro, 10001), true},
      {"a pattern the database would refuse", repeated("_", 25001), true},
  };
  for (const Case& c : cases) {
    auto found = search_history(path, text_filter(c.text), 500);
    if (c.refused) {
      ASSERT_FALSE(found.ok()) << c.what;
      EXPECT_EQ(found.error().text,
                "The search text is too long: search for at most 10,000 characters.")
          << c.what;
    } else {
      ASSERT_TRUE(found.ok()) << c.what << ": " << found.error().text;
      // Accepted texts still match nothing, because no journal path holds them.
      EXPECT_EQ(found->total, 0) << c.what;
    }
  }
}

// With 500 and with 501 matches and a cap of 500, 500 rows return each time. truncated is set only
// for 501, and total counts every match.
TEST(SearchHistoryCap, FiveHundredAndOneMatches) {
  for (const int matches : {500, 501}) {
    TempDir dir;
    const std::string path = dir / "changelog.sqlite";
    FixtureBatch big{"/big", 5, "applied", "rename", {}};
    for (int i = 0; i < matches; ++i) {
      big.rows.push_back({"/big/f" + std::to_string(i), "/big/F" + std::to_string(i), 1, "done"});
    }
    write_journal(path, {big});
    auto found = search_history(path, {}, kHistorySearchCap);
    ASSERT_TRUE(found.ok()) << found.error().text;
    EXPECT_EQ(found->rows.size(), 500u) << matches;
    EXPECT_EQ(found->total, matches);
    EXPECT_EQ(found->truncated, matches > 500);
    EXPECT_EQ(found->cap, 500);
    // Newest first within one batch puts the row written last, F499 or F500, at the front.
    EXPECT_EQ(found->rows.front().new_path, "/big/F" + std::to_string(matches - 1));
  }
}

// The journal file and its "new" folder do not exist. The search still succeeds with no rows,
// total 0, not truncated and cap 500, and query_batches gives an empty list.
TEST(SearchHistoryEmpty, EmptyJournalAndEmptyList) {
  TempDir dir;
  const std::string path = dir / "new/changelog.sqlite";
  auto found = search_history(path, {}, kHistorySearchCap);
  ASSERT_TRUE(found.ok()) << found.error().text;
  EXPECT_EQ(found.value(), (records::HistorySearchResult{{}, 0, false, 500}));
  auto batches = query_batches(path);
  ASSERT_TRUE(batches.ok()) << batches.error().text;
  EXPECT_TRUE(batches->empty());
}

// A batch stopped part-way is found by "stopped" whether the next writer has settled it yet
// or it still reads underway, and by nothing else.
TEST(SearchHistory, StoppedFindsBatchesSettledOrNotYet) {
  TempDir dir;
  const std::string path = dir / "changelog.sqlite";
  write_journal(path, {{"/u", 1000, "underway", "rename", {{"/u/a.dwg", "/u/A.dwg", 1, "done"}}},
                       {"/t", 2000, "stopped", "reorg", {{"/t/b.dwg", "/t/x/b.dwg", 2, "done"}}},
                       {"/v", 3000, "applied", "rename", {{"/v/c.dwg", "/v/C.dwg", 3, "done"}}}});
  auto found = search_history(path, make_filters({}, {}, "stopped", {}, {}), kHistorySearchCap);
  ASSERT_TRUE(found.ok()) << found.error().text;
  std::vector<std::string> new_paths;
  for (const auto& row : found->rows) new_paths.push_back(row.new_path);
  EXPECT_EQ(new_paths, (std::vector<std::string>{"/t/x/b.dwg", "/u/A.dwg"}));
}

// Batches 4 and 3 share created_at 3000, and 4 comes first, so ties fall to the higher id. Batch 4
// is stored as planned but is listed as notapplied.
TEST(QueryBatches, EveryBatchNewestFirstWithItsRowsCountedByWhatBecameOfThem) {
  TempDir dir;
  const std::string path = dir / "changelog.sqlite";
  write_journal(path, kJournal);
  // A fifth batch with no rows, added outside write_journal; its counts all read 0.
  run_sql(
      path,
      "INSERT INTO batches(root, created_at, status, kind) VALUES('', 4000, 'applied', 'rename')");
  auto batches = query_batches(path);
  ASSERT_TRUE(batches.ok()) << batches.error().text;
  // Batch 4 was left planned, nothing of it moved, by a writer gone: the read settles it as not
  // applied, its pending row never tried (journal/recover.h).
  EXPECT_EQ(
      batches.value(),
      (std::vector<records::BatchSummary>{
          {5, "", 4000, "applied", 0, "rename", 0, 0, 0},
          {4, "/s", 3000, "notapplied", 2, "rename", 0, 0, 2, {{"failed", 1}, {"stopped", 1}}},
          // Its row's move under way: counted apart, not as done.
          {3, "/r", 3000, "applied", 1, "archive", 0, 0, 0, {}, 1},
          {2, "/q", 2000, "partial", 4, "reorg", 1, 1, 1, {{"failed", 1}}},
          {1, "/p", 1000, "applied", 6, "rename", 6, 0, 0},
      }));
}

// Unlike search rows, report rows keep their own statuses, and all four rows of batch 2 appear in
// write order, pending and failed included.
TEST(ReadHistoryForReport, EveryBatchOldestFirstWithEveryRowInOrder) {
  TempDir dir;
  const std::string path = dir / "changelog.sqlite";
  write_journal(path, kJournal);
  auto batches = read_history_for_report(path);
  ASSERT_TRUE(batches.ok()) << batches.error().text;
  ASSERT_EQ(batches->size(), 4u);
  EXPECT_EQ((*batches)[1], (ReportBatch{2,
                                        "/q",
                                        2000,
                                        "partial",
                                        "reorg",
                                        {{"/q/a-101/plan.dwg", "/q/new/plan.dwg", 1, "rolledback"},
                                         {"/q/one.dwg", "/q/new/one.dwg", 2, "done"},
                                         {"/q/pend.dwg", "/q/new/pend.dwg", 3, "pending"},
                                         {"/q/fail.dwg", "/q/new/fail.dwg", 4, "failed"}}}));
  EXPECT_EQ((*batches)[3].id, 4);
  EXPECT_EQ((*batches)[3].renames.size(), 2u);
  // The read transaction is closed: a writer gets in at once.
  run_sql(path, "UPDATE batches SET status='rolledback' WHERE id=1");
}

// A journal written by another program can hold other column types; the reads fail with
// the database layer's text instead of showing a guessed value.
struct ForeignCase {
  std::string name;
  const char* damage;
  std::string expected;
};

// Each statement stores a value of the wrong storage class (text, real, blob) in one row that
// kJournal wrote; the error names the column and its index.
const ForeignCase kForeignCases[] = {
    {"text_size", "UPDATE renames SET size='big' WHERE id=2",
     "Invalid column type Text at index: 2, name: size"},
    {"real_created_at", "UPDATE batches SET created_at=1.5 WHERE id=2",
     "Invalid column type Real at index: 2, name: created_at"},
    {"blob_old_path", "UPDATE renames SET old_path=x'00ff' WHERE id=2",
     "Invalid column type Blob at index: 0, name: old_path"},
};

class ForeignJournal : public ::testing::TestWithParam<ForeignCase> {};

// The report's text is compared exactly; the search's text is only checked to contain "Invalid
// column type".
TEST_P(ForeignJournal, ReadsFailWithTheColumnText) {
  TempDir dir;
  const std::string path = dir / "changelog.sqlite";
  write_journal(path, kJournal);
  run_sql(path, GetParam().damage);
  auto report = read_history_for_report(path);
  ASSERT_FALSE(report.ok());
  EXPECT_EQ(report.error().text, GetParam().expected);
  auto found = search_history(path, {}, 500);
  ASSERT_FALSE(found.ok());
  EXPECT_NE(found.error().text.find("Invalid column type"), std::string::npos)
      << found.error().text;
  // The report's failed read leaves no transaction open behind it.
  run_sql(path, "UPDATE batches SET status='applied' WHERE id=4");
}

INSTANTIATE_TEST_SUITE_P(Engine, ForeignJournal, ::testing::ValuesIn(kForeignCases),
                         [](const auto& info) { return info.param.name; });

// A folder stands where the journal file should be, so opening fails. All three reads must give
// the same text, and that text must not be empty.
TEST(HistoryErrors, AJournalThatCannotBeOpenedGivesItsText) {
  TempDir dir;
  const std::string folder = dir / "is-a-folder";
  // The temporary folder starts empty, so the folder built next is its only entry.
  ASSERT_TRUE(dravolint::testing::list_tree(dir.path()).empty());
  dravolint::testing::build_tree(dir.path(), {"is-a-folder/"});
  auto batches = query_batches(folder);
  ASSERT_FALSE(batches.ok());
  EXPECT_FALSE(batches.error().text.empty());
  auto found = search_history(folder, {}, 500);
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error().text, batches.error().text);
  auto report = read_history_for_report(folder);
  ASSERT_FALSE(report.ok());
  EXPECT_EQ(report.error().text, batches.error().text);
}

// Only what undo would move back: a partial batch's restored rows and a batch's failed or
// pending rows are neither listed nor counted.
TEST(PreviewUndo, ListsOnlyDoneAndInProgressRowsNewestFirst) {
  TempDir dir;
  const std::string path = dir / "changelog.sqlite";
  write_journal(path, kJournal);
  // Batch 5 is still being applied: its writer holds the journal, so its in_progress row
  // stays in doubt rather than being settled against the (fictitious) disk.
  auto writer = open_changelog(path);
  ASSERT_TRUE(writer.ok());
  ASSERT_TRUE(hold_apply_lock(*writer).ok());
  // Batch 5 is written through another connection while the lock is held: one done, one
  // in_progress and one pending row.
  write_journal(path, {{"/t",
                        4000,
                        "planned",
                        "rename",
                        {{"/t/a", "/t/A", 1, "done"},
                         {"/t/b", "/t/B", 1, "in_progress"},
                         {"/t/c", "/t/C", 1, "pending"}}}});
  // Batch 2 gives only its done row, since its restored, pending and failed rows are left out.
  // Batch 3 gives its in_progress row, and batch 4 nothing. With a cap of 1, batch 5 still shows
  // both rows, so truncated stays false.
  const struct {
    std::int64_t batch_id;
    std::int64_t cap;
    std::vector<std::string> new_paths;
    std::int64_t total;
  } cases[] = {
      {2, 500, {"/q/new/one.dwg"}, 1}, {3, 500, {"/r/_archive/dup.dwg"}, 1}, {4, 500, {}, 0},
      {5, 500, {"/t/B", "/t/A"}, 2},   {5, 1, {"/t/B", "/t/A"}, 2},  // both held (their files are
                                                                     // nowhere): shown past the cap
  };
  for (const auto& c : cases) {
    auto found = preview_undo(path, c.batch_id, c.cap);
    ASSERT_TRUE(found.ok()) << found.error().text;
    std::vector<std::string> new_paths;
    for (const auto& row : found->rows) new_paths.push_back(row.new_path);
    EXPECT_EQ(new_paths, c.new_paths) << c.batch_id;
    EXPECT_EQ(found->total, c.total) << c.batch_id;
    // truncated is expected exactly when fewer rows came back than total counts.
    EXPECT_EQ(found->truncated, static_cast<std::int64_t>(new_paths.size()) < c.total)
        << c.batch_id;
  }
  // A batch the journal never gave is refused, as its undo refuses it.
  auto unknown = preview_undo(path, 99, 500);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().text, "No batch 99 in the journal");
}

// Trims, puts a backslash before each backslash, % and _, then wraps the result in %. Backslashes
// are escaped first; otherwise the backslashes added for % and _ would be doubled. Example: a\%b
// becomes a\\\%b, then %a\\\%b%.
TEST(LikePattern, EscapesInOrder) {
  EXPECT_EQ(like_pattern(" 50%_A "), "%50\\%\\_A%");
  EXPECT_EQ(like_pattern("a\\%b"), "%a\\\\\\%b%");
}

}  // namespace
}  // namespace dravolint::journal
