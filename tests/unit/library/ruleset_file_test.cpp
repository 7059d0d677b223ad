/*
 * Checks the shareable standard file in both directions. Export writes an indented envelope of
 * format marker, version, optional export time, app version and the ruleset, with underscore notes
 * between the data keys; it refuses built-in standards and leaves out what was not given, and one
 * test pins its exact bytes for the shared fixture. Import accepts a byte order mark and
 * surrounding whitespace, ignores every underscore key whatever its value, then runs its checks,
 * and a table of inputs pins the exact error each bad file gets. A round trip must give back an
 * equal Ruleset.
 */
#include "library/ruleset_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "json/value.h"
#include "rules/builtins.h"
#include "support/standards.h"

namespace dravolint::library {
namespace {

using namespace dravolint::testing;

using records::Ruleset;
using ::testing::StartsWith;

// The exported file of the shared fixture, byte for byte: notes in place, every field
// kind annotated, the title kept so that a colleague's copy checks titled names too.
constexpr const char* kGoldenFile = R"({
  "_README": [
    "This is a Dravolint Standard file. It describes what a CORRECT filename looks like.",
    "You can edit it in any text editor (Notepad is fine), then Import it into Dravolint.",
    "Every key whose name starts with an underscore ( _ ) is a note for you and is ignored by Dravolint.",
    "A standard is simply: the PARTS of a filename, in order, joined by a SEPARATOR, then the extension."
  ],
  "format": "dravolint.ruleset",
  "version": 1,
  "exported_at": "2026-12-13T08:00:00Z",
  "app_version": "0.1.0",
  "ruleset": {
    "name": "Office",
    "_separator_help": "The single character placed BETWEEN each part of the name.",
    "separator": "-",
    "_fields_help": "The parts of the name, IN ORDER. Each block below is one part.",
    "fields": [
      {
        "name": "Project",
        "_help": "Free text — letters and numbers, tidied and cased.",
        "kind": {
          "type": "text"
        },
        "case": "upper",
        "optional": false
      },
      {
        "name": "Kind",
        "_help": "A fixed word: this part must equal “DWG”.",
        "kind": {
          "type": "literal",
          "value": "DWG"
        },
        "case": "asis",
        "optional": false
      },
      {
        "name": "Discipline",
        "_help": "One code from a fixed list. Edit 'allowed' to your own codes.",
        "_example": "allowed here: A, S",
        "kind": {
          "type": "enum",
          "allowed": [
            "A",
            "S"
          ]
        },
        "case": "upper",
        "optional": false
      },
      {
        "name": "Sheet",
        "_help": "A number, zero-padded to 3 digit(s).",
        "_example": "e.g. 7 becomes 007",
        "kind": {
          "type": "sequence",
          "digits": 3
        },
        "case": "asis",
        "optional": false
      },
      {
        "name": "Zone",
        "_help": "Advanced: this part must match the pattern ^Z[0-9]$.",
        "kind": {
          "type": "regex",
          "pattern": "^Z[0-9]$"
        },
        "case": "asis",
        "optional": false
      },
      {
        "name": "Issued",
        "_help": "A date written as YYYYMMDD.",
        "kind": {
          "type": "date",
          "pattern": "YYYYMMDD"
        },
        "case": "asis",
        "optional": false
      },
      {
        "name": "Rev",
        "_help": "A revision tag: “R” followed by a number.",
        "_example": "e.g. R2",
        "kind": {
          "type": "revision",
          "prefix": "R",
          "letters": false,
          "digits": 1
        },
        "case": "upper",
        "_optional_help": "Files without this part still pass (only the LAST part(s) may be optional).",
        "optional": true
      }
    ],
    "_extensions_help": "Which file types this standard checks, and how it treats their extensions.",
    "lowercase_ext": true,
    "allowed_ext": [
      "dwg",
      "pdf"
    ],
    "_apply_ext_help": "If non-empty, ONLY these file types are checked; everything else is left alone. Empty = check all.",
    "apply_ext": [],
    "_ignore_help": "Files and folders matching these glob patterns are skipped entirely.",
    "ignore": [
      "*.bak"
    ],
    "_transforms_help": "Advanced: automatic text clean-ups applied before checking. Usually empty.",
    "transforms": [
      {
        "find": "\\s+",
        "replace": "-",
        "all": true
      }
    ],
    "title": {
      "name": "Title",
      "separator": "_",
      "case": "asis",
      "optional": true
    }
  }
})";

// The export time and app version are fixed so the output can match kGoldenFile byte for byte.
TEST(ExportRulesetFile, WritesTheGoldenFile) {
  auto text = export_ruleset_file(office_standard(), "2026-12-13T08:00:00Z", "0.1.0");
  ASSERT_TRUE(text.ok()) << text.error().text;
  EXPECT_EQ(text.value(), kGoldenFile);
}

// With no export time the key is absent, not null, so version is followed directly by app_version.
// The single required field and the missing title leave out _optional_help and the title key.
TEST(ExportRulesetFile, LeavesOutWhatWasNotGiven) {
  auto text = export_ruleset_file(tidy_standard(), std::nullopt, "0.1.0");
  ASSERT_TRUE(text.ok());
  EXPECT_NE(text->find("  \"version\": 1,\n  \"app_version\": \"0.1.0\",\n  \"ruleset\": {"),
            std::string::npos);
  EXPECT_EQ(text->find("exported_at"), std::string::npos);
  EXPECT_EQ(text->find("_optional_help"), std::string::npos);
  EXPECT_EQ(text->find("\"title\""), std::string::npos);  // no title to keep
}

// The file is written by walking the records' own member tables: a member added to a table
// reaches the file with no change to the exporter. "source" alone is left out (every
// exported standard is custom, which a missing "source" means).
template <typename R>
std::vector<std::string> table_keys() {
  // Expands the tuple of member descriptors in RecordDef<R>::members and gathers each key in table
  // order.
  return std::apply(
      [](const auto&... m) { return std::vector<std::string>{std::string(m.key)...}; },
      records::RecordDef<R>::members);
}

// The non-note keys of a JSON object in file order; keys starting with an underscore are notes and
// are skipped.
std::vector<std::string> members_of(const json::Value& object) {
  std::vector<std::string> keys;
  for (auto it = object.cbegin(); it != object.cend(); ++it) {
    if (it.key().front() != '_') keys.push_back(it.key());
  }
  return keys;
}

// Compares the exported keys, in order, with the member tables of Ruleset, Field and Title, so the
// file and the tables cannot drift apart.
TEST(ExportRulesetFile, WritesEveryMemberOfTheTables) {
  auto text = export_ruleset_file(office_standard(), "2026-12-13T08:00:00Z", "0.1.0");
  ASSERT_TRUE(text.ok()) << text.error().text;
  auto file = json::parse_json_value(text.value());
  ASSERT_TRUE(file.ok()) << file.error().text;
  EXPECT_EQ(members_of(file.value()), (std::vector<std::string>{"format", "version", "exported_at",
                                                                "app_version", "ruleset"}));
  std::vector<std::string> ruleset_keys = table_keys<records::Ruleset>();
  // std::erase drops "source", which export never writes.
  std::erase(ruleset_keys, "source");
  EXPECT_EQ(members_of(file.value()["ruleset"]), ruleset_keys);
  // Each field object, and the title below, must carry exactly its table's keys in table order.
  for (const json::Value& field : file.value()["ruleset"]["fields"]) {
    EXPECT_EQ(members_of(field), table_keys<records::Field>());
  }
  EXPECT_EQ(members_of(file.value()["ruleset"]["title"]), table_keys<records::Title>());
}

// Each preset must fail with this message unless its source is custom, in which case it exports
// like any user standard.
TEST(ExportRulesetFile, RefusesBuiltInStandards) {
  for (const Ruleset& builtin : rules::builtin_presets()) {
    auto text = export_ruleset_file(builtin, std::nullopt, std::nullopt);
    if (builtin.source == records::RulesetSource::custom) {
      EXPECT_TRUE(text.ok()) << builtin.name;
      continue;
    }
    ASSERT_FALSE(text.ok()) << builtin.name;
    EXPECT_EQ(text.error().text,
              "Built-in standards can't be exported \u2014 they already ship with Dravolint on "
              "every machine. Duplicate it to a new name to make an editable, shareable copy "
              "first.");
  }
}

// One fixture with every field kind and a title, one minimal; the envelope's time and app version
// are not part of the Ruleset, so only the standard is compared.
TEST(ImportRulesetFile, RoundTripKeepsEveryMemberIncludingTheTitle) {
  for (const Ruleset& standard : {office_standard(), tidy_standard()}) {
    auto text = export_ruleset_file(standard, "now", "0.1.0");
    ASSERT_TRUE(text.ok());
    auto imported = import_ruleset_file(text.value());
    ASSERT_TRUE(imported.ok()) << imported.error().text;
    EXPECT_EQ(imported.value(), standard);
  }
}

// A small ruleset that imports cleanly: a name, a separator and one text field, with case and
// optional left out.
constexpr const char* kRuleset =
    R"({"name":"X","separator":"-","fields":[{"name":"N","kind":{"type":"text"}}]})";

// Wraps a ruleset in an envelope object; before_ruleset is pasted in as is, so when non-empty it
// must end with a comma.
std::string file_with(const std::string& before_ruleset, const std::string& ruleset = kRuleset) {
  return "{" + before_ruleset + "\"ruleset\":" + ruleset + "}";
}

// The format marker with its trailing comma, ready to prefix before_ruleset.
constexpr const char* kMarker = R"("format":"dravolint.ruleset",)";

struct ImportCase {
  std::string name;
  std::string text;
  std::string error;  // empty: the import succeeds
};

const std::string kLead = "this doesn't look like a Dravolint standard file: ";

// Version 0 and 1 pass, 2 is refused as newer, and -1 already fails as a u32 while parsing. A
// missing marker is a parse error, while a marker in other case reaches the marker check, so the
// comparison is exact. Source "preset" is refused; "custom" or no source gives a custom standard.
// A blank name and an empty separator fail with their own unwrapped text. Cleanup rules are
// numbered from 1, and only the replacement is checked for path separators and control characters.
const ImportCase kImportCases[] = {
    {"plain", file_with(std::string(kMarker) + R"("version":1,)"), ""},
    {"version_zero", file_with(std::string(kMarker) + R"("version":0,)"), ""},
    {"version_two_is_newer", file_with(std::string(kMarker) + R"("version":2,)"),
     "this standard was made by a newer version of Dravolint \u2014 update Dravolint to import "
     "it."},
    {"negative_version", file_with(std::string(kMarker) + R"("version":-1,)"),
     kLead + "invalid value: integer `-1`, expected u32 at line 1 column 42"},
    {"missing_marker", file_with(R"("version":1,)"),
     kLead + "missing field `format` at line 1 column 99"},
    {"marker_in_other_case", file_with(R"("format":"Dravolint.Ruleset","version":1,)"),
     "this file isn't a Dravolint standard (wrong format marker)."},
    {"builtin_source",
     file_with(
         std::string(kMarker) + R"("version":1,)",
         R"({"name":"X","source":"preset","separator":"-","fields":[{"name":"N","kind":{"type":"text"}}]})"),
     "this file contains a built-in standard \u2014 those already ship with Dravolint and can't "
     "be imported."},
    {"custom_source",
     file_with(
         std::string(kMarker) + R"("version":1,)",
         R"({"name":"X","source":"custom","separator":"-","fields":[{"name":"N","kind":{"type":"text"}}]})"),
     ""},
    {"blank_name",
     file_with(std::string(kMarker) + R"("version":1,)",
               R"({"name":"  ","separator":"-","fields":[{"name":"N","kind":{"type":"text"}}]})"),
     "a standard name is required"},
    {"compile_error_unwrapped",
     file_with(std::string(kMarker) + R"("version":1,)",
               R"({"name":"X","separator":"","fields":[{"name":"N","kind":{"type":"text"}}]})"),
     "a separator is required"},
    {"slash_in_second_replacement",
     file_with(std::string(kMarker) + R"("version":1,)",
               R"({"name":"X","separator":"-","fields":[{"name":"N","kind":{"type":"text"}}],)"
               R"("transforms":[{"find":"a","replace":"b"},{"find":"c","replace":"d/e"}]})"),
     "cleanup rule 2 would insert a path separator \u2014 refused for safety."},
    {"backslash_in_replacement",
     file_with(std::string(kMarker) + R"("version":1,)",
               R"({"name":"X","separator":"-","fields":[{"name":"N","kind":{"type":"text"}}],)"
               R"("transforms":[{"find":"a","replace":"\\"}]})"),
     "cleanup rule 1 would insert a path separator \u2014 refused for safety."},
    {"control_character_in_replacement",
     file_with(std::string(kMarker) + R"("version":1,)",
               R"({"name":"X","separator":"-","fields":[{"name":"N","kind":{"type":"text"}}],)"
               R"("transforms":[{"find":"a","replace":"b\u0007"}]})"),
     "cleanup rule 1 would insert a control character \u2014 refused for safety."},
    {"slash_in_find_is_fine",
     file_with(std::string(kMarker) + R"("version":1,)",
               R"({"name":"X","separator":"-","fields":[{"name":"N","kind":{"type":"text"}}],)"
               R"("transforms":[{"find":"/","replace":"-"}]})"),
     ""},
    {"byte_order_mark_accepted",
     "\xEF\xBB\xBF" + file_with(std::string(kMarker) + R"("version":1,)"), ""},
    {"blank_lines_around",
     "\n\r\n  " + file_with(std::string(kMarker) + R"("version":1,)") + "\n\t ", ""},
    {"position_counts_from_the_json", "\n\n   {\"format\": x}",
     kLead + "expected value at line 1 column 12"},
    {"notes_edited_or_removed",
     file_with(std::string(R"("_README":"mine",)") + kMarker + R"("version":1,)",
               R"({"name":"X","_fields_help":{"a":[1,2]},"separator":"-","fields":)"
               R"([{"name":"N","_help":7,"kind":{"type":"text"}}]})"),
     ""},
};

class ImportRulesetFile : public ::testing::TestWithParam<ImportCase> {};

// Every accepted case must import a standard named X whose source is custom; every refused case
// must produce exactly the listed text.
TEST_P(ImportRulesetFile, ChecksInOrder) {
  auto imported = import_ruleset_file(GetParam().text);
  if (GetParam().error.empty()) {
    ASSERT_TRUE(imported.ok()) << imported.error().text;
    EXPECT_EQ(imported->name, "X");
    EXPECT_EQ(imported->source, records::RulesetSource::custom);
  } else {
    ASSERT_FALSE(imported.ok());
    EXPECT_EQ(imported.error().text, GetParam().error);
  }
}

// Names each instance after its case, so a failure points at the input that broke.
INSTANTIATE_TEST_SUITE_P(Library, ImportRulesetFile, ::testing::ValuesIn(kImportCases),
                         [](const auto& info) { return info.param.name; });

// The envelope reader on its own: a null exported_at reads as no value, and the other members come
// through as written.
TEST(RulesetEnvelope, ReadsTheOptionalMembers) {
  auto envelope = ruleset_envelope_from_json_text(
      file_with(std::string(kMarker) + R"("version":1,"exported_at":null,"app_version":"9",)"));
  ASSERT_TRUE(envelope.ok()) << envelope.error().text;
  EXPECT_EQ(envelope->format, "dravolint.ruleset");
  EXPECT_EQ(envelope->version, 1u);
  EXPECT_FALSE(envelope->exported_at.has_value());
  EXPECT_EQ(envelope->app_version, "9");
  EXPECT_EQ(envelope->ruleset.name, "X");

  // An array is refused by length: two items against an envelope of five members.
  auto as_array = ruleset_envelope_from_json_text(R"(["dravolint.ruleset", 1])");
  ASSERT_FALSE(as_array.ok());
  EXPECT_EQ(
      as_array.error().text,
      "invalid length 2, expected struct RulesetEnvelope with 5 elements at line 1 column 24");
}

}  // namespace
}  // namespace dravolint::library
