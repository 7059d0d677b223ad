// The record arguments of the page's commands: object and array forms, refusals with the
// exact reasons the page shows inside "invalid args ..." texts.
#include "records/command_args.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "records/audit.h"
#include "records/record_io.h"

namespace dravolint::records {
namespace {

using Json = nlohmann::ordered_json;

// The value under `key` of an argument object; null when the key is missing.
Json arg(const char* args_json, const char* key) {
  // Parse errors throw here rather than being reported. Every case's text is well-formed, so only
  // the record reader's own refusals reach check().
  const Json object = Json::parse(args_json);
  const auto it = object.find(key);
  return it == object.end() ? Json() : *it;
}

// One case: an argument object, and either the read record or the reader's message.
template <typename T>
struct ArgCase {
  std::string name;
  const char* args_json;
  std::variant<T, std::string> expected;  // the record, or the error text
};

// Compares one read against its case. A string in `expected` means the read must fail with exactly
// that text. Otherwise the read must succeed and equal the record, compared with the record type's
// operator==.
template <typename T>
void check(const ArgCase<T>& c, const Result<T>& got) {
  if (std::holds_alternative<std::string>(c.expected)) {
    ASSERT_FALSE(got.ok()) << c.args_json;
    EXPECT_EQ(got.error().text, std::get<std::string>(c.expected)) << c.args_json;
  } else {
    // gtest evaluates the streamed message only when the assertion fails, so error() is reached
    // only for a failed read. The ASSERT also stops before value() is called on a failure.
    ASSERT_TRUE(got.ok()) << c.args_json << ": " << got.error().text;
    EXPECT_EQ(got.value(), std::get<T>(c.expected)) << c.args_json;
  }
}

// Name generator for INSTANTIATE_TEST_SUITE_P. It returns the case's own name, so a failure
// reports, for example, Records/RenameItemsArg.Reads/long_array instead of a bare index.
template <typename T>
std::string case_name(const ::testing::TestParamInfo<ArgCase<T>>& info) {
  return info.param.name;
}

using RenameList = std::vector<RenameItem>;
// A rename item reads from an object with the exact snake_case keys `old_path` and `new_name`,
// ignoring unknown keys at any depth. It also reads from a two-element array in that order. A
// missing key is reported in member order, so an empty object names `old_path`. An array that is
// too short names the expected count, while one that is too long only says "fewer elements". The
// first bad element ends the read with that element's error, even when later elements are also
// bad.
const ArgCase<RenameList> kRenameCases[] = {
    {"object_form", R"({"items":[{"old_path":"/a/x y.dwg","new_name":"X-Y.dwg"}]})",
     RenameList{{"/a/x y.dwg", "X-Y.dwg"}}},
    {"array_form", R"({"items":[["/a/x.dwg","X.dwg"],{"new_name":"B","old_path":"/b"}]})",
     RenameList{{"/a/x.dwg", "X.dwg"}, {"/b", "B"}}},
    {"unknown_keys_ignored",
     R"({"items":[{"old_path":"a","new_name":"b","extra":{"deep":[1,[2]]}}],"app":1})",
     RenameList{{"a", "b"}}},
    {"empty_list", R"({"items":[]})", RenameList{}},
    {"neither_member_names_old_path", R"({"items":[{}]})", std::string("missing field `old_path`")},
    {"new_name_missing", R"({"items":[{"old_path":"a"}]})",
     std::string("missing field `new_name`")},
    {"camel_case_members_are_not_members", R"({"items":[{"oldPath":"a","newName":"b"}]})",
     std::string("missing field `old_path`")},
    {"short_array", R"({"items":[["a"]]})",
     std::string("invalid length 1, expected struct RenameItem with 2 elements")},
    {"empty_array_element", R"({"items":[[]]})",
     std::string("invalid length 0, expected struct RenameItem with 2 elements")},
    {"long_array", R"({"items":[["a","b","c"]]})",
     std::string("invalid length 3, expected fewer elements in array")},
    {"null_element", R"({"items":[null]})",
     std::string("invalid type: null, expected struct RenameItem")},
    {"string_element", R"({"items":["a"]})",
     std::string("invalid type: string \"a\", expected struct RenameItem")},
    {"member_of_wrong_type", R"({"items":[{"old_path":5,"new_name":"b"}]})",
     std::string("invalid type: integer `5`, expected a string")},
    {"null_member", R"({"items":[{"old_path":"a","new_name":null}]})",
     std::string("invalid type: null, expected a string")},
    {"first_bad_element_ends_the_read", R"({"items":[["a","b"],true,[1]]})",
     std::string("invalid type: boolean `true`, expected struct RenameItem")},
    {"items_as_object", R"({"items":{"old_path":"a","new_name":"b"}})",
     std::string("invalid type: map, expected a sequence")},
    {"items_null", R"({"items":null})", std::string("invalid type: null, expected a sequence")},
};
class RenameItemsArg : public ::testing::TestWithParam<ArgCase<RenameList>> {};
TEST_P(RenameItemsArg, Reads) {
  // Only the value under "items" is handed to the reader. Sibling keys such as "app" or "root"
  // never reach it, and a missing "items" would arrive as null.
  check(GetParam(), from_json_value<RenameList>(arg(GetParam().args_json, "items")));
}
INSTANTIATE_TEST_SUITE_P(Records, RenameItemsArg, ::testing::ValuesIn(kRenameCases),
                         case_name<RenameList>);

using MoveList = std::vector<MoveItem>;
// A move item needs `new_path`; `new_name` does not count as it. The two forms can mix in one
// list, as "both_forms" shows with an object followed by a two-element array.
const ArgCase<MoveList> kMoveCases[] = {
    {"both_forms",
     R"({"root":"/r","items":[{"old_path":"/r/a","new_path":"/r/B/a"},["/r/c","/r/D/c"]]})",
     MoveList{{"/r/a", "/r/B/a"}, {"/r/c", "/r/D/c"}}},
    {"empty_list", R"({"items":[]})", MoveList{}},
    {"new_name_is_not_new_path", R"({"items":[{"old_path":"a","new_name":"b"}]})",
     std::string("missing field `new_path`")},
    {"short_array", R"({"items":[["a"]]})",
     std::string("invalid length 1, expected struct MoveItem with 3 elements")},
    {"number_element", R"({"items":[7]})",
     std::string("invalid type: integer `7`, expected struct MoveItem")},
    {"items_as_string", R"({"items":"a"})",
     std::string("invalid type: string \"a\", expected a sequence")},
};
class MoveItemsArg : public ::testing::TestWithParam<ArgCase<MoveList>> {};
TEST_P(MoveItemsArg, Reads) {
  check(GetParam(), from_json_value<MoveList>(arg(GetParam().args_json, "items")));
}
INSTANTIATE_TEST_SUITE_P(Records, MoveItemsArg, ::testing::ValuesIn(kMoveCases),
                         case_name<MoveList>);

// The parameters follow the positional order of the six-element array form. For example,
// ["x",3,"rename","partial",1,2] equals filters("x", 3, "rename", "partial", 1, 2).
SearchFilters filters(std::optional<std::string> text, std::optional<std::int64_t> batch_id,
                      std::optional<std::string> kind, std::optional<std::string> status,
                      std::optional<std::int64_t> from, std::optional<std::int64_t> to) {
  return SearchFilters{std::move(text), batch_id, std::move(kind), std::move(status), from, to};
}

// Every filter member is optional, and null reads the same as an absent key. The object's key
// order does not matter, as "every_member_set" lists them backwards. Integer members must be JSON
// integers within i64: 7.0 and "7" are refused, 2^63 is refused as a value, and -2^63 is accepted.
// The array form must have exactly six elements. Five reports "with 6 elements", seven reports
// "fewer elements", and an empty array reports length 0.
const ArgCase<SearchFilters> kFilterCases[] = {
    {"empty_object", R"({"filters":{}})", SearchFilters{}},
    {"every_member_null",
     R"({"filters":{"text":null,"batch_id":null,"kind":null,"status":null,"from":null,"to":null}})",
     SearchFilters{}},
    {"every_member_set",
     R"({"filters":{"to":200,"from":-100,"status":"applied","kind":"reorg","batch_id":7,"text":"A_1%"}})",
     filters("A_1%", 7, "reorg", "applied", -100, 200)},
    // The reader keeps texts as sent; the search trims and ignores blank texts itself.
    {"blank_text_kept_for_the_search", R"({"filters":{"text":"   "}})",
     filters("   ", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt)},
    {"batch_id_negative_is_a_value", R"({"filters":{"batch_id":-1}})",
     filters(std::nullopt, -1, std::nullopt, std::nullopt, std::nullopt, std::nullopt)},
    {"batch_id_floating_point", R"({"filters":{"batch_id":7.0}})",
     std::string("invalid type: floating point `7.0`, expected i64")},
    {"batch_id_as_string", R"({"filters":{"batch_id":"7"}})",
     std::string("invalid type: string \"7\", expected i64")},
    {"from_above_i64", R"({"filters":{"from":9223372036854775808}})",
     std::string("invalid value: integer `9223372036854775808`, expected i64")},
    {"to_at_i64_minimum", R"({"filters":{"to":-9223372036854775808}})",
     filters(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
             std::numeric_limits<std::int64_t>::min())},
    {"kind_of_wrong_type", R"({"filters":{"kind":false}})",
     std::string("invalid type: boolean `false`, expected a string")},
    {"six_nulls", R"({"filters":[null,null,null,null,null,null]})", SearchFilters{}},
    {"six_values", R"({"filters":["x",3,"rename","partial",1,2]})",
     filters("x", 3, "rename", "partial", 1, 2)},
    {"five_elements", R"({"filters":[null,null,null,null,null]})",
     std::string("invalid length 5, expected struct SearchFilters with 6 elements")},
    {"no_elements", R"({"filters":[]})",
     std::string("invalid length 0, expected struct SearchFilters with 6 elements")},
    {"seven_elements", R"({"filters":[null,null,null,null,null,null,null]})",
     std::string("invalid length 7, expected fewer elements in array")},
    {"filters_null", R"({"filters":null})",
     std::string("invalid type: null, expected struct SearchFilters")},
    {"filters_string", R"({"filters":"x"})",
     std::string("invalid type: string \"x\", expected struct SearchFilters")},
};
class SearchFiltersArg : public ::testing::TestWithParam<ArgCase<SearchFilters>> {};
TEST_P(SearchFiltersArg, Reads) {
  check(GetParam(), from_json_value<SearchFilters>(arg(GetParam().args_json, "filters")));
}
INSTANTIATE_TEST_SUITE_P(Records, SearchFiltersArg, ::testing::ValuesIn(kFilterCases),
                         case_name<SearchFilters>);

// Unlike the other records, each flag may be absent, defaulting to false, and an array may hold
// zero, one or two elements. Null is still refused for a present flag. Judging by "one_set"
// against "array_of_one", the array order puts the member read from `same_folder_only` second.
// Three elements are refused, as are a bare string or number in place of the options.
const ArgCase<DupOptions> kDupCases[] = {
    {"empty_object", R"({"options":{}})", DupOptions{false, false}},
    {"both_set", R"({"options":{"same_folder_only":true,"cross_extension":true}})",
     DupOptions{true, true}},
    {"one_set", R"({"options":{"same_folder_only":true}})", DupOptions{false, true}},
    {"member_null_refused", R"({"options":{"cross_extension":null}})",
     std::string("invalid type: null, expected a boolean")},
    {"member_number_refused", R"({"options":{"same_folder_only":1}})",
     std::string("invalid type: integer `1`, expected a boolean")},
    {"array_of_one", R"({"options":[true]})", DupOptions{true, false}},
    {"array_of_two", R"({"options":[false,true]})", DupOptions{false, true}},
    {"empty_array", R"({"options":[]})", DupOptions{false, false}},
    {"array_of_three", R"({"options":[true,false,true]})",
     std::string("invalid length 3, expected fewer elements in array")},
    {"array_with_null", R"({"options":[null]})",
     std::string("invalid type: null, expected a boolean")},
    {"options_string", R"({"options":"x"})",
     std::string("invalid type: string \"x\", expected struct DupOptions")},
    {"options_number", R"({"options":2})",
     std::string("invalid type: integer `2`, expected struct DupOptions")},
};
class DupOptionsArg : public ::testing::TestWithParam<ArgCase<DupOptions>> {};
TEST_P(DupOptionsArg, Reads) {
  check(GetParam(), from_json_value<DupOptions>(arg(GetParam().args_json, "options")));
}
INSTANTIATE_TEST_SUITE_P(Records, DupOptionsArg, ::testing::ValuesIn(kDupCases),
                         case_name<DupOptions>);

using RowList = std::vector<AuditRow>;
// An audit row has five string members. The array form reads them positionally as status,
// old_name, new_name, path, reason, giving the same record as the object form. In object form all
// five are required. When several are absent, the first one in member order is reported: with only
// reason and path present, the error names `status`.
const ArgCase<RowList> kRowCases[] = {
    {"object_form",
     R"({"rows":[{"status":"fix","old_name":"a","new_name":"A","path":"/r/a","reason":"case"}]})",
     RowList{{"fix", "a", "A", "/r/a", "case"}}},
    {"array_form_reads_like_object", R"({"rows":[["fix","a","A","/r/a","case"]]})",
     RowList{{"fix", "a", "A", "/r/a", "case"}}},
    {"extra_key_ignored",
     R"({"rows":[{"reason":"","path":"p","new_name":"","old_name":"o","status":"review","selected":true}]})",
     RowList{{"review", "o", "", "p", ""}}},
    {"empty_rows", R"({"rows":[]})", RowList{}},
    {"without_reason", R"({"rows":[{"status":"fix","old_name":"a","new_name":"A","path":"/r/a"}]})",
     std::string("missing field `reason`")},
    {"first_missing_in_member_order", R"({"rows":[{"reason":"r","path":"p"}]})",
     std::string("missing field `status`")},
    {"four_elements", R"({"rows":[["fix","a","A","/r/a"]]})",
     std::string("invalid length 4, expected struct AuditRow with 5 elements")},
    {"six_elements", R"({"rows":[["fix","a","A","/r/a","r","x"]]})",
     std::string("invalid length 6, expected fewer elements in array")},
    {"member_not_a_string", R"({"rows":[["fix","a","A","/r/a",1]]})",
     std::string("invalid type: integer `1`, expected a string")},
    {"number_element", R"({"rows":[5]})",
     std::string("invalid type: integer `5`, expected struct AuditRow")},
    {"rows_as_object", R"({"rows":{}})", std::string("invalid type: map, expected a sequence")},
};
// Each table gets its own fixture class because TestWithParam fixes the parameter type, and
// ArgCase differs per record.
class AuditRowsArg : public ::testing::TestWithParam<ArgCase<RowList>> {};
TEST_P(AuditRowsArg, Reads) {
  check(GetParam(), from_json_value<RowList>(arg(GetParam().args_json, "rows")));
}
INSTANTIATE_TEST_SUITE_P(Records, AuditRowsArg, ::testing::ValuesIn(kRowCases), case_name<RowList>);

// The argument records written by the generic writer read back unchanged, absent members
// (written as null) included.
TEST(ArgumentRecords, WrittenFormsReadBack) {
  // The backslash and the negative batch id check that the writer's escaping and signed integers
  // survive a round trip. The second record mixes present and absent members; SearchFilters{} has
  // every member absent.
  const SearchFilters all = filters("a\\b", -7, "archive", "partial", 0, 9);
  const SearchFilters some = filters(std::nullopt, 3, std::nullopt, std::nullopt, std::nullopt, -1);
  // Absent optional members are written as null, and the reader treats null as absent, so each
  // record must compare equal after the round trip.
  for (const SearchFilters& f : {all, some, SearchFilters{}}) {
    auto back = from_json_value<SearchFilters>(Json::parse(to_compact_json(f)));
    ASSERT_TRUE(back.ok()) << back.error().text;
    EXPECT_EQ(back.value(), f);
  }
  // Empty strings must round-trip as empty strings rather than being dropped or refused.
  const RenameList renames{{"/r/a b.dwg", "A-B.dwg"}, {"", ""}};
  auto renames_back = from_json_value<RenameList>(Json::parse(to_compact_json(renames)));
  ASSERT_TRUE(renames_back.ok()) << renames_back.error().text;
  EXPECT_EQ(renames_back.value(), renames);
  // The quote and the newline must be escaped by to_compact_json for Json::parse to accept the
  // text at all.
  const RowList rows{{"fix", "a\"q", "A", "/r/a", "r\n"}};
  auto rows_back = from_json_value<RowList>(Json::parse(to_compact_json(rows)));
  ASSERT_TRUE(rows_back.ok()) << rows_back.error().text;
  EXPECT_EQ(rows_back.value(), rows);
  auto options_back =
      from_json_value<DupOptions>(Json::parse(to_compact_json(DupOptions{true, false})));
  ASSERT_TRUE(options_back.ok()) << options_back.error().text;
  // The braced record is wrapped in parentheses because its comma would otherwise split the
  // EXPECT_EQ macro arguments.
  EXPECT_EQ(options_back.value(), (DupOptions{true, false}));
}

// A standard as a command argument: the same reader as everywhere else, so only the points
// where null is allowed or refused are checked here.
TEST(RulesetArg, TitleNullMeansNoTitleButListsRefuseNull) {
  // For a standard, a null `title` reads as no title. A null list member such as `allowed_ext` is
  // refused with the sequence message, `name` is required even when `fields` is present, and a
  // null ruleset is refused as a whole.
  auto plain = from_json_value<Ruleset>(
      arg(R"({"ruleset":{"name":"S","separator":"-","fields":[],"title":null}})", "ruleset"));
  ASSERT_TRUE(plain.ok()) << plain.error().text;
  EXPECT_EQ(plain->name, "S");
  EXPECT_FALSE(plain->title.has_value());

  auto refused = from_json_value<Ruleset>(
      arg(R"({"ruleset":{"name":"S","separator":"-","fields":[],"allowed_ext":null}})", "ruleset"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, "invalid type: null, expected a sequence");

  auto missing = from_json_value<Ruleset>(arg(R"({"ruleset":{"fields":[]}})", "ruleset"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text, "missing field `name`");

  auto null_ruleset = from_json_value<Ruleset>(arg(R"({"ruleset":null})", "ruleset"));
  ASSERT_FALSE(null_ruleset.ok());
  EXPECT_EQ(null_ruleset.error().text, "invalid type: null, expected struct Ruleset");
}

}  // namespace
}  // namespace dravolint::records
