// The three small files of the data folder: settings.json, dismissed-dupes.json and the
// crash queue. Readers report the exact message with its position; writers the exact text.
#include "records/settings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "records/crash_record.h"
#include "records/dismiss.h"

namespace dravolint::records {
namespace {

// One table row: the gtest name suffix, the input text, and either the record the reader must
// return or the whole error text it must give, position suffix included.
template <typename T>
struct ReadCase {
  std::string name;
  std::string text;
  std::variant<T, std::string> expected;  // the record, or the whole error text
};

// A string in expected means the read must fail with exactly that text; otherwise it must succeed
// and equal the record. The ASSERTs end the case before value() is read from a failed result, and
// gtest evaluates the streamed error() text only when the assertion fails, that is, when the read
// failed.
template <typename T>
void check(const ReadCase<T>& c, const Result<T>& got) {
  if (std::holds_alternative<std::string>(c.expected)) {
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error().text, std::get<std::string>(c.expected)) << c.text;
  } else {
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.error().text;
    EXPECT_EQ(got.value(), std::get<T>(c.expected)) << c.text;
  }
}

// The row's name becomes the test suffix, so names within one table must be unique and use only
// letters, digits and underscores, as gtest requires.
template <typename T>
std::string case_name(const ::testing::TestParamInfo<ReadCase<T>>& info) {
  return info.param.name;
}

Settings provider_only(std::string provider) {
  Settings s;
  s.ai_provider = std::move(provider);
  return s;
}

// The array form fills members in declaration order, so [null,"ollama"] sets ai_provider. Null
// members read as unset, unknown keys are skipped, and key order does not matter. Columns count
// from 1 and point at the last character read. In seventh_element each null and its comma take
// five characters, so the seventh element starts at 2 + 6 × 5 = 32. A key repeated after a null is
// still a duplicate, reported at the closing quote of the second key, column 37.
const ReadCase<Settings> kSettingsCases[] = {
    {"empty_object", "{}", Settings{}},
    {"empty_array", "[]", Settings{}},
    {"only_unknown_key", R"({"theme":{"dark":[true,null]}})", Settings{}},
    {"array_null_then_text", R"([null,"ollama"])", provider_only("ollama")},
    {"all_six_in_any_order",
     "{\n  \"close_to_tray\": true,\n  \"ai_model\": \"m\",\n  \"dwgread_path\": "
     "\"/opt/dwgread\",\n"
     "  \"crash_reports_opt_in\": false,\n  \"ai_ollama_url\": \"http://h:1\",\n  \"ai_provider\": "
     "\"openai\"\n}",
     Settings{"/opt/dwgread", "openai", "m", "http://h:1", false, true}},
    {"null_members_absent", R"({"dwgread_path":null,"close_to_tray":null})", Settings{}},
    {"boolean_as_text", R"({"close_to_tray": "yes"})",
     std::string("invalid type: string \"yes\", expected a boolean at line 1 column 23")},
    {"text_as_number", R"({"ai_model":5})",
     std::string("invalid type: integer `5`, expected a string at line 1 column 13")},
    {"repeated_key_after_null", R"({"close_to_tray":null,"close_to_tray":true})",
     std::string("duplicate field `close_to_tray` at line 1 column 37")},
    {"seventh_element", "[null,null,null,null,null,null,null]",
     std::string("trailing characters at line 1 column 32")},
    {"empty_text", "", std::string("EOF while parsing a value at line 1 column 0")},
    {"not_a_record", "true",
     std::string("invalid type: boolean `true`, expected struct Settings at line 1 column 4")},
    {"cut_short", "{\n  \"ai_model\": \"m\"\n",
     std::string("EOF while parsing an object at line 3 column 0")},
};
class SettingsRead : public ::testing::TestWithParam<ReadCase<Settings>> {};
// The text reader adds the line and column. Text that ends on an empty line, as in empty_text and
// cut_short, reports column 0 of that line.
TEST_P(SettingsRead, Reads) {
  check(GetParam(), settings_from_json_text(GetParam().text));
}
INSTANTIATE_TEST_SUITE_P(Records, SettingsRead, ::testing::ValuesIn(kSettingsCases),
                         case_name<Settings>);

// The indented writer puts all six members in declaration order whatever is set and writes unset
// optionals as null. It indents by two spaces and stops at the closing brace.
TEST(SettingsFile, IndentedFormHasSixLinesOfMembersAndNoFinalLineFeed) {
  Settings s;
  s.ai_provider = "openai";
  s.crash_reports_opt_in = true;
  s.close_to_tray = false;
  EXPECT_EQ(settings_to_indented_json(s),
            "{\n"
            "  \"dwgread_path\": null,\n"
            "  \"ai_provider\": \"openai\",\n"
            "  \"ai_model\": null,\n"
            "  \"ai_ollama_url\": null,\n"
            "  \"crash_reports_opt_in\": true,\n"
            "  \"close_to_tray\": false\n"
            "}");
}

TEST(SettingsFile, BothFormsReadBack) {
  // The second record has backslashes and a quote that must survive escaping, and it leaves
  // ai_ollama_url and close_to_tray unset, so both forms must read null back as unset.
  const Settings cases[] = {Settings{}, Settings{"C:\\Program Files\\dwgread.exe", "anthropic",
                                                 "m\"1", std::nullopt, true, std::nullopt}};
  for (const Settings& s : cases) {
    auto from_indented = settings_from_json_text(settings_to_indented_json(s));
    ASSERT_TRUE(from_indented.ok()) << from_indented.error().text;
    EXPECT_EQ(from_indented.value(), s);
    auto from_compact = settings_from_json_text(settings_to_json(s));
    ASSERT_TRUE(from_compact.ok()) << from_compact.error().text;
    EXPECT_EQ(from_compact.value(), s);
  }
}

DismissStore one_group(std::string root, std::vector<std::string> members) {
  return DismissStore{{DismissedGroup{std::move(root), std::move(members)}}};
}

// A store is an object with a dismissed key or a one-element array. Without the key it reads as
// empty, but a null list is an error. A group is an object, whose keys are unescaped before
// matching, or a [root, members] pair. An unknown value is skipped even when nested 120 deep, but
// it must still parse. With both keys missing, root is reported at the group's closing brace,
// column 16.
const ReadCase<DismissStore> kDismissCases[] = {
    {"empty_object", "{}", DismissStore{}},
    {"empty_array", "[]", DismissStore{}},
    {"empty_list", R"({"dismissed":[]})", DismissStore{}},
    {"whitespace_after", "{\"dismissed\":[]}  \n\t\r\n ", DismissStore{}},
    {"group_both_forms", R"({"dismissed":[{"members":["/r/a","/r/b"],"root":"/r"},["/s",[]]]})",
     DismissStore{{DismissedGroup{"/r", {"/r/a", "/r/b"}}, DismissedGroup{"/s", {}}}}},
    {"store_array_form", R"([[["/r",["/r/a"]]]])", one_group("/r", {"/r/a"})},
    {"escaped_key_matches", R"({"dismissed":[{"r\u006fot":"a","members":[]}]})",
     one_group("a", {})},
    {"deep_unknown_value_skipped",
     "{\"x\":" + std::string(120, '[') + std::string(120, ']') + ",\"dismissed\":[]}",
     DismissStore{}},
    {"dismissed_null", R"({"dismissed":null})",
     std::string("invalid type: null, expected a sequence at line 1 column 17")},
    {"trailing_letter", R"({"dismissed":[]} x)",
     std::string("trailing characters at line 1 column 18")},
    {"group_without_members", R"({"dismissed":[{"root":"a"}]})",
     std::string("missing field `members` at line 1 column 26")},
    {"root_reported_before_members", R"({"dismissed":[{}]})",
     std::string("missing field `root` at line 1 column 16")},
    {"short_group_array", R"({"dismissed":[["a"]]})",
     std::string(
         "invalid length 1, expected struct DismissedGroup with 2 elements at line 1 column 19")},
    {"malformed_unknown_value", R"({"x":[1 2],"dismissed":[]})",
     std::string("expected `,` or `]` at line 1 column 9")},
};
class DismissStoreRead : public ::testing::TestWithParam<ReadCase<DismissStore>> {};
TEST_P(DismissStoreRead, Reads) {
  check(GetParam(), dismiss_store_from_json_text(GetParam().text));
}
INSTANTIATE_TEST_SUITE_P(Records, DismissStoreRead, ::testing::ValuesIn(kDismissCases),
                         case_name<DismissStore>);

// The group reader on its own matches keys by exact case, so Root is skipped and root is missing
// at the final brace, column 25. A third array element is trailing text, and column 9 is its first
// character.
const ReadCase<DismissedGroup> kGroupCases[] = {
    {"only_root", R"({"root":"a"})", std::string("missing field `members` at line 1 column 12")},
    {"root_twice", R"({"root":"a","root":"b"})",
     std::string("duplicate field `root` at line 1 column 18")},
    {"root_a_number", R"({"root":5,"members":[]})",
     std::string("invalid type: integer `5`, expected a string at line 1 column 9")},
    {"array_of_one", R"(["a"])",
     std::string(
         "invalid length 1, expected struct DismissedGroup with 2 elements at line 1 column 5")},
    {"array_of_three", R"(["a",[],1])", std::string("trailing characters at line 1 column 9")},
    {"capital_key_skipped", R"({"Root":"a","members":[]})",
     std::string("missing field `root` at line 1 column 25")},
    {"members_not_texts", R"({"root":"a","members":["x",2]})",
     std::string("invalid type: integer `2`, expected a string at line 1 column 28")},
};
class DismissedGroupRead : public ::testing::TestWithParam<ReadCase<DismissedGroup>> {};
TEST_P(DismissedGroupRead, Reads) {
  check(GetParam(), dismissed_group_from_json_text(GetParam().text));
}
INSTANTIATE_TEST_SUITE_P(Records, DismissedGroupRead, ::testing::ValuesIn(kGroupCases),
                         case_name<DismissedGroup>);

// A parsed value holds each key once (the last value wins) and carries no positions.
TEST(DismissedGroupValue, RepeatedKeyKeepsTheLastValueWithoutPosition) {
  // The value reader takes an already parsed ordered_json whose parse kept only the second root,
  // so no duplicate error can arise and errors carry no position suffix.
  auto got =
      dismissed_group_from_json_value(nlohmann::ordered_json::parse(R"({"root":"a","root":"b"})"));
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text, "missing field `members`");
  auto read = dismissed_group_from_json_value(
      nlohmann::ordered_json::parse(R"({"root":"a","root":"b","members":[]})"));
  ASSERT_TRUE(read.ok()) << read.error().text;
  EXPECT_EQ(read->root, "b");
  // From text a third element is reported as trailing characters at column 9; from a value the
  // whole array is at hand, so its length is reported instead.
  auto long_array = dismissed_group_from_json_value(nlohmann::ordered_json::parse(R"(["a",[],1])"));
  ASSERT_FALSE(long_array.ok());
  EXPECT_EQ(long_array.error().text, "invalid length 3, expected fewer elements in array");
}

// An empty list is written inline as [] between the brace lines.
TEST(DismissFile, IndentedFormEmptyIsThreeLines) {
  EXPECT_EQ(dismiss_store_to_indented_json(DismissStore{}), "{\n  \"dismissed\": []\n}");
}

// Backslashes come out doubled as JSON escapes. A non-empty array puts one element per line, two
// spaces deeper. An empty members array stays inline as [], and the text reads back to an equal
// store.
TEST(DismissFile, IndentedFormWithGroupsDoublesBackslashesAndReadsBack) {
  DismissStore store{{DismissedGroup{"C:\\Jobs", {"C:\\Jobs\\a.dwg", "C:\\Jobs\\a (1).dwg"}},
                      DismissedGroup{"/r", {}}}};
  const std::string text = dismiss_store_to_indented_json(store);
  EXPECT_EQ(text,
            "{\n"
            "  \"dismissed\": [\n"
            "    {\n"
            "      \"root\": \"C:\\\\Jobs\",\n"
            "      \"members\": [\n"
            "        \"C:\\\\Jobs\\\\a.dwg\",\n"
            "        \"C:\\\\Jobs\\\\a (1).dwg\"\n"
            "      ]\n"
            "    },\n"
            "    {\n"
            "      \"root\": \"/r\",\n"
            "      \"members\": []\n"
            "    }\n"
            "  ]\n"
            "}");
  auto back = dismiss_store_from_json_text(text);
  ASSERT_TRUE(back.ok()) << back.error().text;
  EXPECT_EQ(back.value(), store);
}

// The fields run in declaration order, kind through at, and only install_id varies.
CrashRecord crash(std::optional<std::string> install_id) {
  return CrashRecord{
      "panic", "a.cpp:1", "m", "0.0.0", "linux x86_64", 1700000000, std::move(install_id)};
}

// These are the first five fields with no closing brace, 92 characters long. In without_at the
// brace is therefore column 93, and in at_negative the -5 ends at column 100.
const std::string kCrashHead =
    R"({"kind":"panic","location":"a.cpp:1","message":"m","app_version":"0.0.0",)"
    R"("os":"linux x86_64")";

// An absent or null install_id reads as unset. The array form takes six or seven elements, and
// five give a length error at the closing bracket, column 46. at must fit an unsigned 64-bit
// integer, so 2^64 − 1 is accepted, a negative integer is an invalid value, and a float, null or
// string is an invalid type. A trailing carriage return is accepted.
const ReadCase<CrashRecord> kCrashCases[] = {
    {"without_install_id", kCrashHead + R"(,"at":1700000000})", crash(std::nullopt)},
    {"install_id_null", kCrashHead + R"(,"at":1700000000,"install_id":null})", crash(std::nullopt)},
    {"install_id_text", kCrashHead + R"(,"at":1700000000,"install_id":"abc"})", crash("abc")},
    {"carriage_return_after_line", kCrashHead + ",\"at\":1700000000}\r", crash(std::nullopt)},
    {"largest_at", kCrashHead + R"(,"at":18446744073709551615})",
     CrashRecord{"panic", "a.cpp:1", "m", "0.0.0", "linux x86_64", 18446744073709551615ULL,
                 std::nullopt}},
    {"array_of_six", R"(["panic","a.cpp:1","m","0.0.0","linux x86_64",1700000000])",
     crash(std::nullopt)},
    {"array_of_seven", R"(["panic","a.cpp:1","m","0.0.0","linux x86_64",1700000000,"i"])",
     crash("i")},
    {"array_of_five", R"(["panic","a.cpp:1","m","0.0.0","linux x86_64"])",
     std::string(
         "invalid length 5, expected struct CrashRecord with 7 elements at line 1 column 46")},
    {"without_at", kCrashHead + "}", std::string("missing field `at` at line 1 column 93")},
    {"at_negative", kCrashHead + R"(,"at":-5})",
     std::string("invalid value: integer `-5`, expected u64 at line 1 column 100")},
    {"at_floating_point", kCrashHead + R"(,"at":3.0})",
     std::string("invalid type: floating point `3.0`, expected u64 at line 1 column 101")},
    {"at_null", kCrashHead + R"(,"at":null})",
     std::string("invalid type: null, expected u64 at line 1 column 102")},
    {"at_text", kCrashHead + R"(,"at":"5"})",
     std::string("invalid type: string \"5\", expected u64 at line 1 column 101")},
    {"kind_missing_first", R"({"at":1})", std::string("missing field `kind` at line 1 column 8")},
};
class CrashRecordRead : public ::testing::TestWithParam<ReadCase<CrashRecord>> {};
TEST_P(CrashRecordRead, Reads) {
  check(GetParam(), crash_record_from_json_text(GetParam().text));
}
INSTANTIATE_TEST_SUITE_P(Records, CrashRecordRead, ::testing::ValuesIn(kCrashCases),
                         case_name<CrashRecord>);

// The compact writer must keep each record on one line, even with a tab in install_id or with
// every field defaulted, and that line must read back to an equal record.
TEST(CrashLine, CompactLineReadsBack) {
  for (const CrashRecord& r : {crash(std::nullopt), crash("id\t1"), CrashRecord{}}) {
    const std::string line = crash_record_to_json(r);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    auto back = crash_record_from_json_text(line);
    ASSERT_TRUE(back.ok()) << back.error().text;
    EXPECT_EQ(back.value(), r);
  }
}

}  // namespace
}  // namespace dravolint::records
