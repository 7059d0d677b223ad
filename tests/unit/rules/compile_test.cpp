/*
 * Tests compile_ruleset and the helpers around it, each starting from standard_a, or from a
 * standard built from given fields, and changing one thing. Table-driven cases cover the first
 * refusal message for a bad standard, how a date pattern is cut into pieces, which names the
 * ignore globs leave out as files and as folders, and how split_name_parts cuts a name. A
 * brute-force test checks is_ignored's literal shortcut against the compiled regexes over every
 * three-piece name from a table, using ignored_by_regex as the reference. The last test checks the
 * fixed wording of the three message builders.
 */
#include "rules/compile.h"

#include <gtest/gtest.h>

#include <functional>

#include "rules/builtins.h"
#include "support/standards.h"
#include "text/utf8.h"

namespace dravolint::rules {
namespace {

using namespace dravolint::testing;

// One refusal: a change to a fresh standard A, and the error that compile_ruleset must then give.
// prefix_only is for regex errors, where only the text up to the prefix is fixed by the test.
struct RefusalCase {
  std::string name;
  std::function<void(Ruleset&)> change;  // one change to standard A
  std::string message;                   // exact, or the fixed prefix when `prefix_only`
  bool prefix_only = false;
};

// Builds a title named "Title" with its case kept as is, so each case varies only the separator
// and whether the title is optional.
records::Title title_with(std::string separator, bool optional = false) {
  return records::Title{"Title", std::move(separator), Case::asis, optional};
}

// Where one case breaks two rules, the expected message shows which check comes first: the field
// count before the separator, and the fields before the cleanup rules.
const RefusalCase kRefusals[] = {
    {"no_fields", [](Ruleset& r) { r.fields.clear(); }, "a standard needs at least one field"},
    {"no_fields_before_empty_separator", [](Ruleset& r) { r.fields.clear(), r.separator.clear(); },
     "a standard needs at least one field"},
    {"empty_separator", [](Ruleset& r) { r.separator.clear(); }, "a separator is required"},
    {"separator_slash", [](Ruleset& r) { r.separator = "/"; },
     "the field separator can't be a path separator"},
    {"separator_with_colon", [](Ruleset& r) { r.separator = "a:b"; },
     "the field separator can't be a path separator"},
    {"separator_backslash", [](Ruleset& r) { r.separator = "\\"; },
     "the field separator can't be a path separator"},
    {"separator_control", [](Ruleset& r) { r.separator = "\t"; },
     "the field separator can't contain a control character"},
    {"separator_nul", [](Ruleset& r) { r.separator = std::string(1, '\0'); },
     "the field separator can't contain a control character"},
    {"title_separator_empty_even_optional", [](Ruleset& r) { r.title = title_with("", true); },
     "the title separator can't be empty"},
    {"title_separator_same", [](Ruleset& r) { r.title = title_with("-"); },
     "the title separator must differ from the field separator"},
    {"title_separator_path", [](Ruleset& r) { r.title = title_with("_\\"); },
     "the title separator can't be a path separator"},
    {"title_separator_control", [](Ruleset& r) { r.title = title_with("\n"); },
     "the title separator can't contain a control character"},
    {"sequence_width_19", [](Ruleset& r) { r.fields[1].kind = FieldKind::Sequence{19}; },
     "field 'Sheet': zero-pad width 19 is too large (max 18)."},
    {"revision_width_19",
     [](Ruleset& r) {
       // The third value is the zero-pad width, which is capped at 18 here just as for Sequence.
       r.fields[2].kind = FieldKind::Revision{"R", true, 19};
     },
     "field 'Rev': zero-pad width 19 is too large (max 18)."},
    {"regex_open_parenthesis",
     [](Ruleset& r) { r.fields[1] = field("Code", FieldKind::Regex{"("}); },
     "field 'Code': invalid regex: missing ): (", true},
    {"regex_look_ahead",
     [](Ruleset& r) { r.fields[1] = field("Code", FieldKind::Regex{"A(?=1)"}); },
     "field 'Code': invalid regex: ", true},
    {"regex_single_byte", [](Ruleset& r) { r.fields[1] = field("Code", FieldKind::Regex{"\\C"}); },
     "field 'Code': invalid regex: ", true},
    {"date_blank", [](Ruleset& r) { r.fields[1] = field("Date", FieldKind::Date{"  "}); },
     "field 'Date': date pattern is empty"},
    {"date_lower_case_token",
     [](Ruleset& r) { r.fields[1] = field("Date", FieldKind::Date{"yyyy-mm-dd"}); },
     "field 'Date': unrecognized token near 'y' (use YYYY, YY, MM, MMM, DD)"},
    {"date_no_token", [](Ruleset& r) { r.fields[1] = field("Date", FieldKind::Date{"--"}); },
     "field 'Date': date pattern needs at least one of YYYY/YY/MM/MMM/DD"},
    {"date_digit", [](Ruleset& r) { r.fields[1] = field("Date", FieldKind::Date{"YYYY1"}); },
     "field 'Date': unrecognized token near '1' (use YYYY, YY, MM, MMM, DD)"},
    {"date_three_y", [](Ruleset& r) { r.fields[1] = field("Date", FieldKind::Date{"YYY"}); },
     "field 'Date': unrecognized token near 'Y' (use YYYY, YY, MM, MMM, DD)"},
    {"date_four_m", [](Ruleset& r) { r.fields[1] = field("Date", FieldKind::Date{"MMMM"}); },
     "field 'Date': unrecognized token near 'M' (use YYYY, YY, MM, MMM, DD)"},
    {"cleanup_blank_find",
     [](Ruleset& r) {
       // A find pattern of spaces only counts as missing, so it is trimmed before the check;
       // messages number cleanup rules from 1.
       r.transforms = {{"   ", "x", false}};
     },
     "cleanup rule 1 needs a find pattern"},
    {"cleanup_second_bad",
     [](Ruleset& r) {
       // The first rule compiles, so the message names rule 2, the first bad one.
       r.transforms = {{"a", "b", false}, {"(", "x", false}};
     },
     "cleanup rule 2: invalid regex: missing ): (", true},
    {"field_before_cleanup",
     [](Ruleset& r) {
       // Both the width and the cleanup regex are bad, and the field error is the one reported.
       r.fields[1].kind = FieldKind::Sequence{40};
       r.transforms = {{"(", "x", false}};
     },
     "field 'Sheet': zero-pad width 40 is too large (max 18)."},
};

class CompileRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Each case works on its own copy of standard A. rfind(message, 0) == 0 is true only when the
// error text begins with the expected prefix.
TEST_P(CompileRefusal, GivesTheFirstProblem) {
  Ruleset r = standard_a();
  GetParam().change(r);
  auto compiled = compile_ruleset(r);
  ASSERT_FALSE(compiled.ok());
  if (GetParam().prefix_only) {
    EXPECT_EQ(compiled.error().text.rfind(GetParam().message, 0), 0u) << compiled.error().text;
  } else {
    EXPECT_EQ(compiled.error().text, GetParam().message);
  }
}

// The case name becomes part of the test name, so it must be a valid identifier, which is why the
// names use underscores.
INSTANTIATE_TEST_SUITE_P(Rules, CompileRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& i) { return i.param.name; });

// Edge values that must pass: a space as separator, a width of exactly 18, date patterns with
// spaces, with no delimiter or with dots, a field with an empty name and an empty enum or literal,
// and a multi-character title separator that contains the field separator without equalling it.
TEST(Compile, AcceptsWhatTheChecksAllow) {
  const std::vector<std::function<void(Ruleset&)>> accepted = {
      [](Ruleset& r) { r.separator = " "; },
      [](Ruleset& r) { r.fields[1].kind = FieldKind::Sequence{18}; },
      [](Ruleset& r) { r.fields[1] = field("D", FieldKind::Date{"DD MMM YYYY"}); },
      [](Ruleset& r) { r.fields[1] = field("D", FieldKind::Date{"YYYYMMDD"}); },
      [](Ruleset& r) { r.fields[1] = field("D", FieldKind::Date{"DD.MM.YY"}); },
      [](Ruleset& r) { r.fields[0] = field("", FieldKind::Enum{{}}); },
      [](Ruleset& r) { r.fields[0] = field("", FieldKind::Literal{""}); },
      [](Ruleset& r) { r.title = title_with(" - "); },
  };
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    Ruleset r = standard_a();
    accepted[i](r);
    auto compiled = compile_ruleset(r);
    // compiled.error() is read only when ok() is false, because gtest evaluates a streamed message
    // only on failure.
    EXPECT_TRUE(compiled.ok()) << "case " << i << ": " << compiled.error().text;
  }
}

// The result holds its own copy of the standard: renaming r afterwards leaves c.ruleset.name as
// "Test". field_dates and field_patterns have one slot per field, filled only for a Date field and
// for a Regex field, so the Text field leaves both slots empty.
TEST(Compile, CopiesTheStandardAndFillsOneEntryPerField) {
  Ruleset r = standard({field("A", FieldKind::Text{}), field("When", FieldKind::Date{"YYYY-MM-DD"}),
                        field("Code", FieldKind::Regex{"^[0-9]+$"})},
                       "_");
  r.transforms = {{"x", "y", true}};
  const CompiledRuleset c = compile_or_fail(r);
  r.name = "changed afterwards";
  EXPECT_EQ(c.ruleset.name, "Test");
  ASSERT_EQ(c.field_dates.size(), 3u);
  EXPECT_FALSE(c.field_dates[0]);
  ASSERT_TRUE(c.field_dates[1]);
  EXPECT_FALSE(c.field_dates[2]);
  ASSERT_EQ(c.field_patterns.size(), 3u);
  EXPECT_FALSE(c.field_patterns[0]);
  EXPECT_FALSE(c.field_patterns[1]);
  EXPECT_TRUE(c.field_patterns[2]);
  EXPECT_EQ(c.cleanup_rules.size(), 1u);
  EXPECT_EQ(c.field_dates[1]->pattern, "YYYY-MM-DD");
}

// pieces is how many name parts the date spans once a name is cut; inner_delimiter is the one
// delimiter kept from inside the pattern, or empty when the date is one piece.
struct DateSpecCase {
  std::string name;
  std::string pattern;
  std::string separator;
  std::size_t pieces;
  std::string inner_delimiter;
};

// Dates are cut the way names are cut. "YYYY-MM-DD" is 3 pieces under "_" as well as "-".
// "YYYY--MM" is 2, because the empty piece is dropped. "DD.MM.YY" is 3 pieces only under a "."
// separator, and otherwise 1 piece with no delimiter. With "+=" only the "+" cuts, and in
// "YYYY-MM_DD" the first delimiter found, "-", is kept.
const DateSpecCase kDateSpecs[] = {
    {"dashed_any_separator", "YYYY-MM-DD", "_", 3, "-"},
    {"dashed_dash_separator", "YYYY-MM-DD", "-", 3, "-"},
    {"spaced_month_name", "DD MMM YYYY", "-", 3, " "},
    {"compact", "YYYYMMDD", "-", 1, ""},
    {"doubled_dashes", "YYYY--MM", "-", 2, "-"},
    {"mixed_first_wins", "YYYY-MM_DD", "_", 3, "-"},
    {"dots_with_dot_separator", "DD.MM.YY", ".", 3, "."},
    {"dots_are_one_piece_otherwise", "DD.MM.YY", "-", 1, ""},
    {"separator_first_character_only", "YYYY+MM", "+=", 2, "+"},
};

class DateSpecs : public ::testing::TestWithParam<DateSpecCase> {};

// Compiles a one-field standard, so slot 0 of field_dates is the date under test.
TEST_P(DateSpecs, CountPiecesAsNamesAreCut) {
  const DateSpecCase& c = GetParam();
  Ruleset r = standard({field("Date", FieldKind::Date{c.pattern})}, c.separator);
  const CompiledRuleset compiled = compile_or_fail(r);
  ASSERT_TRUE(compiled.field_dates[0]);
  EXPECT_EQ(compiled.field_dates[0]->pieces, c.pieces);
  EXPECT_EQ(compiled.field_dates[0]->inner_delimiter, c.inner_delimiter);
}

INSTANTIATE_TEST_SUITE_P(Rules, DateSpecs, ::testing::ValuesIn(kDateSpecs),
                         [](const auto& i) { return i.param.name; });

// Shares its name with the struct in the builtins test, which is allowed because each file keeps
// it in its own anonymous namespace.
struct IgnoreCase {
  std::string name;
  std::vector<std::string> globs;
  std::string file_name;
  bool ignored;
};

// Globs match the whole name without regard to case, and only * and ? are special, so brackets,
// dots, backslashes and regex characters match themselves. ? takes one character, whether a
// multi-byte UTF-8 sequence or a single invalid byte, and * also matches line breaks and nothing
// at all. A glob of only spaces, or an empty one, matches nothing, even an empty name.
const IgnoreCase kIgnores[] = {
    {"extension_case_ignored", {"*.DWG"}, "plan.dwg", true},
    {"brackets_are_literal", {"file[1].dwg"}, "FILE[1].DWG", true},
    {"brackets_not_a_class", {"file[1].dwg"}, "file1.dwg", false},
    {"blank_glob_ignores_nothing", {"   "}, "plan.dwg", false},
    {"blank_glob_ignores_nothing_even_empty_name", {""}, "", false},
    {"office_lock_file", {"~$*"}, "~$plan.dwg", true},
    {"whole_name_only", {"Thumbs.db"}, "Thumbs.db.old", false},
    {"question_mark_one_character", {"a?.dwg"}, "a\xC3\xA9.dwg", true},
    {"question_mark_not_two", {"a?.dwg"}, "abc.dwg", false},
    {"star_matches_nothing", {"*.bak"}, ".bak", true},
    {"line_break_in_name", {"*.bak"}, "old\nplan.bak", true},
    {"line_break_under_question_mark", {"a?b"}, "a\nb", true},
    {"regex_characters_literal", {"a+b(1)^$.{x}|y"}, "a+b(1)^$.{x}|y", true},
    {"dot_is_literal", {"a.b"}, "axb", false},
    {"glob_trimmed", {"  *.tmp  "}, "x.tmp", true},
    {"backslash_literal", {"a\\d"}, "a\\d", true},
    {"byte_that_is_not_utf8", {"*.bak"}, "\xFF.bak", true},
    {"byte_that_is_not_utf8_is_one_character",
     {"a?b.tmp"},
     "a\xFE"
     "b.tmp",
     true},
    {"unicode_case_folding", {"\xC3\x89*"}, "\xC3\xA9t\xC3\xA9", true},
    // Two characters outside ASCII fold onto ASCII letters: KELVIN SIGN and LONG S.
    {"kelvin_sign_folds_to_k", {"*.bak"}, "plan.ba\xE2\x84\xAA", true},
    {"long_s_folds_to_s", {"Thumbs.db"}, "Thumb\xC5\xBF.db", true},
    {"kelvin_sign_in_prefix", {"k*"}, "\xE2\x84\xAA-101.dwg", true},
    {"other_letters_do_not_fold_to_ascii", {"i*"}, "\xC4\xB0stanbul.dwg", false},
    {"suffix_after_accented_letter", {"*.tmp"}, "caf\xC3\xA9.TMP", true},
    {"accented_letter_in_suffix", {"*e.tmp"}, "caf\xC3\xA9.tmp", false},
    {"inner_literal", {"*backup*"}, "Plan BACKUP 2.dwg", true},
    {"inner_literal_absent", {"*backup*"}, "Plan back up.dwg", false},
    {"only_stars", {"**"}, "", true},
    {"literal_longer_than_name", {"Thumbs.db"}, "db", false},
    // Lock and autosave files of running programs are left out under any list, even none.
    {"cad_lock_without_any_glob", {}, "site plan.dwl", true},
    {"second_cad_lock_without_any_glob", {}, "site plan.DWL2", true},
    {"cad_autosave_without_any_glob", {}, "site plan_1_2_3456.sv$", true},
    {"office_owner_file_without_any_glob", {}, "~$report.docx", true},
    {"cad_lock_beside_other_globs", {"*.bak"}, "a.dwl", true},
    {"drawing_beside_a_lock_is_not_left_out", {}, "site plan.dwg", false},
    {"lock_ending_inside_a_name_is_not_left_out", {}, "plan.dwl.dwg", false},
    {"other_default_globs_follow_the_list", {}, "Thumbs.db", false},
};

class Ignore : public ::testing::TestWithParam<IgnoreCase> {};

// standard_a's ignore list is replaced outright, so only the case's globs and the lock rule that
// applies under any list are in force.
TEST_P(Ignore, MatchesTheWholeNameWithoutCase) {
  Ruleset r = standard_a();
  r.ignore = GetParam().globs;
  const CompiledRuleset c = compile_or_fail(r);
  EXPECT_EQ(is_ignored(c, GetParam().file_name), GetParam().ignored);
}

INSTANTIATE_TEST_SUITE_P(Rules, Ignore, ::testing::ValuesIn(kIgnores),
                         [](const auto& i) { return i.param.name; });

// A folder is never a lock or autosave file, whatever its name: "Site.dwl" may hold
// drawings, and the walk enters it. The globs of the list still leave a folder out, except
// those that name only lock and autosave files, which could only match it as one.
struct FolderIgnoreCase {
  std::string name;
  std::vector<std::string> globs;
  std::string entry;
  bool file_ignored;
  bool folder_ignored;
};

// file_ignored is what is_ignored must say and folder_ignored what is_ignored_folder must say.
// Globs that name only lock files, such as "*.DWL" or "*.dwl2", leave a folder of that name in.
// "Site*" and "*.dw?" also match other names, so they leave the folder "Site.dwl" out.
const FolderIgnoreCase kFolderIgnores[] = {
    {"lock_name_without_globs", {}, "Site.dwl", true, false},
    {"second_lock_name_without_globs", {}, "Site.DWL2", true, false},
    {"autosave_name_without_globs", {}, "plan_1_2.sv$", true, false},
    {"owner_prefix_without_globs", {}, "~$Job", true, false},
    {"lock_name_under_the_default_list", default_ignore_list(), "Site.dwl", true, false},
    {"owner_prefix_under_the_default_list", default_ignore_list(), "~$Job", true, false},
    {"lock_glob_in_capitals", {"*.DWL"}, "Site.dwl", true, false},
    {"second_lock_glob", {"*.dwl2"}, "Site A.DWL2", true, false},
    {"other_globs_still_leave_folders_out", {"_old", "*.bak"}, "_old", true, true},
    {"a_glob_that_is_not_only_for_locks", {"Site*"}, "Site.dwl", true, true},
    {"a_wildcard_glob_is_not_only_for_locks", {"*.dw?"}, "Site.dwl", true, true},
    {"an_ordinary_folder", default_ignore_list(), "Site", false, false},
    {"default_list_leaves_thumbs_out", default_ignore_list(), "Thumbs.db", true, true},
};

class FolderIgnore : public ::testing::TestWithParam<FolderIgnoreCase> {};

TEST_P(FolderIgnore, LockNamesLeaveOutFilesOnly) {
  const FolderIgnoreCase& c = GetParam();
  Ruleset r = standard_a();
  r.ignore = c.globs;
  const CompiledRuleset compiled = compile_or_fail(r);
  EXPECT_EQ(is_ignored(compiled, c.entry), c.file_ignored);
  EXPECT_EQ(is_ignored_folder(compiled, c.entry), c.folder_ignored);
  // The walk's filter judges each entry by its kind: only a real folder is a folder.
  const platform::WalkFilter keep = ignore_filter(compiled);
  // The filter returns true to keep an entry, hence the negations; a link is judged as a file, so
  // a link with a lock name is dropped.
  EXPECT_EQ(keep(c.entry, platform::EntryType::file), !c.file_ignored);
  EXPECT_EQ(keep(c.entry, platform::EntryType::link), !c.file_ignored);
  EXPECT_EQ(keep(c.entry, platform::EntryType::folder), !c.folder_ignored);
}

INSTANTIATE_TEST_SUITE_P(Rules, FolderIgnore, ::testing::ValuesIn(kFolderIgnores),
                         [](const auto& i) { return i.param.name; });

// What the regexes alone say: the reference for the literal shortcut in is_ignored.
bool ignored_by_regex(const CompiledRuleset& c, std::string_view name) {
  // Copies valid code points byte for byte and puts U+FFFD in place of each invalid sequence,
  // using the length decode_at reports, so the regexes only ever see valid UTF-8.
  std::string readable;
  for (std::size_t i = 0; i < name.size();) {
    const text::CodePoint cp = text::decode_at(name, i);
    if (cp.valid) {
      readable.append(name.substr(i, cp.length));
    } else {
      text::append_utf8(readable, U'\uFFFD');
    }
    i += cp.length;
  }
  // Any one matcher's hit ignores the name; search is enough because the whole-name cases above
  // show the regexes are anchored.
  for (const text::Regex& matcher : c.ignore_matchers) {
    if (matcher.search(readable)) return true;
  }
  return false;
}

TEST(Compile, LiteralGlobsAnswerAsTheirRegexesDo) {
  Ruleset r = standard_a();
  r.ignore = {"*.bak", "~$*",    "Thumbs.db", ".DS_Store", "*.TMP", "*sik*",
              "k",     "s*.dwg", "a?c",       "*\xC3\xA9", "*~",    "PLOT*"};
  const CompiledRuleset c = compile_or_fail(r);
  ASSERT_EQ(c.ignore_literals.size(), c.ignore_matchers.size());
  // Which globs take the shortcut: ASCII text with stars only at its ends.
  const std::vector<bool> literal = {true, true,  true,  true,  true, true,
                                     true, false, false, false, true, true};
  for (std::size_t i = 0; i < literal.size(); ++i) {
    EXPECT_EQ(c.ignore_literals[i].has_value(), literal[i]) << r.ignore[i];
  }
  // The pieces mix case variants, the two folding letters named in the ignore table, stray
  // non-ASCII bytes, a line break and fragments of the globs, so their joins reach prefix, suffix
  // and inner matches. 29 pieces give 29 × 29 × 29 = 24,389 names.
  const std::vector<std::string> pieces = {
      "",     "k",        "K",  "s", "S",         "\xE2\x84\xAA", "\xC5\xBF",  ".bak",
      ".BAK", "~$",       "~",  "$", "Thumbs.db", "thumbs.DB",    ".ds_store", ".tmp",
      "SIK",  "plot",     "a",  "c", ".dwg",      "\xC3\xA9",     "\xC3\x89",  "\xFF",
      "\xC5", "\xE2\x84", "\n", "-", "ba"};
  std::size_t ignored = 0;
  // Every name of one, two and three pieces: more than 20,000 names.
  for (const std::string& a : pieces) {
    for (const std::string& b : pieces) {
      for (const std::string& d : pieces) {
        const std::string name = a + b + d;
        const bool expected = ignored_by_regex(c, name);
        // ASSERT stops at the first mismatch so one disagreement doesn't bring thousands of
        // failures; PrintToString shows the raw bytes escaped.
        ASSERT_EQ(is_ignored(c, name), expected) << ::testing::PrintToString(name);
        ignored += expected;
      }
    }
  }
  // The bool adds 0 or 1, so this counts the names the regexes ignore.
  EXPECT_GT(ignored, 1000u);  // the table really exercises matches, not only misses
}

TEST(Compile, DefaultGlobsGiveEightMatchersAndBlankOnesNone) {
  Ruleset r = standard_a();
  r.ignore = default_ignore_list();
  EXPECT_EQ(compile_or_fail(r).ignore_matchers.size(), 8u);
  // Blank globs make no matcher, so this list gives one. The lock and autosave rule that works
  // under any list adds no matcher either, since "a.dwl" is ignored under {"*.bak"} alone.
  r.ignore = {"", "  ", "*.bak"};
  EXPECT_EQ(compile_or_fail(r).ignore_matchers.size(), 1u);
}

struct SplitCase {
  std::string name;
  std::string text;
  std::string separator;
  std::vector<std::string> parts;
};

// A name is cut at the separator's first code point and at characters such as underscores, spaces,
// tabs and line breaks, and then empty pieces are dropped: "PROJ__A 101" under "-" gives PROJ, A,
// 101. A two-byte separator counts as one whole character, while "+=" cuts only at '+'.
const SplitCase kSplits[] = {
    {"mixed_separators", "PROJ__A 101", "-", {"PROJ", "A", "101"}},
    {"only_first_separator_character", "A.B+C=D", "+=", {"A.B", "C=D"}},
    {"unicode_white_space",
     "A\xE3\x80\x80"
     "B\xC2\xA0"
     "C",
     "-",
     {"A", "B", "C"}},
    {"zero_width_space_is_no_cut",
     "A\xE2\x80\x8B"
     "B",
     "-",
     {"A\xE2\x80\x8B"
      "B"}},
    {"multibyte_separator",
     "A\xC2\xB7"
     "B\xC2\xB7\xC2\xB7"
     "C",
     "\xC2\xB7",
     {"A", "B", "C"}},
    {"nothing_but_cuts", " -_- ", "-", {}},
    {"empty", "", "-", {}},
    {"tab_and_line_break", "A\tB\nC", ".", {"A", "B", "C"}},
};

class SplitParts : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitParts, DropsEmptyPieces) {
  EXPECT_EQ(split_name_parts(GetParam().text, GetParam().separator), GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(Rules, SplitParts, ::testing::ValuesIn(kSplits),
                         [](const auto& i) { return i.param.name; });

// The field builders put the field name in quotes ahead of the text. cleanup_rule_error takes a
// zero-based index and prints it from one, so 0 becomes rule 1.
TEST(Compile, MessageBuildersFillTheirTemplates) {
  const Field f = field("Sheet", FieldKind::Sequence{3});
  EXPECT_EQ(field_regex_error(f, "missing ): ("), "field 'Sheet': invalid regex: missing ): (");
  EXPECT_EQ(field_error(f, "date pattern is empty"), "field 'Sheet': date pattern is empty");
  EXPECT_EQ(cleanup_rule_error(0, "bad"), "cleanup rule 1: invalid regex: bad");
}

}  // namespace
}  // namespace dravolint::rules
