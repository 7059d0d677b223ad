/*
 * Checks the UTF-8 decoder and encoder: each table case is decoded at offset 0 with decode_at and
 * also checked whole with is_valid_utf8, and boundary scalar values are round-tripped through
 * append_utf8 and decode_at.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace dravolint::text {
namespace {

// Every invalid case expects value 0xFFFD and length 1, so a caller stepping by length moves one
// byte past a bad lead.
struct DecodeCase {
  std::string name;
  std::string bytes;
  char32_t value;
  std::size_t length;
  bool valid;
};

const DecodeCase kDecodeCases[] = {
    {"ascii", "A", U'A', 1, true},
    {"two_bytes", "\xC3\xA9", U'\u00E9', 2, true},
    {"three_bytes", "\xE2\x82\xAC", U'\u20AC', 3, true},
    {"four_bytes", "\xF0\x9F\x93\x90", U'\U0001F4D0', 4, true},
    {"overlong_nul", std::string("\xC0\x80", 2), 0xFFFD, 1, false},
    {"surrogate", "\xED\xA0\x80", 0xFFFD, 1, false},
    {"truncated", "\xE2\x82", 0xFFFD, 1, false},
    {"beyond_range", "\xF4\x90\x80\x80", 0xFFFD, 1, false},
    {"lone_continuation", "\x80", 0xFFFD, 1, false},
    {"f5_lead", "\xF5\x80\x80\x80", 0xFFFD, 1, false},
};

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, GivesCodePointLengthAndValidity) {
  const DecodeCase& c = GetParam();
  const CodePoint cp = decode_at(c.bytes, 0);
  EXPECT_EQ(cp.value, c.value);
  EXPECT_EQ(cp.length, c.length);
  EXPECT_EQ(cp.valid, c.valid);
  // Each case holds a single sequence, so the whole string is valid exactly when its first code
  // point is, and one flag serves both checks.
  EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
}

INSTANTIATE_TEST_SUITE_P(Utf8, Decode, testing::ValuesIn(kDecodeCases),
                         [](const auto& i) { return i.param.name; });

TEST(Utf8, EncodeThenDecodeGivesTheSameScalarValues) {
  for (const char32_t cp :
       {U'\0', U'a', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
    std::string s;
    append_utf8(s, cp);
    ASSERT_TRUE(is_valid_utf8(s));
    const CodePoint back = decode_at(s, 0);
    EXPECT_EQ(back.value, cp);
    // A length equal to the string size shows append_utf8 wrote exactly one sequence.
    EXPECT_EQ(back.length, s.size());
  }
}

}  // namespace
}  // namespace dravolint::text
