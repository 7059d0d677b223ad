/*
 * Pins the HTML change audit trail that render_history_html builds from a ReportInfo header and
 * the batches read back from the journal. One golden document comes from a real SQLite changelog,
 * so journal reading and rendering are checked together; other tests search for fragments. A
 * parameterized table fixes batch_status_summary, the rule that picks each batch's pill and feeds
 * the summary counters. A journal fixture drives real applies and undos to check headings end to
 * end, and small tables cover size_text, utc_text, html_escape, last_path_piece and html_row.
 */
#include "report/html_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "journal/sqlite.h"
#include "support/journal_fixture.h"
#include "support/temp_dir.h"

namespace dravolint::report {
namespace {

using dravolint::testing::TempDir;
using journal::ReportBatch;
using journal::ReportRename;

// The style sheet and frame every report carries, written out in full so that any change
// to the document shows up here.
const std::string kHead = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Dravolint — Change Audit Trail</title>
<style>
  :root { --navy:#16243B; --accent:#2F6FED; --line:#e2e8f0; --muted:#64748b; --ok:#15803d; --warn:#b45309; }
  * { box-sizing: border-box; }
  body { font: 14px/1.5 -apple-system, "Segoe UI", system-ui, sans-serif; color:#0f172a; margin:0; padding:32px 40px; background:#fff; }
  h1 { font-size:22px; color:var(--navy); margin:0 0 2px; }
  .sub { color:var(--muted); margin:0 0 20px; }
  table { border-collapse:collapse; width:100%; }
  .doc-meta { margin:0 0 22px; max-width:640px; }
  .doc-meta th { text-align:left; color:var(--muted); font-weight:600; width:150px; padding:3px 12px 3px 0; vertical-align:top; }
  .doc-meta td { padding:3px 0; }
  .summary { display:flex; gap:14px; flex-wrap:wrap; margin:0 0 26px; }
  .stat { border:1px solid var(--line); border-radius:10px; padding:12px 16px; min-width:120px; }
  .stat .v { font-size:22px; font-weight:700; color:var(--navy); }
  .stat .k { font-size:12px; color:var(--muted); text-transform:uppercase; letter-spacing:.04em; }
  .batch { border:1px solid var(--line); border-radius:12px; padding:16px 18px; margin:0 0 18px; }
  .batch-head { display:flex; align-items:center; justify-content:space-between; margin:0 0 8px; }
  .batch-head h3 { font-size:15px; color:var(--navy); margin:0; }
  .batch-meta { margin:0 0 12px; font-size:12.5px; }
  .batch-meta th { text-align:left; color:var(--muted); font-weight:600; padding:2px 8px 2px 0; white-space:nowrap; }
  .batch-meta td { padding:2px 18px 2px 0; }
  .path-cell { overflow-wrap:anywhere; }
  .ops { font-size:12.5px; }
  .ops thead th { text-align:left; color:var(--muted); font-weight:600; border-bottom:1px solid var(--line); padding:6px 8px; }
  .ops td { padding:6px 8px; border-bottom:1px solid #f1f5f9; vertical-align:top; }
  .ops tr:last-child td { border-bottom:none; }
  .num { color:var(--muted); }
  .mono { font-family:"SF Mono", "Cascadia Code", Consolas, monospace; }
  .path { color:var(--muted); font-size:11px; overflow-wrap:anywhere; margin-top:2px; }
  .seg { display:inline-block; max-width:100%; }
  .size { color:var(--muted); white-space:nowrap; }
  .pill { font-size:11px; font-weight:700; padding:3px 10px; border-radius:100px; text-transform:uppercase; letter-spacing:.03em; }
  .pill-applied { color:#fff; background:var(--ok); }
  .pill-partial { color:#fff; background:var(--warn); }
  .pill-partlyrolledback { color:#fff; background:var(--warn); }
  .pill-stopped { color:#fff; background:var(--warn); }
  .pill-rolledback { color:var(--muted); background:#eef1f6; border:1px solid var(--line); }
  .pill-planned { color:var(--muted); background:#eef1f6; border:1px solid var(--line); }
  .pill-notapplied { color:var(--muted); background:#eef1f6; border:1px solid var(--line); }
  .op { font-weight:600; }
  .op-done { color:var(--ok); }
  .op-rolledback { color:var(--muted); }
  .op-failed, .op-in_progress { color:var(--warn); }
  .empty { color:var(--muted); padding:24px; border:1px dashed var(--line); border-radius:12px; text-align:center; }
  footer { margin-top:28px; padding-top:14px; border-top:1px solid var(--line); color:var(--muted); font-size:11.5px; }
  @media print {
    body { padding:0; -webkit-print-color-adjust:exact; print-color-adjust:exact; }
    .batch, .stat { break-inside:avoid; }
    .ops tr { break-inside:avoid; }
  }
</style>
</head>
<body>
  <h1>Change Audit Trail</h1>
  <p class="sub">Document-control record of file naming &amp; structure changes — supports ISO 9001 / ISO 19650 evidence requirements.</p>
)";

// Expected output for the two batches inserted below. Batch 1 has a done row and a failed row, so
// it summarizes to partial; batch 2's one rolled-back row makes it rolledback. The counters read 2
// batches, 3 operations, Applied 1 because a partial batch counts there, and Rolled back 1. Sizes
// of 1536, 0 and 2097152 bytes show as 1.5 KB, 0 B and 2.0 MB.
const std::string kGolden =
    kHead +
    R"(  <table class="doc-meta"><tr><th>Organization</th><td>Smith &amp; Co &lt;Ltd&gt;</td></tr><tr><th>Naming standard</th><td>ISO 19650</td></tr><tr><th>Generated</th><td>2023-11-15 00:13:20 UTC</td></tr><tr><th>Tool</th><td>Dravolint v1.2.3</td></tr></table>
  <div class="summary">
    <div class="stat"><div class="v">2</div><div class="k">Batches</div></div>
    <div class="stat"><div class="v">3</div><div class="k">Operations</div></div>
    <div class="stat"><div class="v">1</div><div class="k">Applied</div></div>
    <div class="stat"><div class="v">0</div><div class="k">Partly rolled back</div></div>
    <div class="stat"><div class="v">1</div><div class="k">Rolled back</div></div>
  </div>
  <p class="sub"><b>Period covered:</b> 2023-11-14 22:13:20 UTC – 2023-11-14 23:13:20 UTC</p>
  <section class="batch"><div class="batch-head"><h3>Batch #1 · Rename</h3><span class="pill pill-partial">Partially applied</span></div><table class="batch-meta"><tr><th>When</th><td>2023-11-14 22:13:20 UTC</td><th>Folder</th><td class="mono path-cell"><span class="seg">/</span><span class="seg">proj/</span><span class="seg">a</span></td><th>Operations</th><td>2</td></tr></table><table class="ops"><thead><tr><th>#</th><th>Before</th><th>After</th><th>Size</th><th>Result</th></tr></thead><tbody><tr><td class="num">1</td><td><span class="mono">old &quot;one&quot;.dwg</span><div class="path"><span class="seg">/</span><span class="seg">proj/</span><span class="seg">a/</span><span class="seg">old &quot;one&quot;.dwg</span></div></td><td><span class="mono">OLD-ONE.dwg</span><div class="path"><span class="seg">/</span><span class="seg">proj/</span><span class="seg">a/</span><span class="seg">OLD-ONE.dwg</span></div></td><td class="size">1.5 KB</td><td><span class="op op-done">Applied</span></td></tr><tr><td class="num">2</td><td><span class="mono">b.dxf</span><div class="path"><span class="seg">/</span><span class="seg">proj/</span><span class="seg">a/</span><span class="seg">b.dxf</span></div></td><td><span class="mono">B.dxf</span><div class="path"><span class="seg">/</span><span class="seg">proj/</span><span class="seg">a/</span><span class="seg">B.dxf</span></div></td><td class="size">0 B</td><td><span class="op op-failed">Skipped: in use</span></td></tr></tbody></table></section><section class="batch"><div class="batch-head"><h3>Batch #2 · Folder reorganization</h3><span class="pill pill-rolledback">Rolled back</span></div><table class="batch-meta"><tr><th>When</th><td>2023-11-14 23:13:20 UTC</td><th>Folder</th><td class="mono path-cell"><span class="seg">/</span><span class="seg">proj/</span><span class="seg">b</span></td><th>Operations</th><td>1</td></tr></table><table class="ops"><thead><tr><th>#</th><th>Before</th><th>After</th><th>Size</th><th>Result</th></tr></thead><tbody><tr><td class="num">1</td><td><span class="mono">x.dwg</span><div class="path"><span class="seg">/</span><span class="seg">proj/</span><span class="seg">b/</span><span class="seg">x.dwg</span></div></td><td><span class="mono">x.dwg</span><div class="path"><span class="seg">/</span><span class="seg">proj/</span><span class="seg">b/</span><span class="seg">DWG/</span><span class="seg">x.dwg</span></div></td><td class="size">2.0 MB</td><td><span class="op op-rolledback">Reverted</span></td></tr></tbody></table></section>
  <footer>
    Generated by Dravolint v1.2.3. Metadata-only — file <em>contents</em> are never opened or modified.
    Every operation above is individually reversible from the application's History. Timestamps are UTC.
  </footer>
</body>
</html>)";

// ASSERT inside a void helper only returns from the helper. A failed statement is recorded as a
// fatal failure with its SQL text, but the calling test carries on.
void run_sql(sqlite3* db, const std::string& sql) {
  ASSERT_TRUE(journal::exec_sql(db, sql.c_str()).ok()) << sql;
}

TEST(RenderHistoryHtml, GoldenDocumentFromARealJournal) {
  TempDir dir;
  const std::string path = dir / "changelog.sqlite";
  {
    // The handle lives only in this block, so it is gone before read_history_for_report opens the
    // file by its path.
    auto db = journal::open_changelog(path);
    ASSERT_TRUE(db.ok()) << db.error().text;
    // Raw SQL sets the stored statuses, kinds and NULL reasons exactly. The old path with double
    // quotes checks escaping to &quot;, and the failed row's reason in use becomes Skipped: in
    // use.
    run_sql(raw_db(*db),
            "INSERT INTO batches(root, created_at, status, kind) VALUES"
            "('/proj/a', 1700000000, 'applied', 'rename'),"
            "('/proj/b', 1700003600, 'rolledback', 'reorg');"
            "INSERT INTO renames(batch_id, old_path, new_path, size, status, reason) VALUES"
            "(1, '/proj/a/old \"one\".dwg', '/proj/a/OLD-ONE.dwg', 1536, 'done', NULL),"
            "(1, '/proj/a/b.dxf', '/proj/a/B.dxf', 0, 'failed', 'in use'),"
            "(2, '/proj/b/x.dwg', '/proj/b/DWG/x.dwg', 2097152, 'rolledback', NULL);");
  }
  auto batches = journal::read_history_for_report(path);
  ASSERT_TRUE(batches.ok()) << batches.error().text;
  // The fields are, in order: organization, a second text of spaces only, naming standard,
  // version, and generation time in seconds. The blank one gets no row, the others are escaped,
  // and the version gains a v prefix.
  const ReportInfo info{"Smith & Co <Ltd>", "  ", "ISO 19650", "1.2.3", 1700007200};
  EXPECT_EQ(render_history_html(info, batches.value()), kGolden);
}

// Every text field is empty or whitespace, so only the Generated row at epoch zero and the Tool
// row remain. With no batches, the period shows a dash and the empty-state paragraph takes the
// place of the sections.
TEST(RenderHistoryHtml, EmptyJournalAndBlankHeader) {
  const std::string expected =
      kHead +
      R"(  <table class="doc-meta"><tr><th>Generated</th><td>1970-01-01 00:00:00 UTC</td></tr><tr><th>Tool</th><td>Dravolint v0.1.0</td></tr></table>
  <div class="summary">
    <div class="stat"><div class="v">0</div><div class="k">Batches</div></div>
    <div class="stat"><div class="v">0</div><div class="k">Operations</div></div>
    <div class="stat"><div class="v">0</div><div class="k">Applied</div></div>
    <div class="stat"><div class="v">0</div><div class="k">Partly rolled back</div></div>
    <div class="stat"><div class="v">0</div><div class="k">Rolled back</div></div>
  </div>
  <p class="sub"><b>Period covered:</b> —</p>
  <p class="empty">No changes have been recorded yet. Once you apply a rename or reorganization batch, every operation appears here as a reversible, timestamped record.</p>
  <footer>
    Generated by Dravolint v0.1.0. Metadata-only — file <em>contents</em> are never opened or modified.
    Every operation above is individually reversible from the application's History. Timestamps are UTC.
  </footer>
</body>
</html>)";
  EXPECT_EQ(render_history_html({"", " \t", "\n", "0.1.0", 0}, {}), expected);
}

// Every value that reaches the document is escaped: the version, the folder, the paths and
// a status the program never writes (in its class and in its label).
TEST(RenderHistoryHtml, EveryInsertedValueIsEscaped) {
  // The fields are id 7, a root with markup, time 5, a stored status the program never writes, an
  // unknown kind, and one row whose status is a script tag and whose paths hold markup and quotes.
  const ReportBatch batch{
      7,        "/x/<root>",
      5,        "<b>weird</b>",
      "<kind>", {{"/a/<img src=x>.dwg", "/a/\"q\".dwg", 1, "<script>\"x\"</script>"}}};
  const std::string html = render_history_html({"", "", "", "1<2>\"3\"", 0}, {batch});
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<root>"), std::string::npos);
  EXPECT_EQ(html.find("<kind>"), std::string::npos);
  EXPECT_NE(html.find("<span class=\"op op-&lt;script&gt;&quot;x&quot;&lt;/script&gt;\">"
                      "&lt;script&gt;&quot;x&quot;&lt;/script&gt;</span>"),
            std::string::npos);
  // The unknown kind falls back to the Rename heading. The unknown row status under this stored
  // status summarizes to notapplied, shown as Not applied (no changes).
  EXPECT_NE(html.find("<h3>Batch #7 · Rename</h3><span class=\"pill pill-notapplied\">"
                      "Not applied (no changes)</span>"),
            std::string::npos);
  // The version is escaped in both places it appears: the Tool row and the footer.
  EXPECT_NE(html.find("Dravolint v1&lt;2&gt;&quot;3&quot;</td>"), std::string::npos);
  EXPECT_NE(html.find("Generated by Dravolint v1&lt;2&gt;&quot;3&quot;."), std::string::npos);
}

// A path breaks only after a "/": each folder with its "/" is one piece, never a folder's name
// cut where a line ends ("Dra | wings"); every piece is escaped.
TEST(RenderHistoryHtml, PathsBreakOnlyAfterASlash) {
  struct Case {
    std::string path;
    std::string written;
  };
  // Each piece ends just after its slash, so the leading slash alone is a piece. Doubled slashes
  // give a piece holding only the second slash, and a trailing slash leaves no empty last piece.
  // Markup inside a folder name is escaped within its piece.
  const std::vector<Case> cases = {
      {"/srv/2402 Mill Lane House/Drawings/A-101.dwg",
       "<span class=\"seg\">/</span><span class=\"seg\">srv/</span><span class=\"seg\">2402 Mill "
       "Lane House/</span><span class=\"seg\">Drawings/</span><span "
       "class=\"seg\">A-101.dwg</span>"},
      {"/a/<b>&/x.dwg",
       "<span class=\"seg\">/</span><span class=\"seg\">a/</span><span "
       "class=\"seg\">&lt;b&gt;&amp;/</span><span class=\"seg\">x.dwg</span>"},
      {"/a//b/",
       "<span class=\"seg\">/</span><span class=\"seg\">a/</span><span "
       "class=\"seg\">/</span><span class=\"seg\">b/</span>"},
  };
  for (const Case& c : cases) {
    // The same path serves as the root and as both row paths, so the root cell and each path div
    // must match one expected string.
    const ReportBatch batch{1, c.path, 0, "applied", "rename", {{c.path, c.path, 1, "done"}}};
    const std::string html = render_history_html({"", "", "", "1", 0}, {batch});
    EXPECT_NE(html.find("<td class=\"mono path-cell\">" + c.written + "</td>"), std::string::npos)
        << c.path;
    EXPECT_NE(html.find("<div class=\"path\">" + c.written + "</div>"), std::string::npos)
        << c.path;
  }
}

TEST(RenderHistoryHtml, OneBatchShowsItsTimeTwiceAndCountsUnderApplied) {
  // Time 86400 is one day after the epoch; with one batch, the period starts and ends at that
  // time. Kind archive heads as Archive duplicates, and zero rows give an empty tbody and 0
  // operations. An applied batch with no rows still counts under Applied.
  const ReportBatch batch{1, "/r", 86400, "applied", "archive", {}};
  const std::string html = render_history_html({"", "", "", "1", 0}, {batch});
  EXPECT_NE(
      html.find("<b>Period covered:</b> 1970-01-02 00:00:00 UTC – 1970-01-02 00:00:00 UTC</p>"),
      std::string::npos);
  EXPECT_NE(
      html.find(
          "<h3>Batch #1 · Archive duplicates</h3><span class=\"pill pill-applied\">Applied</span>"),
      std::string::npos);
  EXPECT_NE(html.find("<div class=\"v\">0</div><div class=\"k\">Operations</div>"),
            std::string::npos);
  EXPECT_NE(html.find("<div class=\"v\">1</div><div class=\"k\">Applied</div>"), std::string::npos);
  EXPECT_NE(html.find("<tbody></tbody>"), std::string::npos);
}

// One row of the summary table: a name used as the instance name, the stored batch status, the row
// statuses in order, and the expected summary word.
struct SummaryCase {
  std::string name;
  std::string stored;
  std::vector<std::string> rows;
  std::string expected;
};

// Taken case by case, a rolledback row decides first. It gives partlyrolledback when a done or
// in_progress row still stands, and rolledback otherwise, even when stopped is stored. Without
// one, a stored underway or stopped, or a pending row beside a done or in_progress one, gives
// stopped. Otherwise all done gives applied, done beside failed gives partial, and only failed or
// only pending rows give notapplied. With no rows, underway maps to stopped, the other known
// statuses pass through, and capitalized Applied gives notapplied.
const SummaryCase kSummaryCases[] = {
    {"all_rolledback", "partial", {"rolledback", "rolledback"}, "rolledback"},
    {"all_done", "planned", {"done", "done"}, "applied"},
    // Undone in part: what was undone and what still stands, apart from a partial apply.
    {"some_done_some_rolledback", "partial", {"done", "rolledback"}, "partlyrolledback"},
    {"some_done_some_failed", "applied", {"done", "failed"}, "partial"},
    {"all_pending", "planned", {"pending", "pending"}, "notapplied"},
    {"all_failed", "applied", {"failed", "failed"}, "notapplied"},
    {"undone_with_failures", "rolledback", {"rolledback", "failed"}, "rolledback"},
    {"undone_after_interruption", "rolledback", {"rolledback", "pending"}, "rolledback"},
    {"undone_beside_in_progress", "partial", {"rolledback", "in_progress"}, "partlyrolledback"},
    // Files may have moved: an interrupted batch stopped part-way, never "not applied".
    {"interrupted_mix", "planned", {"pending", "failed", "in_progress"}, "stopped"},
    {"interrupted_some_done", "planned", {"done", "pending"}, "stopped"},
    {"underway_some_done", "underway", {"done", "in_progress", "pending"}, "stopped"},
    {"underway_all_done", "underway", {"done", "done"}, "stopped"},
    {"stopped_some_done", "stopped", {"done", "failed"}, "stopped"},
    {"stopped_undone_in_part", "stopped", {"done", "rolledback"}, "partlyrolledback"},
    {"stopped_undone", "stopped", {"rolledback", "failed"}, "rolledback"},
    {"no_rows_underway", "underway", {}, "stopped"},
    {"no_rows_applied", "applied", {}, "applied"},
    {"no_rows_partial", "partial", {}, "partial"},
    {"no_rows_planned", "planned", {}, "planned"},
    {"no_rows_rolledback", "rolledback", {}, "rolledback"},
    {"no_rows_other", "Applied", {}, "notapplied"},
    // An apply stopped part-way, settled or not yet: never "no changes", never "applied",
    // until an undo has put a file of it back.
    {"stopped_with_rows_not_tried", "stopped", {"done", "failed", "failed"}, "stopped"},
    {"underway_not_settled", "underway", {"in_progress", "in_progress", "pending"}, "stopped"},
    {"stopped_every_row_moved", "stopped", {"done", "done"}, "stopped"},
    {"stopped_then_partly_undone", "partial", {"rolledback", "done", "failed"}, "partlyrolledback"},
    {"stopped_no_rows", "stopped", {}, "stopped"},
};

class BatchStatusSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(BatchStatusSummary, JudgesByRowsThenByStoredStatus) {
  // Every row gets the same placeholder paths and size, so only the stored status and the row
  // statuses vary between cases.
  ReportBatch batch{1, "/r", 0, GetParam().stored, "rename", {}};
  for (const std::string& status : GetParam().rows)
    batch.renames.push_back({"/a", "/b", 0, status});
  EXPECT_EQ(batch_status_summary(batch), GetParam().expected);
}

// The generator names each instance after the case's name field, so a failure reads
// Report/BatchStatusSummary.JudgesByRowsThenByStoredStatus/all_done. Those names must hold only
// letters, digits and underscores, as these do.
INSTANTIATE_TEST_SUITE_P(Report, BatchStatusSummary, ::testing::ValuesIn(kSummaryCases),
                         [](const auto& info) { return info.param.name; });

// A batch that stopped part-way says so with how many files it changed, in the word its kind
// uses, never "planned" or "not applied".
TEST(RenderHistoryHtml, AStoppedBatchOfEveryKindIsHeadedAsStopped) {
  struct Case {
    std::string stored;
    std::string kind;
    std::string heading;
    std::string pill;
  };
  // The stored status varies, even planned, yet with these rows each batch heads as stopped. The
  // count of 2 takes the done and in_progress rows; the verb is renamed for rename and moved for
  // reorg and archive.
  const Case cases[] = {
      {"underway", "rename", "Rename", "Stopped part-way: 2 renamed"},
      {"stopped", "reorg", "Folder reorganization", "Stopped part-way: 2 moved"},
      {"planned", "archive", "Archive duplicates", "Stopped part-way: 2 moved"},
  };
  for (const Case& c : cases) {
    const ReportBatch batch{3,
                            "/r",
                            0,
                            c.stored,
                            c.kind,
                            {{"/r/a.dwg", "/r/A.dwg", 0, "done"},
                             {"/r/b.dwg", "/r/B.dwg", 0, "in_progress"},
                             {"/r/c.dwg", "/r/C.dwg", 0, "failed", "stopped"}}};
    const std::string html = render_history_html(ReportInfo{}, {batch});
    // A failed row whose reason is stopped reads Not tried (stopped) rather than a Skipped label.
    EXPECT_NE(html.find("<span class=\"op op-failed\">Not tried (stopped)</span>"),
              std::string::npos);
    // \xC2\xB7 is the UTF-8 middle dot seen between the number and the kind in the golden
    // headings.
    EXPECT_NE(html.find("<h3>Batch #3 \xC2\xB7 " + c.heading +
                        "</h3><span class=\"pill pill-stopped\">" + c.pill + "</span>"),
              std::string::npos)
        << c.stored << "\n"
        << html;
  }
}

// A skipped row reads "Skipped: " and the reason's one name, the name History and every view
// of the page give it.
TEST(RenderHistoryHtml, SkippedRowsNameTheirReasonAsThePageDoes) {
  // Most reasons follow Skipped: unchanged. The exceptions: held by system gains the, cross-volume
  // reads on another disk, a bare failed reads system error, and an empty reason gives plain
  // Failed.
  const std::pair<std::string, std::string> cases[] = {
      {"missing", "Skipped: missing"},
      {"name taken", "Skipped: name taken"},
      {"in use", "Skipped: in use"},
      {"invalid name", "Skipped: invalid name"},
      {"read-only", "Skipped: read-only"},
      {"held by system", "Skipped: held by the system"},  // the file, not its folder
      {"name too long", "Skipped: name too long"},
      {"cross-volume", "Skipped: on another disk"},
      {"failed", "Skipped: system error"},
      {"", "Failed"},  // a row from before reasons were kept
  };
  for (const auto& [reason, label] : cases) {
    // Each batch pairs a done row with the failed one under a stored applied status, which the
    // summary table rates partial; only the failed row's label is searched.
    const ReportBatch batch{
        1,
        "/r",
        0,
        "applied",
        "rename",
        {{"/r/a.dwg", "/r/A.dwg", 0, "done"}, {"/r/b.dwg", "/r/B.dwg", 0, "failed", reason}}};
    const std::string html = render_history_html(ReportInfo{}, {batch});
    EXPECT_NE(html.find("<span class=\"op op-failed\">" + label + "</span>"), std::string::npos)
        << reason;
  }
}

// A batch whose apply stopped part-way says so, with how many files it changed: its rows
// carried out (in progress ones too, before the next writer settles them), in the verb of its
// kind; a row it never reached says why.
TEST(RenderHistoryHtml, StoppedBatchSaysHowFarItGot) {
  struct Case {
    std::string kind;
    std::string status;
    std::vector<std::string> rows;
    std::string pill;
  };
  // 1001 done rows check that the count is grouped with a comma, written 1,001.
  const std::vector<std::string> thousand_and_one(1001, "done");
  // The count takes done and in_progress rows and leaves out failed and pending ones. Two done and
  // one failed give 2, one done and two in_progress give 3, and in_progress with pending gives 1.
  // A lone failed row still heads as stopped with 0, because stopped is stored.
  const Case cases[] = {
      {"rename", "stopped", {"done", "done", "failed"}, "Stopped part-way: 2 renamed"},
      {"rename", "underway", {"done", "in_progress", "in_progress"}, "Stopped part-way: 3 renamed"},
      {"reorg", "stopped", thousand_and_one, "Stopped part-way: 1,001 moved"},
      {"archive", "underway", {"in_progress", "pending"}, "Stopped part-way: 1 moved"},
      {"rename", "stopped", {"failed"}, "Stopped part-way: 0 renamed"},
  };
  for (const Case& c : cases) {
    ReportBatch batch{7, "/r", 0, c.status, c.kind, {}};
    for (const std::string& status : c.rows) {
      batch.renames.push_back({"/r/a.dwg", "/r/A.dwg", 0, status, "stopped"});
    }
    const std::string html = render_history_html(ReportInfo{}, {batch});
    EXPECT_NE(html.find("<span class=\"pill pill-stopped\">" + c.pill + "</span>"),
              std::string::npos)
        << c.pill;
    // Nowhere in the page may the Not applied wording appear for a stopped batch.
    EXPECT_EQ(html.find("Not applied"), std::string::npos) << c.pill;
  }
  // A separate stopped batch, built outside the loop, checks the Not tried label beside a plain
  // done row.
  const ReportBatch stopped{
      1,
      "/r",
      0,
      "stopped",
      "rename",
      {{"/r/a.dwg", "/r/A.dwg", 0, "done"}, {"/r/b.dwg", "/r/B.dwg", 0, "failed", "stopped"}}};
  EXPECT_NE(render_history_html(ReportInfo{}, {stopped})
                .find("<span class=\"op op-failed\">Not tried (stopped)</span>"),
            std::string::npos);
}

TEST(RenderHistoryHtml, CountersFollowTheSummaries) {
  // The summaries here are: batch 1 rolledback, 2 partlyrolledback, 3 notapplied, 4 rolledback. So
  // Applied is 0, Partly rolled back 1 and Rolled back 2. The notapplied batch adds only to
  // Batches, and Operations counts all six rows whatever their status.
  const std::vector<ReportBatch> batches = {
      {1, "/r", 10, "rolledback", "rename", {{"/a", "/b", 0, "rolledback"}}},
      {2, "/r", 20, "partial", "rename", {{"/a", "/b", 0, "done"}, {"/c", "/d", 0, "rolledback"}}},
      {3, "/r", 30, "applied", "rename", {{"/a", "/b", 0, "failed"}}},
      {4,
       "/r",
       40,
       "rolledback",
       "rename",
       {{"/a", "/b", 0, "rolledback"}, {"/c", "/d", 0, "failed"}}},
  };
  const std::string html = render_history_html({"", "", "", "1", 0}, batches);
  EXPECT_NE(
      html.find(
          "<div class=\"v\">4</div><div class=\"k\">Batches</div></div>\n"
          "    <div class=\"stat\"><div class=\"v\">6</div><div "
          "class=\"k\">Operations</div></div>\n"
          "    <div class=\"stat\"><div class=\"v\">0</div><div class=\"k\">Applied</div></div>\n"
          "    <div class=\"stat\"><div class=\"v\">1</div><div class=\"k\">Partly rolled "
          "back</div></div>\n"
          "    <div class=\"stat\"><div class=\"v\">2</div><div class=\"k\">Rolled back</div>"),
      std::string::npos);
}

// Batches carried out and undone by the journal itself, some with a row refused while they
// were applied: each heading and the counters say what the disk went through.
class ReportFromUndoneBatches : public dravolint::testing::JournalFixture {
 protected:
  // Renames `names` to their upper-case forms; the file `refused` is kept from moving by a
  // file of its new name made just before its turn, as another program might.
  records::ApplyResult rename_upper(const std::vector<std::string>& names,
                                    const std::string& refused = "") {
    std::vector<records::RenameItem> items;
    // Each item names the file in the fixture folder and its new name, which is the old name with
    // -X added; refused is matched against the bare names, without .dwg.
    for (const std::string& name : names) items.push_back({at(name + ".dwg"), name + "-X.dwg"});
    // turn walks names in item order, so the callback relies on exactly one before_move step per
    // item, in that order. On the refused file's turn, it writes an empty file under the new name,
    // so that move finds the name taken.
    int turn = 0;
    auto result =
        journal::apply_rename_items(journal(), items, [&](journal::ApplyStep step, std::int64_t) {
          if (step != journal::ApplyStep::before_move) return;
          if (names[turn++] == refused) dravolint::testing::write_file(at(refused + "-X.dwg"), "");
        });
    EXPECT_TRUE(result.ok()) << result.error().text;
    // After a failed apply, the EXPECT above has already recorded the error; a default ApplyResult
    // lets the caller's asserts fail on its counts.
    return result.ok() ? result.value() : records::ApplyResult{};
  }

  // Builds the heading fragment as the page writes it: the batch number and kind around the middle
  // dot, then a pill span whose class is pill- plus the summary word and whose text is the label.
  std::string section_head(std::int64_t id, std::string_view kind, std::string_view word,
                           std::string_view label) {
    return "<h3>Batch #" + std::to_string(id) + " \xC2\xB7 " + std::string(kind) +
           "</h3><span class=\"pill pill-" + std::string(word) + "\">" + std::string(label) +
           "</span>";
  }
};

TEST_F(ReportFromUndoneBatches, HeadingsAndCountersFollowWhatTheDiskWentThrough) {
  // Six source files: a and b for a rename undone after b was refused, m for a move into DWG/ that
  // is undone, c for a rename that is kept, and d and e for a kept rename where e is refused.
  for (const char* name : {"a", "b", "c", "d", "e", "m"}) {
    dravolint::testing::write_file(at(std::string(name) + ".dwg"), name);
  }
  const auto undone_with_refusal = rename_upper({"a", "b"}, "b");
  ASSERT_EQ(undone_with_refusal.applied, 1);
  // Only a moved, so the undo puts back one file. The refused row stays failed, and a rolled-back
  // row beside a failed one summarizes to rolledback.
  ASSERT_EQ(undo(undone_with_refusal.batch_id).applied, 1);
  const auto moved = move({{at("m.dwg"), at("DWG/m.dwg")}});
  ASSERT_EQ(moved.applied, 1);
  ASSERT_EQ(undo(moved.batch_id).applied, 1);
  const auto kept = rename_upper({"c"});
  // This batch keeps its one done row beside the refused one, so it summarizes to partial.
  const auto kept_with_refusal = rename_upper({"d", "e"}, "e");
  ASSERT_EQ(kept_with_refusal.applied, 1);

  // Here the reader is given the fixture's open journal rather than a file path.
  auto batches = journal::read_history_for_report(journal());
  ASSERT_TRUE(batches.ok()) << batches.error().text;
  const std::string html = render_history_html({"", "", "", "1", 0}, batches.value());
  const std::string heads[] = {
      section_head(undone_with_refusal.batch_id, "Rename", "rolledback", "Rolled back"),
      section_head(moved.batch_id, "Folder reorganization", "rolledback", "Rolled back"),
      section_head(kept.batch_id, "Rename", "applied", "Applied"),
      section_head(kept_with_refusal.batch_id, "Rename", "partial", "Partially applied"),
  };
  for (const std::string& head : heads) EXPECT_NE(html.find(head), std::string::npos) << head;
  // Neither refusal turns its batch into a Not applied heading.
  EXPECT_EQ(html.find("Not applied"), std::string::npos);
  // Applied counts the kept batch and the partly applied one, giving 2; Rolled back counts both
  // undone batches, giving 2; nothing is partly rolled back.
  EXPECT_NE(html.find("<div class=\"v\">2</div><div class=\"k\">Applied</div></div>\n"
                      "    <div class=\"stat\"><div class=\"v\">0</div><div class=\"k\">Partly "
                      "rolled back</div></div>\n"
                      "    <div class=\"stat\"><div class=\"v\">2</div><div class=\"k\">Rolled "
                      "back</div>"),
            std::string::npos);
  // The undone batch's rows: the one carried out is reverted, the refused one failed.
  EXPECT_NE(html.find("<span class=\"op op-rolledback\">Reverted</span></td></tr><tr><td "
                      "class=\"num\">2</td>"),
            std::string::npos);
}

struct SizeCase {
  std::int64_t size;
  std::string expected;
};

TEST(SizeText, Table) {
  // Below 1024 bytes, the raw signed count is printed with B, down to the int64 minimum. From 1024
  // it shows one decimal in KB, and from 1048576 in MB, with no larger unit, so the int64 maximum
  // stays in MB. 1280 bytes is 1.25 KB, printed 1.2, and 1792 is 1.75, printed 1.8, so ties go to
  // the even digit. 1048575 rounds to 1024.0 KB rather than moving up to MB.
  const SizeCase cases[] = {
      {0, "0 B"},
      {1, "1 B"},
      {-5, "-5 B"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1280, "1.2 KB"},
      {1536, "1.5 KB"},
      {1792, "1.8 KB"},
      {1048575, "1024.0 KB"},
      {1048576, "1.0 MB"},
      {2621440, "2.5 MB"},
      {1073741824, "1024.0 MB"},
      {std::numeric_limits<std::int64_t>::max(), "8796093022208.0 MB"},
  };
  for (const SizeCase& c : cases) EXPECT_EQ(size_text(c.size), c.expected) << c.size;
}

struct TimeCase {
  std::int64_t seconds;
  std::string expected;
};

TEST(UtcText, Table) {
  // Negative times count back before the epoch, so -1 is the last second of the day before and
  // -86401 reaches two days back. The leap-day and century cases check the leap rules. Years are
  // padded to four digits, a year past 9999 just widens, year zero prints as 0000 and the year
  // before it as -001.
  const TimeCase cases[] = {
      {0, "1970-01-01 00:00:00 UTC"},
      {-1, "1969-12-31 23:59:59 UTC"},
      {-86400, "1969-12-31 00:00:00 UTC"},
      {-86401, "1969-12-30 23:59:59 UTC"},
      {86399, "1970-01-01 23:59:59 UTC"},
      {951782400, "2000-02-29 00:00:00 UTC"},
      {4107542399, "2100-02-28 23:59:59 UTC"},
      {4107542400, "2100-03-01 00:00:00 UTC"},
      {1700000000, "2023-11-14 22:13:20 UTC"},
      {253402300799, "9999-12-31 23:59:59 UTC"},
      {253402300800, "10000-01-01 00:00:00 UTC"},
      {-62135596800, "0001-01-01 00:00:00 UTC"},
      {-62167219200, "0000-01-01 00:00:00 UTC"},
      {-62167219201, "-001-12-31 23:59:59 UTC"},
      // A damaged journal can hold any 64-bit value; these must convert, not overflow.
      {std::numeric_limits<std::int64_t>::max(), "292277026596-12-04 15:30:07 UTC"},
      {std::numeric_limits<std::int64_t>::min(), "-292277022657-01-27 08:29:52 UTC"},
  };
  for (const TimeCase& c : cases) EXPECT_EQ(utc_text(c.seconds), c.expected) << c.seconds;
}

TEST(HtmlEscape, Table) {
  // Only &, <, > and the double quote are replaced; single quotes and non-ASCII text pass through.
  // An existing entity is escaped again, so escaping twice changes the text.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain 'single' é", "plain 'single' é"},
      {"a & b", "a &amp; b"},
      {"<tag attr=\"v\">", "&lt;tag attr=&quot;v&quot;&gt;"},
      {"&amp;", "&amp;amp;"},
      {"&lt;", "&amp;lt;"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(html_escape(in), out) << in;
}

TEST(LastPathPiece, Table) {
  // The later of the last slash and the last backslash ends the folder part. A path ending in a
  // separator, or an empty path, gives an empty name, and a name with no separator is returned
  // whole.
  const std::pair<std::string, std::string> cases[] = {
      {"/a/b/c.dwg", "c.dwg"},
      {"C:\\a\\b.dwg", "b.dwg"},
      {"mixed\\a/b.dwg", "b.dwg"},
      {"a/b\\c.dwg", "c.dwg"},
      {"plain.dwg", "plain.dwg"},
      {"C:\\folder\\", ""},
      {"/folder/", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(last_path_piece(in), out) << in;
}

TEST(HtmlRow, LeavesOutBlankValuesAndKeepsOthersUntrimmed) {
  // html_row appends a row to out only when the value holds something besides whitespace. Label
  // and value are both escaped, and the value keeps its surrounding spaces.
  std::string out;
  html_row(out, "Organization", "");
  html_row(out, "Project", " \t\n ");
  EXPECT_EQ(out, "");
  html_row(out, "A<b>", " x & y ");
  EXPECT_EQ(out, "<tr><th>A&lt;b&gt;</th><td> x &amp; y </td></tr>");
}

}  // namespace
}  // namespace dravolint::report
