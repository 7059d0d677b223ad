// Random standards and names: evaluation never crashes, and every fix is a real fix.
#include <gtest/gtest.h>

#include <random>

#include "rules/evaluate.h"
#include "support/standards.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::rules {
namespace {

using namespace dravolint::testing;

// Picks a uniform element; from must not be empty.
template <typename T>
const T& pick(std::mt19937& rng, const std::vector<T>& from) {
  return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
}

// Builds a random standard from fixed lists: a separator, 1 to 5 fields each with a random kind
// and case, optional in about one of three draws, then random extension rules, sometimes a title,
// and 0 to 2 transforms. Some of these are refused by compile_ruleset, and the test skips those.
Ruleset random_standard(std::mt19937& rng) {
  // Includes two-character and multi-byte separators, so splitting cannot assume one byte.
  const std::vector<std::string> separators = {"-", "_", ".", " ", "--", "\xC2\xB7", "+"};
  const std::vector<FieldKind> kinds = {
      FieldKind::Text{},
      FieldKind::Literal{"CAD"},
      FieldKind::Enum{{"A", "S", "M", "Arch", "\xC3\x89T"}},
      FieldKind::Sequence{3},
      FieldKind::Sequence{0},
      FieldKind::Revision{"R", false, 2},
      FieldKind::Revision{"P", true, 0},
      FieldKind::Regex{"^[A-Z][0-9]$"},
      FieldKind::Regex{"(?i)\\d+"},
      FieldKind::Date{"YYYY-MM-DD"},
      FieldKind::Date{"DD MMM YY"},
      FieldKind::Date{"YYYYMMDD"},
  };
  const std::vector<Case> cases = {Case::asis, Case::lower, Case::upper, Case::title};
  // Includes patterns that match empty text, replacements that insert a slash or a newline, and
  // group references, so fixes must hold up under transforms that make awkward output.
  const std::vector<records::Transform> transforms = {
      {"\\s+", "-", true}, {"(?i)rev", "R", false},           {"x*", "ab", true},
      {"^", "Z", false},   {"(\\d)(\\d)", "$2$1", true},      {"_", "/", false},
      {"a", "\n", false},  {"(?<n>[a-z])", "${n}${n}", true}, {"$", ".", false},
  };
  Ruleset r;
  r.name = "random";
  r.separator = pick(rng, separators);
  const int n = std::uniform_int_distribution<int>(1, 5)(rng);
  for (int i = 0; i < n; ++i) {
    r.fields.push_back(
        field("F" + std::to_string(i), pick(rng, kinds), pick(rng, cases), rng() % 3 == 0));
  }
  r.lowercase_ext = rng() % 2 == 0;
  if (rng() % 4 == 0) r.allowed_ext = {"dwg", ".PDF"};
  if (rng() % 6 == 0) r.apply_ext = {"dwg"};
  if (rng() % 3 == 0) {
    const std::vector<std::string> title_separators = {"_", " - ", "~", "__"};
    std::string ts = pick(rng, title_separators);
    // A title separator equal to the field separator is replaced by "~", since "_" is in both
    // lists.
    if (ts == r.separator) ts = "~";
    r.title = records::Title{"Title", ts, pick(rng, cases), rng() % 2 == 0};
  }
  const int t = std::uniform_int_distribution<int>(0, 2)(rng);
  for (int i = 0; i < t; ++i) r.transforms.push_back(pick(rng, transforms));
  return r;
}

// Joins 0 to 8 random pieces, so a name can be empty. The pieces include separators, dates,
// extensions, control characters, slashes, a byte that is not UTF-8, and "$1".
std::string random_name(std::mt19937& rng) {
  const std::vector<std::string> pieces = {"A",
                                           "a",
                                           "s",
                                           "101",
                                           "7",
                                           "0007",
                                           "R2",
                                           "r5",
                                           "pb",
                                           "CAD",
                                           "cad",
                                           "arch",
                                           "2024-01-05",
                                           "2024",
                                           "01",
                                           "05",
                                           "JAN",
                                           "-",
                                           "_",
                                           " ",
                                           ".",
                                           "..",
                                           "~",
                                           " - ",
                                           "\xC3\xA9",
                                           "\xC3\x89T",
                                           "\xD9\xA3",
                                           "\xCE\xA3",
                                           "\xC3\x9F",
                                           "\t",
                                           "\n",
                                           "\\",
                                           "/",
                                           "Plan",
                                           "GROUND FLOOR",
                                           "x",
                                           "(final)",
                                           "\xE3\x80\x80",
                                           "\xFF",
                                           "$1",
                                           ".dwg",
                                           ".PDF",
                                           ".txt"};
  std::string name;
  const int n = std::uniform_int_distribution<int>(0, 8)(rng);
  for (int i = 0; i < n; ++i) name += pick(rng, pieces);
  return name;
}

TEST(EvaluateProperties, RandomStandardsAndNamesGiveOnlyRealFixes) {
  // A fixed seed keeps every run the same, so a failure can be reproduced from the standard index
  // s shown in the message.
  std::mt19937 rng(20261213);
  int standards = 0;
  int fixes = 0;
  // 400 standards times 150 names gives up to 60,000 evaluations.
  for (int s = 0; s < 400; ++s) {
    const Ruleset r = random_standard(rng);
    auto compiled = compile_ruleset(r);
    if (!compiled.ok()) continue;  // e.g. a date pattern that a separator cannot cut
    ++standards;
    for (int i = 0; i < 150; ++i) {
      const std::string name = random_name(rng);
      const NameVerdict v = evaluate_file_name(name, compiled.value());
      if (v.is_compliant()) {
        // A compliant verdict must carry neither a proposal nor a reason.
        EXPECT_TRUE(v.proposed.empty() && v.reason.empty());
        continue;
      }
      EXPECT_FALSE(v.reason.empty()) << name;
      // A non-compliant verdict that is not a fix only needs a reason.
      if (!v.is_fix()) continue;
      ++fixes;
      // A fix must change the name, be valid UTF-8 with no control characters or path separators,
      // and be compliant when evaluated itself, so one pass is enough.
      EXPECT_NE(v.proposed, name);
      EXPECT_TRUE(text::is_valid_utf8(v.proposed)) << name;
      EXPECT_FALSE(text::has_control_or_invalid(v.proposed)) << name;
      EXPECT_EQ(v.proposed.find_first_of("/\\"), std::string::npos) << name;
      EXPECT_TRUE(evaluate_file_name(v.proposed, compiled.value()).is_compliant())
          << "standard " << s << ": " << name << " -> " << v.proposed;
      // Bounds how much a proposal may grow, e.g. under the letter-doubling transform.
      EXPECT_LE(v.proposed.size(), name.size() + kMaxCleanedNameBytes + 64);
    }
  }
  // Floors on the counts keep the checks from passing on nothing if most standards are refused or
  // few fixes appear.
  EXPECT_GT(standards, 200);
  EXPECT_GT(fixes, 300);
}

}  // namespace
}  // namespace dravolint::rules
