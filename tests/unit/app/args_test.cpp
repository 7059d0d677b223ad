// Reading command arguments: every rule of the decoding, with the exact refusal texts.
#include "app/args.h"

#include <gtest/gtest.h>

#include <string>

#include "records/command_args.h"
#include "records/ruleset.h"

namespace dravolint::app {
namespace {

// Each value names one Args accessor, and read() calls exactly that one, so a single table of
// cases can cover every kind of argument.
enum class Type { text, optional_text, boolean, whole, optional_whole, text_list };

// One table row. The JSON in args_json goes to parse_argument_object, and command appears only
// inside refusal texts.
struct DecodeCase {
  // Becomes the suffix of the test's name through the lambda given to INSTANTIATE_TEST_SUITE_P, so
  // each row needs its own, made only of letters, digits and underscores.
  std::string name;
  std::string command;
  std::string args_json;
  Type type;
  std::string key;
  // The value read, as compact JSON ("null" for none), or the exact refusal text.
  bool ok;
  std::string expected;
};

// Runs the accessor picked by type on key and returns either the value as compact JSON or the
// refusal text. It sets ok to say which one came back, since a refusal and a value can both be
// plain strings.
std::string read(const Args& args, Type type, const std::string& key, bool& ok) {
  // Works with any result that has ok(), value() and error(), so each accessor's result type needs
  // no branch of its own. Only a successful result is converted.
  auto finish = [&ok](const auto& result, auto to_json) -> std::string {
    ok = result.ok();
    return ok ? to_json(result.value()) : result.error().text;
  };
  // Dumps the value as it is: 4 becomes "4", true becomes "true" and a list of "a" and "b" becomes
  // ["a","b"].
  auto plain = [](const auto& v) { return Json(v).dump(); };
  // An empty optional becomes the literal "null", and a present value is dumped. An absent key
  // therefore shows as null, while an empty text shows as "" in quotes, keeping the two apart.
  auto opt = [](const auto& v) { return v ? Json(*v).dump() : std::string("null"); };
  switch (type) {
    case Type::text:
      return finish(args.text(key), plain);
    case Type::optional_text:
      return finish(args.optional_text(key), opt);
    case Type::boolean:
      return finish(args.boolean(key), plain);
    case Type::whole:
      return finish(args.whole_number(key), plain);
    case Type::optional_whole:
      return finish(args.optional_whole_number(key), opt);
    case Type::text_list:
      return finish(args.text_list(key), plain);
  }
  // Reached only if type holds a value outside the enum. The empty string then fails every
  // expectation.
  return {};
}

// Among the rules shown: i64 max is read but one above it is refused, 7e0 counts as floating point
// `7.0`, snake_case batch_id is not read for batchId, texts are neither trimmed nor case-folded,
// text that does not parse is refused as a bytes payload, empty text reads as an empty object, and
// a top-level array has no keys.
const DecodeCase kCases[] = {
    {"missing_required_id", "rollback_batch", "{}", Type::whole, "id", false,
     "invalid args `id` for command `rollback_batch`: command rollback_batch missing required key "
     "id"},
    {"id_as_string", "rollback_batch", R"({"id":"7"})", Type::whole, "id", false,
     "invalid args `id` for command `rollback_batch`: invalid type: string \"7\", expected i64"},
    {"id_as_float", "rollback_batch", R"({"id":7.5})", Type::whole, "id", false,
     "invalid args `id` for command `rollback_batch`: invalid type: floating point `7.5`, expected "
     "i64"},
    {"id_with_exponent", "rollback_batch", R"({"id":7e0})", Type::whole, "id", false,
     "invalid args `id` for command `rollback_batch`: invalid type: floating point `7.0`, expected "
     "i64"},
    {"id_negative", "rollback_batch", R"({"id":-3})", Type::whole, "id", true, "-3"},
    {"id_i64_max", "rollback_batch", R"({"id":9223372036854775807})", Type::whole, "id", true,
     "9223372036854775807"},
    {"id_above_i64", "rollback_batch", R"({"id":9223372036854775808})", Type::whole, "id", false,
     "invalid args `id` for command `rollback_batch`: invalid value: integer "
     "`9223372036854775808`, "
     "expected i64"},
    {"id_null", "rollback_batch", R"({"id":null})", Type::whole, "id", false,
     "invalid args `id` for command `rollback_batch`: invalid type: null, expected i64"},
    {"batch_id_snake_case_ignored", "xref_repath_script", R"({"batch_id":4})", Type::optional_whole,
     "batchId", true, "null"},
    {"batch_id_present", "xref_repath_script", R"({"batchId":4})", Type::optional_whole, "batchId",
     true, "4"},
    {"batch_id_out_of_range", "xref_repath_script", R"({"batchId":18446744073709551615})",
     Type::optional_whole, "batchId", false,
     "invalid args `batchId` for command `xref_repath_script`: invalid value: integer "
     "`18446744073709551615`, expected i64"},
    {"optional_text_absent", "stop_watch", "{}", Type::optional_text, "path", true, "null"},
    {"optional_text_null", "stop_watch", R"({"path":null})", Type::optional_text, "path", true,
     "null"},
    {"optional_text_empty", "set_dwgread_path", R"({"path":""})", Type::optional_text, "path", true,
     R"("")"},
    {"optional_text_number", "set_dwgread_path", R"({"path":5})", Type::optional_text, "path",
     false,
     "invalid args `path` for command `set_dwgread_path`: invalid type: integer `5`, expected a "
     "string"},
    {"text_number", "open_url", R"({"url":5})", Type::text, "url", false,
     "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string"},
    {"text_null", "open_url", R"({"url":null})", Type::text, "url", false,
     "invalid args `url` for command `open_url`: invalid type: null, expected a string"},
    {"text_empty_kept", "export_compliance_report", R"({"firm":""})", Type::text, "firm", true,
     R"("")"},
    {"text_not_trimmed", "open_url", R"({"url":" https://x "})", Type::text, "url", true,
     R"(" https://x ")"},
    {"text_missing", "export_compliance_report", R"({"project":"p"})", Type::text, "firm", false,
     "invalid args `firm` for command `export_compliance_report`: command export_compliance_report "
     "missing required key firm"},
    {"key_case_sensitive", "open_url", R"({"URL":"https://x"})", Type::text, "url", false,
     "invalid args `url` for command `open_url`: command open_url missing required key url"},
    {"boolean_from_integer", "set_crash_opt_in", R"({"enabled":1})", Type::boolean, "enabled",
     false,
     "invalid args `enabled` for command `set_crash_opt_in`: invalid type: integer `1`, expected a "
     "boolean"},
    {"boolean_from_string", "set_crash_opt_in", R"({"enabled":"true"})", Type::boolean, "enabled",
     false,
     "invalid args `enabled` for command `set_crash_opt_in`: invalid type: string \"true\", "
     "expected "
     "a boolean"},
    {"boolean_true", "set_crash_opt_in", R"({"enabled":true,"app":1,"state":2})", Type::boolean,
     "enabled", true, "true"},
    {"list_empty", "infer_ruleset_from_names", R"({"names":[]})", Type::text_list, "names", true,
     "[]"},
    {"list_of_text", "infer_ruleset_from_names", R"({"names":["a","b"]})", Type::text_list, "names",
     true, R"(["a","b"])"},
    {"list_with_number", "infer_ruleset_from_names", R"({"names":["a",2]})", Type::text_list,
     "names", false,
     "invalid args `names` for command `infer_ruleset_from_names`: invalid type: integer `2`, "
     "expected a string"},
    {"list_given_map", "infer_ruleset_from_names", R"({"names":{}})", Type::text_list, "names",
     false,
     "invalid args `names` for command `infer_ruleset_from_names`: invalid type: map, expected a "
     "sequence"},
    {"list_given_string", "infer_ruleset_from_names", R"({"names":"a"})", Type::text_list, "names",
     false,
     "invalid args `names` for command `infer_ruleset_from_names`: invalid type: string \"a\", "
     "expected a sequence"},
    {"bytes_payload_required", "open_url", "not json at all", Type::text, "url", false,
     "invalid args `url` for command `open_url`: command open_url expected a value for key url but "
     "the IPC call used a bytes payload"},
    {"bytes_payload_optional", "stop_watch", "\x01\x02", Type::optional_text, "path", false,
     "invalid args `path` for command `stop_watch`: command stop_watch expected a value for key "
     "path but the IPC call used a bytes payload"},
    {"empty_text_is_empty_object", "stop_watch", "", Type::optional_text, "path", true, "null"},
    {"array_holds_no_keys", "open_url", R"(["https://x"])", Type::text, "url", false,
     "invalid args `url` for command `open_url`: command open_url missing required key url"},
    {"quote_in_string_escaped", "rollback_batch", R"({"id":"a\"b"})", Type::whole, "id", false,
     "invalid args `id` for command `rollback_batch`: invalid type: string \"a\\\"b\", expected "
     "i64"},
};

class DecodeArgument : public ::testing::TestWithParam<DecodeCase> {};

// Each case parses its text once, binds it to the command's name in Args and reads one key. The
// reason ends up in the refusal text.
TEST_P(DecodeArgument, ReadsOrRefusesWithTheExactText) {
  const DecodeCase& c = GetParam();
  const ArgumentObject object = parse_argument_object(c.args_json);
  const Args args(c.command, object);
  bool ok = false;
  const std::string got = read(args, c.type, c.key, ok);
  // Printing got on a mismatch shows either the refusal text or the value that was read.
  EXPECT_EQ(ok, c.ok) << got;
  EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(App, DecodeArgument, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// A record argument hands its value to the record's reader, null included, and wraps the
// reader's reason; a missing key never reaches the reader.
TEST(DecodeRecord, WrapsTheReadersReasonAndRefusesAMissingKey) {
  // The key is present but null, so null is handed to the Ruleset reader. Its reason, "invalid
  // type: null, expected struct Ruleset", comes back after the usual invalid-args prefix.
  const ArgumentObject with_null = parse_argument_object(R"({"ruleset":null})");
  auto refused = Args("scan_folder", with_null).record<records::Ruleset>("ruleset");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text,
            "invalid args `ruleset` for command `scan_folder`: invalid type: null, expected struct "
            "Ruleset");

  // With the key absent, the refusal is the missing-key text from Args, not a reason from the
  // reader.
  const ArgumentObject empty = parse_argument_object("{}");
  auto missing = Args("scan_folder", empty).record<records::Ruleset>("ruleset");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(
      missing.error().text,
      "invalid args `ruleset` for command `scan_folder`: command scan_folder missing required "
      "key ruleset");

  // The smallest ruleset the reader accepts here: a name, a separator and an empty list of fields.
  const ArgumentObject good =
      parse_argument_object(R"({"ruleset":{"name":"S","separator":"-","fields":[]}})");
  auto read = Args("scan_folder", good).record<records::Ruleset>("ruleset");
  ASSERT_TRUE(read.ok()) << read.error().text;
  // The result's arrow reaches into the Ruleset that was read.
  EXPECT_EQ(read->name, "S");
}

// An optional record left out or null is the record's defaults; any other value is read
// and refused like a required one.
TEST(DecodeRecord, OptionalRecordAbsentOrNullIsTheDefaults) {
  struct Case {
    const char* args_json;
    bool ok;
    // Judging by the third case, the second member of DupOptions is same_folder_only, and a key
    // left out of the object keeps its default of false.
    records::DupOptions expected;
    std::string refusal;
  };
  // The first case has no options key at all, only an unrelated path, and still reads as the
  // defaults. Null does the same, a string is refused by the reader, and text that does not parse
  // is refused as a bytes payload.
  const Case cases[] = {
      {R"({"path":"/r"})", true, {false, false}, ""},
      {R"({"options":null})", true, {false, false}, ""},
      {R"({"options":{"same_folder_only":true}})", true, {false, true}, ""},
      {R"({"options":"x"})",
       false,
       {},
       "invalid args `options` for command `find_duplicates`: invalid type: string \"x\", "
       "expected struct DupOptions"},
      {"not json",
       false,
       {},
       "invalid args `options` for command `find_duplicates`: command find_duplicates expected "
       "a value for key options but the IPC call used a bytes payload"},
  };
  for (const Case& c : cases) {
    const ArgumentObject object = parse_argument_object(c.args_json);
    auto read = Args("find_duplicates", object).optional_record<records::DupOptions>("options");
    // ASSERT stops the loop at the first case whose outcome is wrong, so value() or error() is
    // never read from the wrong side of the result.
    ASSERT_EQ(read.ok(), c.ok) << c.args_json;
    if (c.ok) {
      EXPECT_EQ(read.value(), c.expected) << c.args_json;
    } else {
      EXPECT_EQ(read.error().text, c.refusal) << c.args_json;
    }
  }
}

}  // namespace
}  // namespace dravolint::app
