// The writers: escaping, the compact and indented layouts, text that is not UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "json/value.h"
#include "json/writer.h"

namespace dravolint::json {
namespace {

// One escaping case: the raw text, its quoted JSON form, and a script form that is left empty when
// it matches the JSON form.
struct EscapeCase {
  std::string name;
  std::string text;
  std::string written;
  std::string script_written = "";  // the script form, where it differs
};

// Malformed UTF-8 is replaced with the same three-byte replacement, but the count varies by case.
// A truncated sequence gives one replacement, an overlong two-byte form gives two, and an encoded
// surrogate gives three, one per byte. Slash, DEL and a closing script tag pass through unchanged.
// Only the separator case writes a different script form.
const EscapeCase kEscapeCases[] = {
    {"plain", "abc", R"("abc")"},
    {"quote_and_backslash", "a\"b\\c", R"("a\"b\\c")"},
    {"windows_folder", "C:\\Jobs", R"("C:\\Jobs")"},
    {"short_escapes", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
    {"other_controls", std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
    {"slash_and_delete_as_themselves", "a/b\x7f", "\"a/b\x7f\""},
    {"non_ascii_as_itself", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
     "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
    {"lone_continuation_byte_replaced", "a\x80z", "\"a\xEF\xBF\xBDz\""},
    {"bad_lead_byte_replaced", "\xFF\xFE", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
    {"truncated_sequence_replaced_once", "a\xE2\x82", "\"a\xEF\xBF\xBD\""},
    {"encoded_surrogate_replaced", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    {"overlong_form_replaced", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
    {"nul_inside", std::string("nul\0x", 5), R"("nul\u0000x")"},
    {"closing_script_tag_as_itself", "caf\xC3\xA9 </script>", "\"caf\xC3\xA9 </script>\""},
    // JSON holds the line and paragraph separators as they are; a script must not.
    {"line_and_paragraph_separators", "sep\xE2\x80\xA8para\xE2\x80\xA9",
     "\"sep\xE2\x80\xA8para\xE2\x80\xA9\"", R"("sep\u2028para\u2029")"},
    {"separator_cut_short_replaced", "a\xE2\x80", "\"a\xEF\xBF\xBD\""},
    {"neighbour_of_the_separators_as_itself", "\xE2\x80\xAA\xE2\x80\xA7",
     "\"\xE2\x80\xAA\xE2\x80\xA7\""},
};

class Escaping : public testing::TestWithParam<EscapeCase> {};

// One case is checked against four entry points: append_escaped into existing output, quoted in
// both quoting modes, and escaped_size. escaped_size must give the written length without its two
// quote marks. For example, "abc" is written as 5 bytes, so its size is 3.
TEST_P(Escaping, WritesTheTextInBothForms) {
  const EscapeCase& c = GetParam();
  // An empty script_written falls back to the JSON form, so most cases give both forms the same
  // expected text.
  const std::string script = c.script_written.empty() ? c.written : c.script_written;
  std::string out = "[";
  append_escaped(out, c.text);
  EXPECT_EQ(out, "[" + c.written);
  EXPECT_EQ(json::quoted(c.text), c.written);
  EXPECT_EQ(json::quoted(c.text, Quoting::script), script);
  EXPECT_EQ(escaped_size(c.text), c.written.size() - 2) << "the size told before writing";
  // Whatever went in, what comes out reads back as one string, in either form.
  EXPECT_TRUE(parse_json_value(c.written).ok()) << c.written;
  EXPECT_TRUE(parse_json_value(script).ok()) << script;
}

// Each instantiated test is named after its case's name field, so those names must be unique and
// valid as test names.
INSTANTIATE_TEST_SUITE_P(Json, Escaping, testing::ValuesIn(kEscapeCases),
                         [](const auto& info) { return info.param.name; });

// Builds one document that exercises every writer call: an empty array and object, an object
// inside an array, a negative integer, the largest 64-bit unsigned value, null and false. Each key
// is followed by exactly one value. Both layout tests compare its output byte for byte.
void write_sample(JsonWriter& w) {
  w.begin_object();
  w.key("name");
  w.string("x");
  w.key("empty");
  w.begin_array();
  w.end_array();
  w.key("none");
  w.begin_object();
  w.end_object();
  w.key("list");
  w.begin_array();
  w.begin_object();
  w.key("n");
  w.integer(-3);
  w.end_object();
  w.uint(18446744073709551615u);
  w.null();
  w.end_array();
  w.key("flag");
  w.boolean(false);
  w.end_object();
}

// In the default style, no blank follows any colon or comma.
TEST(JsonWriter, CompactHasNoWhiteSpace) {
  std::string out;
  JsonWriter w(out);
  write_sample(w);
  EXPECT_EQ(
      out,
      R"({"name":"x","empty":[],"none":{},"list":[{"n":-3},18446744073709551615,null],"flag":false})");
}

// Each member or element goes on its own line, two blanks deeper per level, and a blank follows
// each colon. Empty containers still stay [] and {}, and the text stops right after the closing
// brace.
TEST(JsonWriter, IndentedUsesTwoBlanksAndNoFinalLineFeed) {
  std::string out;
  JsonWriter w(out, JsonWriter::Style::indented);
  write_sample(w);
  EXPECT_EQ(out,
            "{\n"
            "  \"name\": \"x\",\n"
            "  \"empty\": [],\n"
            "  \"none\": {},\n"
            "  \"list\": [\n"
            "    {\n"
            "      \"n\": -3\n"
            "    },\n"
            "    18446744073709551615,\n"
            "    null\n"
            "  ],\n"
            "  \"flag\": false\n"
            "}");
}

// The writer appends to the string it was given and never clears it.
TEST(JsonWriter, AppendsToWhatIsThere) {
  std::string out = "prefix:";
  JsonWriter w(out);
  w.string("a");
  EXPECT_EQ(out, "prefix:\"a\"");
}

// Whole floats keep ".0" and negative zero keeps its sign, while an infinity becomes null. Reading
// the output back shows that 3.0 stays a float, not an integer.
TEST(JsonWriter, FloatsKeepTheirClass) {
  std::string out;
  JsonWriter w(out);
  w.begin_array();
  w.number(3.0);
  w.number(2.5);
  w.number(-0.0);
  w.number(1.0 / 0.0);
  w.end_array();
  EXPECT_EQ(out, "[3.0,2.5,-0.0,null]");
  auto back = parse_json_value(out);
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE((*back)[0].is_number_float());
}

// Writing a parsed value keeps member order as read, fields before _help included. The integers 1
// and -1 stay integers beside 1.5, in both styles.
TEST(JsonWriter, WritesParsedValuesInBothStyles) {
  auto v = parse_json_value(
      R"({"format":"dravolint.ruleset","ruleset":{"fields":[],"_help":"x"},"n":[1,-1,1.5]})");
  ASSERT_TRUE(v.ok());
  std::string compact;
  JsonWriter c(compact);
  c.value(*v);
  EXPECT_EQ(compact,
            R"({"format":"dravolint.ruleset","ruleset":{"fields":[],"_help":"x"},"n":[1,-1,1.5]})");
  std::string indented;
  JsonWriter i(indented, JsonWriter::Style::indented);
  i.value(*v);
  EXPECT_EQ(indented,
            "{\n  \"format\": \"dravolint.ruleset\",\n  \"ruleset\": {\n    \"fields\": [],\n    "
            "\"_help\": \"x\"\n  },\n"
            "  \"n\": [\n    1,\n    -1,\n    1.5\n  ]\n}");
}

}  // namespace
}  // namespace dravolint::json
