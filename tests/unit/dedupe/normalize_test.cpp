/*
 * Table tests for normalize_stem and group_key. normalize_stem turns a file name without its
 * extension into a grouping key and counts the tokens it stripped as noise. group_key makes an
 * order-independent key from a set of paths. The cases fix how separators split tokens, which copy
 * counters and noise words are dropped, Unicode lower-casing and composition, and how bytes that
 * are not UTF-8 are handled.
 */
#include "dedupe/normalize.h"

#include <gtest/gtest.h>

namespace dravolint::dedupe {
namespace {

struct StemCase {
  std::string name;  // the test's name
  // The stem passed in, the key it must yield, and how many tokens must be stripped.
  std::string stem;
  std::string key;
  std::uint64_t stripped;
};

// A number counts as a copy counter only after a space or in parentheses; after "-", "_" or "." it
// stays as a sheet number. A noise word or version mark stays when it is the only token. Only
// ASCII digits count as digits. Lower-casing is full ("İ" gains a combining dot), and a lone "Σ"
// becomes "σ". Decomposed marks are composed onto their letters. An invalid byte splits tokens, so
// "copy" after it is stripped.
const StemCase kStemCases[] = {
    {"bare", "plan", "plan", 0},
    {"copy_counter_in_parentheses", "plan (1)", "plan", 1},
    {"counter_after_space", "plan 2", "plan", 1},
    {"counter_glued_in_parentheses", "plan(12)", "plan", 1},
    {"five_noise_tokens", "Plan_Final_v3_REAL_USE_THIS", "plan", 5},
    {"explorer_copy", "Plan - Copy (2)", "plan", 2},
    {"copy_goes_single_letter_keeps_number", "A-101 copy", "a 101", 1},
    {"date_has_no_letters", "2023-05-01", "2023 05 01", 0},
    {"final_stays_as_only_token", "final copy", "final", 1},
    {"noise_word_alone", "copy", "copy", 0},
    {"version_alone_v2", "v2", "v2", 0},
    {"version_alone_v3", "v3", "v3", 0},
    {"version_mark_goes", "plan v12", "plan", 1},
    {"underscores_only", "___", "", 0},
    {"dashes_only", "--", "", 0},
    // Sheet numbers joined by "-", "_" or "." are part of the name.
    {"sheet_series_101", "PROJ-A-101", "proj a 101", 0},
    {"sheet_series_102", "PROJ-A-102", "proj a 102", 0},
    {"sheet_after_underscore", "Site_Plan_03", "site plan 03", 0},
    {"sheet_after_dot", "plan.2", "plan 2", 0},
    {"sheet_then_copy_counter", "PROJ-A-101 (1)", "proj a 101", 1},
    {"single_letter_sheet_then_counter", "S-201 (1)", "s 201", 1},
    {"number_only_then_counter", "201 (3)", "201", 1},
    {"single_letter_sheet_then_spaced_number", "S-201 2", "s 201 2", 0},
    {"open_parenthesis_only", "plan (1", "plan 1", 0},
    {"non_ascii_digits_not_a_counter", "plan \u0663", "plan \u0663", 0},  // Arabic-Indic 3 (Nd)
    {"no_digits_are_tokens", "plan\u00B2", "plan\u00B2", 0},              // superscript two (No)
    {"full_lower_case", "\u0130STANBUL \u1E9E", "i\u0307stanbul \u00DF", 0},
    {"sigma_mapped_alone", "\u03A0\u039B\u0391\u039D\u03A3", "\u03C0\u03BB\u03B1\u03BD\u03C3", 0},
    {"accented_letters_join", "Façade détail", "façade détail", 0},
    // A Mac writes names decomposed: the marks stay with their letters, composed.
    {"decomposed_accents_join", "De\u0301tail Fac\u0327ade", "d\u00e9tail fa\u00e7ade", 0},
    {"decomposed_capitals_join", "E\u0301TAGE (2)", "\u00e9tage", 1},
    {"mark_without_composed_form_joins", "q\u0301a plan", "q\u0301a plan", 0},
    {"mark_after_digit_joins", "A-1\u20DD", "a 1\u20DD", 0},
    {"invalid_byte_separates",
     "plan\xFF"
     "copy",
     "plan", 1},
};

class NormalizeStem : public ::testing::TestWithParam<StemCase> {};

TEST_P(NormalizeStem, KeepsTheNameAndCountsTheNoise) {
  // Only the key and the stripped count are compared.
  const NormalizedStem got = normalize_stem(GetParam().stem);
  EXPECT_EQ(got.key, GetParam().key);
  EXPECT_EQ(got.stripped, GetParam().stripped);
}

INSTANTIATE_TEST_SUITE_P(Dedupe, NormalizeStem, ::testing::ValuesIn(kStemCases),
                         [](const auto& info) { return info.param.name; });

TEST(GroupKey, IgnoresOrderButNotLetterCase) {
  // Paths are sorted by their bytes and joined with "\n", with letter case kept.
  EXPECT_EQ(group_key({"/p/b.dwg", "/p/a.dwg"}), "/p/a.dwg\n/p/b.dwg");
  EXPECT_EQ(group_key({"/p/a.dwg", "/p/b.dwg"}), group_key({"/p/b.dwg", "/p/a.dwg"}));
  EXPECT_NE(group_key({"/p/Plan.dwg", "/p/x.dwg"}), group_key({"/p/plan.dwg", "/p/x.dwg"}));
  // Bytes compare unsigned: "é" (0xC3 ...) sorts after "z".
  EXPECT_EQ(group_key({"/p/\u00e9.dwg", "/p/z.dwg"}), "/p/z.dwg\n/p/\u00e9.dwg");
}

}  // namespace
}  // namespace dravolint::dedupe
