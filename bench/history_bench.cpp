// The change history at scale: a journal of 2,000 batches and 200,000 rows. Prints the time
// to read and render the whole compliance report (aim: well under 2 seconds), a text search
// over every path, a search filtered by batch, and the batch list.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "journal/history.h"
#include "journal/journal.h"
#include "journal/sqlite.h"
#include "report/html_report.h"

namespace {

// 2,000 batches of 100 rows each makes the 200,000 rows searched below.
constexpr int kBatches = 2000;
constexpr int kRowsPerBatch = 100;

// A private temporary folder, removed with the journal in it when the program ends.
struct BenchFolder {
  std::string path;
  BenchFolder() {
    // Unlike ScratchDir, this folder always sits directly under /tmp.
    char folder[] = "/tmp/dv-history-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) std::abort();
    path = folder;
  }
  ~BenchFolder() {
    // Removes the journal and the "-wal" and "-shm" files SQLite keeps beside a database in WAL
    // mode. rmdir only removes an empty folder, so any other file left inside keeps the folder in
    // place.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      ::unlink((path + "/changelog.sqlite" + suffix).c_str());
    }
    ::rmdir(path.c_str());
  }
};

// The journal file, built once per run.
const std::string& journal() {
  // Both statics are built on the first call from any benchmark and shared by all of them. The
  // folder and journal are removed at exit.
  static const BenchFolder folder;
  static const std::string path = [] {
    std::string file = folder.path + "/changelog.sqlite";
    auto db = dravolint::journal::open_changelog(file);
    if (!db.ok()) std::abort();
    sqlite3* h = dravolint::journal::raw_db(*db);
    (void)dravolint::journal::exec_sql(h, "BEGIN");
    // The two statements are prepared once and reused, each reset before it is rebound. The tables
    // they insert into must already exist once open_changelog returns.
    auto batch = dravolint::journal::prepare(
        h, "INSERT INTO batches(root, created_at, status, kind) VALUES(?1, ?2, ?3, ?4)");
    auto row = dravolint::journal::prepare(
        h,
        "INSERT INTO renames(batch_id, old_path, new_path, size, status) VALUES(?1,?2,?3,?4,?5)");
    if (!batch.ok() || !row.ok()) std::abort();
    const char* kinds[] = {"rename", "reorg", "archive"};
    const char* statuses[] = {"applied", "partial", "rolledback"};
    for (int b = 0; b < kBatches; ++b) {
      // Roots cycle over 97 job folders: b = 0 and b = 97 share "job-0".
      const std::string root = "/srv/projects/job-" + std::to_string(b % 97) + "/Drawings";
      sqlite3_reset(batch->get());
      // SQLITE_TRANSIENT makes SQLite take its own copy of a string that lives only for this
      // iteration. The literals bound with SQLITE_STATIC live for the whole program.
      sqlite3_bind_text(batch->get(), 1, root.c_str(), -1, SQLITE_TRANSIENT);
      // Each batch's created_at is 3,600 more than the batch before it.
      sqlite3_bind_int64(batch->get(), 2, 1700000000 + b * 3600);
      // Status and kind both use b % 3, so they come in fixed pairs: applied/rename,
      // partial/reorg, rolledback/archive.
      sqlite3_bind_text(batch->get(), 3, statuses[b % 3], -1, SQLITE_STATIC);
      sqlite3_bind_text(batch->get(), 4, kinds[b % 3], -1, SQLITE_STATIC);
      if (sqlite3_step(batch->get()) != SQLITE_DONE) std::abort();
      // The rowid just inserted becomes the batch_id of its 100 rows.
      const std::int64_t id = sqlite3_last_insert_rowid(h);
      for (int r = 0; r < kRowsPerBatch; ++r) {
        // The global row number is unique across the journal: b = 3, r = 7 gives "307".
        const std::string n = std::to_string(b * kRowsPerBatch + r);
        const std::string old_path =
            root + "/Level " + std::to_string(r % 12) + "/plan " + n + " rev b.dwg";
        const std::string new_path =
            root + "/Level " + std::to_string(r % 12) + "/HO-A-" + n + "-PLAN.dwg";
        sqlite3_reset(row->get());
        sqlite3_bind_int64(row->get(), 1, id);
        sqlite3_bind_text(row->get(), 2, old_path.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(row->get(), 3, new_path.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(row->get(), 4, 40000 + r * 1000);
        // Rows of every third batch, those marked rolledback, get "rolledback". All other rows get
        // "done".
        sqlite3_bind_text(row->get(), 5, b % 3 == 2 ? "rolledback" : "done", -1, SQLITE_STATIC);
        if (sqlite3_step(row->get()) != SQLITE_DONE) std::abort();
      }
    }
    (void)dravolint::journal::exec_sql(h, "COMMIT");
    return file;
  }();
  return path;
}

void BM_ComplianceReport(benchmark::State& state) {
  const std::string& path = journal();
  std::size_t bytes = 0;
  // Each iteration both reads and renders. bytes keeps the size of the last page rendered.
  for (auto _ : state) {
    auto batches = dravolint::journal::read_history_for_report(path);
    if (!batches.ok()) {
      state.SkipWithError(batches.error().text.c_str());
      return;
    }
    std::string html = dravolint::report::render_history_html(
        {"Harbour Office Ltd", "2024-118", "ISO 19650", "1.0.0", 1700000000}, batches.value());
    bytes = html.size();
    benchmark::DoNotOptimize(html.data());
  }
  // The counter reports the size of the rendered page in millions of bytes.
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ComplianceReport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The two halves of the report, to see where its time goes.
void BM_ReportRead(benchmark::State& state) {
  const std::string& path = journal();
  for (auto _ : state) {
    auto batches = dravolint::journal::read_history_for_report(path);
    if (!batches.ok()) {
      state.SkipWithError(batches.error().text.c_str());
      return;
    }
    benchmark::DoNotOptimize(batches->data());
  }
}
BENCHMARK(BM_ReportRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReportRender(benchmark::State& state) {
  // The read happens once, outside the loop, so only rendering is timed.
  auto batches = dravolint::journal::read_history_for_report(journal());
  if (!batches.ok()) {
    state.SkipWithError(batches.error().text.c_str());
    return;
  }
  for (auto _ : state) {
    std::string html = dravolint::report::render_history_html(
        {"Harbour Office Ltd", "2024-118", "ISO 19650", "1.0.0", 1700000000}, batches.value());
    benchmark::DoNotOptimize(html.data());
  }
}
BENCHMARK(BM_ReportRender)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SearchText(benchmark::State& state) {
  const std::string& path = journal();
  dravolint::records::SearchFilters filters;
  filters.text = "plan 1234";  // matches a handful of rows among 200,000
  std::int64_t total = 0;
  for (auto _ : state) {
    auto found =
        dravolint::journal::search_history(path, filters, dravolint::journal::kHistorySearchCap);
    if (!found.ok()) {
      state.SkipWithError(found.error().text.c_str());
      return;
    }
    // The last iteration's total is reported as the matches counter.
    total = found->total;
  }
  state.counters["matches"] = static_cast<double>(total);
}
BENCHMARK(BM_SearchText)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SearchEverything(benchmark::State& state) {
  const std::string& path = journal();
  dravolint::records::SearchFilters filters;
  filters.text = "Drawings";  // every row: counts 200,000, returns the newest 500
  for (auto _ : state) {
    auto found =
        dravolint::journal::search_history(path, filters, dravolint::journal::kHistorySearchCap);
    if (!found.ok()) {
      state.SkipWithError(found.error().text.c_str());
      return;
    }
    benchmark::DoNotOptimize(found->rows.data());
  }
}
BENCHMARK(BM_SearchEverything)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SearchOneBatch(benchmark::State& state) {
  const std::string& path = journal();
  dravolint::records::SearchFilters filters;
  // The filter is batch id 1000, halfway through the 2,000 batches.
  filters.batch_id = kBatches / 2;
  for (auto _ : state) {
    auto found =
        dravolint::journal::search_history(path, filters, dravolint::journal::kHistorySearchCap);
    if (!found.ok()) {
      state.SkipWithError(found.error().text.c_str());
      return;
    }
    benchmark::DoNotOptimize(found->rows.data());
  }
}
BENCHMARK(BM_SearchOneBatch)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ListBatches(benchmark::State& state) {
  const std::string& path = journal();
  for (auto _ : state) {
    // Times listing the 2,000 batches without their rows.
    auto batches = dravolint::journal::query_batches(path);
    if (!batches.ok()) {
      state.SkipWithError(batches.error().text.c_str());
      return;
    }
    benchmark::DoNotOptimize(batches->data());
  }
}
BENCHMARK(BM_ListBatches)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
