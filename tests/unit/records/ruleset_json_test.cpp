// Naming-standard records in JSON: field kinds, letter cases, sources, and the
// Ruleset, Field, Title, Transform and store records, from text and from parsed values.
#include <gtest/gtest.h>

#include <string>

#include "records/record_io.h"
#include "records/ruleset.h"

namespace dravolint::records {
namespace {

// "ok " and the compact form read back, or the error text.
template <typename T>
std::string shown(const Result<T>& r) {
  // Successes get an "ok " prefix and are shown in compact form, while errors are shown as bare
  // text. One string comparison then checks the outcome, the value read and the exact message.
  return r.ok() ? "ok " + to_compact_json(r.value()) : r.error().text;
}

// The reader is a template argument, so one helper serves every text reader. After a successful
// read, finish() must also succeed, so text after the value replaces the result with its error. A
// failed read reports its own error and finish is never reached. Errors on this path end with "at
// line L column C".
template <typename T, Result<T> (*Reader)(json::TextReader&)>
std::string via_text(std::string_view text) {
  json::TextReader in(text);
  auto r = Reader(in);
  if (r.ok()) {
    if (auto end = in.finish(); !end.ok()) return end.error().text;
  }
  return shown(r);
}

// The whole text is parsed to a value first and then handed to the reader, so these errors carry
// no position. A parse failure returns text that no case expects, so such a failure shows up in
// the comparison.
template <typename T, Result<T> (*Reader)(const json::Value&)>
std::string via_value(std::string_view text) {
  auto v = json::parse_json_value(text);
  if (!v.ok()) return "unparsable: " + v.error().text;
  return shown(Reader(*v));
}

// from_text and from_value hold separate expectations because the two paths can refuse the same
// input with different messages, or one can succeed where the other refuses.
struct ReadCase {
  std::string name;
  std::string text;
  std::string from_text;
  std::string from_value;
};

// gtest calls this to print a parameter in failure output; only the input text is shown, since the
// case name is already in the test name.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.text;
}

// ---- FieldKind -------------------------------------------------------------------

const ReadCase kKindCases[] = {
    {"tag_last", R"({"pattern":"YYYY-MM-DD","type":"date"})",
     R"(ok {"type":"date","pattern":"YYYY-MM-DD"})",
     R"(ok {"type":"date","pattern":"YYYY-MM-DD"})"},
    {"revision_defaults", R"({"type":"revision","prefix":"R"})",
     R"(ok {"type":"revision","prefix":"R","letters":false,"digits":0})",
     R"(ok {"type":"revision","prefix":"R","letters":false,"digits":0})"},
    {"revision_without_prefix", R"({"type":"revision","letters":true})",
     "missing field `prefix` at line 1 column 34", "missing field `prefix`"},
    {"sequence_without_digits", R"({"type":"sequence"})",
     "missing field `digits` at line 1 column 19", "missing field `digits`"},
    {"sequence_fractional_digits", R"({"type":"sequence","digits":2.5})",
     "invalid type: floating point `2.5`, expected u64 at line 1 column 32",
     "invalid type: floating point `2.5`, expected u64"},
    {"sequence_negative_digits", R"({"type":"sequence","digits":-1})",
     "invalid value: integer `-1`, expected u64 at line 1 column 31",
     "invalid value: integer `-1`, expected u64"},
    {"sequence_exponent_digits", R"({"type":"sequence","digits":2e1})",
     "invalid type: floating point `20.0`, expected u64 at line 1 column 32",
     "invalid type: floating point `20.0`, expected u64"},
    {"sequence_digits_beyond_u64", R"({"type":"sequence","digits":18446744073709551616})",
     "invalid type: floating point `18446744073709551616.0`, expected u64 at line 1 column 49",
     "invalid type: floating point `18446744073709551616.0`, expected u64"},
    {"sequence_wide_digits_read", R"({"type":"sequence","digits":40})",
     R"(ok {"type":"sequence","digits":40})", R"(ok {"type":"sequence","digits":40})"},
    {"text_drops_other_members", R"({"value":"x","type":"text","digits":"y"})",
     R"(ok {"type":"text"})", R"(ok {"type":"text"})"},
    {"no_type_although_literal_fits", R"({"value":"A"})",
     "missing field `type` at line 1 column 13", "missing field `type`"},
    {"tag_in_other_case", R"({"type":"Text"})",
     "unknown variant `Text`, expected one of `text`, `literal`, `enum`, `sequence`, `revision`, "
     "`regex`, `date` at "
     "line 1 column 14",
     "unknown variant `Text`, expected one of `text`, `literal`, `enum`, `sequence`, `revision`, "
     "`regex`, `date`"},
    {"tag_not_a_string", R"({"type":5})",
     "invalid type: integer `5`, expected variant identifier at line 1 column 9",
     "invalid type: integer `5`, expected variant identifier"},
    {"bare_string", R"("text")",
     R"(invalid type: string "text", expected internally tagged enum FieldKind at line 1 column 6)",
     R"(invalid type: string "text", expected internally tagged enum FieldKind)"},
    {"null_kind", "null",
     "invalid type: null, expected internally tagged enum FieldKind at line 1 column 4",
     "invalid type: null, expected internally tagged enum FieldKind"},
    {"second_type", R"({"type":"text","type":"date"})",
     "duplicate field `type` at line 1 column 21", "missing field `pattern`"},
    // Members of a variant are checked once the whole kind is read, so their errors
    // stand after its closing bracket.
    {"member_twice", R"({"type":"literal","value":"a","value":"b"})",
     "duplicate field `value` at line 1 column 42", R"(ok {"type":"literal","value":"b"})"},
    {"enum_empty_list", R"({"type":"enum","allowed":[]})", R"(ok {"type":"enum","allowed":[]})",
     R"(ok {"type":"enum","allowed":[]})"},
    {"enum_list_not_all_strings", R"({"type":"enum","allowed":["A",1]})",
     "invalid type: integer `1`, expected a string at line 1 column 33",
     "invalid type: integer `1`, expected a string"},
    {"letters_not_boolean", R"({"type":"revision","prefix":"P","letters":"yes"})",
     R"(invalid type: string "yes", expected a boolean at line 1 column 48)",
     R"(invalid type: string "yes", expected a boolean)"},
    {"array_literal", R"(["literal","A"])", R"(ok {"type":"literal","value":"A"})",
     R"(ok {"type":"literal","value":"A"})"},
    {"array_empty", "[]", "missing field `type` at line 1 column 2", "missing field `type`"},
    {"array_revision_alone", R"(["revision"])",
     "invalid length 0, expected struct variant FieldKind::Revision with 3 elements at line 1 "
     "column 12",
     "invalid length 0, expected struct variant FieldKind::Revision with 3 elements"},
    {"array_revision_prefix", R"(["revision","P"])",
     R"(ok {"type":"revision","prefix":"P","letters":false,"digits":0})",
     R"(ok {"type":"revision","prefix":"P","letters":false,"digits":0})"},
    {"array_revision_full", R"(["revision","P",true,2])",
     R"(ok {"type":"revision","prefix":"P","letters":true,"digits":2})",
     R"(ok {"type":"revision","prefix":"P","letters":true,"digits":2})"},
    {"array_revision_too_long", R"(["revision","P",true,2,"x"])",
     "invalid length 4, expected 3 elements in sequence at line 1 column 27",
     "invalid length 4, expected 3 elements in sequence"},
    {"array_text_with_element", R"(["text",1])",
     "invalid length 1, expected 0 elements in sequence at line 1 column 10",
     "invalid length 1, expected 0 elements in sequence"},
    {"array_literal_too_long", R"(["literal","a","b"])",
     "invalid length 2, expected 1 element in sequence at line 1 column 19",
     "invalid length 2, expected 1 element in sequence"},
    {"array_regex_missing_pattern", R"(["regex"])",
     "invalid length 0, expected struct variant FieldKind::Regex with 1 element at line 1 column 9",
     "invalid length 0, expected struct variant FieldKind::Regex with 1 element"},
    {"array_tag_not_a_string", "[1]",
     "invalid type: integer `1`, expected variant identifier at line 1 column 2",
     "invalid type: integer `1`, expected variant identifier"},
};

// One test per row of kKindCases, each run through all three FieldKind readers.
class FieldKindReading : public testing::TestWithParam<ReadCase> {};

// Text positions trace to where the reader notices the fault. A missing member is reported at the
// closing brace, so the 19-character {"type":"sequence"} fails at column 19. The text reader
// refuses a second "type" at its key. The parsed value keeps the later "date" and then lacks
// "pattern". Likewise, member_twice is refused from text but read from the value with its later
// "b".
TEST_P(FieldKindReading, TextAndValueReadersAgree) {
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ((via_text<FieldKind, field_kind_from_json>(GetParam().text)), GetParam().from_text);
  EXPECT_EQ((via_value<FieldKind, field_kind_from_content>(GetParam().text)),
            GetParam().from_value);
  // ASSERT is used because every kind case is valid JSON, duplicate keys included. The map-only
  // reader must give exactly the answer of the general value reader.
  auto v = json::parse_json_value(GetParam().text);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(shown(field_kind_from_content_map(*v)), GetParam().from_value);
}

INSTANTIATE_TEST_SUITE_P(Records, FieldKindReading, testing::ValuesIn(kKindCases),
                         [](const auto& info) { return info.param.name; });

// Writing puts "type" first, then the variant's own members in a fixed order, and each text must
// also read back to an equal kind.
TEST(FieldKindWriting, EveryMemberInTableOrder) {
  const std::pair<FieldKind, std::string> cases[] = {
      {FieldKind::Text{}, R"({"type":"text"})"},
      {FieldKind::Literal{"A\"1"}, R"({"type":"literal","value":"A\"1"})"},
      {FieldKind::Enum{{"AR", "ST"}}, R"({"type":"enum","allowed":["AR","ST"]})"},
      {FieldKind::Sequence{3}, R"({"type":"sequence","digits":3})"},
      {FieldKind::Revision{"P", false, 0},
       R"({"type":"revision","prefix":"P","letters":false,"digits":0})"},
      {FieldKind::Regex{"^[A-Z]\\d$"}, R"({"type":"regex","pattern":"^[A-Z]\\d$"})"},
      {FieldKind::Date{"YYYYMMDD"}, R"({"type":"date","pattern":"YYYYMMDD"})"},
  };
  for (const auto& [kind, text] : cases) {
    EXPECT_EQ(to_compact_json(kind), text);
    // The dump of the value writer must match the compact writer character for character.
    EXPECT_EQ(field_kind_to_json(kind).dump(), text);
    auto back = from_json_text<FieldKind>(text);
    ASSERT_TRUE(back.ok()) << back.error().text;
    // An equal read-back shows that nothing is lost, including the escaped quote in the literal
    // and the backslash in the regex.
    EXPECT_EQ(*back, kind);
  }
  // The indented form uses two spaces per level, ": " after each key and no trailing newline.
  EXPECT_EQ(to_indented_json(FieldKind{FieldKind::Revision{"P", true, 2}}),
            "{\n  \"type\": \"revision\",\n  \"prefix\": \"P\",\n  \"letters\": true,\n  "
            "\"digits\": 2\n}");
  // tag() gives the same keyword that is written under "type".
  EXPECT_STREQ(FieldKind{FieldKind::Date{"YY"}}.tag(), "date");
}

// ---- Case and RulesetSource ------------------------------------------------------

const ReadCase kCaseCases[] = {
    {"keyword", R"("lower")", R"(ok "lower")", R"(ok "lower")"},
    {"single_member_object", R"({"lower":null})", R"(ok "lower")", R"(ok "lower")"},
    {"single_member_object_spaced", "{ \"title\" : null }", R"(ok "title")", R"(ok "title")"},
    {"keyword_in_other_case", R"("Lower")",
     "unknown variant `Lower`, expected one of `asis`, `lower`, `upper`, `title` at line 1 column "
     "7",
     "unknown variant `Lower`, expected one of `asis`, `lower`, `upper`, `title`"},
    {"object_key_in_other_case", R"({"Upper":null})",
     "unknown variant `Upper`, expected one of `asis`, `lower`, `upper`, `title` at line 1 column "
     "8",
     "unknown variant `Upper`, expected one of `asis`, `lower`, `upper`, `title`"},
    {"member_value_not_null", R"({"lower":1})",
     "invalid type: integer `1`, expected unit at line 1 column 10",
     "invalid type: integer `1`, expected unit"},
    {"two_members", R"({"lower":null,"upper":null})", "expected value at line 1 column 14",
     "invalid value: map, expected map with a single key"},
    {"no_member", "{}", "expected value at line 1 column 2",
     "invalid value: map, expected map with a single key"},
    {"null", "null", "expected value at line 1 column 1",
     "invalid type: null, expected string or map"},
    {"number", "3", "expected value at line 1 column 1",
     "invalid type: integer `3`, expected string or map"},
    {"array", R"(["lower"])", "expected value at line 1 column 1",
     "invalid type: sequence, expected string or map"},
};

// One test per row of kCaseCases, each run through the text reader and both value readers.
class CaseReading : public testing::TestWithParam<ReadCase> {};

// A Case is read from a keyword or from a one-member object whose value is null. The text reader
// refuses null, numbers and arrays at column 1 with a bare "expected value", while the value
// readers name the type they found. For {"lower":null,"upper":null} the text error sits at column
// 14, the comma after null, where a closing brace had to come.
TEST_P(CaseReading, TextAndValueReadersAgree) {
  EXPECT_EQ((via_text<Case, read_case>(GetParam().text)), GetParam().from_text);
  EXPECT_EQ((via_value<Case, from_json_value<Case>>(GetParam().text)), GetParam().from_value);
  auto v = json::parse_json_value(GetParam().text);
  ASSERT_TRUE(v.ok());
  // visit_case must agree with from_json_value<Case> on every input, refusals included.
  EXPECT_EQ(shown(visit_case(*v)), GetParam().from_value);
}

INSTANTIATE_TEST_SUITE_P(Records, CaseReading, testing::ValuesIn(kCaseCases),
                         [](const auto& info) { return info.param.name; });

// The source keywords are custom and preset, matched case-sensitively. These rows are not
// parameters, so SCOPED_TRACE names the failing row.
TEST(RulesetSourceReading, KeywordsAndRefusals) {
  const ReadCase cases[] = {
      {"preset", R"("preset")", R"(ok "preset")", R"(ok "preset")"},
      {"custom_object", R"({"custom":null})", R"(ok "custom")", R"(ok "custom")"},
      {"other_case", R"("Preset")",
       "unknown variant `Preset`, expected `custom` or `preset` at line 1 column 8",
       "unknown variant `Preset`, expected `custom` or `preset`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ((via_text<RulesetSource, read_ruleset_source>(c.text)), c.from_text);
    EXPECT_EQ((via_value<RulesetSource, from_json_value<RulesetSource>>(c.text)), c.from_value);
    auto v = json::parse_json_value(c.text);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(shown(visit_ruleset_source(*v)), c.from_value);
  }
}

TEST(CaseWriting, KeywordForms) {
  std::string out;
  // case_field_json appends the key and its keyword with no braces or comma, for use inside an
  // object that is being built.
  case_field_json(Case::upper, out);
  EXPECT_EQ(out, R"("case":"upper")");
  // case_keyword gives the same keyword as a json::Value, not as text.
  EXPECT_EQ(case_keyword(Case::title), json::Value("title"));
  EXPECT_EQ(to_compact_json(RulesetSource::preset), R"("preset")");
}

// ---- Ruleset, Field, Title, Transform --------------------------------------------

const std::string kMinimalWritten =
    R"({"name":"S","source":"custom","separator":"-","fields":[{"name":"Code","kind":{"type":"text"},"case":"asis","optional":false}],)"
    R"("lowercase_ext":false,"allowed_ext":[],"apply_ext":[],"ignore":[],"transforms":[],"title":null})";

// Reading fills absent members with defaults: source custom, case asis, optional false,
// lowercase_ext false, empty lists and a null title. A null title counts as absent, but null for
// case, lowercase_ext or ignore is refused. The array form takes members by position and may stop
// early, as the four-element row shows. A nested title array needs all four of its elements.
const ReadCase kRulesetCases[] = {
    {"minimal_object",
     R"({"name":"S","separator":"-","fields":[{"name":"Code","kind":{"type":"text"}}]})",
     "ok " + kMinimalWritten, "ok " + kMinimalWritten},
    {"title_null_as_missing",
     R"({"name":"S","separator":"-","fields":[{"name":"Code","kind":["text"]}],"title":null})",
     "ok " + kMinimalWritten, "ok " + kMinimalWritten},
    {"missing_name_and_separator", R"({"fields":[]})", "missing field `name` at line 1 column 13",
     "missing field `name`"},
    {"name_in_other_case", R"({"Name":"S","separator":"-","fields":[]})",
     "missing field `name` at line 1 column 40", "missing field `name`"},
    {"missing_fields", R"({"name":"S","separator":"-"})",
     "missing field `fields` at line 1 column 28", "missing field `fields`"},
    {"field_missing_name_and_kind", R"({"name":"S","separator":"-","fields":[{"case":"upper"}]})",
     "missing field `name` at line 1 column 54", "missing field `name`"},
    {"field_missing_kind", R"({"name":"S","separator":"-","fields":[{"name":"A"}]})",
     "missing field `kind` at line 1 column 50", "missing field `kind`"},
    {"field_case_null",
     R"({"name":"S","separator":"-","fields":[{"name":"A","kind":["text"],"case":null}]})",
     "expected value at line 1 column 74", "invalid type: null, expected string or map"},
    {"field_kind_error_inside",
     R"({"name":"S","separator":"-","fields":[{"name":"A","kind":{"type":"Text"}}]})",
     "unknown variant `Text`, expected one of `text`, `literal`, `enum`, `sequence`, `revision`, "
     "`regex`, `date` at "
     "line 1 column 71",
     "unknown variant `Text`, expected one of `text`, `literal`, `enum`, `sequence`, `revision`, "
     "`regex`, `date`"},
    {"lowercase_ext_null", R"({"name":"S","separator":"-","fields":[],"lowercase_ext":null})",
     "invalid type: null, expected a boolean at line 1 column 60",
     "invalid type: null, expected a boolean"},
    {"ignore_null", R"({"name":"S","separator":"-","fields":[],"ignore":null})",
     "invalid type: null, expected a sequence at line 1 column 53",
     "invalid type: null, expected a sequence"},
    {"array_of_four", R"(["S","preset","_",[]])",
     R"(ok {"name":"S","source":"preset","separator":"_","fields":[],"lowercase_ext":false,"allowed_ext":[],"apply_ext":[],"ignore":[],"transforms":[],"title":null})",
     R"(ok {"name":"S","source":"preset","separator":"_","fields":[],"lowercase_ext":false,"allowed_ext":[],"apply_ext":[],"ignore":[],"transforms":[],"title":null})"},
    {"array_of_eleven", R"(["S","custom","-",[],false,[],[],[],[],null,1])",
     "trailing characters at line 1 column 45",
     "invalid length 11, expected fewer elements in array"},
    {"array_name_only", R"(["S"])",
     "invalid length 2, expected struct Ruleset with 10 elements at line 1 column 5",
     "invalid length 2, expected struct Ruleset with 10 elements"},
    {"title_empty_array", R"(["S","custom","-",[],false,[],[],[],[],[]])",
     "invalid length 1, expected struct Title with 4 elements at line 1 column 41",
     "invalid length 1, expected struct Title with 4 elements"},
    {"title_separator_only",
     R"({"name":"S","separator":"-","fields":[],"title":{"separator":"_"}})",
     R"(ok {"name":"S","source":"custom","separator":"-","fields":[],"lowercase_ext":false,"allowed_ext":[],"apply_ext":[],"ignore":[],"transforms":[],"title":{"name":"","separator":"_","case":"asis","optional":false}})",
     R"(ok {"name":"S","source":"custom","separator":"-","fields":[],"lowercase_ext":false,"allowed_ext":[],"apply_ext":[],"ignore":[],"transforms":[],"title":{"name":"","separator":"_","case":"asis","optional":false}})"},
    {"transform_without_replace",
     R"({"name":"S","separator":"-","fields":[],"transforms":[{"find":"x"}]})",
     "missing field `replace` at line 1 column 66", "missing field `replace`"},
    {"transform_first_match_only",
     R"({"name":"S","separator":"-","fields":[],"transforms":[["x","y"]]})",
     R"(ok {"name":"S","source":"custom","separator":"-","fields":[],"lowercase_ext":false,"allowed_ext":[],"apply_ext":[],"ignore":[],"transforms":[{"find":"x","replace":"y","all":false}],"title":null})",
     R"(ok {"name":"S","source":"custom","separator":"-","fields":[],"lowercase_ext":false,"allowed_ext":[],"apply_ext":[],"ignore":[],"transforms":[{"find":"x","replace":"y","all":false}],"title":null})"},
    {"source_in_other_case", R"({"name":"S","source":"Preset","separator":"-","fields":[]})",
     "unknown variant `Preset`, expected `custom` or `preset` at line 1 column 29",
     "unknown variant `Preset`, expected `custom` or `preset`"},
    {"not_a_record", R"("S")",
     R"(invalid type: string "S", expected struct Ruleset at line 1 column 3)",
     R"(invalid type: string "S", expected struct Ruleset)"},
};

class RulesetReading : public testing::TestWithParam<ReadCase> {};

// The text path ends with finish, so trailing text is refused there; the value path reports the
// same eleven-element input by its length.
TEST_P(RulesetReading, TextAndValueReadersAgree) {
  EXPECT_EQ((via_text<Ruleset, ruleset_body_from_json_text>(GetParam().text)),
            GetParam().from_text);
  auto v = json::parse_json_value(GetParam().text);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(shown(ruleset_from_ai_value(*v)), GetParam().from_value);
}

INSTANTIATE_TEST_SUITE_P(Records, RulesetReading, testing::ValuesIn(kRulesetCases),
                         [](const auto& info) { return info.param.name; });

// Keys such as _about, _name_help, _help, _example and _fields_help are skipped together with
// their whole values, nested objects and arrays included. This holds at the top level and inside a
// field, and the ruleset still reads.
TEST(RulesetReading, ExportedFileHelpKeysAreSkipped) {
  const std::string text = R"({
    "_about": "A Dravolint naming standard",
    "name": "Office",
    "_name_help": "The standard's label",
    "separator": "-",
    "fields": [
      {"_help": "Project code", "name": "Project", "kind": {"type": "sequence", "digits": 4}, "case": "upper",
       "optional": false, "_example": ["0001", {"deep": [1, 2]}]}
    ],
    "_fields_help": {"nested": {"more": [true, null]}},
    "title": {"name": "Title", "separator": "_", "case": "title", "optional": true}
  })";
  // from_json_text reads the whole text, spaces and newlines included.
  auto r = from_json_text<Ruleset>(text);
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r->name, "Office");
  ASSERT_EQ(r->fields.size(), 1u);
  // The sequence kind read from a nested object must equal one built in code.
  EXPECT_EQ(r->fields[0].kind, FieldKind{FieldKind::Sequence{4}});
  EXPECT_EQ(r->fields[0].case_, Case::upper);
  // The title is given as an object with all four members, and its case and optional are read as
  // written.
  ASSERT_TRUE(r->title.has_value());
  EXPECT_EQ(r->title->case_, Case::title);
  EXPECT_TRUE(r->title->optional);
}

// Each single-record reader accepts both the object form and the positional array form; a field
// array is name, kind, case, optional.
TEST(RulesetReading, SingleRecordReadersTakeBothForms) {
  EXPECT_EQ(
      shown(
          field_from_json_value(*json::parse_json_value(R"(["A",["literal","X"],"upper",true])"))),
      R"(ok {"name":"A","kind":{"type":"literal","value":"X"},"case":"upper","optional":true})");
  EXPECT_EQ(shown(title_from_json_value(*json::parse_json_value(R"({"separator":" "})"))),
            R"(ok {"name":"","separator":" ","case":"asis","optional":false})");
  EXPECT_EQ(shown(transform_from_json_value(*json::parse_json_value(R"({"find":"a"})"))),
            "missing field `replace`");
  // Only the start is compared, because the rest is the default-filled ruleset already checked in
  // the table.
  EXPECT_EQ(shown(ruleset_from_json_value(*json::parse_json_value(R"(["S","custom","-",[]])")))
                .substr(0, 14),
            R"(ok {"name":"S")");
  // The map-only reader still demands separator once name is present.
  EXPECT_EQ(shown(ruleset_from_json_value_map(*json::parse_json_value(R"({"name":"S"})"))),
            "missing field `separator`");
  // The reader is walked into the array by hand. It skips the leading space, peeks the bracket,
  // enters it and moves onto the first element. transform_from_json_text then reads one object
  // from the middle of a stream, and finish is not called because the array is still open.
  json::TextReader in(R"( [{"find":"x","replace":"y","all":true}] )");
  ASSERT_EQ(in.peek_after_ws(), '[');
  ASSERT_TRUE(in.enter_nested().ok());
  ASSERT_TRUE(in.next_element(true).value());
  EXPECT_EQ(shown(transform_from_json_text(in)), R"(ok {"find":"x","replace":"y","all":true})");
  // The title text reader leaves name and case at their defaults.
  json::TextReader title_in(R"({"separator":"_","optional":true})");
  EXPECT_EQ(shown(title_from_json_text(title_in)),
            R"(ok {"name":"","separator":"_","case":"asis","optional":true})");
  // Members may come in any order; kind before name still reads.
  json::TextReader field_in(R"({"kind":{"type":"text"},"name":"N"})");
  EXPECT_EQ(shown(field_from_json_text(field_in)),
            R"(ok {"name":"N","kind":{"type":"text"},"case":"asis","optional":false})");
}

// The ruleset sets every member away from its default and uses each kind variant and each Case, so
// a lossy round trip cannot pass unnoticed. The name carries a multi-byte UTF-8 sequence, quotes
// and a backslash to exercise escaping. ".DXF" is kept as written, because the read-back must
// equal it exactly.
Ruleset full_ruleset() {
  Ruleset r;
  r.name = "Office \xE2\x80\x93 \"Main\" C:\\Std";
  r.source = RulesetSource::preset;
  r.separator = "-";
  r.fields = {
      {"Project", FieldKind::Sequence{4}, Case::asis, false},
      {"Discipline", FieldKind::Enum{{"AR", "ST", "ME"}}, Case::upper, false},
      {"Kind", FieldKind::Literal{"PLAN"}, Case::upper, true},
      {"Rev", FieldKind::Revision{"P", true, 0}, Case::upper, true},
      {"Code", FieldKind::Regex{"^[A-Z]{2}\\d+$"}, Case::lower, false},
      {"Date", FieldKind::Date{"YYYY-MM-DD"}, Case::asis, false},
      {"Free", FieldKind::Text{}, Case::title, true},
  };
  r.lowercase_ext = true;
  r.allowed_ext = {"dwg", ".DXF"};
  r.apply_ext = {"dwg"};
  r.ignore = {"_old*", "?.bak"};
  // Each transform is find, replace, all; the patterns carry backslashes that must survive
  // escaping both ways.
  r.transforms = {{"\\s+", "_", true}, {"^(\\d+)", "P$1", false}};
  r.title = Title{"Title", "_", Case::title, true};
  return r;
}

// The compact and the indented text must each read back equal through both the text reader and the
// value reader.
TEST(RulesetWriting, RoundTripsThroughEveryForm) {
  const Ruleset r = full_ruleset();
  std::string compact;
  // ruleset_json appends to the string it is given; ruleset_to_json must return that same text.
  ruleset_json(r, compact);
  const std::string indented = to_indented_json(r);
  for (const std::string& text : {compact, indented}) {
    SCOPED_TRACE(text);
    json::TextReader in(text);
    auto back = ruleset_body_from_json_text(in);
    ASSERT_TRUE(back.ok()) << back.error().text;
    EXPECT_EQ(*back, r);
    auto value = json::parse_json_value(text);
    ASSERT_TRUE(value.ok());
    auto from_value = ruleset_from_ai_value(*value);
    ASSERT_TRUE(from_value.ok()) << from_value.error().text;
    EXPECT_EQ(*from_value, r);
  }
  EXPECT_EQ(ruleset_to_json(r), compact);
  // A list is the compact texts joined by single commas inside brackets.
  EXPECT_EQ(ruleset_list_to_json({r, r}), "[" + compact + "," + compact + "]");
  std::string seq;
  // An empty sequence appends just [].
  ruleset_seq_json({}, seq);
  EXPECT_EQ(seq, "[]");
}

// The check relies on json::Value iterating keys in the order they appear in the text. All ten
// keys must come out in that declared order.
TEST(RulesetWriting, TenKeysInDeclarationOrder) {
  auto value = json::parse_json_value(ruleset_to_json(full_ruleset()));
  ASSERT_TRUE(value.ok());
  std::vector<std::string> keys;
  for (auto it = value->begin(); it != value->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "source", "separator", "fields",
                                            "lowercase_ext", "allowed_ext", "apply_ext", "ignore",
                                            "transforms", "title"}));
}

TEST(RulesetWriting, MemberWriters) {
  std::string title;
  // A nullopt title writes null and does not leave the key out.
  title_field_json(std::nullopt, title);
  EXPECT_EQ(title, R"("title":null)");
  title.clear();
  title_field_json(Title{"Title", "_", Case::asis, false}, title);
  EXPECT_EQ(title, R"("title":{"name":"Title","separator":"_","case":"asis","optional":false})");
  // The value form of a transform dumps with find, replace, all in that order.
  EXPECT_EQ(transform_json_value(Transform{"a", "b", true}).dump(),
            R"({"find":"a","replace":"b","all":true})");
  std::string field;
  // An empty list still writes its key, with an empty array.
  rulesets_field_json({}, field);
  EXPECT_EQ(field, R"("rulesets":[])");
}

// ---- the store of standards ------------------------------------------------------

TEST(RulesetStoreJson, CompactAndFileFormsReadBack) {
  // The store holds the active name, then the rulesets. The second ruleset has no fields and no
  // title, so the file form shows how an empty array and a null title are laid out.
  RulesetStore store{
      "Office",
      {full_ruleset(),
       Ruleset{"Empty", RulesetSource::custom, "_", {}, false, {}, {}, {}, {}, std::nullopt}}};
  const std::string compact = ruleset_store_to_json(store);
  // rfind with a start of 0 is a prefix test: the compact text must begin with "active" and then
  // open the first ruleset at its name.
  EXPECT_EQ(compact.rfind(R"({"active":"Office","rulesets":[{"name":)", 0), 0u) << compact;
  // The file form indents two spaces per level, with each member on its own line.
  const std::string file = to_indented_json(store);
  EXPECT_EQ(
      file.rfind("{\n  \"active\": \"Office\",\n  \"rulesets\": [\n    {\n      \"name\": ", 0), 0u)
      << file;
  // An empty list stays on one line as [] even in the indented form.
  EXPECT_NE(file.find("\n      \"fields\": [],\n"), std::string::npos);
  EXPECT_NE(file.find("\n      \"title\": null\n"), std::string::npos);
  // The file ends on the closing brace, with no trailing newline.
  EXPECT_EQ(file.back(), '}');
  // Both forms must read back to an equal store.
  for (const std::string& text : {compact, file}) {
    auto back = ruleset_store_from_json_text(text);
    ASSERT_TRUE(back.ok()) << back.error().text;
    EXPECT_EQ(*back, store);
  }
}

TEST(RulesetStoreJson, Refusals) {
  // Store refusals trace to the character where the reader stops. "{}" fails at column 2, its
  // closing brace. The repeated "active" fails at column 36, the closing quote of the second key,
  // before its value is read. The x after the closed object is refused at column 29 as trailing
  // text.
  EXPECT_EQ(shown(ruleset_store_from_json_text("{}")), "missing field `active` at line 1 column 2");
  EXPECT_EQ(shown(ruleset_store_from_json_text(R"(["A"])")),
            "invalid length 1, expected struct Store with 2 elements at line 1 column 5");
  // The positional form needs both elements, and an empty rulesets array reads.
  EXPECT_EQ(shown(ruleset_store_from_json_text(R"(["A",[]])")),
            R"(ok {"active":"A","rulesets":[]})");
  EXPECT_EQ(shown(ruleset_store_from_json_text(R"({"active":"A","rulesets":[],"active":"B"})")),
            "duplicate field `active` at line 1 column 36");
  EXPECT_EQ(shown(ruleset_store_from_json_text(R"({"active":"A","rulesets":[]}x)")),
            "trailing characters at line 1 column 29");
  // The body reader takes an open reader and yields the same store as the whole-text reader.
  json::TextReader in(R"({"active":"A","rulesets":[]})");
  EXPECT_EQ(shown(ruleset_store_body_from_json_text(in)), R"(ok {"active":"A","rulesets":[]})");
}

}  // namespace
}  // namespace dravolint::records
