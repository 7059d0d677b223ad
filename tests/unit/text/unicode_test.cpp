#include "text/unicode.h"

#include <gtest/gtest.h>

#include <clocale>

namespace dravolint::text {
namespace {

struct CaseCase {
  std::string name;
  std::string input;
  std::string lower;
  std::string upper;
  std::string title;
};

const CaseCase kCaseCases[] = {
    {"ascii", "Ground FLOOR plan", "ground floor plan", "GROUND FLOOR PLAN", "Ground floor plan"},
    {"digits_first", "3RD FLOOR", "3rd floor", "3RD FLOOR", "3rd floor"},
    {"only_first_letter", "mcDONALD", "mcdonald", "MCDONALD", "Mcdonald"},
    {"accented",
     "\xC3\xA9"
     "COLE",
     "\xC3\xA9"
     "cole",
     "\xC3\x89"
     "COLE",
     "\xC3\x89"
     "cole"},
    // Full upper-case mapping: one letter becomes two.
    {"sharp_s",
     "stra\xC3\x9F"
     "e",
     "stra\xC3\x9F"
     "e",
     "STRASSE",
     "Stra\xC3\x9F"
     "e"},
    // A whole-text lower-casing gives the final sigma; title case goes letter by letter.
    {"final_sigma", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82",
     "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\x9F\xCE\xB4\xCE\xBF\xCF\x83"},
    // The root locale: a capital I lower-cases to a plain i whatever the desktop's language.
    {"dotted_i_root_locale", "ISTANBUL", "istanbul", "ISTANBUL", "Istanbul"},
    // Bytes that are not UTF-8 pass through unchanged.
    {"invalid_bytes_kept",
     "A\xFF"
     "B",
     "a\xFF"
     "b",
     "A\xFF"
     "B",
     "A\xFF"
     "b"},
    // A letter keeps its combining marks: the first letter is upper-cased with them.
    {"decomposed_first_letter", "i\xCC\x87STANBUL", "i\xCC\x87stanbul", "I\xCC\x87STANBUL",
     "I\xCC\x87stanbul"},
    {"empty", "", "", "", ""},
    {"no_letters", "-_ 12.", "-_ 12.", "-_ 12.", "-_ 12."},
};

class CaseMapping : public testing::TestWithParam<CaseCase> {};

TEST_P(CaseMapping, LowerUpperAndTitle) {
  const CaseCase& c = GetParam();
  EXPECT_EQ(to_lower(c.input), c.lower);
  EXPECT_EQ(to_upper(c.input), c.upper);
  EXPECT_EQ(to_title_first_letter(c.input), c.title);
}

INSTANTIATE_TEST_SUITE_P(Unicode, CaseMapping, testing::ValuesIn(kCaseCases),
                         [](const auto& i) { return i.param.name; });

TEST(Unicode, ProcessLocaleChangesNothing) {
  // tr_TR may be missing on the machine; whatever setlocale does, the result is fixed.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous ? previous : "C";
  std::setlocale(LC_ALL, "tr_TR.UTF-8");
  EXPECT_EQ(to_lower("ISTANBUL \xC3\x89"), "istanbul \xC3\xA9");
  EXPECT_EQ(to_upper("istanbul"), "ISTANBUL");
  std::setlocale(LC_ALL, saved.c_str());
}

struct PropertyCase {
  std::string name;
  char32_t cp;
  bool alphanumeric;
  bool white_space;
};

const PropertyCase kPropertyCases[] = {
    {"ascii_letter", U'q', true, false},
    {"ascii_digit", U'7', true, false},
    {"dash", U'-', false, false},
    {"underscore", U'_', false, false},
    {"arabic_indic_digit", U'\u0663', true, false},  // Nd
    {"roman_numeral", U'\u216B', true, false},       // Nl
    {"vulgar_half", U'\u00BD', true, false},         // No
    {"cjk_ideograph", U'\u56F3', true, false},
    {"combining_acute", U'\u0301', false, false},
    {"no_break_space", U'\u00A0', false, true},
    {"ideographic_space", U'\u3000', false, true},
    {"zero_width_space", U'\u200B', false, false},  // not White_Space in Unicode
    {"tab", U'\t', false, true},
    {"emoji", U'\U0001F4D0', false, false},
};

class Properties : public testing::TestWithParam<PropertyCase> {};

TEST_P(Properties, AlphanumericAndWhiteSpace) {
  const PropertyCase& c = GetParam();
  EXPECT_EQ(is_alphanumeric(c.cp), c.alphanumeric);
  EXPECT_EQ(is_white_space(c.cp), c.white_space);
}

INSTANTIATE_TEST_SUITE_P(Unicode, Properties, testing::ValuesIn(kPropertyCases),
                         [](const auto& i) { return i.param.name; });

struct NameCharCase {
  std::string name;
  std::string text;
  std::size_t at;
  std::size_t length;
  bool alphanumeric;
};

const NameCharCase kNameChars[] = {
    {"ascii_letter", "ab", 0, 1, true},
    {"letter_takes_its_mark", "e\xCC\x81-", 0, 3, true},             // e + U+0301
    {"letter_takes_every_mark", "e\xCC\x81\xCC\xA3x", 0, 5, true},   // e + U+0301 + U+0323
    {"digit_takes_its_mark", "7\xE2\x83\xA3", 0, 4, true},           // 7 + U+20E3 (Me)
    {"spacing_mark_joins", "\xE0\xA4\x95\xE0\xA4\xBE", 0, 6, true},  // KA + AA sign (Mc)
    {"mark_at_start_stands_alone",
     "\xCC\x81"
     "a",
     0, 2, false},
    {"mark_after_separator_stands_alone", "-\xCC\x81", 1, 2, false},
    {"separator", "-a", 0, 1, false},
    {"invalid_byte_ends_the_letter", "e\xFF\xCC\x81", 0, 1, true},
    {"invalid_byte", "\xFF", 0, 1, false},
};

class NameChars : public testing::TestWithParam<NameCharCase> {};

TEST_P(NameChars, LetterOrDigitWithItsMarks) {
  const NameCharCase& c = GetParam();
  const NameChar got = name_char_at(c.text, c.at);
  EXPECT_EQ(got.length, c.length);
  EXPECT_EQ(got.alphanumeric, c.alphanumeric);
}

INSTANTIATE_TEST_SUITE_P(Unicode, NameChars, testing::ValuesIn(kNameChars),
                         [](const auto& i) { return i.param.name; });

TEST(Unicode, TrimWhiteSpaceUsesTheUnicodeProperty) {
  EXPECT_EQ(trim_white_space("  a b\t"), "a b");
  EXPECT_EQ(trim_white_space("\xE3\x80\x80"
                             "x"
                             "\xC2\xA0"),
            "x");
  EXPECT_EQ(trim_white_space("\xE2\x80\x8B"
                             "x"),
            "\xE2\x80\x8B"
            "x");  // U+200B stays
  EXPECT_EQ(trim_white_space("   "), "");
  EXPECT_EQ(trim_white_space("x\xFF"), "x\xFF");
  EXPECT_EQ(trim_white_space(" \xC3\xA9 "), "\xC3\xA9");
}

TEST(Unicode, AsciiOnlyComparisonFoldsOnlyAsciiLetters) {
  EXPECT_TRUE(ascii_iequals("DwG", "dwg"));
  EXPECT_FALSE(ascii_iequals("\xC3\x89", "\xC3\xA9"));  // É and é differ
  EXPECT_FALSE(ascii_iequals("dwg", "dwgx"));
  EXPECT_EQ(ascii_lower("PDF\xC3\x89"), "pdf\xC3\x89");
  // One byte at a time: only the letters move; '@' and '[' sit beside 'A' and 'Z', '`' and
  // '{' beside 'a' and 'z'.
  const std::string bytes = "@AZ[`az{0\xC3";
  std::string lower;
  std::string upper;
  for (const char c : bytes) {
    lower += ascii_lower_char(c);
    upper += ascii_upper_char(c);
  }
  EXPECT_EQ(lower, "@az[`az{0\xC3");
  EXPECT_EQ(upper, "@AZ[`AZ{0\xC3");
}

TEST(Unicode, ControlCharactersAndInvalidBytesAreFound) {
  EXPECT_FALSE(has_control_or_invalid("A-101 plan.dwg"));
  EXPECT_TRUE(has_control_or_invalid("a\nb"));
  EXPECT_TRUE(has_control_or_invalid(std::string("a\0b", 3)));
  EXPECT_TRUE(has_control_or_invalid("a\x7F"));
  EXPECT_TRUE(has_control_or_invalid("a\xC2\x85"));  // NEL, a C1 control
  EXPECT_TRUE(has_control_or_invalid("a\xFF"));
}

}  // namespace
}  // namespace dravolint::text
