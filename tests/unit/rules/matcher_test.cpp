/*
 * Tests the matcher that gives name parts to fields. candidates[f] lists the part indices field f
 * accepts, optional marks fields that may stay empty, and parts is the number of parts to place.
 * Each part must go to exactly one field and each field takes at most one. The result counts
 * solutions, stopping at two, and keeps the first one found. Other tests check candidate_parts,
 * which builds those lists from the compiled field checks, and field_part_spans, which gives how
 * many parts each field covers.
 */
#include "rules/matcher.h"

#include <gtest/gtest.h>

#include "support/standards.h"

namespace dravolint::rules {
namespace {

using namespace dravolint::testing;
using Assignment = std::vector<std::optional<std::size_t>>;

// solutions is 0, 1 or 2, since the count stops at two; first is compared only when a solution
// exists.
struct MatchCase {
  std::string name;
  std::vector<std::vector<std::size_t>> candidates;
  std::vector<bool> optional;
  std::size_t parts;
  std::size_t solutions;
  Assignment first;  // checked when solutions > 0
};

// In optional_middle_ambiguous, field 0 must take part 1, and part 0 can go to either optional
// field 1 or field 2, giving two solutions. The kept first one gives part 0 to field 1.
const MatchCase kMatches[] = {
    {"discipline_sheet_reordered",
     {{1}, {0}, {}},
     {false, false, true},
     2,
     1,
     {1, 0, std::nullopt}},
    {"two_text_fields_ambiguous", {{0, 1}, {0, 1}}, {false, false}, 2, 2, {0, 1}},
    {"optional_middle_ambiguous", {{1}, {0}, {0}}, {false, true, true}, 2, 2, {1, 0, std::nullopt}},
    {"required_without_candidate", {{0}, {}}, {false, false}, 1, 0, {}},
    {"more_parts_than_fields", {{0, 1, 2}, {0, 1, 2}}, {false, false}, 3, 0, {}},
    {"all_optional_no_parts",
     {{}, {}, {}},
     {true, true, true},
     0,
     1,
     {std::nullopt, std::nullopt, std::nullopt}},
    {"optional_left_empty_after_candidates",
     {{0}, {1}, {1}},
     {false, true, false},
     2,
     1,
     {0, std::nullopt, 1}},
    {"every_part_must_be_used", {{0}, {0}}, {false, true}, 2, 0, {}},
};

class MatchParts : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchParts, CountsUpToTwoAndKeepsTheFirst) {
  const MatchCase& c = GetParam();
  const PartMatch m = match_parts_to_fields(c.candidates, c.optional, c.parts);
  EXPECT_EQ(m.solutions, c.solutions);
  if (c.solutions > 0) {
    EXPECT_EQ(m.first, c.first);
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, MatchParts, ::testing::ValuesIn(kMatches),
                         [](const auto& i) { return i.param.name; });

// Every field accepts every part, so the expected first assignment is the identity, field f taking
// part f.
TEST(Matcher, TwelveInterchangeableFieldsStopAtTheSecondSolution) {
  // 12! assignments exist; the search must stop long before enumerating them.
  std::vector<std::vector<std::size_t>> candidates(12);
  for (auto& list : candidates) {
    for (std::size_t p = 0; p < 12; ++p) list.push_back(p);
  }
  const PartMatch m = match_parts_to_fields(candidates, std::vector<bool>(12, false), 12);
  EXPECT_EQ(m.solutions, 2u);
  for (std::size_t f = 0; f < 12; ++f) EXPECT_EQ(m.first[f], f);
}

TEST(Matcher, CandidatesFollowTheFieldChecks) {
  const CompiledRuleset c = compile_or_fail(
      standard({field("Discipline", FieldKind::Enum{{"A", "S", "M"}}),
                field("Sheet", FieldKind::Sequence{3}), field("Code", FieldKind::Regex{"[0-9]{3}"}),
                field("When", FieldKind::Date{"YYYY"})}));
  const std::vector<std::string> parts = {"007", "a", "A1012", "2024"};
  // The range 0 to 4 covers all four fields. Candidates include "A1012" for the [0-9]{3} field and
  // no part at all for the YYYY date field.
  const auto candidates = candidate_parts(c, parts, 0, 4);
  ASSERT_EQ(candidates.size(), 4u);
  EXPECT_EQ(candidates[0], (std::vector<std::size_t>{1}));
  EXPECT_EQ(candidates[1], (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(candidates[2], (std::vector<std::size_t>{0, 2, 3}));
  EXPECT_TRUE(candidates[3].empty());
  // The range 1 to 2 returns only the Sheet field's list, equal to candidates[1] above.
  EXPECT_EQ(candidate_parts(c, parts, 1, 2), (std::vector<std::vector<std::size_t>>{{0, 3}}));
}

TEST(Matcher, DateFieldsSpanTheirPieces) {
  const CompiledRuleset c = compile_or_fail(
      standard({field("A", FieldKind::Text{}), field("D1", FieldKind::Date{"DD MMM YYYY"}),
                field("D2", FieldKind::Date{"YYYYMMDD"})},
               "."));
  // D1's "DD MMM YYYY" counts as three parts and the unbroken "YYYYMMDD" as one, so the spans are
  // 1, 3 and 1.
  EXPECT_EQ(field_part_spans(c, 0, 3), (std::vector<std::size_t>{1, 3, 1}));
  // With the range 1 to 2, only D1's span comes back.
  EXPECT_EQ(field_part_spans(c, 1, 2), (std::vector<std::size_t>{3}));
}

}  // namespace
}  // namespace dravolint::rules
