/*
 * Tests read_dwg_json_xrefs, which reads a JSON document from a ByteSource and returns the
 * BLOCK_HEADER objects whose blkisxref is the integer 1. A table of named cases pairs raw bytes
 * with the expected headers, or with nothing where the reader must refuse. The parameterised test
 * feeds each case through read_in_pieces at three piece sizes, so no result may depend on how the
 * bytes are split. The objects and xref helpers build the document shape the reader looks for. A
 * last test checks that a failure from the source comes back with the source's own text.
 */
#include "xref/dwg_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace dravolint::xref {

// Declared in the namespace of DwgXrefHeader so that gtest finds it by argument lookup and prints
// readable headers when a comparison fails.
void PrintTo(const DwgXrefHeader& h, std::ostream* out) {
  *out << "{" << h.name << ", " << h.xref_pname << "}";
}

namespace {

// Each call hands out at most step bytes, fewer near the end, and 0 once all are given. For
// example, 10 bytes at step 3 arrive as 3, 3, 3, 1, then 0.
Result<std::vector<DwgXrefHeader>> read_in_pieces(const std::string& bytes, std::size_t step) {
  std::size_t offset = 0;
  // Captures offset and bytes by reference, so the source is only valid inside this function,
  // which is where the read runs.
  const ByteSource source = [&](char* buffer, std::size_t room) -> Result<std::size_t> {
    // offset only ever grows by n, which this minimum keeps within the bytes left, so the
    // subtraction never wraps.
    const std::size_t n = std::min({room, step, bytes.size() - offset});
    std::memcpy(buffer, bytes.data() + offset, n);
    offset += n;
    return n;
  };
  return read_dwg_json_xrefs(source);
}

std::string objects(const std::string& elements) {
  return "{\"OBJECTS\":[" + elements + "]}";
}
// The members text goes straight after blkisxref, so it must be empty or begin with a comma.
std::string xref(const std::string& members) {
  return "{\"object\":\"BLOCK_HEADER\",\"blkisxref\":1" + members + "}";
}

struct JsonCase {
  std::string name;
  std::string bytes;
  // Where expected is nullopt, the reader must return an error.
  std::optional<std::vector<DwgXrefHeader>> expected;  // nothing: not JSON
};

using H = DwgXrefHeader;
using V = std::vector<DwgXrefHeader>;

// Each limit is tried on both sides: kDwgJsonDepthLimit brackets read and one more is refused. A
// name of kDwgJsonTextCap bytes is kept and one more is refused, but only on a reference block;
// other objects' long texts pass.
const JsonCase kJsonCases[] = {
    {"reference_block", objects(xref(",\"name\":\"SITE\",\"xref_pname\":\"..\\\\s.dwg\"")),
     V{{"SITE", "..\\s.dwg"}}},
    {"members_in_any_order",
     objects("{\"xref_pname\":\"p.dwg\",\"name\":\"P\",\"blkisxref\":1,\"object\":"
             "\"BLOCK_HEADER\"}"),
     V{{"P", "p.dwg"}}},
    {"last_of_a_repeated_member_counts",
     objects(xref(",\"name\":\"A\",\"name\":\"B\",\"blkisxref\":0")), V{}},
    {"only_the_integer_one",
     objects(xref(",\"blkisxref\":1.0") + "," + xref(",\"blkisxref\":true") + "," +
             xref(",\"blkisxref\":1e0") + "," + xref(",\"blkisxref\":-1") + "," +
             xref(",\"blkisxref\":10") + "," + xref(",\"blkisxref\":\"1\"")),
     V{}},
    {"other_objects_and_case", objects("{\"object\":\"block_header\",\"blkisxref\":1}," + xref("")),
     V{{"", ""}}},
    {"texts_that_are_not_strings", objects(xref(",\"name\":{\"a\":\"b\"},\"xref_pname\":[\"x\"]")),
     V{{"", ""}}},
    {"escapes_and_surrogates", objects(xref(",\"name\":\"\\u0041\\u00e9\\ud83d\\ude00\\t\\/\"")),
     V{{"A\u00e9\U0001F600\t/", ""}}},
    {"escaped_member_names",
     "{\"\\u004fBJECTS\":[{\"obj\\u0065ct\":\"BLOCK_HEADER\","
     "\"blkisxref\":1,\"name\":\"E\"}]}",
     V{{"E", ""}}},
    {"invalid_utf8_in_a_string", objects(xref(",\"name\":\"A\xff\xc3\"")),
     V{{"A\uFFFD\uFFFD", ""}}},
    {"deeper_members_are_not_the_elements",
     objects("{\"object\":\"LAYER\",\"x\":{\"object\":\"BLOCK_HEADER\",\"blkisxref\":1}}"), V{}},
    {"later_objects_replaces_earlier",
     "{\"OBJECTS\":[" + xref(",\"name\":\"A\"") + "],\"OBJECTS\":7}", V{}},
    {"top_level_array", "[" + xref(",\"name\":\"A\"") + "]", V{}},
    {"byte_order_mark_and_white_space", "\xEF\xBB\xBF \r\n" + objects(xref("")) + "\n\t ",
     V{{"", ""}}},
    {"nesting_at_the_limit",
     std::string(kDwgJsonDepthLimit, '[') + std::string(kDwgJsonDepthLimit, ']'), V{}},
    {"nesting_past_the_limit",
     std::string(kDwgJsonDepthLimit + 1, '[') + std::string(kDwgJsonDepthLimit + 1, ']'),
     std::nullopt},
    {"longest_kept_name", objects(xref(",\"name\":\"" + std::string(kDwgJsonTextCap, 'n') + "\"")),
     V{{std::string(kDwgJsonTextCap, 'n'), ""}}},
    {"reference_name_past_the_cap",
     objects(xref(",\"name\":\"" + std::string(kDwgJsonTextCap + 1, 'n') + "\"")), std::nullopt},
    {"long_text_elsewhere_is_only_checked",
     objects("{\"object\":\"MTEXT\",\"name\":\"" + std::string(kDwgJsonTextCap * 2, 't') + "\"}"),
     V{}},
    {"empty", "", std::nullopt},
    {"text_after_the_value", objects("") + " x", std::nullopt},
    {"two_values", objects("") + objects(""), std::nullopt},
    {"unclosed", "{\"OBJECTS\":[", std::nullopt},
    {"leading_zero", objects(xref(",\"n\":01")), std::nullopt},
    {"bare_minus", objects(xref(",\"n\":-")), std::nullopt},
    {"lone_high_surrogate", objects(xref(",\"name\":\"\\ud800x\"")), std::nullopt},
    {"lone_low_surrogate", objects(xref(",\"name\":\"\\udc00\"")), std::nullopt},
    {"control_character_in_a_string", objects(xref(",\"name\":\"a\nb\"")), std::nullopt},
    {"unknown_escape", objects(xref(",\"name\":\"\\x\"")), std::nullopt},
    {"trailing_comma", objects(xref("") + ","), std::nullopt},
    {"single_quotes", "{'OBJECTS':[]}", std::nullopt},
    {"invalid_utf8_outside_strings", "{\"OBJECTS\":[]\xff}", std::nullopt},
    {"broken_byte_order_mark", "\xEF\xBB{}", std::nullopt},
    {"misspelt_word", objects(xref(",\"n\":nul")), std::nullopt},
};

void PrintTo(const JsonCase& c, std::ostream* out) {
  *out << c.name;
}

class DwgJson : public ::testing::TestWithParam<JsonCase> {};

// The first piece size, 1 << 20, is larger than any case, so that pass reads each document in one
// call.
TEST_P(DwgJson, KeepsTheReferenceBlocksOrRefuses) {
  // However the bytes arrive, whole or a few at a time, the reading is the same.
  for (std::size_t step : {std::size_t{1} << 20, std::size_t{1}, std::size_t{3}}) {
    auto headers = read_in_pieces(GetParam().bytes, step);
    if (!GetParam().expected) {
      EXPECT_FALSE(headers.ok()) << "pieces of " << step;
      continue;
    }
    // ASSERT ends the whole test on failure, so the dereference below only runs on a result that
    // holds headers.
    ASSERT_TRUE(headers.ok()) << "pieces of " << step << ": " << headers.error().text;
    EXPECT_EQ(*headers, *GetParam().expected) << "pieces of " << step;
  }
}

// gtest requires each case name to be unique and made of letters, digits and underscores, which
// every name in the table is.
INSTANTIATE_TEST_SUITE_P(Xref, DwgJson, ::testing::ValuesIn(kJsonCases),
                         [](const auto& info) { return info.param.name; });

TEST(DwgJson, AReadFailureIsTheSystemsText) {
  int calls = 0;
  // The first call yields '{', so the failure arrives in the middle of a document rather than at
  // its start.
  const ByteSource failing = [&](char* buffer, std::size_t) -> Result<std::size_t> {
    if (calls++ > 0) return Error{"Input/output error (os error 5)"};
    buffer[0] = '{';
    return std::size_t{1};
  };
  auto headers = read_dwg_json_xrefs(failing);
  ASSERT_FALSE(headers.ok());
  // The expected text is the source's own message, not a complaint about JSON cut short.
  EXPECT_EQ(headers.error().text, "Input/output error (os error 5)");
}

}  // namespace
}  // namespace dravolint::xref
