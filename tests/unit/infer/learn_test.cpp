/*
 * Tests the learner that drafts a naming ruleset from example file names. learn_ruleset takes a
 * label and a list of names, infer_ruleset_from_names takes typed entries, and
 * infer_ruleset_worker lists a folder first. The checks cover the chosen separator; the fields
 * with their kinds, case and optional flags; the extension list; the sampled and matched counts;
 * the summary text; and refusals. A case table drives the main parameterized test, while other
 * tests build name lists with names_of and concat to probe the thresholds. The last test fixes the
 * JSON form of an InferResult.
 */
#include "infer/learn.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rules/builtins.h"
#include "rules/compile.h"
#include "support/temp_dir.h"

namespace dravolint::infer {
namespace {

using records::Case;
using records::Field;
using records::FieldKind;
using ::testing::ElementsAre;

// Every refusal for too few usable names has to produce exactly this text.
constexpr const char* kNotEnough =
    "This folder doesn't have enough named files to learn a pattern from. Add more files, or "
    "build the standard by hand.";

// `count` names made by `make(i)` for i = 0 .. count-1.
template <typename Make>
std::vector<std::string> names_of(int count, Make make) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(make(i));
  return out;
}

// Appends b to a copy of a, mixing two groups of names in a known order.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Gives three-digit numbers starting at 100 (n3(5) is "105"), so the number column keeps one width
// while i stays below 900.
std::string n3(int i) {
  return std::to_string(100 + i);
}

// Holds the names given and the separator and fields expected back. Field names follow their kind:
// "Fixed" for a literal, "Number", "Date", "Revision", "Code", and "Text", "Text 2", "Text 3" for
// the text columns in order.
struct LearnCase {
  std::string name;
  std::vector<std::string> names;
  std::string separator;
  std::vector<Field> fields;
};

// Each case is a list of names and the draft's separator and fields.
const LearnCase kLearnCases[] = {
    {"typed_sheet_numbers",
     {"A-101.dwg", "A-102.dwg", "A-103.dwg"},
     "-",
     {{"Fixed", FieldKind::Literal{"A"}, Case::upper, false},
      {"Number", FieldKind::Sequence{3}, Case::asis, false}}},
    {"dash_wins_a_tie_with_underscore",
     {"a-b_c.dwg", "d-e_f.dwg", "g-h_i.dwg"},
     "-",
     {{"Text", FieldKind::Text{}, Case::lower, false},
      {"Text 2", FieldKind::Text{}, Case::lower, false}}},
    {"underscore_when_it_scores_higher",
     {"ab_cd-1.dwg", "ef_gh.dwg", "ij_kl.dwg", "mn_op.dwg"},
     "_",
     {{"Text", FieldKind::Text{}, Case::lower, false},
      {"Text 2", FieldKind::Text{}, Case::lower, false}}},
    {"doubled_dash_makes_no_empty_piece",
     {"A--B1.dwg", "A-B2.dwg", "A---B3.dwg"},
     "-",
     {{"Fixed", FieldKind::Literal{"A"}, Case::upper, false},
      {"Revision", FieldKind::Revision{"B", false, 1}, Case::asis, false}}},
    {"date_ignores_day_of_month",
     {"P-20240230.pdf", "P-20240101.pdf", "P-29991231.pdf"},
     "-",
     {{"Fixed", FieldKind::Literal{"P"}, Case::upper, false},
      {"Date", FieldKind::Date{"YYYYMMDD"}, Case::asis, false}}},
    {"year_1899_is_a_number_not_a_date",
     {"P-18991231.pdf", "P-20240101.pdf", "P-20240102.pdf"},
     "-",
     {{"Fixed", FieldKind::Literal{"P"}, Case::upper, false},
      {"Number", FieldKind::Sequence{8}, Case::asis, false}}},
    {"revision_prefix_from_first_value",
     {"X-R1.dwg", "X-r2.dwg", "X-R3.dwg"},
     "-",
     {{"Fixed", FieldKind::Literal{"X"}, Case::upper, false},
      {"Revision", FieldKind::Revision{"R", false, 1}, Case::asis, false}}},
    {"mixed_revision_letters_are_text",
     {"X-R1.dwg", "X-P2.dwg", "X-R3.dwg"},
     "-",
     {{"Fixed", FieldKind::Literal{"X"}, Case::upper, false},
      {"Text", FieldKind::Text{}, Case::upper, false}}},
    {"code_with_four_distinct_of_five",
     {"A-1.dwg", "S-2.dwg", "M-3.dwg", "E-4.dwg", "A-5.dwg"},
     "-",
     {{"Code", FieldKind::Enum{{"A", "E", "M", "S"}}, Case::upper, false},
      {"Number", FieldKind::Sequence{1}, Case::asis, false}}},
    {"five_distinct_of_five_is_text",
     {"A-1.dwg", "S-2.dwg", "M-3.dwg", "E-4.dwg", "P-5.dwg"},
     "-",
     {{"Text", FieldKind::Text{}, Case::upper, false},
      {"Number", FieldKind::Sequence{1}, Case::asis, false}}},
    {"required_identical_digits_are_fixed",
     {"2024-a1.dwg", "2024-b1.dwg", "2024-c2.dwg"},
     "-",
     {{"Fixed", FieldKind::Literal{"2024"}, Case::asis, false},
      {"Text", FieldKind::Text{}, Case::lower, false}}},
    {"third_text_column_is_text_3",
     {"ab cd ef.txt", "gh ij kl.txt", "mn op qr.txt"},
     " ",
     {{"Text", FieldKind::Text{}, Case::lower, false},
      {"Text 2", FieldKind::Text{}, Case::lower, false},
      {"Text 3", FieldKind::Text{}, Case::lower, false}}},
    {"ideographs_make_the_column_asis",
     {"\xE5\x9B\xB3-1.dwg", "\xE9\x9D\xA2-2.dwg", "\xE5\xB9\xB3-3.dwg"},
     "-",
     {{"Text", FieldKind::Text{}, Case::asis, false},
      {"Number", FieldKind::Sequence{1}, Case::asis, false}}},
    {"most_frequent_digit_length_ties_to_longer",
     {"A-1.dwg", "A-22.dwg", "A-3.dwg", "A-44.dwg"},
     "-",
     {{"Fixed", FieldKind::Literal{"A"}, Case::upper, false},
      {"Number", FieldKind::Sequence{2}, Case::asis, false}}},
};

class LearnRuleset : public ::testing::TestWithParam<LearnCase> {};

// In each case every name counts as sampled. Worked example,
// most_frequent_digit_length_ties_to_longer: the lengths 1 and 2 occur twice each, so the tie goes
// to two digits, giving Sequence{2}.
TEST_P(LearnRuleset, LearnsSeparatorAndFields) {
  auto learned = learn_ruleset("your examples", GetParam().names);
  ASSERT_TRUE(learned.ok()) << learned.error().text;
  EXPECT_EQ(learned->ruleset.separator, GetParam().separator);
  EXPECT_EQ(learned->ruleset.fields, GetParam().fields);
  EXPECT_EQ(learned->sampled, GetParam().names.size());
}

INSTANTIATE_TEST_SUITE_P(Infer, LearnRuleset, ::testing::ValuesIn(kLearnCases),
                         [](const auto& info) { return info.param.name; });

TEST(LearnRuleset, TypedSheetNumbersMakeAWholeDraft) {
  // This entry point uses the label "your examples". The other parts of the draft come from
  // defaults: the same ignore list as default_ruleset, lowercase_ext on, and allowed_ext built
  // from the names' extensions.
  auto learned = infer_ruleset_from_names({"A-101.dwg", "A-102.dwg", "A-103.dwg"});
  ASSERT_TRUE(learned.ok()) << learned.error().text;
  const records::Ruleset& r = learned->ruleset;
  EXPECT_EQ(r.name, "Learned from \u201cyour examples\u201d");
  EXPECT_EQ(r.source, records::RulesetSource::custom);
  EXPECT_TRUE(r.lowercase_ext);
  EXPECT_THAT(r.allowed_ext, ElementsAre("dwg"));
  EXPECT_TRUE(r.apply_ext.empty());
  EXPECT_EQ(r.ignore, rules::default_ruleset().ignore);
  EXPECT_TRUE(r.transforms.empty());
  EXPECT_FALSE(r.title.has_value());
  EXPECT_EQ(learned->sampled, 3u);
  EXPECT_EQ(learned->matched, 3u);
  EXPECT_EQ(learned->summary,
            "Learned 2 fields from 3 files, using a dash \u201c-\u201d between the parts. This "
            "draft already recognizes 3 of them (100%). Review the fields below and Save \u2014 "
            "nothing is renamed until you scan and approve.");
}

// Two names are too few. A name starting with a dot does not count, nor does one whose stem is
// only whitespace, and an empty list is refused.
TEST(LearnRuleset, TooFewUsableNamesAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {"A-101.dwg", "A-102.dwg"},
      {"A-101.dwg", "A-102.dwg", ".A-103.dwg"},
      {"   .dwg", "\t.dxf", " .pdf"},
      {},
  };
  for (const auto& names : cases) {
    auto learned = learn_ruleset("x", names);
    ASSERT_FALSE(learned.ok());
    EXPECT_EQ(learned.error().text, kNotEnough);
  }
}

// When no name has a separator, the draft is a single lowercase "Name" Text field with "-" as the
// separator. Extensions are lowercased and sorted, so "DXF" becomes "dxf".
TEST(LearnRuleset, NamesWithoutSeparatorsGetTheTidyDraft) {
  auto learned = learn_ruleset("jobs", {"plan.dwg", "section.dwg", "Elevation.DXF"});
  ASSERT_TRUE(learned.ok());
  const records::Ruleset& r = learned->ruleset;
  EXPECT_EQ(r.name, "Learned from \u201cjobs\u201d");
  EXPECT_EQ(r.separator, "-");
  EXPECT_THAT(r.fields, ElementsAre(Field{"Name", FieldKind::Text{}, Case::lower, false}));
  EXPECT_THAT(r.allowed_ext, ElementsAre("dwg", "dxf"));
  EXPECT_EQ(learned->sampled, 3u);
  EXPECT_EQ(learned->matched, 3u);
  EXPECT_EQ(learned->summary,
            "These 3 file names don't share a clear delimited structure, so this draft just "
            "tidies each name (lowercase, dashes, and a clean extension). Add fields to describe "
            "your convention, or Save it as-is \u2014 nothing is renamed until you scan and "
            "approve.");
}

// Five shaped names out of ten (50%) fall back to the tidy draft; six out of ten (60%) are enough
// to learn two fields.
TEST(LearnRuleset, SixtyPercentSharingAShapeIsEnough) {
  auto shaped = [](int i) { return "a-" + std::to_string(i) + ".dwg"; };
  auto plain = [](int i) { return "plain" + std::to_string(i) + ".dwg"; };
  auto five = learn_ruleset("x", concat(names_of(5, shaped), names_of(5, plain)));
  ASSERT_TRUE(five.ok());
  EXPECT_THAT(five->ruleset.fields,
              ElementsAre(Field{"Name", FieldKind::Text{}, Case::lower, false}));
  auto six = learn_ruleset("x", concat(names_of(6, shaped), names_of(4, plain)));
  ASSERT_TRUE(six.ok());
  ASSERT_EQ(six->ruleset.fields.size(), 2u);
  // The first column holds "a" six times and the four plain names: five distinct codes.
  EXPECT_EQ(six->ruleset.fields[0].name, "Code");
}

// Three names of twenty (15%) having a fourth part give an optional fourth field; its values R1 to
// R3 make a Revision with prefix "R". Two names of twenty (10%) give no fourth field, and the
// third field stays required either way.
TEST(LearnRuleset, ExtraColumnNeedsFifteenPercent) {
  auto three = [](int i) { return "P-A-" + n3(i) + ".dwg"; };
  auto four = [](int i) { return "P-A-" + n3(50 + i) + "-R" + std::to_string(i + 1) + ".dwg"; };
  auto with_three_extra = learn_ruleset("x", concat(names_of(17, three), names_of(3, four)));
  ASSERT_TRUE(with_three_extra.ok());
  ASSERT_EQ(with_three_extra->ruleset.fields.size(), 4u);
  EXPECT_EQ(with_three_extra->ruleset.fields[3],
            (Field{"Revision", FieldKind::Revision{"R", false, 1}, Case::asis, true}));
  EXPECT_FALSE(with_three_extra->ruleset.fields[2].optional);

  auto with_two_extra = learn_ruleset("x", concat(names_of(18, three), names_of(2, four)));
  ASSERT_TRUE(with_two_extra.ok());
  EXPECT_EQ(with_two_extra->ruleset.fields.size(), 3u);
}

// Here 17 names have a fourth part with values X0, X1 and X2, and three lack it, so that column
// becomes an optional Revision.
TEST(LearnRuleset, ShorterNamesMakeTheLastColumnOptional) {
  auto four = [](int i) { return "P-A-" + n3(i) + "-X" + std::to_string(i % 3) + ".dwg"; };
  auto three = [](int i) { return "P-A-" + n3(60 + i) + ".dwg"; };
  auto learned = learn_ruleset("x", concat(names_of(17, four), names_of(3, three)));
  ASSERT_TRUE(learned.ok());
  const auto& fields = learned->ruleset.fields;
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_FALSE(fields[2].optional);
  EXPECT_TRUE(fields[3].optional);
  EXPECT_EQ(fields[3].name, "Revision");

  // With two parts the shorter names make nothing optional.
  auto two = learn_ruleset("x", {"a-1.dwg", "b-2.dwg", "c-3.dwg", "d-4.dwg", "plain.dwg"});
  ASSERT_TRUE(two.ok());
  for (const Field& field : two->ruleset.fields) EXPECT_FALSE(field.optional) << field.name;
}

// Every name that has a fourth part has "Z" there. An identical required column would become
// Fixed, but an optional one becomes a one-value Code instead.
TEST(LearnRuleset, OptionalColumnIsNeverFixed) {
  auto three = [](int i) { return "P-A-" + n3(i) + ".dwg"; };
  auto four = [](int i) { return "P-A-" + n3(50 + i) + "-Z.dwg"; };
  auto learned = learn_ruleset("x", concat(names_of(16, three), names_of(4, four)));
  ASSERT_TRUE(learned.ok());
  ASSERT_EQ(learned->ruleset.fields.size(), 4u);
  EXPECT_EQ(learned->ruleset.fields[3], (Field{"Code", FieldKind::Enum{{"Z"}}, Case::upper, true}));
}

TEST(LearnRuleset, CodeNeedsFewDistinctValues) {
  // 26 values, 13 distinct codes: too many for a code list.
  auto thirteen = [](int i) { return std::string(1, static_cast<char>('A' + i % 13)) + "-1.dwg"; };
  // Four distinct values in five were accepted as a Code, yet 13 in 26 are not. The cut-off
  // therefore cannot rest on the share of distinct values alone.
  auto learned = learn_ruleset("x", names_of(26, thirteen));
  ASSERT_TRUE(learned.ok());
  EXPECT_EQ(learned->ruleset.fields.at(0).name, "Text");
}

// ext(n) makes n names, each with its own two-letter extension ("ea", "eb", ...). Ten are kept in
// sorted order, but an eleventh empties the list. In the mixed case, "report." and "b-4" add no
// extension, and the others are lowercased to dwg and pdf.
TEST(LearnRuleset, ExtensionsAreLowerCasedAndCappedAtTen) {
  auto ext = [](int count) {
    return names_of(count, [](int i) {
      return "a-" + std::to_string(i) + ".e" + std::string(1, static_cast<char>('a' + i));
    });
  };
  auto ten = learn_ruleset("x", ext(10));
  ASSERT_TRUE(ten.ok());
  EXPECT_EQ(ten->ruleset.allowed_ext.size(), 10u);
  EXPECT_TRUE(std::is_sorted(ten->ruleset.allowed_ext.begin(), ten->ruleset.allowed_ext.end()));
  auto eleven = learn_ruleset("x", ext(11));
  ASSERT_TRUE(eleven.ok());
  EXPECT_TRUE(eleven->ruleset.allowed_ext.empty());

  auto mixed = learn_ruleset("x", {"a-1.DWG", "a-2.dwg", "a-3.Pdf", "report.", "b-4"});
  ASSERT_TRUE(mixed.ok());
  EXPECT_THAT(mixed->ruleset.allowed_ext, ElementsAre("dwg", "pdf"));
  EXPECT_EQ(mixed->sampled, 5u);  // "report." keeps its dot in the stem
}

// A nineteen-digit number still gives Sequence{19} and a successful learn. The draft itself does
// not compile, so matched is 0 and the summary reports 0%.
TEST(LearnRuleset, OverlongNumbersStillGiveTheDraftWithNoMatches) {
  auto learned = learn_ruleset(
      "x", {"A-1234567890123456789.dwg", "A-2234567890123456789.dwg", "A-3234567890123456789.dwg"});
  ASSERT_TRUE(learned.ok());
  EXPECT_EQ(learned->ruleset.fields.at(1),
            (Field{"Number", FieldKind::Sequence{19}, Case::asis, false}));
  EXPECT_FALSE(rules::compile_ruleset(learned->ruleset).ok());
  EXPECT_EQ(learned->matched, 0u);
  EXPECT_NE(learned->summary.find("recognizes 0 of them (0%)"), std::string::npos);
}

// Entries are trimmed and lose everything up to the last slash or backslash. Blank entries and
// entries that are only a folder ("C:\\jobs\\") are dropped, which leaves three names.
TEST(InferFromNames, TypedEntriesLoseBlanksAndFolders) {
  auto learned = infer_ruleset_from_names(
      {"  C:\\jobs\\A-101.dwg ", "/srv/cad/A-102.dwg", "\tA-103.dwg\n", "   ", "C:\\jobs\\"});
  ASSERT_TRUE(learned.ok()) << learned.error().text;
  EXPECT_EQ(learned->sampled, 3u);
  EXPECT_EQ(learned->matched, 3u);
  EXPECT_EQ(learned->ruleset.fields.at(0).kind, FieldKind(FieldKind::Literal{"A"}));
}

// The text must be ASCII letters followed by at least one digit. Empty text, digits only, letters
// only, digits first, a trailing letter, a dash, and text starting with bytes outside ASCII are
// all refused.
TEST(SplitLettersDigits, AcceptsOnlyLettersThenDigits) {
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(split_letters_digits("Rev12"), (P{"Rev", "12"}));
  EXPECT_EQ(split_letters_digits("r0"), (P{"r", "0"}));
  for (const char* refused : {"", "12", "R", "1R", "R1a", "R-1",
                              "\xC3\x89"
                              "1"}) {
    EXPECT_FALSE(split_letters_digits(refused).has_value()) << refused;
  }
}

// Two folders holding the same names, created in opposite orders, give the same draft: the
// system may list them differently, and the first form met decides the revision prefix.
TEST(InferWorker, SameFolderInAnotherOrderGivesTheSameDraft) {
  const std::vector<std::string> names = {"S-101-r1.dwg", "S-102-R2.dwg", "S-103-R3.dwg",
                                          "S-104-r4.dwg", "S-105-R5.dwg"};
  dravolint::testing::TempDir forward, backward;
  for (const auto& name : names) dravolint::testing::write_file(forward / name, "x");
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    dravolint::testing::write_file(backward / *it, "x");
  // The default ruleset is compiled only for its ignore list.
  auto ignore = rules::compile_ruleset(rules::default_ruleset());
  ASSERT_TRUE(ignore.ok());
  // The second argument turns recursion on or off: false lists the top folder only, while true (as
  // in the next test) also takes subfolders.
  auto a = infer_ruleset_worker(forward.path(), false, ignore.value(), "A");
  auto b = infer_ruleset_worker(backward.path(), false, ignore.value(), "A");
  ASSERT_TRUE(a.ok()) << a.error().text;
  ASSERT_TRUE(b.ok()) << b.error().text;
  // The whole results must be equal, summary and counts included, not just the fields.
  EXPECT_EQ(a.value(), b.value());
  // Sorted, S-101-r1 comes first and gives the prefix as it is written there.
  EXPECT_EQ(a->ruleset.fields.at(2).kind, FieldKind(FieldKind::Revision{"r", false, 1}));
}

// The default ignores drop old.bak and Thumbs.db. The deep listing adds sub's two files to the two
// at the top, so sampled is 4.
TEST(InferWorker, ListsTheFolderWithoutIgnoredFiles) {
  dravolint::testing::TempDir dir;
  dravolint::testing::build_tree(
      dir.path(), {"A-101.dwg", "A-102.dwg", "old.bak", "Thumbs.db", "sub/", "sub/A-103.dwg",
                   "sub/A-104.dwg", ".hidden-1.dwg"});
  auto ignore = rules::compile_ruleset(rules::default_ruleset());
  ASSERT_TRUE(ignore.ok());

  auto flat = infer_ruleset_worker(dir.path(), false, ignore.value(), "dir");
  ASSERT_FALSE(flat.ok());  // two usable names at the top; the dot file is skipped
  EXPECT_EQ(flat.error().text, kNotEnough);

  auto deep = infer_ruleset_worker(dir.path(), true, ignore.value(), "dir");
  ASSERT_TRUE(deep.ok()) << deep.error().text;
  EXPECT_EQ(deep->sampled, 4u);
  EXPECT_EQ(deep->ruleset.name,
            "Learned from \u201c"
            "dir"
            "\u201d");
}

TEST(InferWorker, RefusesWhatIsNotAFolder) {
  dravolint::testing::TempDir dir;
  dravolint::testing::write_file(dir / "file.dwg", "x");
  auto ignore = rules::compile_ruleset(rules::default_ruleset());
  ASSERT_TRUE(ignore.ok());
  for (const std::string& path : {dir / "file.dwg", dir / "missing"}) {
    auto learned = infer_ruleset_worker(path, true, ignore.value(), "x");
    ASSERT_FALSE(learned.ok());
    // A file and a missing path are refused alike, with the path quoted exactly as given.
    EXPECT_EQ(learned.error().text, "Not a folder: " + path);
  }
}

// Pins down the reply's key order, null for an unset title, curly quotes written as raw UTF-8, and
// backslash escapes for quotes inside strings.
TEST(InferResultJson, WritesTheCompactReply) {
  InferResult result;
  result.ruleset.name = "Learned from \u201cx\u201d";
  result.ruleset.separator = "-";
  result.ruleset.fields = {{"Number", FieldKind::Sequence{3}, Case::asis, false}};
  result.summary = "Learned \"1\" field";
  result.sampled = 4;
  result.matched = 3;
  EXPECT_EQ(infer_result_to_json(result),
            R"({"ruleset":{"name":"Learned from “x”","source":"custom","separator":"-",)"
            R"("fields":[{"name":"Number","kind":{"type":"sequence","digits":3},"case":"asis",)"
            R"("optional":false}],"lowercase_ext":false,"allowed_ext":[],"apply_ext":[],)"
            R"("ignore":[],"transforms":[],"title":null},"summary":"Learned \"1\" field",)"
            R"("sampled":4,"matched":3})");
}

}  // namespace
}  // namespace dravolint::infer
