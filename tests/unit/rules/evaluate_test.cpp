/*
 * Checks evaluate_file_name end to end. Each table case names a standard from the factory map
 * below, compiles a fresh Ruleset with compile_or_fail and compares the verdict's kind, proposed
 * name and reason with exact expected strings. Further suites feed composed and decomposed Unicode
 * spellings of the same name and check that both get one verdict and that each proposal keeps its
 * own form. Smaller tests cover split_extension, preview_cleaned_name and status_word. The last
 * test checks that one CompiledRuleset, shared read-only by eight threads, gives the same verdicts
 * as a serial run.
 */
#include "rules/evaluate.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>

#include "rules/builtins.h"
#include "support/standards.h"
#include "text/utf8.h"

namespace dravolint::rules {
namespace {

using namespace dravolint::testing;
using Kind = NameVerdict::Kind;

const std::string kDash = "\xE2\x80\x94";  // —
const std::string kEnDash = "\xE2\x80\x93";
const std::string kOpen = "\xE2\x80\x9C";
const std::string kClose = "\xE2\x80\x9D";

// Builds the exact review text for a part-count mismatch. The labels and the separator sit between
// curly quotes, and the three clauses are joined by spaced dashes. For example, count_message(kA,
// "2" + kEnDash + "3 parts", "-", 1) ends in "but this has 1", which is what "A.dwg" must produce
// under standard A.
std::string count_message(const std::string& labels, const std::string& count_text,
                          const std::string& separator, int parts) {
  return "the name should look like " + kOpen + labels + kClose + " " + kDash + " " + count_text +
         " separated by " + kOpen + separator + kClose + " " + kDash + " but this has " +
         std::to_string(parts);
}

// Returns a copy of the first built-in preset whose name starts with prefix; rfind at position 0
// is a starts-with test. If nothing matches, it records a non-fatal gtest failure and returns an
// empty Ruleset, so the calling test goes on and fails on its own expectations.
records::Ruleset builtin_named(const std::string& prefix) {
  for (records::Ruleset& r : builtin_presets()) {
    if (r.name.rfind(prefix, 0) == 0) return r;
  }
  ADD_FAILURE() << "no built-in standard " << prefix;
  return {};
}

// The standards of the table, by name.
const std::map<std::string, std::function<Ruleset()>>& standards() {
  // A function-local static, built once on first use. Each entry is a factory, so every case gets
  // a fresh Ruleset and a change made for one case cannot leak into another. Lookups use .at, so a
  // misspelled standard name throws instead of adding an empty entry.
  static const std::map<std::string, std::function<Ruleset()>> all = {
      {"A", [] { return standard_a(); }},
      {"A_pdf_only",
       [] {
         Ruleset r = standard_a();
         // Only pdf is allowed. The .dwg cases under this standard are refused on their extension,
         // while a name with no extension still passes (no_extension_not_refused).
         r.allowed_ext = {"pdf"};
         return r;
       }},
      {"A_dwg_scope",
       [] {
         Ruleset r = standard_a();
         // The scope entries carry blanks, a dot and upper case. The inside_scope case still
         // expects them to cover a plain lower-case .dwg file, while notes.txt and README are left
         // alone as compliant.
         r.apply_ext = {" .DWG ", "dwg "};
         return r;
       }},
      {"A_slash_cleanup",
       [] {
         Ruleset r = standard_a();
         // Turning dashes into slashes makes clean-up produce a path separator, which the cases
         // expect to be refused for safety rather than proposed.
         r.transforms = {{"-", "/", false}};
         return r;
       }},
      {"A_title",
       [] {
         Ruleset r = standard_a();
         // The last flag decides whether the title may be left out: with false, an empty or
         // missing title is a review, while the A_title_optional variant drops an empty title
         // instead.
         r.title = records::Title{"Title", " - ", Case::asis, false};
         return r;
       }},
      {"A_title_optional",
       [] {
         Ruleset r = standard_a();
         r.title = records::Title{"Title", " - ", Case::asis, true};
         return r;
       }},
      {"A_title_cased",
       [] {
         Ruleset r = standard_a();
         r.title = records::Title{"Title", " - ", Case::title, false};
         return r;
       }},
      {"free_text", [] { return standard({field("Name", FieldKind::Text{}, Case::lower)}, "-"); }},
      {"free_text_double_separator",
       [] { return standard({field("Name", FieldKind::Text{}, Case::upper)}, "_-"); }},
      {"dated",
       [] {
         // The date pattern holds its own dashes. The cases expect it to count as three parts, so
         // a well-formed name has four parts (date_count), and a date split by underscores is
         // joined back with dashes.
         return standard({field("Project", FieldKind::Text{}, Case::upper),
                          field("Date", FieldKind::Date{"YYYY-MM-DD"})},
                         "_");
       }},
      {"all_optional",
       [] {
         return standard({field("A", FieldKind::Text{}, Case::asis, true),
                          field("B", FieldKind::Text{}, Case::asis, true)});
       }},
      {"ambiguous",
       [] {
         // With two optional text fields, "foo-X" could be read with X as A in more than one way.
         // The two_assignments_no_reorder case expects no reordering then, only a refusal of A.
         return standard({field("A", FieldKind::Enum{{"X"}}),
                          field("B", FieldKind::Text{}, Case::asis, true),
                          field("C", FieldKind::Text{}, Case::asis, true)});
       }},
      {"cleanup",
       [] {
         Ruleset r = standard_a();
         // The first rule removes "sheet" in any case together with the blanks after it, then
         // blanks become dashes. Traced: "a Sheet 101" becomes "a 101", then "a-101", and field
         // checks make it "A-101.dwg".
         r.transforms = {{"(?i)sheet\\s*", "", true}, {"\\s+", "-", true}};
         return r;
       }},
      {"cleanup_grows",
       [] {
         Ruleset r = standard({field("Name", FieldKind::Text{}, Case::lower)});
         // An empty pattern adds "ab" without consuming anything, so every pass lengthens the
         // name. cleanup_capped expects evaluation to stop once the name passes 1024 bytes.
         r.transforms = {{"(?:)", "ab", true}};
         return r;
       }},
      {"cleanup_unstable",
       [] {
         Ruleset r = standard({field("Name", FieldKind::Text{}, Case::lower)});
         // Anchoring at the start prepends another "x" on every pass, so the result never settles.
         // The cleanup_unstable case expects a hand-rename review instead of a proposal.
         r.transforms = {{"^", "x", false}};
         return r;
       }},
      {"iso", [] { return builtin_named("ISO 19650"); }},
      {"pdsr", [] { return builtin_named("Project-Discipline-Sheet-Rev"); }},
      {"ncs", [] { return builtin_named("NCS-compatible"); }},
      {"epc", [] { return builtin_named("EPC"); }},
      {"general", [] { return default_ruleset(); }},
  };
  return all;
}

// One table row. For verdicts other than a proposed rename, proposed stays empty, and reason is
// compared byte for byte.
struct EvalCase {
  std::string name;
  std::string standard;
  std::string file_name;
  Kind kind;
  std::string proposed;
  std::string reason;
};

// The label string that standard A's part-count messages quote.
const std::string kA = "Discipline-Sheet-Rev";

// Expected reasons list each change note in field order after "fixed: ". A change of separators,
// blanks or title padding alone gives "normalized to the standard". Every review carries exactly
// one reason.
const EvalCase kEvaluations[] = {
    {"compliant", "A", "A-101-R2.dwg", Kind::Compliant, "", ""},
    {"case_padding_extension", "A", "a-7.DWG", Kind::Fix, "A-007.dwg",
     "fixed: extension, Discipline case, Sheet zero-padding"},
    {"reordered", "A", "007-A.dwg", Kind::Fix, "A-007.dwg",
     "fixed: reordered to match the standard"},
    {"reordered_with_notes", "A", "101-a-r3.dwg", Kind::Fix, "A-101-R3.dwg",
     "fixed: reordered to match the standard, Discipline case, Rev case"},
    {"too_few_parts", "A", "A.dwg", Kind::Review, "",
     count_message(kA, "2" + kEnDash + "3 parts", "-", 1)},
    {"separators_unified", "A", "A_101 R2.dwg", Kind::Fix, "A-101-R2.dwg",
     "normalized to the standard"},
    {"trailing_dot", "A", "A-101-R2.dwg.", Kind::Fix, "A-101-R2.dwg",
     "fixed: removed trailing dots/spaces"},
    {"trailing_blanks_and_dots", "A", "A-101-R2.dwg . ", Kind::Fix, "A-101-R2.dwg",
     "fixed: removed trailing dots/spaces"},
    {"trailing_tab_is_kept", "A_pdf_only", "A-101-R2.dwg\t", Kind::Review, "",
     "extension .dwg\t is not in the allowed list"},
    {"too_many_parts", "A", "A-101-X-R2.dwg", Kind::Review, "",
     count_message(kA, "2" + kEnDash + "3 parts", "-", 4)},
    {"unknown_code", "A", "X-101.dwg", Kind::Review, "", "Discipline: 'X' is not an allowed value"},
    {"non_ascii_code", "A", "\xC3\x84-101.dwg", Kind::Review, "",
     "Discipline: '\xC3\x84' is not an allowed value"},
    {"no_extension_is_fine", "A", "A-101", Kind::Compliant, "", ""},
    {"dot_first_is_no_extension", "A", ".A-101", Kind::Review, "",
     "Discipline: '.A' is not an allowed value"},
    {"empty_name", "A", "", Kind::Review, "", count_message(kA, "2" + kEnDash + "3 parts", "-", 0)},
    {"backslash_in_name", "A", "A\\101.dwg", Kind::Review, "",
     "cleanup rule produced a path separator " + kDash + " refused for safety"},
    {"extension_not_allowed", "A_pdf_only", "A-101.DWG", Kind::Review, "",
     "extension .DWG is not in the allowed list"},
    {"no_extension_not_refused", "A_pdf_only", "A-101", Kind::Compliant, "", ""},
    {"outside_scope", "A_dwg_scope", "notes.txt", Kind::Compliant, "", ""},
    {"outside_scope_no_extension", "A_dwg_scope", "README", Kind::Compliant, "", ""},
    {"inside_scope", "A_dwg_scope", "a-7.dwg", Kind::Fix, "A-007.dwg",
     "fixed: Discipline case, Sheet zero-padding"},
    {"cleanup_makes_slash", "A_slash_cleanup", "A-101.dwg", Kind::Review, "",
     "cleanup rule produced a path separator " + kDash + " refused for safety"},
    {"cleanup_note_first", "cleanup", "a Sheet 101.DWG", Kind::Fix, "A-101.dwg",
     "fixed: cleanup, extension, Discipline case"},
    {"empty_title_required", "A_title", "A-101 - .dwg", Kind::Review, "",
     "missing the title after ' - '"},
    {"missing_title_required", "A_title", "A-101.dwg", Kind::Review, "",
     "missing the title after ' - '"},
    {"empty_title_optional", "A_title_optional", "A-101 - .dwg", Kind::Fix, "A-101.dwg",
     "normalized to the standard"},
    {"title_cased", "A_title_cased", "A-101 - GROUND FLOOR PLAN.dwg", Kind::Fix,
     "A-101 - Ground floor plan.dwg", "fixed: title case"},
    {"title_searched_from_left", "A_title", "A-101 - North-east elevation - sheet 2.dwg",
     Kind::Compliant, "", ""},
    {"title_trimmed", "A_title", "A-101 -   plan  .dwg", Kind::Fix, "A-101 - plan.dwg",
     "normalized to the standard"},
    {"free_text", "free_text", "My Drawing (final).dwg", Kind::Fix, "my-drawing-final.dwg",
     "fixed: Name format"},
    {"free_text_nothing_usable", "free_text", "---.dwg", Kind::Review, "",
     "name has no usable characters"},
    {"free_text_non_ascii", "free_text",
     "\xC3\x89"
     "cole Plan \xCE\xA9.dwg",
     Kind::Fix,
     "\xC3\xA9"
     "cole-plan-\xCF\x89.dwg",
     "fixed: Name format"},
    {"free_text_final_sigma", "free_text", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 1.dwg", Kind::Fix,
     "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82-1.dwg", "fixed: Name format"},
    {"free_text_arabic_indic_digits", "free_text", "plan \xD9\xA3\xD9\xA4.dwg", Kind::Fix,
     "plan-\xD9\xA3\xD9\xA4.dwg", "fixed: Name format"},
    {"free_text_case_note", "free_text", "Plan.dwg", Kind::Fix, "plan.dwg", "fixed: Name case"},
    {"free_text_separator_trimmed", "free_text_double_separator", "-a b_.dwg", Kind::Fix,
     "A_-B.dwg", "fixed: Name format"},
    {"date_spans_three_parts", "dated", "PRJ_2024-01-05.pdf", Kind::Compliant, "", ""},
    {"date_joined_back", "dated", "PRJ_2024_01_05.pdf", Kind::Fix, "PRJ_2024-01-05.pdf",
     "normalized to the standard"},
    {"date_refused", "dated", "PRJ_2024-13-05.pdf", Kind::Review, "",
     "Date: doesn't match the date format YYYY-MM-DD"},
    {"date_count", "dated", "PRJ_20240105.pdf", Kind::Review, "",
     count_message("Project_Date", "4 parts", "_", 2)},
    {"all_optional_no_parts", "all_optional", "--.dwg", Kind::Review, "",
     "name has no usable characters"},
    {"two_assignments_no_reorder", "ambiguous", "foo-X.dwg", Kind::Review, "",
     "A: 'foo' is not an allowed value"},
    // Clean-up that multiplies the name is stopped, and so is one that never settles.
    {"cleanup_capped", "cleanup_grows", std::string(600, 'a') + ".dwg", Kind::Review, "",
     "cleanup rules made the name longer than 1024 bytes"},
    {"cleanup_unstable", "cleanup_unstable", "plan.dwg", Kind::Review, "",
     "the standard gives no stable name for this file " + kDash + " rename it by hand"},
    {"invalid_utf8", "A", "A-\xFF.dwg", Kind::Review, "", "the name is not valid UTF-8 text"},
    // The built-in standards.
    {"iso_compliant", "iso", "PRJ-ARC-ZZ-01-DR-A-0001_Ground floor plan.dwg", Kind::Compliant, "",
     ""},
    {"iso_without_title", "iso", "PRJ-ARC-ZZ-01-DR-A-0001.pdf", Kind::Compliant, "", ""},
    {"iso_fixed", "iso", "prj-arc-zz-01-dr-a-1.DWG", Kind::Fix, "PRJ-ARC-ZZ-01-DR-A-0001.dwg",
     "fixed: extension, Project case, Originator case, Volume_System case, Type case, Role case, "
     "Number zero-padding"},
    {"iso_extension", "iso", "PRJ-ARC-ZZ-01-DR-A-0001.txt", Kind::Review, "",
     "extension .txt is not in the allowed list"},
    {"iso_count", "iso", "PRJ-ARC-01-DR-A-0001.dwg", Kind::Review, "",
     count_message("Project-Originator-Volume_System-Level_Location-Type-Role-Number", "7 parts",
                   "-", 6)},
    {"iso_control_character_in_title", "iso", "PRJ-ARC-ZZ-01-DR-A-0001_plan\nv2.DWG", Kind::Review,
     "",
     "the proposed name would hold a path separator or control character " + kDash +
         " rename the file by hand"},
    {"pdsr_fixed", "pdsr", "Tower-a-12-revb.dwg", Kind::Fix, "TOWER-A-012-RevB.dwg",
     "fixed: Project case, Discipline case, Sheet zero-padding, Revision case"},
    {"pdsr_without_revision", "pdsr", "TOWER-A-012.dwg", Kind::Compliant, "", ""},
    {"ncs_one_part", "ncs", "A101.dwg", Kind::Review, "",
     count_message("Discipline-SheetNumber-Supplemental", "2" + kEnDash + "3 parts", "-", 1)},
    {"ncs_case", "ncs", "a-101.pdf", Kind::Fix, "A-101.pdf", "fixed: Discipline case"},
    {"ncs_sheet_pattern", "ncs", "A-100.pdf", Kind::Review, "",
     "SheetNumber: does not match the required pattern"},
    {"epc_compliant", "epc", "P1-ABC-U10-PR-PID-001-R1.pdf", Kind::Compliant, "", ""},
    {"epc_fixed", "epc", "p1-abc-u10-pr-pid-1-IFA.pdf", Kind::Fix, "P1-ABC-U10-PR-PID-001-IFA.pdf",
     "fixed: Project case, Originator case, Area case, Discipline case, DocType case, Sequence "
     "zero-padding"},
    // The pattern is checked before the field's case is applied.
    {"epc_revision_pattern_is_case_sensitive", "epc", "P1-ABC-U10-PR-PID-001-ifc.pdf", Kind::Review,
     "", "Revision: does not match the required pattern"},
    {"general", "general", "Ground Floor Plan.DWG", Kind::Fix, "ground-floor-plan.dwg",
     "fixed: extension, Name format"},
};

class Evaluate : public ::testing::TestWithParam<EvalCase> {};

TEST_P(Evaluate, GivesTheVerdict) {
  const EvalCase& c = GetParam();
  // The ruleset is compiled per case, so a compile failure is reported against the case that needs
  // it.
  const CompiledRuleset compiled = compile_or_fail(standards().at(c.standard)());
  const NameVerdict verdict = evaluate_file_name(c.file_name, compiled);
  // Kinds are compared as ints so gtest can print them; status_word adds the readable verdict when
  // they differ.
  EXPECT_EQ(static_cast<int>(verdict.kind), static_cast<int>(c.kind)) << status_word(verdict);
  EXPECT_EQ(verdict.proposed, c.proposed);
  EXPECT_EQ(verdict.reason, c.reason);
}

// The case name becomes the test-name suffix, so each name must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, Evaluate, ::testing::ValuesIn(kEvaluations),
                         [](const auto& i) { return i.param.name; });

// The same visible name typed composed and decomposed (as names copied from a Mac are):
// a combining mark belongs to its letter, so both forms get one verdict and each proposal
// keeps its own form. (The reasons may differ in one word: a change note says "case" only
// for a change of ASCII letters.)
struct FormsCase {
  // Test-name suffix; the standard key is looked up in standards().
  std::string name;
  std::string standard;
  std::string composed;
  std::string decomposed;
  Kind kind;
  std::string composed_proposed;
  std::string decomposed_proposed;
};

// Only the dotted-capital-I case expects both spellings to end in the same proposal: lower-casing
// yields i plus a combining mark, which must still pass the check that follows.
const FormsCase kForms[] = {
    {"general_acute", "general", "Caf\xC3\xA9-A-108.dwg", "Cafe\xCC\x81-A-108.dwg", Kind::Fix,
     "caf\xC3\xA9-a-108.dwg", "cafe\xCC\x81-a-108.dwg"},
    // Lower-cased, a dotted capital I is i + U+0307: that mark must survive the re-check.
    {"general_dotted_capital_i", "general", "\xC4\xB0stanbul.dwg", "I\xCC\x87stanbul.dwg",
     Kind::Fix, "i\xCC\x87stanbul.dwg", "i\xCC\x87stanbul.dwg"},
    {"coded_acute", "pdsr", "Caf\xC3\xA9-A-108.dwg", "Cafe\xCC\x81-A-108.dwg", Kind::Fix,
     "CAF\xC3\x89-A-108.dwg", "CAFE\xCC\x81-A-108.dwg"},
    {"compliant_both_ways", "general", "caf\xC3\xA9-a-108.dwg", "cafe\xCC\x81-a-108.dwg",
     Kind::Compliant, "", ""},
};

class Forms : public ::testing::TestWithParam<FormsCase> {};

// Both spellings are evaluated against the same compiled standard, and each is held to its own
// expected proposal.
TEST_P(Forms, ComposedAndDecomposedNamesGetOneVerdict) {
  const FormsCase& c = GetParam();
  const CompiledRuleset compiled = compile_or_fail(standards().at(c.standard)());
  const NameVerdict composed = evaluate_file_name(c.composed, compiled);
  const NameVerdict decomposed = evaluate_file_name(c.decomposed, compiled);
  EXPECT_EQ(static_cast<int>(composed.kind), static_cast<int>(c.kind)) << composed.reason;
  EXPECT_EQ(static_cast<int>(decomposed.kind), static_cast<int>(c.kind)) << decomposed.reason;
  EXPECT_EQ(composed.proposed, c.composed_proposed);
  EXPECT_EQ(decomposed.proposed, c.decomposed_proposed);
}

INSTANTIATE_TEST_SUITE_P(Rules, Forms, ::testing::ValuesIn(kForms),
                         [](const auto& i) { return i.param.name; });

// A code list value typed on Windows (composed) and the same name saved on a Mac
// (decomposed): an allowed value is allowed in either form, and a proposal keeps the form
// of the name it fixes.
struct CodeListCase {
  std::string name;
  std::string file_name;
  Kind kind;
  std::string proposed;
  std::string reason;
};

// The literal is split so that the hex escape ends before "ade"; a, d and e are hex digits and
// would otherwise be read into the escape. The other split literals in these files split for the
// same reason.
const std::string kFacadeComposed =
    "Fa\xC3\xA7"
    "ade";
const std::string kFacadeDecomposed =
    "Fac\xCC\xA7"
    "ade";

// The enum holds only the composed spelling. The decomposed one must still be accepted, while a
// spelling without the mark is refused.
const CodeListCase kCodeLists[] = {
    {"composed_value", kFacadeComposed + "-001.dwg", Kind::Compliant, "", ""},
    {"decomposed_value", kFacadeDecomposed + "-001.dwg", Kind::Compliant, "", ""},
    {"composed_value_fixed", kFacadeComposed + "-1.dwg", Kind::Fix, kFacadeComposed + "-001.dwg",
     "fixed: Number zero-padding"},
    {"decomposed_value_fixed_in_its_own_form", kFacadeDecomposed + "-1.dwg", Kind::Fix,
     kFacadeDecomposed + "-001.dwg", "fixed: Number zero-padding"},
    {"value_not_in_the_list", "Facade-001.dwg", Kind::Review, "",
     "Zone: 'Facade' is not an allowed value"},
};

class CodeLists : public ::testing::TestWithParam<CodeListCase> {};

TEST_P(CodeLists, AreJudgedInTheComposedForm) {
  const CodeListCase& c = GetParam();
  // The standard is built inline from an enum holding the composed value and a three-digit
  // sequence, so every case shares one two-part layout.
  const CompiledRuleset compiled =
      compile_or_fail(standard({field("Zone", FieldKind::Enum{{kFacadeComposed, "Core"}}),
                                field("Number", FieldKind::Sequence{3})}));
  const NameVerdict verdict = evaluate_file_name(c.file_name, compiled);
  EXPECT_EQ(static_cast<int>(verdict.kind), static_cast<int>(c.kind)) << verdict.reason;
  EXPECT_EQ(verdict.proposed, c.proposed);
  EXPECT_EQ(verdict.reason, c.reason);
}

INSTANTIATE_TEST_SUITE_P(Rules, CodeLists, ::testing::ValuesIn(kCodeLists),
                         [](const auto& i) { return i.param.name; });

// A combining mark at the very start, or after a blank, has no letter to join. The general
// standard then treats it as a separator: a leading mark vanishes, and "a <mark>b" becomes "a-b".
TEST(Evaluate, AMarkWithNoLetterBeforeItIsASeparator) {
  const CompiledRuleset general = compile_or_fail(standards().at("general")());
  EXPECT_EQ(evaluate_file_name("\xCC\x81plan.dwg", general).proposed, "plan.dwg");
  EXPECT_EQ(evaluate_file_name("a \xCC\x81"
                               "b.dwg",
                               general)
                .proposed,
            "a-b.dwg");
}

struct SplitCase {
  std::string name;
  std::string stem;
  std::optional<std::string> extension;
};

// Splitting is at the last dot. A dot in first place or in last place leaves no extension, and the
// stem keeps that dot.
const SplitCase kSplits[] = {
    {"plan.dwg", "plan", "dwg"},
    {"a.b.c", "a.b", "c"},
    {".bashrc", ".bashrc", std::nullopt},
    {"plan.", "plan.", std::nullopt},
    {"plan", "plan", std::nullopt},
    {"", "", std::nullopt},
    {"a..b", "a.", "b"},
    {".", ".", std::nullopt},
};

TEST(Evaluate, SplitExtensionAtTheLastDot) {
  for (const SplitCase& c : kSplits) {
    const SplitName split = split_extension(c.name);
    EXPECT_EQ(split.stem, c.stem) << c.name;
    // The extension is copied into an optional<std::string>, so the comparison with the table
    // works whatever optional type split_extension returns.
    EXPECT_EQ(split.extension ? std::optional<std::string>(*split.extension) : std::nullopt,
              c.extension)
        << c.name;
  }
}

TEST(Evaluate, PreviewShowsWhatCleanUpAloneDoes) {
  Ruleset r = standard_a();
  // With no clean-up rules there is nothing to preview, so the result is nullopt.
  EXPECT_EQ(preview_cleaned_name("a b.DWG", compile_or_fail(r)), std::nullopt);
  r.transforms = {{"\\s+", "-", true}, {"(?i)sheet", "", false}};
  const CompiledRuleset c = compile_or_fail(r);
  // Traced: the stem "a  b sheet" becomes "a-b-sheet" after the blank rule, then "a-b-" after the
  // sheet rule. ".DWG" is reattached unchanged, because the preview applies only clean-up and no
  // extension case.
  EXPECT_EQ(preview_cleaned_name("a  b sheet.DWG", c), std::optional<std::string>("a-b-.DWG"));
  // Neither rule matches "ab", so the preview is nullopt.
  EXPECT_EQ(preview_cleaned_name("ab", c), std::nullopt);
  // A name with no dot is all stem, so the blank rule still applies to it.
  EXPECT_EQ(preview_cleaned_name("a b", c), std::optional<std::string>("a-b"));
  // Clean-up never touches the extension, and a rule that restores its input still counts.
  r.transforms = {{"a", "b", false}, {"b", "a", false}};
  // The stem "a" becomes "b" and then "a" again. A preview is still returned because the rules
  // matched, and the extension "a" is never rewritten.
  EXPECT_EQ(preview_cleaned_name("a.a", compile_or_fail(r)), std::optional<std::string>("a.a"));
  r.transforms = {{"-", "/", false}};
  // A preview that would hold a path separator is withheld, as the full evaluation refuses it.
  EXPECT_EQ(preview_cleaned_name("a-b.dwg", compile_or_fail(r)), std::nullopt);
}

TEST(Evaluate, StatusWords) {
  EXPECT_EQ(status_word(NameVerdict::compliant()), "compliant");
  EXPECT_EQ(status_word(NameVerdict::fix("a", "b")), "fix");
  EXPECT_EQ(status_word(NameVerdict::review("c")), "review");
}

// The serial results are the baseline. Each of the eight threads runs three rounds and writes only
// its own vector, so the only state the threads share is the compiled standard and the input
// names.
TEST(Evaluate, OneCompiledStandardServesEightThreads) {
  const CompiledRuleset compiled = compile_or_fail(builtin_named("ISO 19650"));
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    // The 900 names mix fixable lower-case names, compliant titled names and names that need
    // review, so every verdict kind crosses threads.
    names.push_back("prj-arc-zz-0" + std::to_string(i % 10) + "-dr-a-" + std::to_string(i) +
                    ".DWG");
    names.push_back("PRJ-ARC-ZZ-01-DR-A-" + std::to_string(1000 + i) + "_Plan " +
                    std::to_string(i) + ".pdf");
    names.push_back("bad name " + std::to_string(i) + ".dwg");
  }
  std::vector<NameVerdict> serial;
  for (const std::string& n : names) serial.push_back(evaluate_file_name(n, compiled));
  std::vector<std::vector<NameVerdict>> parallel(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        parallel[t].clear();
        for (const std::string& n : names) parallel[t].push_back(evaluate_file_name(n, compiled));
      }
    });
  }
  // All threads are joined before any comparison, so every vector is complete when it is read.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_TRUE(parallel[t] == serial) << "thread " << t;
}

}  // namespace
}  // namespace dravolint::rules
