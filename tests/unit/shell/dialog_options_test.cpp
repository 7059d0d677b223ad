// tests/unit/shell/dialog_options_test.cpp
#include "shell/dialog_options.h"

#include <gtest/gtest.h>

namespace dravolint::shell {
namespace {

// The result's error carries text, which is printed when the parse fails.
TEST(ParseDialogOptions, OpenFolder) {
  auto got = parse_dialog_options(
      "open", R"({"directory":true,"multiple":false,"title":"Choose a folder"})");
  ASSERT_TRUE(got.ok()) << got.error().text;
  EXPECT_FALSE(got->save);
  EXPECT_TRUE(got->directory);
  EXPECT_FALSE(got->multiple);
  EXPECT_EQ(got->title, "Choose a folder");
}

// For "save", directory and multiple are forced false even when the JSON sets them. Each extension
// loses a leading dot but keeps its case, so "csv" and ".CSV" give "csv" and "CSV".
TEST(ParseDialogOptions, SaveWithFiltersAndDefaultPath) {
  auto got = parse_dialog_options(
      "save",
      R"({"title":"Export","defaultPath":"audit.csv","filters":[{"name":"CSV","extensions":["csv",".CSV"]}],
                  "directory":true,"multiple":true})");
  ASSERT_TRUE(got.ok()) << got.error().text;
  EXPECT_TRUE(got->save);
  EXPECT_FALSE(got->directory);  // meaningless for a save dialog
  EXPECT_FALSE(got->multiple);
  EXPECT_EQ(got->default_path, "audit.csv");
  ASSERT_EQ(got->filters.size(), 1u);
  EXPECT_EQ(got->filters[0].name, "CSV");
  EXPECT_EQ(got->filters[0].extensions, (std::vector<std::string>{"csv", "CSV"}));
}

// A null member reads the same as a missing one.
TEST(ParseDialogOptions, EmptyAndNullMembersMeanDefaults) {
  for (const char* text : {"{}", R"({"title":null,"filters":null,"multiple":null})"}) {
    auto got = parse_dialog_options("open", text);
    ASSERT_TRUE(got.ok()) << text;
    EXPECT_FALSE(got->directory);
    EXPECT_TRUE(got->filters.empty());
  }
}

// Any member of the wrong type refuses the whole text rather than being dropped, and any kind
// other than "open" or "save" is refused.
TEST(ParseDialogOptions, RefusesWhatItCannotRead) {
  const std::pair<const char*, const char*> bad[] = {
      {"open", "not json"},
      {"open", "[]"},
      {"open", R"({"directory":"yes"})"},
      {"open", R"({"title":5})"},
      {"open", R"({"filters":{"name":"x"}})"},
      {"open", R"({"filters":[{"name":"x","extensions":"dwg"}]})"},
      {"open", R"({"filters":[{"name":"x","extensions":[1]}]})"},
      {"print", "{}"},
  };
  for (const auto& [kind, text] : bad)
    EXPECT_FALSE(parse_dialog_options(kind, text).ok()) << kind << " " << text;
}

// Each letter becomes a bracket holding its lower and upper case. Digits stay bare, and "*" on its
// own passes through unchanged. Any other character is bracketed, so it matches only itself.
TEST(ExtensionPattern, MatchesEveryLetterCase) {
  EXPECT_EQ(extension_pattern("dwg"), "*.[dD][wW][gG]");
  EXPECT_EQ(extension_pattern("DXF"), "*.[dD][xX][fF]");
  EXPECT_EQ(extension_pattern("dvstd"), "*.[dD][vV][sS][tT][dD]");
  EXPECT_EQ(extension_pattern("*"), "*");
  EXPECT_EQ(extension_pattern("7z"), "*.7[zZ]");
  EXPECT_EQ(extension_pattern("a?"), "*.[aA][?]");  // glob characters are literal
}

// No paths give "null" whether or not multiple is set. Otherwise a single path is written as an
// escaped JSON string and multiple paths as an array.
TEST(DialogAnswerJson, NullSingleOrList) {
  DialogOptions single;
  DialogOptions many;
  many.multiple = true;
  EXPECT_EQ(dialog_answer_json(single, {}), "null");
  EXPECT_EQ(dialog_answer_json(many, {}), "null");
  EXPECT_EQ(dialog_answer_json(single, {"/home/a \"b\".dwg"}), R"("/home/a \"b\".dwg")");
  EXPECT_EQ(dialog_answer_json(many, {"/a", "/b\\c"}), R"(["/a","/b\\c"])");
}

}  // namespace
}  // namespace dravolint::shell
