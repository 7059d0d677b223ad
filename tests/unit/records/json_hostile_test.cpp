// Hostile store texts against the record readers: none may crash, hang or exhaust the
// stack, and each is refused (or read) with the right words.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "records/layout.h"
#include "records/record_io.h"
#include "records/ruleset.h"
#include "support/time_budget.h"

namespace dravolint::records {
namespace {

// Collapses a store read to one string: "ok" on success, otherwise the error text. A case can
// therefore expect success with the same field it uses for refusals.
std::string store_error(const std::string& text) {
  auto r = ruleset_store_from_json_text(text);
  return r.ok() ? "ok" : r.error().text;
}

// Takes the first prefix.size() characters. When the message is shorter than the prefix, substr
// returns the whole message, and the comparison fails as it should.
std::string with_prefix(const std::string& text, std::string_view prefix) {
  return text.substr(0, prefix.size());
}

struct HostileCase {
  std::string name;
  std::string text;
  std::string error_start;  // the message's beginning; "ok" when it reads
};

// One million unclosed brackets, far deeper than any recursive reader could follow on a normal
// stack.
std::string million_brackets() {
  return std::string(1'000'000, '[');
}

// A JSON string literal of `bytes` letters plus two quotes, reserved in one allocation. The 50u <<
// 20 used below is 52,428,800 letters.
std::string big_string(std::size_t bytes) {
  std::string s;
  s.reserve(bytes + 2);
  s += '"';
  s.append(bytes, 'a');
  s += '"';
  return s;
}

// A valid store that mixes the object and array forms of a field kind, a non-ASCII escape and an
// unknown "_help" member with assorted value types. It serves as both a hostile-case base and the
// truncation source.
const std::string kSmallStore =
    R"({"active":"S","rulesets":[{"name":"S","separator":"-","fields":[{"name":"P","kind":{"type":"revision","prefix":"P","digits":2},"case":"upper"},{"name":"D","kind":["enum",["AR","\u00c9T"]]}],"title":{"separator":"_"},"_help":[1.5,-2,true,null]}]})";

// Most expected texts end with a line and column, so the refusal's position is checked too. Where
// the column is left open, only the message up to "column " is fixed.
std::vector<HostileCase> hostile_cases() {
  return {
      {"byte_order_mark", "\xEF\xBB\xBF" + kSmallStore, "expected value at line 1 column 1"},
      // A record looks at the kind of each value before entering it.
      {"million_brackets_as_the_store", million_brackets(),
       "invalid type: sequence, expected a string at line 1 column 1"},
      {"million_brackets_in_a_member", R"({"active":)" + million_brackets(),
       "invalid type: sequence, expected a string at line 1 column 10"},
      // The store's own object is the first level.
      {"million_brackets_in_a_skipped_key", R"({"unknown":)" + million_brackets(),
       "recursion limit exceeded at line 1 column 138"},
      {"million_brackets_in_a_kind",
       R"({"active":"S","rulesets":[{"name":"S","separator":"-","fields":[{"name":"P","kind":{"type":"text","x":)" +
           million_brackets(),
       "recursion limit exceeded at line 1 column "},
      {"number_out_of_range", R"({"active":"S","rulesets":[],"x":1e400})",
       "number out of range at line 1 column 37"},
      {"two_to_the_64_digits",
       R"({"active":"S","rulesets":[{"name":"S","separator":"-","fields":[{"name":"P","kind":{"type":"sequence","digits":18446744073709551616}}]}]})",
       "invalid type: floating point `18446744073709551616.0`, expected u64 at line 1 column "},
      {"invalid_utf8_in_a_name", "{\"active\":\"S\xC3\",\"rulesets\":[]}",
       "invalid unicode code point at line 1 column 13"},
      {"invalid_utf8_in_a_skipped_value",
       "{\"x\":\"\xF8\x88\x80\x80\x80\",\"active\":\"S\",\"rulesets\":[]}",
       "invalid unicode code point at line 1 column 7"},
      {"nul_byte_in_a_string", std::string("{\"active\":\"S\0\",\"rulesets\":[]}", 29),
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 13"},
      {"fifty_megabytes_in_a_member", R"({"rulesets":[],"active":)" + big_string(50u << 20) + "}",
       "ok"},
      {"fifty_megabytes_skipped",
       R"({"note":)" + big_string(50u << 20) + R"(,"active":"S","rulesets":[]})", "ok"},
  };
}

// Time is measured as this thread's CPU time and compared with time_budget of ten seconds, so a
// hang or quadratic scan fails the case.
TEST(RecordHostileInput, RefusedOrReadQuickly) {
  for (const HostileCase& c : hostile_cases()) {
    SCOPED_TRACE(c.name);
    const auto start = dravolint::testing::ThreadCpuClock::now();
    const std::string error = store_error(c.text);
    EXPECT_EQ(with_prefix(error, c.error_start), c.error_start) << error;
    EXPECT_LT(dravolint::testing::ThreadCpuClock::now() - start,
              dravolint::testing::time_budget(std::chrono::seconds(10)));
    // The same text as a command argument or an AI reply.
    if (c.text.size() > (1u << 20)) continue;
    // When the generic value parser also accepts the text, the record read from that value must
    // succeed exactly when the store text read succeeded. A parse failure here is not checked
    // further.
    auto value = json::parse_json_value(c.text);
    if (value.ok()) {
      auto r = from_json_value<RulesetStore>(*value);
      EXPECT_EQ(r.ok(), c.error_start == "ok");
    }
  }
}

// Both full texts must read first, so every later failure comes from the cut alone. Each proper
// prefix, from the empty text up to one byte short, must fail with a message starting with "EOF
// while parsing". rfind(..., 0) == 0 is that starts-with test.
TEST(RecordHostileInput, TruncationAtEveryByteOfAStoreFailsCleanly) {
  ASSERT_EQ(store_error(kSmallStore), "ok");
  const std::string layouts =
      R"({"active":"L","layouts":[{"name":"L","segments":[{"name":"D","type":"field"},["literal","A"],{"type":"ext"}],"fallback":"U"}]})";
  ASSERT_TRUE(layout_store_from_json_text(layouts).ok());
  for (std::size_t cut = 0; cut < kSmallStore.size(); ++cut) {
    const std::string error = store_error(kSmallStore.substr(0, cut));
    EXPECT_EQ(error.rfind("EOF while parsing", 0), 0u) << cut << ": " << error;
  }
  for (std::size_t cut = 0; cut < layouts.size(); ++cut) {
    auto r = layout_store_from_json_text(layouts.substr(0, cut));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text.rfind("EOF while parsing", 0), 0u) << cut << ": " << r.error().text;
  }
}

}  // namespace
}  // namespace dravolint::records
