// Folder-name cleaning and the check a layout passes before it is stored or planned.
#include "layout/layout.h"

#include <gtest/gtest.h>

namespace dravolint::layout {
namespace {

using records::Layout;
using records::Segment;

// One check_folder_name case: the raw input and the single component it should clean to, where
// empty means nothing usable is left.
struct FolderNameCase {
  std::string name;
  std::string input;
  std::string cleaned;
};

// Cleaning drops refused characters, C0 and C1 controls, DEL, and bytes that are not UTF-8. It
// also trims blanks, Unicode white space and dots at the ends, but not always down to the core: ".
// . x . ." keeps ". x .". "." and ".." clean to nothing, while the device name CON and accented
// letters pass unchanged.
const FolderNameCase kFolderNames[] = {
    {"plain", "Drawings", "Drawings"},
    {"refused_characters", "a\"*/:<>?\\|b", "ab"},
    {"slash_joins", "a/b", "ab"},
    {"only_refused", "???", ""},
    {"angle_brackets", "<>", ""},
    {"dots_and_spaces", " Unsorted. ", "Unsorted"},
    {"dots_only", "...", ""},
    {"dot", ".", ""},
    {"dot_dot", "..", ""},
    {"dots_inside_kept", "v1.2", "v1.2"},
    {"spaces_between_dots", ". . x . .", ". x ."},
    {"c0_controls", "a\tb\nc\x01", "abc"},
    {"nul", std::string("a\0b", 3), "ab"},
    {"del_and_c1",
     "a\x7f"
     "b\xc2\x85"
     "c\xc2\x9f",
     "abc"},
    {"unicode_white_space_trimmed",
     "\xe2\x80\x83"
     "A\xc2\xa0",
     "A"},
    {"not_utf8_dropped",
     "A\xff"
     "B",
     "AB"},
    {"device_name_passes", "CON", "CON"},
    {"accents_kept", "\xc3\x89lectricit\xc3\xa9", "\xc3\x89lectricit\xc3\xa9"},
    {"empty", "", ""},
};

class CheckFolderName : public ::testing::TestWithParam<FolderNameCase> {};

// The input is cleaned as one component, so a slash is dropped rather than splitting it: "a/b"
// gives "ab".
TEST_P(CheckFolderName, CleansOneComponent) {
  EXPECT_EQ(check_folder_name(GetParam().input), GetParam().cleaned);
}

INSTANTIATE_TEST_SUITE_P(Layout, CheckFolderName, ::testing::ValuesIn(kFolderNames),
                         [](const auto& i) { return i.param.name; });

// A layout and the exact text of the first failure validate_layout should report.
struct ValidateCase {
  std::string name;
  Layout layout;
  std::string error;  // empty: valid
};

// `text` `times` over.
std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

const ValidateCase kValidateCases[] = {
    {"valid",
     {"L", {Segment::Literal{"Drawings"}, Segment::Field{"Nope"}, Segment::Ext{}}, "Unsorted"},
     ""},
    {"blank_name", {"  ", {Segment::Ext{}}, "Unsorted"}, "a layout needs a name"},
    {"name_checked_before_segments", {"", {}, "???"}, "a layout needs a name"},
    {"no_segments", {"L", {}, "???"}, "a layout needs at least one folder segment"},
    {"fallback_dots", {"L", {Segment::Ext{}}, "..."}, "the fallback folder name is invalid"},
    {"fallback_brackets",
     {"L", {Segment::Literal{"???"}}, "<>"},
     "the fallback folder name is invalid"},
    {"fallback_cleans_to_unsorted", {"L", {Segment::Ext{}}, " Unsorted. "}, ""},
    {"literal_with_slash", {"L", {Segment::Literal{"a/b"}}, "Unsorted"}, ""},
    {"first_bad_literal_named",
     {"L", {Segment::Literal{"ok"}, Segment::Literal{"???"}, Segment::Literal{".."}}, "Unsorted"},
     "folder name '\?\?\?' is not a valid folder name"},
    {"literal_device_name", {"L", {Segment::Literal{"CON"}}, "Unsorted"}, ""},
    {"blank_field_passes", {"L", {Segment::Field{""}}, "Unsorted"}, ""},
    // A folder name is at most 255 bytes on a disk, counted as cleaned: a longer one is
    // refused when saved, named, not found out move by move when applied.
    {"literal_of_255_bytes", {"L", {Segment::Literal{std::string(255, 'D')}}, "Unsorted"}, ""},
    {"literal_of_255_bytes_once_trimmed",
     {"L", {Segment::Literal{" " + std::string(255, 'D') + ". "}}, "Unsorted"},
     ""},
    {"literal_past_255_bytes_named",
     {"L", {Segment::Literal{"ok"}, Segment::Literal{std::string(256, 'D')}}, "Unsorted"},
     "folder name '" + std::string(256, 'D') + "' is too long: a folder name is at most 255 bytes"},
    {"literal_of_128_letters_in_256_bytes",
     {"L", {Segment::Literal{repeated("\xC3\xA9", 128)}}, "Unsorted"},
     "folder name '" + repeated("\xC3\xA9", 128) +
         "' is too long: a folder name is at most 255 bytes"},
    {"fallback_past_255_bytes_named",
     {"L", {Segment::Ext{}}, std::string(300, 'U')},
     "the fallback folder name '" + std::string(300, 'U') +
         "' is too long: a folder name is at most 255 bytes"},
};

class ValidateLayout : public ::testing::TestWithParam<ValidateCase> {};

// The 255-byte limit counts cleaned bytes, not letters. A padded run of 255 'D' passes, but 128
// two-byte letters make 256 bytes and fail. An ok status maps to "" so that valid cases compare
// equal.
TEST_P(ValidateLayout, GivesTheFirstFailure) {
  const Status valid = validate_layout(GetParam().layout);
  EXPECT_EQ(valid.ok() ? "" : valid.error().text, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Layout, ValidateLayout, ::testing::ValuesIn(kValidateCases),
                         [](const auto& i) { return i.param.name; });

// The built-in store holds two layouts, with the file-type one listed first and active. The JSON
// fixes key order: active, then layouts, each with name, segments and fallback. Every built-in
// layout must also pass validate_layout.
TEST(BuiltinLayouts, FileTypeFirstAndActive) {
  const records::LayoutStore store = builtin_layout_store();
  EXPECT_EQ(
      records::layout_store_to_json(store),
      R"j({"active":"By file type","layouts":[)j"
      R"j({"name":"By file type","segments":[{"type":"ext"}],"fallback":"Unsorted"},)j"
      R"j({"name":"By discipline, then project (example)","segments":[)j"
      R"j({"type":"field","name":"Discipline"},{"type":"field","name":"Project"}],"fallback":"Unsorted"}]})j");
  for (const Layout& layout : store.layouts)
    EXPECT_TRUE(validate_layout(layout).ok()) << layout.name;
}

}  // namespace
}  // namespace dravolint::layout
