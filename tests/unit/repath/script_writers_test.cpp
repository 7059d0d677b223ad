/*
 * Checks the two AutoCAD repath writers, render_repath_scr and render_repath_lisp. Each turns a
 * RepathPlan and a trigger phrase from repath_trigger_text into script text. Most tests share one
 * fixture plan and compare whole outputs or exact fragments, so any change to wording or line
 * layout shows up here. Further tables pin the string-escaping helpers, the note composed for the
 * page, and the counts that assemble_repath_result reports.
 */
#include "repath/script_writers.h"

#include <gtest/gtest.h>

namespace dravolint::repath {
namespace {

// Builds one host with two references. As the expected output shows, the fields are the full path,
// then the display name, then entries of block name, saved path and new path. The second entry has
// an empty saved path and a double quote inside its block name, which the two dialects treat
// differently.
RepathPlan one_host_plan() {
  RepathPlan plan;
  plan.per_host.push_back(records::RepathHost{
      "/srv/P/Sheets/A-101.dxf",
      "A-101.dxf",
      {records::RepathEntry{"BASE", "..\\Xrefs\\Base.dwg", "..\\Xrefs\\Base-R2.dwg"},
       records::RepathEntry{"GRID\"X", "", ".\\Grid.dwg"}}});
  return plan;
}

// The last three arguments are printed as given, not counted from the plan. Here they are all
// zero, so the header shows 0 and 0 and no NOTE lines appear.
TEST(ScriptWriters, EmptyPlan) {
  const RepathPlan empty;
  EXPECT_EQ(
      render_repath_scr(empty, repath_trigger_text("repair"), "2026-12-13 14:00", 0, 0, 0),
      ";; ============================================================\n"
      ";; Dravolint - XREF repath script (AutoCAD .scr)\n"
      ";; Generated: 2026-12-13 14:00\n"
      ";; Trigger: broken-reference repair\n"
      ";; Hosts affected: 0   Reference paths to update: 0\n"
      ";;\n"
      ";; HOW TO USE: open each host drawing listed below in AutoCAD, then run this file via\n"
      ";;   Tools > Run Script... (or the SCRIPT command). Each section repaths only that\n"
      ";;   drawing's references; a section run in the wrong drawing simply reports the xref\n"
      ";;   was not found. TEST ON A COPY FIRST, then SAVE each drawing to keep the changes.\n"
      ";; Dravolint never opens or writes drawing contents - AutoCAD applies this script.\n"
      ";; ============================================================\n"
      "\n"
      ";; Nothing to repath - no affected references were found.\n");
  // Even an empty plan defines DVREPATH; its body only prints the nothing-to-repath line and the
  // save reminder.
  EXPECT_EQ(
      render_repath_lisp(empty, repath_trigger_text("normalize"), "now", 0),
      ";; Dravolint - XREF repath (AutoLISP). Load with APPLOAD, then run DVREPATH, or paste\n"
      ";; at the command line. Runs against the CURRENTLY OPEN drawing; references that aren't\n"
      ";; in the open drawing are reported as not found. TEST ON A COPY, then save the drawing.\n"
      ";; Generated: now   Trigger: cloud-path normalization (absolute \u2192 relative)\n"
      "(defun c:DVREPATH ( / )\n"
      "  (princ \"\\nDravolint: nothing to repath.\")\n"
      "  (princ \"\\nDravolint: repath commands sent. Save the drawing to keep the changes.\")\n"
      "  (princ)\n"
      ")\n");
}

TEST(ScriptWriters, OneHostWithNotes) {
  const RepathPlan plan = one_host_plan();
  const std::string scr = render_repath_scr(plan, repath_trigger_text("batch"), "t", 1, 2, 3);
  // The cut starts at the first NOTE, which leaves the header lines to TriggerPerMode; a skipped
  // count of 3 yields the two-line note.
  const std::string body = scr.substr(scr.find(";; NOTE"));
  // Each reference becomes a comment line with the old and new path, then the -XREF Path command
  // on four lines and a blank line. The quote in the block name is dropped from the token, and the
  // empty saved path reads (no saved path).
  EXPECT_EQ(body,
            ";; NOTE: 3 DWG host drawing(s) were NOT scanned (LibreDWG/dwgread not\n"
            ";;   configured); their references are NOT included here.\n"
            ";; ============================================================\n"
            "\n"
            ";; ----- host: A-101.dxf -----\n"
            ";; /srv/P/Sheets/A-101.dxf\n"
            ";; ..\\Xrefs\\Base.dwg  ->  ..\\Xrefs\\Base-R2.dwg\n"
            "_.-XREF\n_Path\n\"BASE\"\n\"..\\Xrefs\\Base-R2.dwg\"\n\n"
            ";; (no saved path)  ->  .\\Grid.dwg\n"
            "_.-XREF\n_Path\n\"GRIDX\"\n\".\\Grid.dwg\"\n\n"
            "\n");
  // The Lisp writer takes only the skipped count, which gives a one-line note before the defun.
  // Each reference is one (command ...) call with doubled backslashes and the quote escaped
  // instead of dropped.
  const std::string lisp = render_repath_lisp(plan, repath_trigger_text("batch"), "t", 3);
  EXPECT_NE(
      lisp.find(";; NOTE: 3 DWG host(s) skipped (no LibreDWG/dwgread).\n(defun c:DVREPATH ( / )\n"
                "  ;; ----- host: A-101.dxf -----\n"
                "  (command \"_.-XREF\" \"_Path\" \"BASE\" \"..\\\\Xrefs\\\\Base-R2.dwg\" \"\")\n"
                "  (command \"_.-XREF\" \"_Path\" \"GRID\\\"X\" \".\\\\Grid.dwg\" \"\")\n"),
      std::string::npos)
      << lisp;
  EXPECT_EQ(lisp.find('\r'), std::string::npos);
}

// A saved script is read by the CAD user who runs it: its comments say what it does and how
// to run it, never what the program's makers mean to build next.
TEST(ScriptWriters, OnlyWordsForTheCadUser) {
  // Two plans by three modes by two skipped counts give 12 combinations and 24 texts, so every
  // header, note and body wording is searched.
  const RepathPlan plans[] = {RepathPlan{}, one_host_plan()};
  for (const RepathPlan& plan : plans) {
    for (const char* mode : {"batch", "repair", "normalize"}) {
      for (const std::uint64_t skipped : {0, 2}) {
        const std::string texts[] = {
            render_repath_scr(plan, repath_trigger_text(mode), "t", 1, 2, skipped),
            render_repath_lisp(plan, repath_trigger_text(mode), "t", skipped)};
        for (const std::string& text : texts) {
          for (const char* word : {"TODO", "FIXME", "future", "XXX"}) {
            EXPECT_EQ(text.find(word), std::string::npos) << mode << ": " << word << "\n" << text;
          }
        }
      }
    }
  }
}

// Each mode names its trigger in both headers; the normalize arrow is U+2192.
TEST(ScriptWriters, TriggerPerMode) {
  // The .scr header keeps the trigger on its own line, between Generated and the counts. The Lisp
  // header puts Generated and Trigger on one line, three spaces apart.
  const std::pair<const char*, const char*> cases[] = {
      {"batch", "after a rename/move batch"},
      {"repair", "broken-reference repair"},
      {"normalize", "cloud-path normalization (absolute \u2192 relative)"},
  };
  for (const auto& [mode, trigger] : cases) {
    EXPECT_EQ(repath_trigger_text(mode), trigger);
    const RepathPlan plan = one_host_plan();
    const std::string scr =
        render_repath_scr(plan, repath_trigger_text(mode), "2026-03-01 09:00", 1, 2, 0);
    EXPECT_NE(scr.find(";; Generated: 2026-03-01 09:00\n;; Trigger: " + std::string(trigger) +
                       "\n;; Hosts affected: 1   Reference paths to update: 2\n"),
              std::string::npos)
        << mode;
    const std::string lisp =
        render_repath_lisp(plan, repath_trigger_text(mode), "2026-03-01 09:00", 0);
    EXPECT_NE(lisp.find(";; Generated: 2026-03-01 09:00   Trigger: " + std::string(trigger) +
                        "\n(defun c:DVREPATH ( / )\n"),
              std::string::npos)
        << mode;
    // assemble_repath_result is given the mode key, not the phrase, yet its script text must still
    // contain the phrase.
    EXPECT_EQ(assemble_repath_result(plan, mode, "t", 0, true).script_text.find(trigger) !=
                  std::string::npos,
              true);
  }
}

// Texts from the page and from drawings reach AutoCAD: no control character survives in a
// comment, a header or a token, and strings are escaped for their dialect.
TEST(ScriptWriters, EscapingTable) {
  struct Case {
    std::string in;
    std::string stripped;
    std::string script;
    std::string lisp;
  };
  // The columns are: input, strip_line_breaks result, .scr literal, Lisp literal. Stripping
  // removes control bytes such as CR, LF, NUL, ESC, DEL, tab and the C1 control U+0085, while
  // UTF-8 letters stay. The .scr literal also drops the double quote and keeps a backslash single.
  // The Lisp literal escapes both, so a one-backslash path gains a second backslash there.
  const Case cases[] = {
      {"a\"b", "a\"b", "\"ab\"", "\"a\\\"b\""},
      {"C:\\x", "C:\\x", "\"C:\\x\"", "\"C:\\\\x\""},
      {"a\r\nb", "ab", "\"ab\"", "\"ab\""},
      {std::string("a\0b", 3), "ab", "\"ab\"", "\"ab\""},
      {"a\x1b[2Jb\x7f", "a[2Jb", "\"a[2Jb\"", "\"a[2Jb\""},
      {"a\u0085b\tc", "abc", "\"abc\"", "\"abc\""},
      {"Ω-plan é", "Ω-plan é", "\"Ω-plan é\"", "\"Ω-plan é\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strip_line_breaks(c.in), c.stripped);
    EXPECT_EQ(script_string_literal(c.in), c.script);
    EXPECT_EQ(lisp_string_literal(c.in), c.lisp);
  }
  // The generation time comes from the page: a line break in it cannot add a script line.
  const std::string scr = render_repath_scr({}, "t", "today\n_.ERASE\x1b", 0, 0, 0);
  // The newline and the escape byte vanish, so the injected _.ERASE ends up inside the Generated
  // comment line.
  EXPECT_NE(scr.find(";; Generated: today_.ERASE\n"), std::string::npos);
}

// The lead sentence always comes first, and each sentence ends with a space. Passing false with 3
// adds the dwgread hint and the not-scanned count; a nonzero third argument adds the
// unresolved-references sentence.
TEST(ScriptWriters, Note) {
  const std::string lead =
      "The script is a text artifact you run inside AutoCAD - Dravolint never opens or writes "
      "drawing contents. "
      "Test on a copy and keep your change log / Undo as the safety net. ";
  EXPECT_EQ(compose_repath_note(true, 0, 0), lead);
  EXPECT_EQ(compose_repath_note(false, 3, 0),
            lead +
                "DWG host drawings need LibreDWG (dwgread) - put it on PATH or set DWGREAD to "
                "include them. "
                "3 DWG host(s) were not scanned, so their references are not in this script. ");
  EXPECT_EQ(
      compose_repath_note(true, 0, 2),
      lead +
          "2 reference(s) needed a fix but couldn't be resolved automatically (no in-folder match, "
          "ambiguous, or outside the synced tree) - review these by hand. ");
  // The result's counts come from the plan: one host with two entries gives 1 and 2, and the mode
  // key is echoed back.
  const auto result = assemble_repath_result(one_host_plan(), "batch", "t", 0, true);
  EXPECT_EQ(result.hosts_affected, 1u);
  EXPECT_EQ(result.repaths_total, 2u);
  EXPECT_EQ(result.mode, "batch");
}

}  // namespace
}  // namespace dravolint::repath
