// The compact JSON answers that the page parses: exact key order, nulls, empty arrays and
// escapes, each checked against the whole text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "records/ai_status.h"
#include "records/audit.h"
#include "records/crash_record.h"
#include "records/duplicates.h"
#include "records/journal.h"
#include "records/reorg.h"
#include "records/settings.h"
#include "records/xref.h"

namespace dravolint::records {
namespace {

// One row of the golden table: the writer to run, the exact text it must produce, and a name. The
// name becomes the test's suffix at the instantiation, so names must stay unique and use only
// letters, digits and underscores, as gtest requires.
struct GoldenCase {
  std::string name;
  // The writer is a lambda so that each case builds its record only when its own test runs, and so
  // a case can set fields or push members before writing.
  std::function<std::string()> write;
  std::string expected;
};

// The doubled backslashes are C++ escapes, so the strings hold single backslashes; kEdgeJson
// doubles them again as JSON escapes. The five values line up with the keys host_path, host_name,
// block, raw_path and referenced_name, in that order.
XrefEdge sample_edge() {
  return {"C:\\Jobs\\A.dxf", "A.dxf", "XB", "..\\ref\\B.dwg", "B.dwg"};
}

// The three booleans land on moves, collision and path_too_long, as the planned_move case shows.
// Expected texts that hold "(root)" use the R"J( delimiter, because that text contains the pair )"
// that would end an ordinary raw string.
PlannedMove sample_move() {
  return {"/r/a.dwg", "/r/Arch/a.dwg", "(root)", "Arch", "a.dwg", true, false, true};
}

const std::string kEdgeJson = R"({"host_path":"C:\\Jobs\\A.dxf","host_name":"A.dxf","block":"XB",)"
                              R"("raw_path":"..\\ref\\B.dwg","referenced_name":"B.dwg"})";

// Each expected text is compared byte for byte, so key order, the lack of spaces and every escape
// are part of what is checked. Adding a key to a writer means editing every case of that record.
const GoldenCase kGoldenCases[] = {
    // Settings: every key always written, absent as null.
    {"settings_empty", [] { return settings_to_json(Settings{}); },
     R"({"dwgread_path":null,"ai_provider":null,"ai_model":null,"ai_ollama_url":null,)"
     R"("crash_reports_opt_in":null,"close_to_tray":null})"},
    {"settings_two_set",
     [] {
       // A default Settings leaves every member absent. Setting only two shows that the other four
       // keep their slots and come out as null.
       Settings s;
       s.ai_provider = "openai";
       s.close_to_tray = true;
       return settings_to_json(s);
     },
     R"({"dwgread_path":null,"ai_provider":"openai","ai_model":null,"ai_ollama_url":null,)"
     R"("crash_reports_opt_in":null,"close_to_tray":true})"},
    {"settings_filled",
     [] {
       // The positional order here is dwgread_path, ai_provider, ai_model, ai_ollama_url,
       // crash_reports_opt_in and close_to_tray. The two false values are written as false, so a
       // member set to false stays distinct from an absent one.
       return settings_to_json(Settings{"/usr/bin/dwgread", "ollama", "llama3",
                                        "http://127.0.0.1:11434", false, false});
     },
     R"({"dwgread_path":"/usr/bin/dwgread","ai_provider":"ollama","ai_model":"llama3",)"
     R"("ai_ollama_url":"http://127.0.0.1:11434","crash_reports_opt_in":false,"close_to_tray":false})"},

    // A crash line; install_id is written as null when absent.
    {"crash_record_empty", [] { return crash_record_to_json(CrashRecord{}); },
     R"({"kind":"","location":"","message":"","app_version":"","os":"","at":0,"install_id":null})"},
    {"crash_record_filled",
     [] {
       // The message holds a quote and a newline, which come out as \" and \n. The time is the
       // largest 64-bit unsigned value, and the expected text shows it printed in full digits, not
       // rounded and not in exponent form.
       return crash_record_to_json(CrashRecord{"panic", "src/a.cpp:12", "bad \"x\"\n", "0.0.0",
                                               "linux x86_64", 18446744073709551615ULL, "id-1"});
     },
     R"({"kind":"panic","location":"src/a.cpp:12","message":"bad \"x\"\n","app_version":"0.0.0",)"
     R"("os":"linux x86_64","at":18446744073709551615,"install_id":"id-1"})"},

    // The tester's answer leaves "cleaned" out when absent, never null.
    {"name_check_empty", [] { return name_check_to_json(NameCheck{}); },
     R"({"status":"","new_name":"","reason":""})"},
    {"name_check_compliant_without_cleaned",
     [] {
       // An empty reason is still written as "", while std::nullopt for cleaned drops the key.
       return name_check_to_json(NameCheck{"compliant", "A-01.dwg", "", std::nullopt});
     },
     R"({"status":"compliant","new_name":"A-01.dwg","reason":""})"},
    {"name_check_with_cleaned",
     [] {
       return name_check_to_json(NameCheck{"fix", "A-01.dwg", "case", "a 01.dwg"});
     },
     R"({"status":"fix","new_name":"A-01.dwg","reason":"case","cleaned":"a 01.dwg"})"},
    {"name_check_cleaned_empty_text_is_present",
     [] {
       // An engaged optional that holds empty text is still written, so only nullopt leaves
       // "cleaned" out.
       return name_check_to_json(NameCheck{"review", "x", "r", ""});
     },
     R"({"status":"review","new_name":"x","reason":"r","cleaned":""})"},

    {"scan_result_empty", [] { return scan_result_to_json(ScanResult{}); },
     R"({"root":"","total":0,"compliant":0,"proposals":[],"unreadable":0,"linked_folders":[],"ignored":0})"},
    {"scan_result_filled",
     [] {
       // The positional order is root, total, compliant, proposals, unreadable, linked_folders and
       // ignored. The counts are written as given and are not derived from the proposals.
       ScanResult r{"/jobs/p 1", 7, 5, {}, 2, {"/jobs/p 1/Mill \"Lane\""}, 3};
       r.proposals.push_back({"a b.dwg", "A-B.dwg", "/jobs/p 1/a b.dwg", "fix", "spaces"});
       // In C++ this name is q, a quote, a backslash and .dwg, so the expected text shows \" and
       // \\. The empty new_name is still written.
       r.proposals.push_back({"q\"\\.dwg", "", "/jobs/p 1/q\"\\.dwg", "review", "no field"});
       return scan_result_to_json(r);
     },
     R"({"root":"/jobs/p 1","total":7,"compliant":5,"proposals":[)"
     R"({"old_name":"a b.dwg","new_name":"A-B.dwg","path":"/jobs/p 1/a b.dwg","status":"fix","reason":"spaces"},)"
     R"({"old_name":"q\"\\.dwg","new_name":"","path":"/jobs/p 1/q\"\\.dwg","status":"review","reason":"no field"}],)"
     R"("unreadable":2,"linked_folders":["/jobs/p 1/Mill \"Lane\""],"ignored":3})"},
    // Escapes: named controls, \u00xx for the rest, slash, DEL and non-ASCII as themselves.
    // The folders the ignore rules left out are said only when there are some.
    {"scan_result_ignored_folders",
     [] {
       ScanResult r;
       // With the count nonzero, its key is appended after "ignored". Every other scan case leaves
       // it at zero, and there the key is absent.
       r.ignored_folders = 2;
       return scan_result_to_json(r);
     },
     R"({"root":"","total":0,"compliant":0,"proposals":[],"unreadable":0,"linked_folders":[],"ignored":0,"ignored_folders":2})"},
    {"scan_result_escapes",
     [] {
       ScanResult r;
       r.root = std::string("a\tb\x01\x1f\b\f\r/\x7f\xc3\xa9", 12);
       return scan_result_to_json(r);
     },
     "{\"root\":\"a\\tb\\u0001\\u001f\\b\\f\\r/\x7f\xc3\xa9\",\"total\":0,\"compliant\":0,"
     "\"proposals\":[],\"unreadable\":0,\"linked_folders\":[],\"ignored\":0}"},
    {"scan_result_nul_in_text",
     [] {
       ScanResult r;
       r.root = std::string("a\0b", 3);
       return scan_result_to_json(r);
     },
     R"({"root":"a\u0000b","total":0,"compliant":0,"proposals":[],"unreadable":0,"linked_folders":[],"ignored":0})"},

    {"scan_progress_discovering",
     [] {
       // The fields are phase, done and total. A total of 0 while discovering is written as 0, not
       // left out.
       return serialize_scan_progress(ScanProgress{"discovering", 4000, 0});
     },
     R"({"phase":"discovering","done":4000,"total":0})"},
    {"scan_progress_checking_at_the_top_of_the_range",
     [] {
       // Both counters sit at the largest 64-bit unsigned value and must print in full.
       return serialize_scan_progress(
           ScanProgress{"checking", 18446744073709551615u, 18446744073709551615u});
     },
     R"({"phase":"checking","done":18446744073709551615,"total":18446744073709551615})"},

    {"batch_rows_empty", [] { return batch_rows_to_json({}); }, "[]"},
    {"batch_rows_filled",
     [] {
       // Each row gives id, root, created_at, status, count, kind, done, undone and refused.
       // in_progress and refusals are left out and come out as 0 and []. The second row shows a
       // negative id and created_at printed with their sign.
       return batch_rows_to_json({{12, "C:\\Jobs", 1700000000, "applied", 3, "rename", 2, 0, 1},
                                  {-1, "", -5, "planned", 0, "reorg", 0, 0, 0}});
     },
     R"([{"id":12,"root":"C:\\Jobs","created_at":1700000000,"status":"applied","count":3,"kind":"rename",)"
     R"("done":2,"undone":0,"refused":1,"in_progress":0,"refusals":[]},)"
     R"({"id":-1,"root":"","created_at":-5,"status":"planned","count":0,"kind":"reorg",)"
     R"("done":0,"undone":0,"refused":0,"in_progress":0,"refusals":[]}])"},
    {"batch_summary_empty", [] { return serialize_batch_summary(BatchSummary{}); },
     R"({"id":0,"root":"","created_at":0,"status":"","count":0,"kind":"","done":0,"undone":0,"refused":0,"in_progress":0,"refusals":[]})"},

    {"search_result_empty", [] { return serialize_search_result(HistorySearchResult{}); },
     R"({"rows":[],"total":0,"truncated":false,"cap":0})"},
    {"search_result_filled",
     [] {
       HistorySearchResult r;
       // This row gives seven values, so later_batch takes its default and is written as 0; the
       // next row sets it to 7.
       r.rows.push_back({"/a/x.dwg", "/a/y.dwg", 1024, 4, "rename", "applied", 1700000001});
       r.rows.push_back({"/a/p.dwg", "/a/B/p.dwg", 0, 3, "reorg", "rolledback", 1700000000, 7});
       // The writer echoes these numbers as given. Here total sits above cap with truncated true,
       // and nothing is checked against the rows.
       r.total = 501;
       r.truncated = true;
       r.cap = 500;
       return serialize_search_result(r);
     },
     R"({"rows":[{"old_path":"/a/x.dwg","new_path":"/a/y.dwg","size":1024,"batch_id":4,)"
     R"("batch_kind":"rename","batch_status":"applied","created_at":1700000001,"later_batch":0},)"
     R"({"old_path":"/a/p.dwg","new_path":"/a/B/p.dwg","size":0,"batch_id":3,)"
     R"("batch_kind":"reorg","batch_status":"rolledback","created_at":1700000000,"later_batch":7}],)"
     R"("total":501,"truncated":true,"cap":500})"},
    {"history_row_negative",
     [] {
       // The negative size, batch_id and created_at keep their minus sign.
       return serialize_history_row(HistoryRow{"", "", -1, -2, "", "", -3});
     },
     R"({"old_path":"","new_path":"","size":-1,"batch_id":-2,"batch_kind":"","batch_status":"","created_at":-3,"later_batch":0})"},

    {"apply_result_empty", [] { return serialize_apply_result(ApplyResult{}); },
     R"({"batch_id":0,"applied":0,"skipped":0,"messages":[],"not_done":[]})"},
    {"apply_result_filled",
     [] {
       // The order is batch_id, applied, skipped, messages and not_done. The not_done entry built
       // from two values has no later_batch key, while the one given 3 writes that key last.
       return serialize_apply_result(
           ApplyResult{0,
                       0,
                       2,
                       {"x: refused", "y: \"z\" exists"},
                       {{"/a/x.dwg", "read-only"}, {"/a/y.dwg", "later batch", 3}}});
     },
     R"({"batch_id":0,"applied":0,"skipped":2,"messages":["x: refused","y: \"z\" exists"],)"
     R"("not_done":[{"old_path":"/a/x.dwg","reason":"read-only"},)"
     R"({"old_path":"/a/y.dwg","reason":"later batch","later_batch":3}]})"},

    {"ai_status_empty", [] { return ai_status_to_json(AiStatus{}); },
     R"({"provider":"","model":"","ready":false,"needs_key":false,"ollama_url":""})"},
    {"ai_status_filled",
     [] {
       // The positional order is provider, model, ready, needs_key and ollama_url.
       return ai_status_to_json(
           AiStatus{"ollama", "llama3.1", true, false, "http://localhost:11434"});
     },
     R"({"provider":"ollama","model":"llama3.1","ready":true,"needs_key":false,"ollama_url":"http://localhost:11434"})"},

    {"xref_edge", [] { return serialize_xref_edge(sample_edge()); }, kEdgeJson},
    {"xref_edge_empty", [] { return serialize_xref_edge(XrefEdge{}); },
     R"({"host_path":"","host_name":"","block":"","raw_path":"","referenced_name":""})"},
    {"xref_reference",
     [] {
       // The same edge given twice is written twice, so the writer keeps repeated hosts in their
       // order.
       return serialize_xref_reference(
           XrefReference{"B.dwg", {sample_edge(), sample_edge()}, true});
     },
     R"({"referenced_name":"B.dwg","hosts":[)" + kEdgeJson + "," + kEdgeJson +
         R"(],"present":true})"},
    {"xref_reference_empty", [] { return serialize_xref_reference(XrefReference{}); },
     R"({"referenced_name":"","hosts":[],"present":false})"},
    {"xref_impact_warning_empty", [] { return serialize_xref_impact_warning(XrefImpactWarning{}); },
     R"({"target_name":"","target_path":"","hosts":[]})"},
    {"xref_impact_warning",
     [] {
       // One edge in the warning yields exactly one spliced copy of kEdgeJson inside "hosts".
       return serialize_xref_impact_warning(
           XrefImpactWarning{"B.dwg", "/r/B.dwg", {sample_edge()}});
     },
     R"({"target_name":"B.dwg","target_path":"/r/B.dwg","hosts":[)" + kEdgeJson + "]}"},
    // No hosts: zero counts, empty arrays and the note before "edges".
    {"xref_graph_empty",
     [] {
       XrefGraphResult r;
       // Only the note is set, and in this record its key comes before "edges".
       r.note = "No drawings.";
       return xref_graph_to_json(r);
     },
     R"({"hosts_scanned":0,"hosts_unreadable":0,"dwg_hosts_skipped":0,"dwgread_available":false,)"
     R"("note":"No drawings.","edges":[],"references":[],"unreadable":[]})"},
    {"xref_graph_filled",
     [] {
       // The positional order is hosts_scanned, hosts_unreadable, dwg_hosts_skipped,
       // dwgread_available, note, edges and references. unreadable is filled afterwards and
       // written last, as host_path and reason pairs.
       XrefGraphResult r{3, 1, 2, true, "n", {sample_edge()}, {}};
       r.references.push_back({"B.dwg", {sample_edge()}, false});
       r.references.push_back({"C.dwg", {}, true});
       r.unreadable.push_back({"/r/bad.dxf", "not a readable DXF drawing"});
       return xref_graph_to_json(r);
     },
     R"({"hosts_scanned":3,"hosts_unreadable":1,"dwg_hosts_skipped":2,"dwgread_available":true,)"
     R"("note":"n","edges":[)" +
         kEdgeJson + R"(],"references":[{"referenced_name":"B.dwg","hosts":[)" + kEdgeJson +
         R"(],"present":false},{"referenced_name":"C.dwg","hosts":[],"present":true}],)"
         R"("unreadable":[{"host_path":"/r/bad.dxf","reason":"not a readable DXF drawing"}]})"},
    // "edges" is a count here, and the note comes last.
    {"xref_impact_empty", [] { return xref_impact_to_json(XrefImpactResult{}); },
     R"({"hosts_scanned":0,"hosts_unreadable":0,"dwg_hosts_skipped":0,"dwgread_available":false,)"
     R"("edges":0,"warnings":[],"note":"","unreadable":[]})"},
    {"xref_impact_filled",
     [] {
       // The edge count 9 is written as given, although only one warning is present. Here the note
       // goes after warnings, unlike in the graph record.
       XrefImpactResult r{4, 0, 1, false, 9, {}, "skipped 1"};
       r.warnings.push_back({"B.dwg", "/r/B.dwg", {sample_edge()}});
       return xref_impact_to_json(r);
     },
     R"({"hosts_scanned":4,"hosts_unreadable":0,"dwg_hosts_skipped":1,"dwgread_available":false,)"
     R"("edges":9,"warnings":[{"target_name":"B.dwg","target_path":"/r/B.dwg","hosts":[)" +
         kEdgeJson + R"(]}],"note":"skipped 1","unreadable":[]})"},

    {"repath_empty", [] { return repath_result_to_json(RepathResult{}); },
     R"({"mode":"","script_text":"","lisp_text":"","hosts_affected":0,"repaths_total":0,"unresolved":0,)"
     R"("dwg_hosts_skipped":0,"dwgread_available":false,"note":"","per_host":[],"unresolved_references":[],)"
     R"("hosts_scanned":0,"hosts_unreadable":0,"unreadable":[]})"},
    {"repath_filled",
     [] {
       // The positional order is mode, script_text, lisp_text, hosts_affected, repaths_total,
       // unresolved, dwg_hosts_skipped, dwgread_available, note and per_host. The later lists and
       // counters keep their defaults and are written empty or zero. The \r\n and \n come out
       // escaped, and the expected text uses R"J( because the LISP text contains )".
       RepathResult r{
           "batch", "_.-XREF\r\n", "(defun c:DVREPATH ()\n)", 1, 2, 1, 0, true, "Run it.", {}};
       // Each entry is block, old_path and new_path; the empty old_path is still written as "".
       r.per_host.push_back(
           {"C:\\J\\H.dwg", "H.dwg", {{"B1", "", "C:\\J\\B.dwg"}, {"B2", "old.dwg", "new.dwg"}}});
       return repath_result_to_json(r);
     },
     R"J({"mode":"batch","script_text":"_.-XREF\r\n","lisp_text":"(defun c:DVREPATH ()\n)",)J"
     R"("hosts_affected":1,"repaths_total":2,"unresolved":1,"dwg_hosts_skipped":0,"dwgread_available":true,)"
     R"("note":"Run it.","per_host":[{"host_path":"C:\\J\\H.dwg","host_name":"H.dwg","entries":[)"
     R"({"block":"B1","old_path":"","new_path":"C:\\J\\B.dwg"},{"block":"B2","old_path":"old.dwg","new_path":"new.dwg"}]}],)"
     R"("unresolved_references":[],"hosts_scanned":0,"hosts_unreadable":0,"unreadable":[]})"},

    {"planned_move", [] { return serialize_move_plan_row(sample_move()); },
     R"J({"old_path":"/r/a.dwg","new_path":"/r/Arch/a.dwg","rel_old":"(root)","rel_new":"Arch",)J"
     R"("file_name":"a.dwg","moves":true,"collision":false,"path_too_long":true})"},
    {"planned_move_empty", [] { return serialize_move_plan_row(PlannedMove{}); },
     R"({"old_path":"","new_path":"","rel_old":"","rel_new":"","file_name":"","moves":false,"collision":false,)"
     R"("path_too_long":false})"},
    // Appends after what the caller already wrote.
    {"rename_proposal_appended",
     [] {
       // The leading "[" stands for text the caller already wrote. The function appends one object
       // after it and adds no comma or closing bracket.
       std::string out = "[";
       rename_proposal_json(out, RenameProposal{});
       return out;
     },
     R"([{"old_name":"","new_name":"","path":"","status":"","reason":""})"},
    {"reorg_plan_empty", [] { return reorg_plan_to_json(ReorgPlan{}); },
     R"({"root":"","total":0,"plans":[]})"},
    {"reorg_plan_filled",
     [] {
       // A file that stays has equal old and new paths and moves set to false.
       PlannedMove stays{"/r/b.dwg", "/r/b.dwg", "(root)", "", "b.dwg", false, false, false};
       return reorg_plan_to_json(ReorgPlan{"/r", 2, {sample_move(), stays}});
     },
     R"J({"root":"/r","total":2,"plans":[{"old_path":"/r/a.dwg","new_path":"/r/Arch/a.dwg","rel_old":"(root)",)J"
     R"("rel_new":"Arch","file_name":"a.dwg","moves":true,"collision":false,"path_too_long":true},)"
     R"J({"old_path":"/r/b.dwg","new_path":"/r/b.dwg","rel_old":"(root)","rel_new":"","file_name":"b.dwg",)J"
     R"("moves":false,"collision":false,"path_too_long":false}]})"},
    {"layout_preview_empty", [] { return layout_preview_to_json({}); }, "[]"},
    {"layout_preview_filled",
     [] {
       // Each pair is name, then subpath, written in the order given.
       return layout_preview_to_json({{"A-01.dwg", "A/01"}, {"x y.pdf", "Unsorted"}});
     },
     R"([{"name":"A-01.dwg","subpath":"A/01"},{"name":"x y.pdf","subpath":"Unsorted"}])"},

    {"duplicate_report_empty",
     [] {
       // The order is root, total, groups, duplicates and dismissed. The dismissed count is
       // written even when there are no groups.
       return duplicate_report_to_json(DuplicateReport{"/r", 12, 0, {}, 3});
     },
     R"({"root":"/r","total":12,"groups":0,"duplicates":[],"dismissed":3})"},
    // Two groups may carry the same key; a member without times has 0, never null.
    {"duplicate_report_filled",
     [] {
       // groups is set to 2 by hand here; the written count comes from this member and not from
       // the pushed list.
       DuplicateReport r{"C:\\r", 5, 2, {}, 0};
       // Each member is name, path, size, mtime, created, stripped and is_suggested_keeper. Groups
       // are written in push order, even when two share a key.
       r.duplicates.push_back(
           {"plan a",
            "high",
            {{"Plan A.dwg", "C:\\r\\Plan A.dwg", 10, 100, 90, 0, false},
             {"Plan A copy.dwg", "C:\\r\\Plan A copy.dwg", 10, 200, 0, 1, true}}});
       r.duplicates.push_back({"plan a",
                               "review",
                               {{"plan-a.pdf", "/r/plan-a.pdf", 0, 0, 0, 0, true},
                                {"plan_a v2.pdf", "/r/plan_a v2.pdf", 3, 0, 0, 1, false}}});
       return duplicate_report_to_json(r);
     },
     R"({"root":"C:\\r","total":5,"groups":2,"duplicates":[{"key":"plan a","tier":"high","members":[)"
     R"({"name":"Plan A.dwg","path":"C:\\r\\Plan A.dwg","size":10,"mtime":100,"created":90,"stripped":0,"is_suggested_keeper":false},)"
     R"({"name":"Plan A copy.dwg","path":"C:\\r\\Plan A copy.dwg","size":10,"mtime":200,"created":0,"stripped":1,"is_suggested_keeper":true}]},)"
     R"({"key":"plan a","tier":"review","members":[)"
     R"({"name":"plan-a.pdf","path":"/r/plan-a.pdf","size":0,"mtime":0,"created":0,"stripped":0,"is_suggested_keeper":true},)"
     R"({"name":"plan_a v2.pdf","path":"/r/plan_a v2.pdf","size":3,"mtime":0,"created":0,"stripped":1,"is_suggested_keeper":false}]}],)"
     R"("dismissed":0})"},
};

// A parameterized fixture with no state of its own; each table row becomes one test.
class GoldenCompact : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenCompact, WritesTheExactText) {
  // write() runs afresh for each test, and the whole text is compared, so a failure prints both
  // strings in full.
  EXPECT_EQ(GetParam().write(), GetParam().expected);
}

// The name generator uses each row's name as the test's suffix.
INSTANTIATE_TEST_SUITE_P(Records, GoldenCompact, ::testing::ValuesIn(kGoldenCases),
                         [](const auto& info) { return info.param.name; });

// The answers are parsed by the page: a large scan result must still be one valid document
// whose proposals come out in the order of the walk.
TEST(ScanResultJson, LargeResultKeepsEveryProposalInOrder) {
  // Three thousand proposals check that every one comes out, in order, with exactly one comma
  // between neighbours and none after the last.
  ScanResult r{"/big", 3000, 0, {}, 0, {}, 0};
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    r.proposals.push_back(
        {"f" + n + ".dwg", "F-" + n + ".dwg", "/big/f" + n + ".dwg", "fix", "case"});
  }
  const std::string text = scan_result_to_json(r);
  // The expected text is built separately by the same rules: a comma goes only before each element
  // after the first.
  std::string expected = R"({"root":"/big","total":3000,"compliant":0,"proposals":[)";
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    if (i > 0) expected += ',';
    expected += R"({"old_name":"f)" + n + R"(.dwg","new_name":"F-)" + n +
                R"(.dwg","path":"/big/f)" + n + R"(.dwg","status":"fix","reason":"case"})";
  }
  // The tail follows the closed array; unreadable, linked_folders and ignored keep their empty
  // values.
  expected += R"(],"unreadable":0,"linked_folders":[],"ignored":0})";
  EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace dravolint::records
