/*
 * Checks that describe_field turns one field into a compact JSON object with note keys placed
 * among the data keys. Each row gives a field and the exact text expected, so the string
 * comparison fixes key order, escaping and the wording of every note. The rows cover every field
 * kind and the edges of the padded examples: zero width, widths beyond eighteen, and the largest
 * 64-bit width.
 */
#include "library/field_description.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace dravolint::library {
namespace {

using records::Case;
using records::Field;
using records::FieldKind;

// One table row: the name becomes the test suffix, the field is described, and the result must
// equal expected exactly.
struct DescribeCase {
  std::string name;
  Field field;
  std::string expected;  // the compact text of the annotated object
};

// Keys come out as name, _help, an _example for enum, sequence and revision only, kind, case, then
// _optional_help only when optional is true, then optional. The example's padding is capped at
// eighteen characters: with Sequence{40} or the largest uint64 width, 7 shows as
// 000000000000000007, while _help and kind still print the full width. Sequence{0} leaves 7
// unpadded. A numbered revision pads 2 the same way, so width 4 gives P0002. With letters the
// width is ignored and the example is RevA, RevB.
const DescribeCase kDescribeCases[] = {
    {"required_text_has_five_keys",
     {"Name", FieldKind::Text{}, Case::lower, false},
     R"({"name":"Name","_help":"Free text — letters and numbers, tidied and cased.",)"
     R"("kind":{"type":"text"},"case":"lower","optional":false})"},
    {"optional_empty_enum_has_seven_keys",
     {"Code", FieldKind::Enum{{}}, Case::upper, true},
     R"({"name":"Code","_help":"One code from a fixed list. Edit 'allowed' to your own codes.",)"
     R"("_example":"allowed is empty — every file flags for review until you fill it in",)"
     R"("kind":{"type":"enum","allowed":[]},"case":"upper",)"
     R"("_optional_help":"Files without this part still pass (only the LAST part(s) may be optional).",)"
     R"("optional":true})"},
    {"enum_lists_its_codes",
     {"Discipline", FieldKind::Enum{{"A", "S", "M"}}, Case::upper, false},
     R"({"name":"Discipline","_help":"One code from a fixed list. Edit 'allowed' to your own codes.",)"
     R"("_example":"allowed here: A, S, M","kind":{"type":"enum","allowed":["A","S","M"]},)"
     R"("case":"upper","optional":false})"},
    {"sequence_pads_seven",
     {"Sheet", FieldKind::Sequence{3}, Case::asis, false},
     R"({"name":"Sheet","_help":"A number, zero-padded to 3 digit(s).",)"
     R"("_example":"e.g. 7 becomes 007","kind":{"type":"sequence","digits":3},)"
     R"("case":"asis","optional":false})"},
    {"sequence_without_width",
     {"Sheet", FieldKind::Sequence{0}, Case::asis, false},
     R"({"name":"Sheet","_help":"A number, zero-padded to 0 digit(s).",)"
     R"("_example":"e.g. 7 becomes 7","kind":{"type":"sequence","digits":0},)"
     R"("case":"asis","optional":false})"},
    {"sequence_wider_than_eighteen_pads_to_eighteen",
     {"Sheet", FieldKind::Sequence{40}, Case::asis, false},
     R"({"name":"Sheet","_help":"A number, zero-padded to 40 digit(s).",)"
     R"("_example":"e.g. 7 becomes 000000000000000007","kind":{"type":"sequence","digits":40},)"
     R"("case":"asis","optional":false})"},
    {"sequence_at_the_largest_width",
     {"Sheet", FieldKind::Sequence{std::numeric_limits<std::uint64_t>::max()}, Case::asis, false},
     R"({"name":"Sheet","_help":"A number, zero-padded to 18446744073709551615 digit(s).",)"
     R"("_example":"e.g. 7 becomes 000000000000000007",)"
     R"("kind":{"type":"sequence","digits":18446744073709551615},"case":"asis","optional":false})"},
    {"revision_number_without_width",
     {"Rev", FieldKind::Revision{"R", false, 0}, Case::upper, true},
     R"({"name":"Rev","_help":"A revision tag: “R” followed by a number.","_example":"e.g. R2",)"
     R"("kind":{"type":"revision","prefix":"R","letters":false,"digits":0},"case":"upper",)"
     R"("_optional_help":"Files without this part still pass (only the LAST part(s) may be optional).",)"
     R"("optional":true})"},
    {"revision_number_four_wide",
     {"Rev", FieldKind::Revision{"P", false, 4}, Case::asis, false},
     R"({"name":"Rev","_help":"A revision tag: “P” followed by a number.","_example":"e.g. P0002",)"
     R"("kind":{"type":"revision","prefix":"P","letters":false,"digits":4},"case":"asis",)"
     R"("optional":false})"},
    {"revision_number_wider_than_eighteen",
     {"Rev", FieldKind::Revision{"P", false, 99}, Case::asis, false},
     R"({"name":"Rev","_help":"A revision tag: “P” followed by a number.",)"
     R"("_example":"e.g. P000000000000000002",)"
     R"("kind":{"type":"revision","prefix":"P","letters":false,"digits":99},"case":"asis",)"
     R"("optional":false})"},
    {"revision_letters_ignore_width",
     {"Rev", FieldKind::Revision{"Rev", true, 5}, Case::asis, false},
     R"({"name":"Rev","_help":"A revision tag: “Rev” followed by a letter.",)"
     R"("_example":"e.g. RevA, RevB",)"
     R"("kind":{"type":"revision","prefix":"Rev","letters":true,"digits":5},"case":"asis",)"
     R"("optional":false})"},
    {"literal_with_quotes_and_backslash",
     {"Fixed", FieldKind::Literal{"a\"b\\c"}, Case::title, false},
     R"({"name":"Fixed","_help":"A fixed word: this part must equal “a\"b\\c”.",)"
     R"("kind":{"type":"literal","value":"a\"b\\c"},"case":"title","optional":false})"},
    {"regex_names_its_pattern",
     {"Zone", FieldKind::Regex{"^Z[0-9]$"}, Case::asis, false},
     R"({"name":"Zone","_help":"Advanced: this part must match the pattern ^Z[0-9]$.",)"
     R"("kind":{"type":"regex","pattern":"^Z[0-9]$"},"case":"asis","optional":false})"},
    {"date_names_its_pattern",
     {"Issued", FieldKind::Date{"DD MMM YYYY"}, Case::asis, false},
     R"({"name":"Issued","_help":"A date written as DD MMM YYYY.",)"
     R"("kind":{"type":"date","pattern":"DD MMM YYYY"},"case":"asis","optional":false})"},
};

class DescribeField : public ::testing::TestWithParam<DescribeCase> {};

// Comparison is on the whole compact string, so any change of key order, spacing or note text
// fails here.
TEST_P(DescribeField, WritesTheAnnotatedObject) {
  EXPECT_EQ(describe_field(GetParam().field), GetParam().expected);
}

// Names each instance after its row, so a failure points at the field kind and edge it covers.
INSTANTIATE_TEST_SUITE_P(Library, DescribeField, ::testing::ValuesIn(kDescribeCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::library
