// A store's file read record by record: only records of the list are ever left out, each
// named; any other fault is the whole reader's error, as before.
#include "records/kept_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/ruleset.h"

namespace dravolint::records {
namespace {

constexpr const char* kOffice =
    R"({"name": "Office", "separator": "-", "fields": [{"name": "P", "kind": {"type": "text"}}]})";
constexpr const char* kCivil =
    R"(["Civil", "custom", "_", [{"name": "S", "kind": {"type": "sequence", "digits": 3}}]])";
// A field kind of a later version.
constexpr const char* kSurvey =
    R"({"name": "Survey", "separator": "-", "fields": [{"name": "G", "kind": {"type": "grid_ref"}}]})";

struct KeptCase {
  std::string name;
  std::string text;
  std::vector<std::string> kept;  // the standards read, in order
  std::vector<std::string> left_out;
  bool fails = false;  // the whole text is refused, as the strict reader refuses it
};

std::string store(const std::string& list) {
  return R"({"active": "Office", "extra": [1, {"x": 2}], "rulesets": [)" + list + "]}";
}

const KeptCase kKeptCases[] = {
    {"reads_whole", store(std::string(kOffice) + "," + kCivil), {"Office", "Civil"}, {}},
    {"later_field_kind",
     store(std::string(kOffice) + "," + kSurvey + "," + kCivil),
     {"Office", "Civil"},
     {"Survey"}},
    {"array_form_store",
     std::string(R"(["Office", [)") + kSurvey + "," + kOffice + "]]",
     {"Office"},
     {"Survey"}},
    {"named_in_array_form",
     store(std::string(kOffice) + R"(, ["Old", "custom"])"),
     {"Office"},
     {"Old"}},
    {"nameless_by_place",
     store(std::string(kOffice) + R"(, {"separator": "-"}, 7, null)"),
     {"Office"},
     {"number 2", "number 3", "number 4"}},
    {"none_read", store(kSurvey), {}, {"Survey"}},
    // Faults of the store itself: nothing to keep record by record.
    {"missing_active",
     std::string(R"({"rulesets": [)") + kOffice + "," + kSurvey + "]}",
     {},
     {},
     true},
    {"repeated_list",
     std::string(R"({"active": "a", "rulesets": [)") + kSurvey + R"(], "rulesets": []})",
     {},
     {},
     true},
    {"active_not_text",
     std::string(R"({"active": 1, "rulesets": [)") + kSurvey + "]}",
     {},
     {},
     true},
    {"broken_json", store(std::string(kOffice) + "," + kSurvey).substr(0, 150), {}, {}, true},
    {"text_after", store(kSurvey) + " x", {}, {}, true},
};

class KeptRecordsRead : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptRecordsRead, LeavesOutOnlyTheRecordsThatDoNotRead) {
  const KeptCase& c = GetParam();
  const auto read = read_keeping_records<RulesetStore>(c.text);
  if (c.fails) {
    ASSERT_FALSE(read.ok());
    const auto strict = ruleset_store_from_json_text(c.text);
    ASSERT_FALSE(strict.ok());
    EXPECT_EQ(read.error().text, strict.error().text);
    return;
  }
  ASSERT_TRUE(read.ok()) << read.error().text;
  std::vector<std::string> kept;
  for (const Ruleset& r : read->value.rulesets) kept.push_back(r.name);
  EXPECT_EQ(kept, c.kept);
  EXPECT_EQ(read->left_out, c.left_out);
  EXPECT_EQ(read->value.active, "Office");
}

INSTANTIATE_TEST_SUITE_P(Records, KeptRecordsRead, ::testing::ValuesIn(kKeptCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::records
