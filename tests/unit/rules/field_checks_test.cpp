/*
 * Unit tests for the per-field helpers of the rules. check_field_value either normalises one name
 * part or refuses it with a reason, and field_accepts must agree with it for every table row.
 * Separate suites cover regex fields checked against a separately compiled pattern, normalize_date
 * against date patterns, apply_case, zero_pad, change_note and the kind-word fallback of
 * field_label.
 */
#include "rules/field_checks.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/standards.h"

namespace dravolint::rules {
namespace {

using namespace dravolint::testing;

struct CheckCase {
  std::string name;
  Field field;
  std::string part;
  // On success this is the normalised value; on failure it is the refusal text.
  std::string expected;  // the value, or the failure text when !ok
  bool ok;
};

// Two Arabic-Indic digits. The Text kind keeps them, but the Sequence kind refuses them as a
// number.
const std::string kArabicIndic34 = "\xD9\xA3\xD9\xA4";

// Literal and Enum return their written form and fold ASCII case only, so a non-ASCII letter
// differing in case is refused. Sequence accepts ASCII digits only and pads them without
// truncating. Revision needs its prefix, then either digits padded to the width or exactly one
// ASCII letter.
const CheckCase kChecks[] = {
    {"text_lower_drops_punctuation", field("N", FieldKind::Text{}, Case::lower), "Ground&Floor",
     "groundfloor", true},
    {"text_keeps_arabic_indic_digits", field("N", FieldKind::Text{}, Case::lower),
     kArabicIndic34 + "A", kArabicIndic34 + "a", true},
    {"text_asis_parentheses", field("N", FieldKind::Text{}), "(final)", "final", true},
    {"text_only_punctuation", field("N", FieldKind::Text{}), "()", "empty after cleanup", false},
    {"text_upper_non_ascii", field("N", FieldKind::Text{}, Case::upper),
     "stra\xC3\x9F"
     "e",
     "STRASSE", true},
    {"literal_takes_written_form", field("L", FieldKind::Literal{"CAD"}), "cad", "CAD", true},
    {"literal_refuses_longer", field("L", FieldKind::Literal{"CAD"}), "CADD", "expected 'CAD'",
     false},
    {"literal_ascii_folding_only",
     field("L", FieldKind::Literal{"\xC3\x89"
                                   "T"}),
     "\xC3\xA9"
     "t",
     "expected '\xC3\x89"
     "T'",
     false},
    {"enum_first_entry_written_form", field("E", FieldKind::Enum{{"Arch", "STR"}}), "ARCH", "Arch",
     true},
    {"enum_other_entry", field("E", FieldKind::Enum{{"Arch", "STR"}}), "str", "STR", true},
    {"enum_refused", field("E", FieldKind::Enum{{"Arch", "STR"}}), "Mech",
     "'Mech' is not an allowed value", false},
    {"enum_empty_list", field("E", FieldKind::Enum{{}}), "A", "'A' is not an allowed value", false},
    {"enum_case_ignored_by_field_case", field("E", FieldKind::Enum{{"Arch"}}, Case::upper), "arch",
     "Arch", true},
    {"sequence_pads", field("S", FieldKind::Sequence{3}), "7", "007", true},
    {"sequence_longer_kept", field("S", FieldKind::Sequence{3}), "0007", "0007", true},
    {"sequence_letters", field("S", FieldKind::Sequence{3}), "12a", "expected a number", false},
    {"sequence_empty", field("S", FieldKind::Sequence{3}), "", "expected a number", false},
    {"sequence_arabic_indic", field("S", FieldKind::Sequence{3}), kArabicIndic34,
     "expected a number", false},
    {"sequence_width_zero", field("S", FieldKind::Sequence{0}), "7", "7", true},
    {"sequence_width_18", field("S", FieldKind::Sequence{18}), "1", "000000000000000001", true},
    {"revision_digits_padded", field("R", FieldKind::Revision{"REV", false, 2}), "rev1", "REV01",
     true},
    {"revision_no_digits", field("R", FieldKind::Revision{"REV", false, 2}), "REV",
     "expected revision digits", false},
    {"revision_wrong_prefix", field("R", FieldKind::Revision{"REV", false, 2}), "R1",
     "expected revision prefix 'REV'", false},
    {"revision_two_digit_width", field("R", FieldKind::Revision{"R", false, 2}), "r5", "R05", true},
    {"revision_letter_upper", field("R", FieldKind::Revision{"P", true, 0}), "pb", "PB", true},
    {"revision_letter_missing", field("R", FieldKind::Revision{"P", true, 0}), "P",
     "expected a single revision letter", false},
    {"revision_two_letters", field("R", FieldKind::Revision{"P", true, 0}), "PAB",
     "expected a single revision letter", false},
    {"revision_non_ascii_letter", field("R", FieldKind::Revision{"P", true, 0}), "P\xC3\xA9",
     "expected a single revision letter", false},
    {"revision_empty_prefix", field("R", FieldKind::Revision{"", false, 0}), "3", "3", true},
    {"revision_prefix_written_form", field("R", FieldKind::Revision{"Rev", true, 0}), "REVc",
     "RevC", true},
};

class CheckFieldValue : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckFieldValue, NormalisesOrRefuses) {
  const CheckCase& c = GetParam();
  // No regex is passed because no row uses the Regex kind.
  auto value = check_field_value(c.part, c.field, nullptr);
  // The ASSERT stops the case when ok differs, so the next line never reads the wrong side of the
  // result.
  ASSERT_EQ(value.ok(), c.ok) << (value.ok() ? value.value() : value.error().text);
  EXPECT_EQ(value.ok() ? value.value() : value.error().text, c.expected);
  EXPECT_EQ(field_accepts(c.part, c.field, nullptr), c.ok);
}

INSTANTIATE_TEST_SUITE_P(Rules, CheckFieldValue, ::testing::ValuesIn(kChecks),
                         [](const auto& i) { return i.param.name; });

TEST(FieldChecks, RegexFieldsMatchAnywhereUnlessAnchored) {
  const auto anchored = text::Regex::compile("^[0-9]{3}$");
  const auto loose = text::Regex::compile("[0-9]{3}");
  ASSERT_TRUE(anchored.ok() && loose.ok());
  const Field f = field("Code", FieldKind::Regex{"^[0-9]{3}$"}, Case::upper);
  // The regex that is passed in decides the match, not the pattern stored in the Field. With the
  // loose regex, "a1012" is accepted and upper-cased to "A1012". With no regex at all,
  // field_accepts refuses.
  EXPECT_EQ(check_field_value("101", f, &anchored.value()).value(), "101");
  EXPECT_EQ(check_field_value("1012", f, &anchored.value()).error().text,
            "does not match the required pattern");
  EXPECT_EQ(check_field_value("a1012", f, &loose.value()).value(), "A1012");
  EXPECT_TRUE(field_accepts("A1012", f, &loose.value()));
  EXPECT_FALSE(field_accepts("A1012", f, &anchored.value()));
  EXPECT_FALSE(field_accepts("101", f, nullptr));
}

TEST(FieldChecks, DateFieldsAreNeverCandidates) {
  // A date field is refused by field_accepts even when the text fits its pattern, because dates
  // are never offered as candidates.
  EXPECT_FALSE(field_accepts("2024", field("D", FieldKind::Date{"YYYY"}), nullptr));
}

struct DateCase {
  std::string name;
  std::string pattern;
  std::string text;
  std::optional<std::string> value;  // nothing: refused
};

// Tokens need exact widths: DD is two digits (1 to 31), MM is 01 to 12 and MMM is a month
// abbreviation written back in title case. Text between tokens must match exactly and the lengths
// must agree. Days are not checked against the month, so 2024-02-31 passes.
const DateCase kDates[] = {
    {"month_name_recased", "DD-MMM-YY", "05-jan-24", "05-Jan-24"},
    {"single_digit_day", "DD-MMM-YY", "5-jan-24", std::nullopt},
    {"not_a_month", "DD-MMM-YY", "05-Jnu-24", std::nullopt},
    {"month_13", "YYYYMMDD", "20241301", std::nullopt},
    {"day_00", "YYYYMMDD", "20240100", std::nullopt},
    {"no_calendar_check", "YYYY-MM-DD", "2024-02-31", "2024-02-31"},
    {"day_32", "YYYY-MM-DD", "2024-01-32", std::nullopt},
    {"text_too_long", "YYYY-MM-DD", "2024-01-051", std::nullopt},
    {"text_too_short", "YYYY-MM-DD", "2024-01", std::nullopt},
    {"literal_must_match", "YYYY-MM-DD", "2024_01_05", std::nullopt},
    {"two_digit_year", "DD.MM.YY", "31.12.99", "31.12.99"},
    {"spaced", "DD MMM YYYY", "01 DEC 2023", "01 Dec 2023"},
    {"month_at_end_of_text", "YYYYMMM", "2024de", std::nullopt},
};

class NormalizeDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(NormalizeDate, FollowsThePattern) {
  const DateCase& c = GetParam();
  // Only the pattern is set; the other DateSpec members keep their defaults.
  DateSpec spec;
  spec.pattern = c.pattern;
  auto value = normalize_date(c.text, spec);
  if (c.value) {
    ASSERT_TRUE(value.ok()) << value.error().text;
    EXPECT_EQ(value.value(), *c.value);
  } else {
    ASSERT_FALSE(value.ok());
    // Every refusal gives the same text, which ends with the pattern.
    EXPECT_EQ(value.error().text, "doesn't match the date format " + c.pattern);
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, NormalizeDate, ::testing::ValuesIn(kDates),
                         [](const auto& i) { return i.param.name; });

TEST(FieldChecks, ApplyCase) {
  // Title case capitalises only the first letter of the whole string and lower-cases the rest, so
  // "3RD FLOOR" becomes "3rd floor".
  EXPECT_EQ(apply_case("\xC3\xA9"
                       "COLE",
                       Case::title),
            "\xC3\x89"
            "cole");
  // Case mapping can change the length, as the expected "STRASSE" shows.
  EXPECT_EQ(apply_case("stra\xC3\x9F"
                       "e",
                       Case::upper),
            "STRASSE");
  EXPECT_EQ(apply_case("GROUND FLOOR PLAN", Case::title), "Ground floor plan");
  EXPECT_EQ(apply_case("3RD FLOOR", Case::title), "3rd floor");
  EXPECT_EQ(apply_case("mcDONALD", Case::title), "Mcdonald");
  EXPECT_EQ(apply_case("MiXeD", Case::asis), "MiXeD");
  EXPECT_EQ(apply_case("MiXeD-1", Case::lower), "mixed-1");
}

TEST(FieldChecks, ZeroPad) {
  // Pads on the left up to the width and never truncates; an empty input becomes all zeros.
  EXPECT_EQ(zero_pad("7", 3), "007");
  EXPECT_EQ(zero_pad("1234", 3), "1234");
  EXPECT_EQ(zero_pad("7", 0), "7");
  EXPECT_EQ(zero_pad("", 2), "00");
}

struct NoteCase {
  std::string name;
  Field field;
  std::string before;
  std::string after;
  std::string note;
};

// A note says "case" only when ASCII case alone changed, and "zero-padding" for a padded sequence.
// Anything else is "format": revision padding, dropped punctuation and non-ASCII case changes. A
// blank label falls back to the kind word.
const NoteCase kNotes[] = {
    {"case", field("Discipline", FieldKind::Enum{{"A"}}), "a", "A", "Discipline case"},
    {"padding", field("Sheet", FieldKind::Sequence{3}), "7", "007", "Sheet zero-padding"},
    {"revision_format", field("Rev", FieldKind::Revision{"R", false, 2}), "r5", "R05",
     "Rev format"},
    {"inner_zero_is_format", field("Rev", FieldKind::Revision{"R", false, 2}), "R2", "R02",
     "Rev format"},
    {"text_format", field("Name", FieldKind::Text{}), "Ground&Floor", "groundfloor", "Name format"},
    {"blank_name_uses_kind_word", field("  ", FieldKind::Sequence{3}), "7", "007",
     "number zero-padding"},
    {"non_ascii_case_is_format", field("T", FieldKind::Text{}), "\xC3\xA9", "\xC3\x89", "T format"},
};

class ChangeNote : public ::testing::TestWithParam<NoteCase> {};

TEST_P(ChangeNote, NamesWhatChanged) {
  const NoteCase& c = GetParam();
  EXPECT_EQ(change_note(c.field, c.before, c.after), c.note);
}

INSTANTIATE_TEST_SUITE_P(Rules, ChangeNote, ::testing::ValuesIn(kNotes),
                         [](const auto& i) { return i.param.name; });

TEST(FieldChecks, LabelsFallBackToTheKindWord) {
  const std::vector<std::pair<FieldKind, std::string>> words = {
      {FieldKind::Text{}, "name"},
      {FieldKind::Literal{"x"}, "text"},
      {FieldKind::Enum{{}}, "value"},
      {FieldKind::Sequence{1}, "number"},
      {FieldKind::Revision{"R", false, 0}, "revision"},
      {FieldKind::Regex{"x"}, "name"},
      {FieldKind::Date{"YYYY"}, "date"}};
  for (const auto& [kind, word] : words) {
    // The label here counts as blank to field_label, so the kind word is used. The last check
    // shows that a non-blank label is returned trimmed.
    EXPECT_EQ(field_label(field(" \xE3\x80\x80", kind)), word);
  }
  EXPECT_EQ(field_label(field("  Sheet ", FieldKind::Sequence{3})), "Sheet");
}

}  // namespace
}  // namespace dravolint::rules
