/*
 * Checks the Regex wrapper's compile, search and replace against table-driven cases. Compile
 * returns a result whose error text must begin with a given message. Search reports whether the
 * pattern matches anywhere in UTF-8 text. Replace expands $-references in the replacement and
 * reports through too_long when the result passes a byte limit. Each table feeds a parameterised
 * suite whose case names become the test names, and the last test shares one compiled copy across
 * eight threads.
 */
#include "text/regex.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace dravolint::text {
namespace {

// error_prefix is only the start of the expected error text, so anything the message adds after it
// does not matter.
struct RefusedCase {
  std::string name;
  std::string pattern;
  std::string error_prefix;
};

// Single-byte escapes, look-around, back-references and repetition counts above 1000 are refused
// when compiling, not when searching. The last case shows that the message quotes what was
// written.
const RefusedCase kRefused[] = {
    {"single_byte_escape", "a\\Cb", "invalid escape sequence: \\C"},
    {"single_byte_escape_in_class", "[\\C]", "invalid escape sequence: \\C"},
    {"open_parenthesis", "(", "missing ): "},
    {"look_ahead", "a(?=b)", "invalid perl operator: (?="},
    {"look_behind", "(?<=a)b", "invalid perl operator: (?<"},
    {"negative_look_behind", "(?<!a)b", "invalid perl operator: (?<"},
    {"back_reference", "(a)\\1", "invalid escape sequence: \\1"},
    {"huge_repetition", "a{1001}", "invalid repetition size"},
    {"error_names_what_was_written", "(\\s", "missing ): (\\s"},
};

class RegexRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(RegexRefused, GivesTheEngineText) {
  auto re = Regex::compile(GetParam().pattern);
  ASSERT_FALSE(re.ok());
  // rfind(prefix, 0) can only find a match at position 0, so it returns 0 exactly when the text
  // starts with the prefix, and npos otherwise.
  EXPECT_EQ(re.error().text.rfind(GetParam().error_prefix, 0), 0u) << re.error().text;
}

INSTANTIATE_TEST_SUITE_P(Text, RegexRefused, testing::ValuesIn(kRefused),
                         [](const auto& i) { return i.param.name; });

// A count of 1000 is within the repetition limit, since only a{1001} is refused above, but
// repeating \w that often still goes past a memory bound. Only the words "too large" are checked.
TEST(Regex, PatternTooBigForTheMemoryBoundIsRefused) {
  auto re = Regex::compile("\\w{1000}");
  ASSERT_FALSE(re.ok());
  EXPECT_NE(re.error().text.find("too large"), std::string::npos) << re.error().text;
}

struct SearchCase {
  std::string name;
  std::string pattern;
  std::string text;
  bool found;
};

// \d, \s and \w and their negations take Unicode classes rather than ASCII ones, both on their own
// and inside brackets; the case names tell which characters the byte strings hold.
const SearchCase kSearches[] = {
    {"arabic_indic_digits", "^\\d\\d$", "\xD9\xA3\xD9\xA4", true},
    {"arabic_indic_digits_in_class", "^[\\d]+$",
     "\xD9\xA3"
     "1",
     true},
    {"not_digit", "^\\D$", "\xD9\xA3", false},
    {"not_digit_in_class", "^[\\D]$", "x", true},
    {"ideographic_space", "a\\sb",
     "a\xE3\x80\x80"
     "b",
     true},
    {"not_space_in_class", "^[\\S]+$",
     "a\xE3\x80\x80"
     "b",
     false},
    {"negated_class_of_space", "^[^\\s]+$", "\xC3\xA9t\xC3\xA9", true},
    {"accented_word", "^\\w+$",
     "\xC3\xA9"
     "cole_1",
     true},
    {"cjk_word", "^\\w+$", "\xE5\x9B\xB3\xE9\x9D\xA2", true},
    {"not_word", "^\\W$", "-", true},
    {"not_word_refuses_letter", "^\\W$", "\xC3\xA9", false},
    {"not_word_in_class", "^[\\W\\d]+$", "-\xD9\xA3-", true},
    {"named_group_angle", "^(?<disc>[A-Z])-\\d+$", "A-101", true},
    {"named_group_python", "^(?P<disc>[A-Z])$", "A", true},
    {"inline_case_folding", "(?i)^arch$", "ARCH", true},
    {"case_sensitive_by_default", "^arch$", "ARCH", false},
    {"unanchored", "[0-9]{3}", "A1012", true},
    {"anchored", "^[0-9]{3}$", "1012", false},
    {"builtin_revision", "^(R?[0-9]{1,2}|[A-D][0-9]?|IF[A-Z])$", "IFC", true},
    {"quoted_text_is_literal", "\\Q\\d.\\E", "\\d.", true},
    {"posix_class", "^[[:alpha:]]+$", "abc", true},
    {"leading_bracket_literal", "^[]a]+$", "]a", true},
    {"dot_stops_at_line_break", "^a.b$", "a\nb", false},
};

class RegexSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(RegexSearch, FindsAsTheStandardsExpect) {
  auto re = Regex::compile(GetParam().pattern);
  ASSERT_TRUE(re.ok()) << re.error().text;
  EXPECT_EQ(re->search(GetParam().text), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(Text, RegexSearch, testing::ValuesIn(kSearches),
                         [](const auto& i) { return i.param.name; });

struct ReplaceCase {
  std::string name;
  std::string pattern;
  std::string text;
  std::string replacement;
  bool all;
  std::string expected;
};

// A bare $name takes every word character after it, so "$1_" names group "1_", which does not
// exist and expands to nothing, while braces end the name. A $ followed by no name and no brace,
// or an unclosed "${", stays as literal text. With "a*" on "abc" the "a" becomes "-", the empty
// match at 1 is skipped because the last match ended there, "b" is copied, 2 gives "-", "c" is
// copied and 3 gives "-", which makes "-b-c-".
const ReplaceCase kReplaces[] = {
    // "$1_" names a group called "1_", which does not exist.
    {"dollar_name_swallows_underscore", "([a-z]+)", "ab", "$1_", false, ""},
    {"braced_number", "([a-z]+)", "ab", "${1}_", false, "ab_"},
    {"dollar_dollar", "x", "axb", "$$", false, "a$b"},
    {"lone_dollar_at_end", "x", "axb", "$", false, "a$b"},
    {"dollar_then_punctuation", "x", "axb", "$-", false, "a$-b"},
    {"unclosed_brace", "x", "axb", "${1", false, "a${1b"},
    {"unset_group_is_empty", "(a)|(b)", "b", "[$1|$2]", false, "[|b]"},
    {"unknown_group_is_empty", "(a)", "a", "[$9][$nope]", false, "[][]"},
    {"named_group", "(?<d>[0-9]+)", "R7", "${d}0", false, "R70"},
    {"python_named_group", "(?P<d>[0-9]+)", "R7", "<$d>", false, "R<7>"},
    {"whole_match", "[0-9]+", "a12b", "<$0>", false, "a<12>b"},
    {"first_only", "_", "a_b_c", "-", false, "a-b_c"},
    {"every_match", "_", "a_b_c", "-", true, "a-b-c"},
    {"no_match", "z", "abc", "-", true, "abc"},
    // Empty matches: never one right where the last match ended.
    {"empty_match_all", "a*", "abc", "-", true, "-b-c-"},
    {"empty_pattern_all", "", "ab", "-", true, "-a-b-"},
    {"empty_pattern_steps_whole_character", "", "\xC3\xA9", "-", true, "-\xC3\xA9-"},
    {"empty_text", "x*", "", "-", true, "-"},
    // The context before the search position counts: ^ matches only at the very start.
    {"caret_keeps_context", "^a", "aaa", "b", true, "baa"},
    {"word_boundary_keeps_context", "\\bx", "xx x", "y", true, "yx y"},
    {"arabic_indic_digits_replaced", "\\d", "A\xD9\xA3", "#", true, "A#"},
    {"case_folding_flag", "(?i)rev", "Rev2 REV3", "R", true, "R2 R3"},
};

class RegexReplace : public testing::TestWithParam<ReplaceCase> {};

TEST_P(RegexReplace, ExpandsAndAdvancesAsExpected) {
  const ReplaceCase& c = GetParam();
  auto re = Regex::compile(c.pattern);
  ASSERT_TRUE(re.ok()) << re.error().text;
  // all == false replaces only the first match, and 1024 is the limit on the result in bytes,
  // which none of the table cases reach.
  const Regex::Replaced out = re->replace(c.text, c.replacement, c.all, 1024);
  EXPECT_FALSE(out.too_long);
  EXPECT_EQ(out.text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Text, RegexReplace, testing::ValuesIn(kReplaces),
                         [](const auto& i) { return i.param.name; });

// The empty pattern matches at each of the 601 positions in 600 'a's, so the result is 601*2 + 600
// = 1802 bytes, over 1024. "aaa" gives 4*2 + 3 = 11 bytes. A single match at 0 followed by the "a"
// gives 5000 + 1 = 5001 bytes.
TEST(Regex, ReplaceStopsWhenTheResultOutgrowsTheLimit) {
  auto re = Regex::compile("");
  ASSERT_TRUE(re.ok());
  const std::string text(600, 'a');
  EXPECT_TRUE(re->replace(text, "bb", true, 1024).too_long);
  EXPECT_FALSE(re->replace("aaa", "bb", true, 1024).too_long);
  // A single huge replacement is caught as well.
  EXPECT_TRUE(re->replace("a", std::string(5000, 'x'), false, 1024).too_long);
}

// The invalid byte is passed over as a single unit and copied unchanged, so empty matches land at
// 0, 1 and 2.
TEST(Regex, InvalidBytesInTheTextAreSteppedOverAndKept) {
  auto re = Regex::compile("");
  ASSERT_TRUE(re.ok());
  EXPECT_EQ(re->replace("a\xFF", "-", true, 1024).text, "-a-\xFF-");
}

// Each thread writes only its own slot in failures, so the counting needs no locking. "${2}-$p"
// swaps the numbered group and the named group, which turns "AB-123" into "123-AB".
TEST(Regex, OneCompiledPatternServesManyThreads) {
  auto re = Regex::compile("^(?<p>[A-Z]+)-(\\d{3})$");
  ASSERT_TRUE(re.ok());
  const Regex shared = re.value();
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if (!shared.search("AB-123") || shared.search("AB-12")) ++failures[t];
        if (shared.replace("AB-123", "${2}-$p", false, 1024).text != "123-AB") ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace dravolint::text
