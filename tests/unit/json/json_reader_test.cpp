// The text reader: syntax messages with their positions, number classes, string
// decoding, the nesting limit and hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>

#include "json/text_reader.h"
#include "json/value.h"
#include "support/time_budget.h"

namespace dravolint::json {
namespace {

std::string parse_error(std::string_view text) {
  auto v = parse_json_value(text);
  if (v.ok()) return "ok";
  return v.error().text;
}

struct SyntaxCase {
  std::string name;
  std::string text;
  std::string error;
};

const SyntaxCase kSyntaxCases[] = {
    {"empty_text", "", "EOF while parsing a value at line 1 column 0"},
    {"only_blanks", "  \n ", "EOF while parsing a value at line 2 column 1"},
    {"eof_in_list", "[1,2", "EOF while parsing a list at line 1 column 4"},
    {"eof_after_comma_in_list", "[1,", "EOF while parsing a value at line 1 column 3"},
    {"eof_in_object", "{\"a\":1", "EOF while parsing an object at line 1 column 6"},
    {"eof_after_key", "{\"a\"", "EOF while parsing an object at line 1 column 4"},
    {"eof_in_string", "\"abc", "EOF while parsing a string at line 1 column 4"},
    {"eof_in_ident", "tr", "EOF while parsing a value at line 1 column 2"},
    {"missing_colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
    {"list_without_comma", "[1 2]", "expected `,` or `]` at line 1 column 4"},
    {"object_without_comma", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
    {"misspelt_true", "trux", "expected ident at line 1 column 4"},
    {"misspelt_null", "nulL", "expected ident at line 1 column 4"},
    {"capital_true", "True", "expected value at line 1 column 1"},
    {"bad_first_character", "@", "expected value at line 1 column 1"},
    {"single_quotes", "'a'", "expected value at line 1 column 1"},
    {"comment", "// note\n1", "expected value at line 1 column 1"},
    {"byte_order_mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
    {"bad_escape", "\"\\x\"", "invalid escape at line 1 column 3"},
    {"short_hex_escape", "\"\\u12g4\"", "invalid escape at line 1 column 6"},
    {"leading_zero", "01", "invalid number at line 1 column 2"},
    {"minus_alone", "-", "EOF while parsing a value at line 1 column 1"},
    {"minus_letter", "-a", "invalid number at line 1 column 2"},
    {"dot_without_digit", "1.e5", "invalid number at line 1 column 3"},
    {"exponent_without_digit", "1e+", "EOF while parsing a value at line 1 column 3"},
    {"number_out_of_range", "1e400", "number out of range at line 1 column 5"},
    {"negative_out_of_range", "[-1e400]", "number out of range at line 1 column 7"},
    {"lone_trailing_surrogate", "\"\\udc00\"", "invalid unicode code point at line 1 column 7"},
    {"lone_leading_surrogate", "\"\\ud800\\u0041\"",
     "lone leading surrogate in hex escape at line 1 column 13"},
    {"cut_surrogate_pair", "\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
    {"raw_control_character", "\"a\x01\"",
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
    {"raw_line_feed_in_string", "\"a\nb\"",
     "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
    {"key_not_a_string", "{1:2}", "key must be a string at line 1 column 2"},
    {"trailing_comma_list", "[1,]", "trailing comma at line 1 column 4"},
    {"trailing_comma_object", "{\"a\":1,}", "trailing comma at line 1 column 8"},
    {"trailing_characters", "1 x", "trailing characters at line 1 column 3"},
    {"second_value", "{} {}", "trailing characters at line 1 column 4"},
    {"form_feed_is_no_white_space", "\f1", "expected value at line 1 column 1"},
    {"position_on_later_line", "{\n  \"a\": @\n}", "expected value at line 2 column 8"},
    {"carriage_return_counts_as_a_byte", "[\r\n\r1 x]", "expected `,` or `]` at line 2 column 4"},
    {"invalid_utf8_in_string", "\"\xC3\x28\"", "invalid unicode code point at line 1 column 2"},
    {"surrogate_encoded_in_utf8", "\"\xED\xA0\x80\"",
     "invalid unicode code point at line 1 column 2"},
    {"invalid_utf8_outside_string", "\xFF", "expected value at line 1 column 1"},
    {"truncated_utf8_at_end", "\"\xE2\x82", "EOF while parsing a string at line 1 column 3"},
};

class SyntaxErrors : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(SyntaxErrors, GiveTheMessageAndPosition) {
  EXPECT_EQ(parse_error(GetParam().text), GetParam().error);
  // Skipping a value checks the same syntax with the same words.
  TextReader in(GetParam().text);
  auto skipped = in.skip_value();
  std::string got =
      skipped.ok() ? (in.finish().ok() ? "ok" : in.finish().error().text) : skipped.error().text;
  EXPECT_EQ(got, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Json, SyntaxErrors, ::testing::ValuesIn(kSyntaxCases),
                         [](const auto& info) { return info.param.name; });

struct NumberCase {
  std::string text;
  Value::value_t type;
  std::string found;  // the found-value text in messages
};

const NumberCase kNumberCases[] = {
    {"0", Value::value_t::number_unsigned, "integer `0`"},
    {"18446744073709551615", Value::value_t::number_unsigned, "integer `18446744073709551615`"},
    {"18446744073709551616", Value::value_t::number_float,
     "floating point `18446744073709551616.0`"},
    {"-1", Value::value_t::number_integer, "integer `-1`"},
    {"-9223372036854775808", Value::value_t::number_integer, "integer `-9223372036854775808`"},
    {"-9223372036854775809", Value::value_t::number_float,
     "floating point `-9223372036854775808.0`"},
    {"-0", Value::value_t::number_float, "floating point `-0.0`"},
    {"3.0", Value::value_t::number_float, "floating point `3.0`"},
    {"2.5", Value::value_t::number_float, "floating point `2.5`"},
    {"1E2", Value::value_t::number_float, "floating point `100.0`"},
    {"1e-400", Value::value_t::number_float, "floating point `0.0`"},
};

TEST(JsonNumbers, KeepTheirClassApart) {
  for (const auto& c : kNumberCases) {
    SCOPED_TRACE(c.text);
    auto v = parse_json_value(c.text);
    ASSERT_TRUE(v.ok()) << v.error().text;
    EXPECT_EQ(v->type(), c.type);
    EXPECT_EQ(describe_value(*v), c.found);
  }
}

TEST(JsonStrings, DecodeEveryEscape) {
  auto v = parse_json_value(R"("a\"b\\c\/d\b\f\n\r\t\u00e9\u20ac\ud83d\ude00")");
  ASSERT_TRUE(v.ok()) << v.error().text;
  EXPECT_EQ(v->get<std::string>(), "a\"b\\c/d\b\f\n\r\t\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(JsonStrings, KeepRawUtf8) {
  auto v = parse_json_value("\"Plan \xC3\xA9tage \xE2\x80\x93 A\"");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->get<std::string>(), "Plan \xC3\xA9tage \xE2\x80\x93 A");
}

TEST(JsonValues, RepeatedKeyKeepsFirstPlaceAndLastValue) {
  auto v = parse_json_value(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->dump(), R"({"a":3,"b":2})");
}

TEST(JsonValues, ObjectsKeepTheirOrder) {
  auto v = parse_json_value(R"({"z":1,"a":{"y":[true,false,null],"b":"x"}})");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->dump(), R"({"z":1,"a":{"y":[true,false,null],"b":"x"}})");
}

std::string nested(int depth, std::string_view inner = "") {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(inner) +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JsonDepth, AllowsOneHundredTwentySevenLevels) {
  EXPECT_EQ(parse_error(nested(127)), "ok");
  EXPECT_EQ(parse_error(nested(128)), "recursion limit exceeded at line 1 column 128");
  const std::string deepest_allowed = nested(127);
  TextReader in(deepest_allowed);
  EXPECT_TRUE(in.skip_value().ok());
  const std::string too_deep = nested(128);
  TextReader deeper(too_deep);
  auto st = deeper.skip_value();
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text, "recursion limit exceeded at line 1 column 128");
}

TEST(JsonDepth, MixedObjectsAndArraysCountAlike) {
  std::string text;
  for (int i = 0; i < 64; ++i) text += "{\"k\":[";
  text += "1";
  for (int i = 0; i < 64; ++i) text += "]}";
  // 128 levels: the last '[' is refused.
  auto err = parse_error(text);
  EXPECT_EQ(err.rfind("recursion limit exceeded at line 1 column ", 0), 0u) << err;
}

// Hostile input: none of it may crash, hang or exhaust the stack.
TEST(JsonHostile, AMillionOpeningBrackets) {
  const std::string text(1'000'000, '[');
  EXPECT_EQ(parse_error(text), "recursion limit exceeded at line 1 column 128");
  TextReader in(text);
  EXPECT_FALSE(in.skip_value().ok());
}

TEST(JsonHostile, AFiftyMegabyteString) {
  std::string text = "\"";
  text.append(50u << 20, 'x');
  text += "\"";
  const auto start = dravolint::testing::ThreadCpuClock::now();
  auto v = parse_json_value(text);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->get_ref<const std::string&>().size(), 50u << 20);
  TextReader in(text);
  EXPECT_TRUE(in.skip_value().ok());
  EXPECT_LT(dravolint::testing::ThreadCpuClock::now() - start,
            dravolint::testing::time_budget(std::chrono::seconds(5)));
}

// `members` keys "k0", "k1", ... with the values 0, 1, ...: as the members of an object, or
// as the alternate elements of an array (the same text less the member syntax).
std::string keyed_text(int members, bool object) {
  std::string text = object ? "{" : "[";
  for (int i = 0; i < members; ++i) {
    if (i > 0) text += ',';
    text += "\"k" + std::to_string(i) + (object ? "\":" : "\",") + std::to_string(i);
  }
  return text + (object ? "}" : "]");
}

// The processor time this thread has used: a busy machine that takes the processor away
// for a while does not count in it.
std::chrono::nanoseconds thread_time() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The least processor time of `runs` parses of `text`, each checked to give `size` items.
std::chrono::nanoseconds best_parse(const std::string& text, std::size_t size, int runs) {
  auto best = std::chrono::nanoseconds::max();
  for (int run = 0; run < runs; ++run) {
    const auto start = thread_time();
    auto v = parse_json_value(text);
    best = std::min(best, thread_time() - start);
    EXPECT_TRUE(v.ok() && v->size() == size);
  }
  return best;
}

// Linear by a ratio rather than by a budget: an object costs a few times what an array of
// the same keys and values costs, the members' index being the difference. A reader that
// searched the members on every insert would cost hundreds of times as much at this size
// already (tens of thousands of comparisons per member), and more the larger the object.
// Both texts are the same size and parsed on the same machine in the same build, so neither
// a busy machine nor the sanitizer build moves the ratio; sizes far apart would, as the
// larger one outgrows the caches.
TEST(JsonHostile, AHugeObjectStaysLinear) {
  constexpr int kMembers = 16'000;
  const auto object_time = best_parse(keyed_text(kMembers, true), kMembers, 3);
  const auto array_time = best_parse(keyed_text(kMembers, false), 2 * kMembers, 3);
  EXPECT_LT(object_time, array_time * 25)
      << "an object of " << kMembers << " members took " << object_time.count()
      << " ns, the same as an array " << array_time.count() << " ns";
}

TEST(JsonHostile, TruncationAtEveryByteFailsCleanly) {
  const std::string doc =
      "{\"active\": \"Caf\xC3\xA9\", \"list\": [1, -2, 3.5e1, true, false, null, "
      "\"a\\\"b\\u00e9\\ud83d\\ude00\"],\n"
      " \"nested\": {\"deep\": [[{}], []]}}";
  ASSERT_TRUE(parse_json_value(doc).ok());
  for (std::size_t cut = 0; cut < doc.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::string error = parse_error(doc.substr(0, cut));
    EXPECT_EQ(error.rfind("EOF while parsing", 0), 0u) << error;
  }
}

}  // namespace
}  // namespace dravolint::json
