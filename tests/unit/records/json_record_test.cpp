// The record mechanism itself, on small records declared here and on Settings (every member
// defaulted): the object and array forms, member classes, messages and positions, with the
// text reader and the value reader side by side.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "records/record_io.h"
#include "records/settings.h"
#include "support/time_budget.h"

namespace dravolint::records {
namespace sample {

// Both members are required, so leaving either out of an object, or the second out of the array
// form, is an error.
struct Group {
  std::string root;
  std::vector<std::string> members;
};
// Holds a single defaulted list. An absent key or an empty array gives an empty list, but an
// explicit null is refused, as the null_list_is_no_default case shows.
struct Store {
  std::vector<Group> dismissed;
};
// Six required members are followed by one defaulted optional. The array form may therefore stop
// after six elements but not after five, and the length message still counts all seven.
struct Crash {
  std::string kind;
  std::string location;
  std::string message;
  std::string app_version;
  std::string os;
  std::uint64_t at = 0;
  std::optional<std::string> install_id;
};
// Every member is declared optional. An object may leave any of them out and it reads as null, yet
// the array form still needs all six elements, as optional_members_needed_in_array shows.
struct Filters {
  std::optional<std::string> text;
  std::optional<std::int64_t> batch_id;
  std::optional<std::string> kind;
  std::optional<std::string> status;
  std::optional<std::int64_t> from;
  std::optional<std::int64_t> to;
};
// Holds one member of each numeric width for the range cases. Each integer is checked against its
// own type, so 4294967296 fails for the u32 member, while a plain integer such as 2 fills the
// double and is written back as 2.0.
struct Widths {
  std::uint32_t small = 0;
  std::int32_t medium = 0;
  std::int64_t large = 0;
  double ratio = 0;
};
// Pairs a required member with one marked omitted_when_absent, which the writing test uses to show
// how the two are written.
struct Check {
  std::string status;
  std::optional<std::string> cleaned;
};

}  // namespace sample

// Gives the record a name for messages, as in "expected struct DismissedGroup", and a member list
// whose order sets both the key order written back and the element order of the array form.
template <>
struct RecordDef<sample::Group> {
  static constexpr std::string_view name = "DismissedGroup";
  static constexpr auto members = std::tuple{
      required("root", &sample::Group::root),
      required("members", &sample::Group::members),
  };
};
template <>
struct RecordDef<sample::Store> {
  static constexpr std::string_view name = "DismissStore";
  // A defaulted member may be absent as an object key and may also be dropped from the end of the
  // array form: both "{}" and "[]" give an empty list.
  static constexpr auto members = std::tuple{defaulted("dismissed", &sample::Store::dismissed)};
};
template <>
struct RecordDef<sample::Crash> {
  static constexpr std::string_view name = "CrashRecord";
  // The member order here is the array order, so the sixth element fills at and the seventh, which
  // may be left out, fills install_id.
  static constexpr auto members = std::tuple{
      required("kind", &sample::Crash::kind),
      required("location", &sample::Crash::location),
      required("message", &sample::Crash::message),
      required("app_version", &sample::Crash::app_version),
      required("os", &sample::Crash::os),
      required("at", &sample::Crash::at),
      defaulted("install_id", &sample::Crash::install_id),
  };
};
template <>
struct RecordDef<sample::Filters> {
  static constexpr std::string_view name = "SearchFilters";
  static constexpr auto members = std::tuple{
      optional("text", &sample::Filters::text), optional("batch_id", &sample::Filters::batch_id),
      optional("kind", &sample::Filters::kind), optional("status", &sample::Filters::status),
      optional("from", &sample::Filters::from), optional("to", &sample::Filters::to),
  };
};
template <>
struct RecordDef<sample::Widths> {
  static constexpr std::string_view name = "Widths";
  // Every member is defaulted, so each range case can set one key and leave the rest at zero.
  static constexpr auto members = std::tuple{
      defaulted("small", &sample::Widths::small),
      defaulted("medium", &sample::Widths::medium),
      defaulted("large", &sample::Widths::large),
      defaulted("ratio", &sample::Widths::ratio),
  };
};
template <>
struct RecordDef<sample::Check> {
  static constexpr std::string_view name = "Check";
  // With omitted_when_absent, an empty cleaned is left out of the written text instead of being
  // written as null.
  static constexpr auto members = std::tuple{
      required("status", &sample::Check::status),
      defaulted("cleaned", &sample::Check::cleaned).omitted_when_absent(),
  };
};

namespace {

// "ok " and the record written back, or the error text.
template <typename T>
std::string via_text(std::string_view text) {
  // Reads straight from the text, so errors carry "at line L column C".
  auto r = from_json_text<T>(text);
  // On success the record is written back compactly, so defaults, nulls and member order all show
  // in the compared string.
  return r.ok() ? "ok " + to_compact_json(r.value()) : r.error().text;
}

template <typename T>
std::string via_value(std::string_view text) {
  // The text is parsed into a json::Value first. A syntax error stops here and is prefixed
  // "unparsable: ", which keeps it apart from record errors.
  auto v = json::parse_json_value(text);
  if (!v.ok()) return "unparsable: " + v.error().text;
  // The parsed value has no positions, so messages from this reader end without a line and column.
  auto r = from_json_value<T>(*v);
  return r.ok() ? "ok " + to_compact_json(r.value()) : r.error().text;
}

// One table row: the input text, and the exact string each reader must return for it. name becomes
// the test's name.
struct ReadCase {
  std::string name;
  // The readers are function pointers, so each row picks its record type and one table can mix
  // sample records with Settings.
  std::string (*text_reader)(std::string_view);
  std::string (*value_reader)(std::string_view);
  std::string text;
  std::string from_text;
  std::string from_value;
};

// Fills text_reader and value_reader, in that order, with the two readers for a sample record.
#define READERS(T) &via_text<sample::T>, &via_value<sample::T>

// The result for a Settings with nothing given: all six members written as null, in declared
// order.
const std::string kAllAbsent =
    R"(ok {"dwgread_path":null,"ai_provider":null,"ai_model":null,"ai_ollama_url":null,"crash_reports_opt_in":null,"close_to_tray":null})";

// Where the readers differ, the text reader meets the fault while scanning. It reports a repeated
// key, and on an over-long array it stops at the first extra element with "trailing characters".
// The value reader sees no repeat, keeps the later value (repeat_after_null) and counts the whole
// array. A column points at the character where the fault is found: in {"root":"a"} the missing
// member is found at the closing brace, column 12. In ["a",[],1] the extra 1 is at column 9.
const ReadCase kReadCases[] = {
    {"missing_member", READERS(Group), R"({"root":"a"})",
     "missing field `members` at line 1 column 12", "missing field `members`"},
    {"repeated_member", READERS(Group), R"({"root":"a","root":"b"})",
     "duplicate field `root` at line 1 column 18", "missing field `members`"},
    {"wrong_type", READERS(Group), R"({"root":5,"members":[]})",
     "invalid type: integer `5`, expected a string at line 1 column 9",
     "invalid type: integer `5`, expected a string"},
    {"short_array", READERS(Group), R"(["a"])",
     "invalid length 1, expected struct DismissedGroup with 2 elements at line 1 column 5",
     "invalid length 1, expected struct DismissedGroup with 2 elements"},
    {"long_array", READERS(Group), R"(["a",[],1])", "trailing characters at line 1 column 9",
     "invalid length 3, expected fewer elements in array"},
    {"array_form", READERS(Group), R"(["a",["x","y"]])", R"(ok {"root":"a","members":["x","y"]})",
     R"(ok {"root":"a","members":["x","y"]})"},
    {"escaped_key_matches", READERS(Group), R"({"r\u006fot":"a","members":[]})",
     R"(ok {"root":"a","members":[]})", R"(ok {"root":"a","members":[]})"},
    {"key_case_matters", READERS(Group), R"({"Root":"a","members":[]})",
     "missing field `root` at line 1 column 25", "missing field `root`"},
    {"unknown_key_skipped_however_deep", READERS(Group),
     R"({"zzz":[[[{"a":[1,-2.5e3,{"b":null,"c":"\u00e9"}]}]]],"root":"a","members":[]})",
     R"(ok {"root":"a","members":[]})", R"(ok {"root":"a","members":[]})"},
    {"unknown_key_with_malformed_value", READERS(Group),
     R"({"zzz":[1,,2],"root":"a","members":[]})", "expected value at line 1 column 11",
     "unparsable: expected value at line 1 column 11"},
    {"not_a_record", READERS(Group), "5",
     "invalid type: integer `5`, expected struct DismissedGroup at line 1 column 1",
     "invalid type: integer `5`, expected struct DismissedGroup"},
    {"string_is_not_a_record", READERS(Group), R"("a\"b")",
     R"(invalid type: string "a\"b", expected struct DismissedGroup at line 1 column 6)",
     R"(invalid type: string "a\"b", expected struct DismissedGroup)"},
    {"null_list_is_no_default", READERS(Store), R"({"dismissed":null})",
     "invalid type: null, expected a sequence at line 1 column 17",
     "invalid type: null, expected a sequence"},
    {"missing_list_defaults", READERS(Store), "{}", R"(ok {"dismissed":[]})",
     R"(ok {"dismissed":[]})"},
    {"empty_array_defaults", READERS(Store), "[]", R"(ok {"dismissed":[]})",
     R"(ok {"dismissed":[]})"},
    {"trailing_letter", READERS(Store), R"({"dismissed":[]} x)",
     "trailing characters at line 1 column 18",
     R"(unparsable: trailing characters at line 1 column 18)"},
    {"trailing_white_space", READERS(Store), "{\"dismissed\":[]} \r\n\t ", R"(ok {"dismissed":[]})",
     R"(ok {"dismissed":[]})"},
    {"error_inside_element", READERS(Store), R"({"dismissed":[{"root":"a"}]})",
     "missing field `members` at line 1 column 26", "missing field `members`"},
    {"empty_object_all_absent", &via_text<Settings>, &via_value<Settings>, "{}", kAllAbsent,
     kAllAbsent},
    {"empty_array_all_absent", &via_text<Settings>, &via_value<Settings>, "[]", kAllAbsent,
     kAllAbsent},
    {"only_unknown_key", &via_text<Settings>, &via_value<Settings>, R"({"theme":"dark"})",
     kAllAbsent, kAllAbsent},
    {"short_array_of_optionals", &via_text<Settings>, &via_value<Settings>, R"([null,"ollama"])",
     R"(ok {"dwgread_path":null,"ai_provider":"ollama","ai_model":null,"ai_ollama_url":null,"crash_reports_opt_in":null,"close_to_tray":null})",
     R"(ok {"dwgread_path":null,"ai_provider":"ollama","ai_model":null,"ai_ollama_url":null,"crash_reports_opt_in":null,"close_to_tray":null})"},
    {"string_for_boolean", &via_text<Settings>, &via_value<Settings>, R"({"close_to_tray": "yes"})",
     R"(invalid type: string "yes", expected a boolean at line 1 column 23)",
     R"(invalid type: string "yes", expected a boolean)"},
    {"repeat_after_null", &via_text<Settings>, &via_value<Settings>,
     R"({"close_to_tray":null,"close_to_tray":true})",
     "duplicate field `close_to_tray` at line 1 column 37",
     R"(ok {"dwgread_path":null,"ai_provider":null,"ai_model":null,"ai_ollama_url":null,"crash_reports_opt_in":null,"close_to_tray":true})"},
    {"seventh_element", &via_text<Settings>, &via_value<Settings>,
     "[null,null,null,null,null,null,null]", "trailing characters at line 1 column 32",
     "invalid length 7, expected fewer elements in array"},
    {"crash_without_at", READERS(Crash),
     R"({"kind":"panic","location":"a.rs:1","message":"m","app_version":"0.0.0","os":"windows x86_64"})",
     "missing field `at` at line 1 column 94", "missing field `at`"},
    {"crash_negative_at", READERS(Crash),
     R"({"kind":"panic","location":"l","message":"m","app_version":"0.0.0","os":"o","at":-5})",
     "invalid value: integer `-5`, expected u64 at line 1 column 83",
     "invalid value: integer `-5`, expected u64"},
    {"crash_fractional_at", READERS(Crash), R"(["k","l","m","v","o",3.0])",
     "invalid type: floating point `3.0`, expected u64 at line 1 column 24",
     "invalid type: floating point `3.0`, expected u64"},
    {"crash_at_beyond_u64", READERS(Crash), R"(["k","l","m","v","o",18446744073709551616])",
     "invalid type: floating point `18446744073709551616.0`, expected u64 at line 1 column 41",
     "invalid type: floating point `18446744073709551616.0`, expected u64"},
    {"crash_six_elements", READERS(Crash), R"(["k","l","m","v","o",7])",
     R"(ok {"kind":"k","location":"l","message":"m","app_version":"v","os":"o","at":7,"install_id":null})",
     R"(ok {"kind":"k","location":"l","message":"m","app_version":"v","os":"o","at":7,"install_id":null})"},
    {"crash_five_elements", READERS(Crash), R"(["k","l","m","v","o"])",
     "invalid length 5, expected struct CrashRecord with 7 elements at line 1 column 21",
     "invalid length 5, expected struct CrashRecord with 7 elements"},
    {"optional_members_missing_from_object", READERS(Filters), "{}",
     R"(ok {"text":null,"batch_id":null,"kind":null,"status":null,"from":null,"to":null})",
     R"(ok {"text":null,"batch_id":null,"kind":null,"status":null,"from":null,"to":null})"},
    {"optional_members_needed_in_array", READERS(Filters), "[null,null,null,null,null]",
     "invalid length 5, expected struct SearchFilters with 6 elements at line 1 column 26",
     "invalid length 5, expected struct SearchFilters with 6 elements"},
    {"six_nulls", READERS(Filters), "[null,null,null,null,null,null]",
     R"(ok {"text":null,"batch_id":null,"kind":null,"status":null,"from":null,"to":null})",
     R"(ok {"text":null,"batch_id":null,"kind":null,"status":null,"from":null,"to":null})"},
    {"float_for_signed", READERS(Filters), R"({"batch_id":7.0})",
     "invalid type: floating point `7.0`, expected i64 at line 1 column 15",
     "invalid type: floating point `7.0`, expected i64"},
    {"negative_signed", READERS(Filters), R"({"batch_id":-1})",
     R"(ok {"text":null,"batch_id":-1,"kind":null,"status":null,"from":null,"to":null})",
     R"(ok {"text":null,"batch_id":-1,"kind":null,"status":null,"from":null,"to":null})"},
    {"signed_beyond_range", READERS(Filters), R"({"from":9223372036854775808})",
     "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 27",
     "invalid value: integer `9223372036854775808`, expected i64"},
    {"minus_zero_is_floating", READERS(Filters), R"({"to":-0})",
     "invalid type: floating point `-0.0`, expected i64 at line 1 column 8",
     "invalid type: floating point `-0.0`, expected i64"},
    {"u32_beyond_range", READERS(Widths), R"({"small":4294967296})",
     "invalid value: integer `4294967296`, expected u32 at line 1 column 19",
     "invalid value: integer `4294967296`, expected u32"},
    {"i32_below_range", READERS(Widths), R"({"medium":-2147483649})",
     "invalid value: integer `-2147483649`, expected i32 at line 1 column 21",
     "invalid value: integer `-2147483649`, expected i32"},
    {"integers_fill_floats", READERS(Widths), R"([4294967295,-2147483648,-9223372036854775808,2])",
     R"(ok {"small":4294967295,"medium":-2147483648,"large":-9223372036854775808,"ratio":2.0})",
     R"(ok {"small":4294967295,"medium":-2147483648,"large":-9223372036854775808,"ratio":2.0})"},
    {"syntax_error_wins_over_type", READERS(Group), R"({"root":1e400})",
     "number out of range at line 1 column 13",
     "unparsable: number out of range at line 1 column 13"},
};

// Lets googletest show a failing row as its input text.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.text;
}

class RecordReading : public ::testing::TestWithParam<ReadCase> {};

// Each row is checked on both readers, so any difference between them is pinned by the table
// instead of hidden.
TEST_P(RecordReading, TextAndValueReadersAgree) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(c.text_reader(c.text), c.from_text);
  EXPECT_EQ(c.value_reader(c.text), c.from_value);
}

// Each row's name becomes the test name suffix, so the names in the table must be unique and
// usable as identifiers.
INSTANTIATE_TEST_SUITE_P(Records, RecordReading, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return info.param.name; });

// Settings starts with every member absent. The three set here show a string, true and false,
// while the other three still appear as null.
TEST(RecordWriting, IndentedFormOfEveryMember) {
  Settings settings;
  settings.ai_provider = "openai";
  settings.crash_reports_opt_in = true;
  settings.close_to_tray = false;
  // The indented form uses two spaces per level and a space after each colon, and has no trailing
  // newline.
  EXPECT_EQ(to_indented_json(settings),
            "{\n"
            "  \"dwgread_path\": null,\n"
            "  \"ai_provider\": \"openai\",\n"
            "  \"ai_model\": null,\n"
            "  \"ai_ollama_url\": null,\n"
            "  \"crash_reports_opt_in\": true,\n"
            "  \"close_to_tray\": false\n"
            "}");
  // An empty list is written as [] on its key's line, not split over two lines.
  EXPECT_EQ(to_indented_json(sample::Store{}), "{\n  \"dismissed\": []\n}");
}

TEST(RecordWriting, IndentedNestedRecords) {
  // The path C:\Jobs is written as "C:\\Jobs" in JSON, which the expected C++ literal below spells
  // with four backslashes. Nested arrays put each element on its own line, one level deeper.
  sample::Store store{{{"C:\\Jobs", {"C:\\Jobs\\a.dwg", "C:\\Jobs\\b.dwg"}}}};
  EXPECT_EQ(to_indented_json(store),
            "{\n"
            "  \"dismissed\": [\n"
            "    {\n"
            "      \"root\": \"C:\\\\Jobs\",\n"
            "      \"members\": [\n"
            "        \"C:\\\\Jobs\\\\a.dwg\",\n"
            "        \"C:\\\\Jobs\\\\b.dwg\"\n"
            "      ]\n"
            "    }\n"
            "  ]\n"
            "}");
}

TEST(RecordWriting, OmittedMemberLeavesItsKeyOut) {
  // With cleaned empty only status is written. With a value, cleaned follows status in declared
  // order.
  EXPECT_EQ(to_compact_json(sample::Check{"compliant", std::nullopt}), R"({"status":"compliant"})");
  EXPECT_EQ(to_compact_json(sample::Check{"fix", "A-B.dwg"}),
            R"({"status":"fix","cleaned":"A-B.dwg"})");
}

TEST(RecordWriting, BothFormsReadBack) {
  // The values stress the writer: a quote, a newline, a tab and a control byte to escape, the
  // largest u64 value, and a non-ASCII UTF-8 sequence.
  sample::Crash crash{"panic",      "src\\main.rs:12", "bad \"quote\"\n\ttab \x01",
                      "0.0.0",      "windows x86_64",  18446744073709551615u,
                      "id-\xC3\xA9"};
  // The compact and the indented text must both read back, through either reader.
  for (const std::string& text : {to_compact_json(crash), to_indented_json(crash)}) {
    SCOPED_TRACE(text);
    auto back = from_json_text<sample::Crash>(text);
    ASSERT_TRUE(back.ok()) << back.error().text;
    // Records are compared through their compact JSON text, not member by member.
    EXPECT_EQ(to_compact_json(*back), to_compact_json(crash));
    auto value = json::parse_json_value(text);
    ASSERT_TRUE(value.ok());
    auto from_value = from_json_value<sample::Crash>(*value);
    ASSERT_TRUE(from_value.ok()) << from_value.error().text;
    EXPECT_EQ(to_compact_json(*from_value), to_compact_json(crash));
  }
}

TEST(RecordWriting, ALargeResultIsWrittenQuickly) {
  sample::Store store;
  // The store is filled before the clock starts, so only the write is timed.
  store.dismissed.reserve(100'000);
  for (int i = 0; i < 100'000; ++i) {
    store.dismissed.push_back(
        {"/srv/projects/job-" + std::to_string(i),
         {"/srv/projects/A-" + std::to_string(i) + ".dwg", "/srv/projects/B \xC3\xA9.dwg"}});
  }
  const auto start = dravolint::testing::ThreadCpuClock::now();
  std::string out;
  // The output is reserved ahead at 120 bytes per group, and append_compact_json appends into it.
  out.reserve(120u * store.dismissed.size());
  append_compact_json(out, store);
  const auto took = dravolint::testing::ThreadCpuClock::now() - start;
  // Each group writes well over 60 bytes, so more than 6,000,000 bytes shows that all 100,000
  // groups were written.
  EXPECT_GT(out.size(), 100'000u * 60);
  // The measured thread CPU time is compared against what time_budget returns for 2000 ms, not
  // against the raw figure.
  EXPECT_LT(took, dravolint::testing::time_budget(std::chrono::milliseconds(2000)));
}

TEST(RecordReadingDepth, ValueBuiltDeeperThanTheLimitIsRefusedByType) {
  // A value built in code (not parsed) can nest beyond what the text reader allows;
  // the reader stops at the first level the record does not expect.
  json::Value deep = json::Value::array({"x"});
  // After the loop, "x" sits 201 arrays deep: the starting array plus 200 wrappings.
  for (int i = 0; i < 200; ++i) deep = json::Value::array({deep});
  json::Value group = json::Value::object({{"root", "a"}, {"members", deep}});
  // members expects an array of strings, but its first element is itself an array. Reading
  // therefore fails one level in, however deep the rest goes.
  auto r = from_json_value<sample::Group>(group);
  ASSERT_FALSE(r.ok());
  // The message has no position because the record is read from a value.
  EXPECT_EQ(r.error().text, "invalid type: sequence, expected a string");
}

}  // namespace
}  // namespace dravolint::records
