// Where a layout places one file name, and the relative folder texts of a plan.
#include "layout/place.h"

#include <gtest/gtest.h>

namespace dravolint::layout {
namespace {

using records::Field;
using records::FieldKind;
using records::Layout;
using records::Ruleset;
using records::Segment;

// One case of count_parts and date_inner_delimiter on the same text and separator.
struct PartsCase {
  std::string name;
  std::string text;
  std::string separator;
  std::size_t parts;
  std::string delimiter;  // date_inner_delimiter of text as a pattern
};

// Only the separator's first character cuts, and a two-byte separator cuts as one unit. Empty
// pieces still count, so "a--b-" gives 4 parts, while an empty separator or empty text gives 1.
// The delimiter is empty when the separator does not cut the pattern. Otherwise it is the
// pattern's first delimiter, which may differ from the separator, as in "DD MM-YYYY", where it is
// a blank.
const PartsCase kPartsCases[] = {
    {"date_with_separator", "YYYY-MM-DD", "-", 3, "-"},
    {"date_other_separator", "YYYY-MM-DD", "_", 1, ""},
    {"space_before_separator", "DD MM-YYYY", "-", 2, " "},
    {"underscore_before_separator", "DD_MM.YYYY", ".", 2, "_"},
    {"empty_pieces_count", "a--b-", "-", 4, "-"},
    {"only_first_character_cuts", "a-b_c", "-_", 2, "-"},
    {"empty_separator", "a-b", "", 1, ""},
    {"empty_text", "", "-", 1, ""},
    {"multibyte_separator",
     "YYYY\xc2\xb7MM\xc2\xb7"
     "DD",
     "\xc2\xb7", 3, "\xc2\xb7"},
    {"separator_only_delimiter", "YYYYxMMxDD", "x", 3, "x"},
};

class Parts : public ::testing::TestWithParam<PartsCase> {};

TEST_P(Parts, CountsAndFindsTheDelimiter) {
  EXPECT_EQ(count_parts(GetParam().text, GetParam().separator), GetParam().parts);
  EXPECT_EQ(date_inner_delimiter(GetParam().text, GetParam().separator), GetParam().delimiter);
}

INSTANTIATE_TEST_SUITE_P(Layout, Parts, ::testing::ValuesIn(kPartsCases),
                         [](const auto& i) { return i.param.name; });

// Builds a minimal ruleset named "S" whose fields are matched to pieces in the order given.
Ruleset standard(std::string separator, std::vector<Field> fields) {
  Ruleset r;
  r.name = "S";
  r.separator = std::move(separator);
  r.fields = std::move(fields);
  return r;
}

Field text_field(std::string name) {
  return Field{std::move(name), FieldKind::Text{}};
}
Field date_field(std::string name, std::string pattern) {
  return Field{std::move(name), FieldKind::Date{std::move(pattern)}};
}

const Ruleset kProjectDateSheet =
    standard("-", {text_field("Project"), date_field("Date", "YYYY-MM-DD"), text_field("Sheet")});
const Ruleset kUnderscoreDate =
    standard("_", {text_field("Project"), date_field("Date", "YYYY-MM-DD"), text_field("Sheet")});
const Ruleset kSpacedDate =
    standard("-", {text_field("Project"), date_field("Date", "DD MM-YYYY")});
// The field names are padded " Project " and blank. Lookups for "PROJECT" and "discipline" still
// find them.
const Ruleset kDiscipline =
    standard("-", {text_field(" Project "), text_field("Discipline"), text_field("")});
const Ruleset kDotSeparated =
    standard("\xc2\xb7", {text_field("Project"), text_field("Discipline")});

const Layout kDateExt{"L", {Segment::Field{"Date"}, Segment::Ext{}}, "Unsorted"};
const Layout kDisciplineProject{
    "L", {Segment::Field{"discipline"}, Segment::Field{"PROJECT"}}, "Unsorted"};

struct DestinationCase {
  std::string name;
  std::string file_name;
  Layout layout;
  Ruleset ruleset;
  std::string folder;
};

// The Date field takes as many pieces as its pattern has parts. "P1-2024-05-01-A101.dwg" under "-"
// gives Project P1 and Date "2024-05-01", then the lowered extension "dwg". "P1-2024.dwg" runs out
// of pieces, so Date falls back to Unsorted. Under "DD MM-YYYY", the pieces "01 05" and "2024" are
// rejoined with the inner blank, giving "01 05 2024".
const DestinationCase kDestinationCases[] = {
    {"date_spans_three_pieces", "P1-2024-05-01-A101.dwg", kDateExt, kProjectDateSheet,
     "2024-05-01/dwg"},
    {"too_few_pieces_for_date", "P1-2024.dwg", kDateExt, kProjectDateSheet, "Unsorted/dwg"},
    {"date_one_piece_under_underscore", "P1_2024-05-01_A101.DWG", kDateExt, kUnderscoreDate,
     "2024-05-01/dwg"},
    {"date_rejoined_with_space",
     "P1-01 05-2024.pdf",
     {"L", {Segment::Field{"Date"}}, "Unsorted"},
     kSpacedDate,
     "01 05 2024"},
    {"field_names_ignore_ascii_case", "P1-EL-extra-more.dwg", kDisciplineProject, kDiscipline,
     "EL/P1"},
    {"empty_piece_is_a_value_that_falls_back", "P1--A.dwg", kDisciplineProject, kDiscipline,
     "Unsorted/P1"},
    {"whole_stem_is_one_piece", "loose drawing.dwg", kDisciplineProject, kDiscipline,
     "Unsorted/loose drawing"},
    {"no_extension_falls_back", "README", {"L", {Segment::Ext{}}, "Other"}, kDiscipline, "Other"},
    {"leading_dot_is_no_extension", ".dwg", {"L", {Segment::Ext{}}, "Other"}, kDiscipline, "Other"},
    {"trailing_dot_empty_extension", "a.", {"L", {Segment::Ext{}}, "Other"}, kDiscipline, "Other"},
    {"extension_lowered_fully",
     "a.\xc3\x89X",
     {"L", {Segment::Ext{}}, "Other"},
     kDiscipline,
     "\xc3\xa9x"},
    {"literal_trimmed",
     "a.dwg",
     {"L", {Segment::Literal{"  Archive "}, Segment::Ext{}}, "U"},
     kDiscipline,
     "Archive/dwg"},
    {"literal_cleaning_to_nothing_falls_back",
     "a.dwg",
     {"L", {Segment::Literal{"??"}}, "U"},
     kDiscipline,
     "U"},
    {"fallback_cleaning_to_nothing_drops_level",
     "x.dwg",
     {"L", {Segment::Field{"Nope"}, Segment::Ext{}}, "<>"},
     kDiscipline,
     "dwg"},
    {"value_cleaned", "P:1-EL.dwg", kDisciplineProject, kDiscipline, "EL/P1"},
    {"value_of_dots_falls_back", "..-EL.dwg", kDisciplineProject, kDiscipline, "EL/Unsorted"},
    {"multibyte_separator",
     "P1\xc2\xb7"
     "EL.dwg",
     kDisciplineProject, kDotSeparated, "EL/P1"},
    {"no_segments", "a.dwg", {"L", {}, "U"}, kDiscipline, ""},
};

class Destination : public ::testing::TestWithParam<DestinationCase> {};

// A level whose value is missing or cleans to nothing takes the fallback. If the fallback also
// cleans to nothing, the level is dropped, so "<>" leaves just "dwg". A stem without separators is
// one piece, which only the first field receives. The extension is text after the last dot, never
// a leading dot, and is lowered even beyond ASCII.
TEST_P(Destination, PlacesTheName) {
  const DestinationCase& c = GetParam();
  EXPECT_EQ(folder_text(destination_folder(c.file_name, c.layout, c.ruleset)), c.folder);
}

INSTANTIATE_TEST_SUITE_P(Layout, Destination, ::testing::ValuesIn(kDestinationCases),
                         [](const auto& i) { return i.param.name; });

struct RelativeCase {
  std::string name;
  std::string root;
  std::string path;
  std::string text;
};

// A path under the root gives its folder relative to the root, with trailing and doubled slashes
// ignored. A file directly in the root, or a bare name, gives "(root)". A sibling sharing the
// root's prefix, or differing only in case, is outside the root and shows its full folder.
const RelativeCase kRelativeCases[] = {
    {"in_root", "/data/job", "/data/job/a.dwg", "(root)"},
    {"root_with_trailing_slash", "/data/job/", "/data/job/a.dwg", "(root)"},
    {"nested", "/data/job", "/data/job/x/y/a.dwg", "x/y"},
    {"doubled_slash", "/data/job", "/data/job//x/a.dwg", "x"},
    {"sibling_with_common_prefix", "/data/job", "/data/jobs/a.dwg", "/data/jobs"},
    {"case_counts", "/data/job", "/data/JOB/a.dwg", "/data/JOB"},
    {"no_folder", "/data/job", "a.dwg", "(root)"},
    {"bad_bytes_shown_replaced", "/data/job", "/data/job/x\xff/a.dwg", "x\xef\xbf\xbd"},
};

class RelativeFolder : public ::testing::TestWithParam<RelativeCase> {};

TEST_P(RelativeFolder, NamesTheFolder) {
  EXPECT_EQ(relative_folder_text(GetParam().root, GetParam().path), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Layout, RelativeFolder, ::testing::ValuesIn(kRelativeCases),
                         [](const auto& i) { return i.param.name; });

}  // namespace
}  // namespace dravolint::layout
