/*
 * Table-driven tests of judge against standard_a, where each path gets an outcome: judged, skipped
 * or unreadable_name. A judged path must also give the same verdict that evaluate_file_name gives
 * for its last component alone. Each path is then split at its last slash and passed to
 * judge_entry as the name plus whether the folder is valid UTF-8, and that must agree with judge
 * on both outcome and verdict. The cases cover dot-prefixed names and folders, a trailing slash,
 * and bytes that are not UTF-8 in the name or the folder.
 */
#include "rules/judge.h"

#include <gtest/gtest.h>

#include <string>

#include "rules/evaluate.h"
#include "support/standards.h"
#include "text/utf8.h"

namespace dravolint::rules {
namespace {

using namespace dravolint::testing;

struct JudgeCase {
  std::string name;
  std::string path;
  Outcome outcome;
  // Checked only when outcome is judged; the other rows put Compliant here as filler.
  NameVerdict::Kind kind;  // only when judged
};

// The last two rows show that order matters: a bad folder makes a plain name unreadable, but a
// dot-prefixed name under that folder is still skipped.
const JudgeCase kJudgeCases[] = {
    {"compliant", "/d/A-101.dwg", Outcome::judged, NameVerdict::Kind::Compliant},
    {"needs_fix", "/d/A-101.DWG", Outcome::judged, NameVerdict::Kind::Fix},
    {"needs_review", "/d/plan.dwg", Outcome::judged, NameVerdict::Kind::Review},
    {"hidden_left_out", "/d/.plan.dwg", Outcome::skipped, NameVerdict::Kind::Compliant},
    {"hidden_folder_is_no_hidden_name", "/d/.git/plan.dwg", Outcome::judged,
     NameVerdict::Kind::Review},
    {"trailing_slash_left_out", "/d/x/", Outcome::skipped, NameVerdict::Kind::Compliant},
    // Shown even when hidden: the user must see a name the program cannot handle.
    {"bad_utf8_name", "/d/\xff.dwg", Outcome::unreadable_name, NameVerdict::Kind::Compliant},
    {"bad_utf8_hidden_name", "/d/.\xff", Outcome::unreadable_name, NameVerdict::Kind::Compliant},
    {"bad_utf8_folder", "/d/\xfe/A-101.dwg", Outcome::unreadable_name,
     NameVerdict::Kind::Compliant},
    {"bad_utf8_folder_hidden_name", "/d/\xfe/.x", Outcome::skipped, NameVerdict::Kind::Compliant},
};

class Judge : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(Judge, ReadsThePathAsTheAuditDoes) {
  // Static, so the standard is compiled once and shared by every parameter instance.
  static const CompiledRuleset compiled = compile_or_fail(standard_a());
  const JudgeCase& c = GetParam();
  const Judgement j = judge(c.path, compiled);
  EXPECT_EQ(j.outcome, c.outcome);
  if (c.outcome == Outcome::judged) {
    EXPECT_EQ(j.verdict.kind, c.kind);
    // rfind('/') + 1 keeps the text after the last slash, e.g. "/d/A-101.DWG" gives "A-101.DWG".
    EXPECT_EQ(j.verdict, evaluate_file_name(c.path.substr(c.path.rfind('/') + 1), compiled));
  }
  // The same path held as folder and name, as the audit keeps it, is judged alike.
  const std::size_t slash = c.path.rfind('/');
  // For "/d/.git/plan.dwg" the name is "plan.dwg" and the folder "/d/.git", which is valid UTF-8.
  const Judgement entry =
      judge_entry(c.path.substr(slash + 1), text::is_valid_utf8(c.path.substr(0, slash)), compiled);
  EXPECT_EQ(entry.outcome, j.outcome);
  EXPECT_EQ(entry.verdict, j.verdict);
}

// Each instance is named after its row, so a failure names the case.
INSTANTIATE_TEST_SUITE_P(Rules, Judge, ::testing::ValuesIn(kJudgeCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::rules
