// Layout records in JSON: segments, layouts, the layouts file and the command forms.
#include <gtest/gtest.h>

#include <string>

#include "records/layout.h"
#include "records/record_io.h"

namespace dravolint::records {
namespace {

// Formats a result the way the read cases expect: "ok " plus the compact JSON, or the error text.
template <typename T>
std::string shown(const Result<T>& r) {
  return r.ok() ? "ok " + to_compact_json(r.value()) : r.error().text;
}

// One layout text with the result expected from the store text reader, and the one result both
// value readers must give.
struct ReadCase {
  std::string name;
  std::string text;
  std::string from_text;
  std::string from_value;
};

// Lets googletest show a failing row as its layout text.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.text;
}

// One layout, read from text (inside a store, as layouts.json holds it) and as a
// command argument.
const ReadCase kLayoutCases[] = {
    {"without_fallback", R"({"name":"L","segments":[]})",
     R"(ok {"name":"L","segments":[],"fallback":"Unsorted"})",
     R"(ok {"name":"L","segments":[],"fallback":"Unsorted"})"},
    {"fallback_null", R"({"name":"L","segments":[],"fallback":null})",
     "invalid type: null, expected a string at line 1 column 66",
     "invalid type: null, expected a string"},
    {"type_after_name", R"({"name":"L","segments":[{"name":"Discipline","type":"field"}]})",
     R"(ok {"name":"L","segments":[{"type":"field","name":"Discipline"}],"fallback":"Unsorted"})",
     R"(ok {"name":"L","segments":[{"type":"field","name":"Discipline"}],"fallback":"Unsorted"})"},
    {"ext_drops_value",
     R"({"name":"L","segments":[{"type":"ext","value":"x"}],"fallback":"Other"})",
     R"(ok {"name":"L","segments":[{"type":"ext"}],"fallback":"Other"})",
     R"(ok {"name":"L","segments":[{"type":"ext"}],"fallback":"Other"})"},
    {"tag_in_other_case", R"({"name":"L","segments":[{"type":"Field","name":"A"}]})",
     "unknown variant `Field`, expected one of `literal`, `field`, `ext` at line 1 column 64",
     "unknown variant `Field`, expected one of `literal`, `field`, `ext`"},
    {"literal_without_value", R"({"name":"L","segments":[{"type":"literal"}]})",
     "missing field `value` at line 1 column 67", "missing field `value`"},
    {"field_with_value_not_name", R"({"name":"L","segments":[{"type":"field","value":"A"}]})",
     "missing field `name` at line 1 column 77", "missing field `name`"},
    {"segment_without_type", R"({"name":"L","segments":[{"value":"A"}]})",
     "missing field `type` at line 1 column 62", "missing field `type`"},
    {"segment_type_twice", R"({"name":"L","segments":[{"type":"ext","type":"ext"}]})",
     "duplicate field `type` at line 1 column 69",
     R"(ok {"name":"L","segments":[{"type":"ext"}],"fallback":"Unsorted"})"},
    {"segment_type_not_string", R"({"name":"L","segments":[{"type":null}]})",
     "invalid type: null, expected variant identifier at line 1 column 61",
     "invalid type: null, expected variant identifier"},
    {"segment_bare_string", R"({"name":"L","segments":["ext"]})",
     R"(invalid type: string "ext", expected internally tagged enum Segment at line 1 column 54)",
     R"(invalid type: string "ext", expected internally tagged enum Segment)"},
    {"array_forms", R"(["L",[["literal","Archive"],["ext"]]])",
     R"(ok {"name":"L","segments":[{"type":"literal","value":"Archive"},{"type":"ext"}],"fallback":"Unsorted"})",
     R"(ok {"name":"L","segments":[{"type":"literal","value":"Archive"},{"type":"ext"}],"fallback":"Unsorted"})"},
    {"array_literal_without_value", R"(["L",[["literal"]]])",
     "invalid length 0, expected struct variant Segment::Literal with 1 element at line 1 column "
     "42",
     "invalid length 0, expected struct variant Segment::Literal with 1 element"},
    {"array_field_without_name", R"(["L",[["field"]]])",
     "invalid length 0, expected struct variant Segment::Field with 1 element at line 1 column 40",
     "invalid length 0, expected struct variant Segment::Field with 1 element"},
    {"array_ext_with_element", R"(["L",[["ext","x"]]])",
     "invalid length 1, expected 0 elements in sequence at line 1 column 42",
     "invalid length 1, expected 0 elements in sequence"},
    {"array_field_too_long", R"(["L",[["field","A","B"]]])",
     "invalid length 2, expected 1 element in sequence at line 1 column 48",
     "invalid length 2, expected 1 element in sequence"},
    {"array_segment_empty", R"(["L",[[]]])", "missing field `type` at line 1 column 33",
     "missing field `type`"},
    {"array_name_only", R"(["L"])",
     "invalid length 1, expected struct Layout with 3 elements at line 1 column 30",
     "invalid length 1, expected struct Layout with 3 elements"},
    {"array_too_long", R"(["L",[],"F","x"])", "trailing characters at line 1 column 38",
     "invalid length 4, expected fewer elements in array"},
    {"not_a_layout", R"("L")",
     R"(invalid type: string "L", expected struct Layout at line 1 column 28)",
     R"(invalid type: string "L", expected struct Layout)"},
    {"missing_name_first", R"({"fallback":"F"})", "missing field `name` at line 1 column 41",
     "missing field `name`"},
    {"missing_segments", R"({"name":"L"})", "missing field `segments` at line 1 column 37",
     "missing field `segments`"},
};

class LayoutReading : public testing::TestWithParam<ReadCase> {};

// The prefix {"active":"L","layouts":[ is 25 characters, so each reported column is 25 past its
// place in the layout text. In fallback_null the null ends at column 41 of the layout and is
// reported at 66.
TEST_P(LayoutReading, TextAndValueReadersAgree) {
  // The layout stands inside a store text, as in layouts.json.
  const std::string text = R"({"active":"L","layouts":[)" + GetParam().text + "]}";
  // The whole store is read. On success its one layout is written back compactly, so it compares
  // like the value readers' output.
  auto store = layout_store_from_json_text(text);
  std::string from_text;
  if (store.ok()) {
    // Stops the test before indexing if the store does not hold exactly the one layout.
    ASSERT_EQ(store->layouts.size(), 1u);
    from_text = "ok " + to_compact_json(store->layouts[0]);
  } else {
    from_text = store.error().text;
  }
  EXPECT_EQ(from_text, GetParam().from_text);
  // Every case text is valid JSON, so parsing must succeed and record faults show only in the
  // readers.
  auto value = json::parse_json_value(GetParam().text);
  ASSERT_TRUE(value.ok());
  // The generic value reader and layout_from_ai_value are held to the same expectation, message
  // for message.
  EXPECT_EQ(shown(from_json_value<Layout>(*value)), GetParam().from_value);
  EXPECT_EQ(shown(layout_from_ai_value(*value)), GetParam().from_value);
}

// Each row's name becomes the test name suffix, so the names must stay unique.
INSTANTIATE_TEST_SUITE_P(Records, LayoutReading, testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return info.param.name; });

// Two layouts covering all three segment kinds, one with the usual fallback and one whose fallback
// needs a backslash escaped. The literal holds quotes and non-ASCII UTF-8.
LayoutStore sample_store() {
  return LayoutStore{"By discipline",
                     {Layout{"By discipline",
                             {Segment::Literal{"Drawings \xE2\x80\x93 \"current\""},
                              Segment::Field{"Discipline"}, Segment::Ext{}},
                             "Unsorted \\ other"},
                      Layout{"Flat", {}, "Unsorted"}}};
}

TEST(LayoutWriting, FileOfOneExtLayoutHasFourteenLines) {
  const LayoutStore store{"By file type", {Layout{"By file type", {Segment::Ext{}}, "Unsorted"}}};
  // One layout with a single ext segment fills fourteen lines. The segment is written as an object
  // holding only its type key.
  EXPECT_EQ(to_indented_json(store),
            "{\n"
            "  \"active\": \"By file type\",\n"
            "  \"layouts\": [\n"
            "    {\n"
            "      \"name\": \"By file type\",\n"
            "      \"segments\": [\n"
            "        {\n"
            "          \"type\": \"ext\"\n"
            "        }\n"
            "      ],\n"
            "      \"fallback\": \"Unsorted\"\n"
            "    }\n"
            "  ]\n"
            "}");
}

TEST(LayoutWriting, CompactForms) {
  const LayoutStore store = sample_store();
  // In the expected text the non-ASCII bytes appear as they are, while the quotes and the
  // backslash are escaped. Segment members follow their type key.
  const std::string first =
      R"({"name":"By discipline","segments":[{"type":"literal","value":"Drawings )"
      "\xE2\x80\x93"
      R"( \"current\""},{"type":"field","name":"Discipline"},{"type":"ext"}],"fallback":"Unsorted \\ other"})";
  std::string out;
  // layout_json appends to a given string and layout_to_json returns a new one; both must give the
  // same text.
  layout_json(store.layouts[0], out);
  EXPECT_EQ(out, first);
  EXPECT_EQ(layout_to_json(store.layouts[0]), first);
  // The store form embeds each layout's compact text unchanged, separated by a comma.
  EXPECT_EQ(layout_store_to_json(store),
            R"({"active":"By discipline","layouts":[)" + first +
                R"(,{"name":"Flat","segments":[],"fallback":"Unsorted"}]})");
  // tag() gives the name written in a segment's type key.
  EXPECT_STREQ(Segment{Segment::Field{"A"}}.tag(), "field");
}

TEST(LayoutWriting, EmptySegmentListInTheFile) {
  const std::string file = to_indented_json(LayoutStore{"Flat", {Layout{"Flat", {}, "Unsorted"}}});
  // An empty segment list stays on its key's line as [], at the six-space depth of a layout
  // member.
  EXPECT_NE(file.find("\n      \"segments\": [],\n"), std::string::npos) << file;
}

TEST(LayoutWriting, EveryFormReadsBackTheSameStore) {
  const LayoutStore store = sample_store();
  // Both the compact and the indented store text must read back equal to the store, through the
  // text reader and through the value reader.
  for (const std::string& text : {layout_store_to_json(store), to_indented_json(store)}) {
    SCOPED_TRACE(text);
    auto back = layout_store_from_json_text(text);
    ASSERT_TRUE(back.ok()) << back.error().text;
    EXPECT_EQ(*back, store);
    auto value = json::parse_json_value(text);
    ASSERT_TRUE(value.ok());
    auto from_value = from_json_value<LayoutStore>(*value);
    ASSERT_TRUE(from_value.ok()) << from_value.error().text;
    EXPECT_EQ(*from_value, store);
  }
}

// Rules of the store itself. Positions here are counted in the bare store text.
TEST(LayoutStoreReading, StoreLevelRules) {
  EXPECT_EQ(shown(layout_store_from_json_text(R"({"active":"A","layouts":[]})")),
            R"(ok {"active":"A","layouts":[]})");
  // In "{ }" the missing active member is found at the closing brace, column 3.
  EXPECT_EQ(shown(layout_store_from_json_text("{ }")), "missing field `active` at line 1 column 3");
  EXPECT_EQ(shown(layout_store_from_json_text(R"({"layouts":[]})")),
            "missing field `active` at line 1 column 14");
  // The array form of the store needs both elements, and the message names the record Store.
  EXPECT_EQ(shown(layout_store_from_json_text(R"(["A"])")),
            "invalid length 1, expected struct Store with 2 elements at line 1 column 5");
  // The store and layout array forms nest, and the missing fallback takes its default.
  EXPECT_EQ(shown(layout_store_from_json_text(R"(["A",[["L",[]]]])")),
            R"(ok {"active":"A","layouts":[{"name":"L","segments":[],"fallback":"Unsorted"}]})");
  // White space after the value, newlines included, is accepted.
  EXPECT_EQ(shown(layout_store_from_json_text("{\"active\":\"A\",\"layouts\":[]}\n \t\r\n")),
            R"(ok {"active":"A","layouts":[]})");
  EXPECT_EQ(shown(layout_store_from_json_text("{\"active\":\"A\",\"layouts\":[]}\n,")),
            "trailing characters at line 2 column 1");
  // A repeated key is caught even with an unknown member between the two. Column 55 is the closing
  // quote of the second "layouts".
  EXPECT_EQ(shown(layout_store_from_json_text(
                R"({"active":"A","layouts":[],"note":{"x":[1,2]},"layouts":[]})")),
            "duplicate field `layouts` at line 1 column 55");
  // A bare integer is refused at column 1 as not being a store.
  EXPECT_EQ(shown(layout_store_from_json_text("5")),
            "invalid type: integer `5`, expected struct Store at line 1 column 1");
}

}  // namespace
}  // namespace dravolint::records
