// The tools' schemas as the provider receives them: exact text, key order included.
#include "ai/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "json/writer.h"
#include "records/layout.h"
#include "records/record_io.h"
#include "records/ruleset.h"

namespace dravolint::ai {
namespace {

std::string compact(const json::Value& value) {
  std::string out;
  json::JsonWriter(out).value(value);
  return out;
}

// Written out by hand, member by member, from the documented schema.
const std::string kRulesetSchema =
    R"({"type":"object","required":["name","separator","fields"],"properties":{)"
    R"("name":{"type":"string","description":"A short human label for this standard."},)"
    R"("separator":{"type":"string","description":"Character written between fields, e.g. \"-\" or \"_\"."},)"
    R"("lowercase_ext":{"type":"boolean","description":"Normalize the file extension to lowercase."},)"
    R"("allowed_ext":{"type":"array","items":{"type":"string"},"description":"Extensions a scan accepts; others are flagged for review. Omit/empty = accept any."},)"
    R"("apply_ext":{"type":"array","items":{"type":"string"},"description":"Apply this standard ONLY to these extensions; others are left untouched. Omit/empty = all files."},)"
    R"("ignore":{"type":"array","items":{"type":"string"},"description":"Glob patterns to skip entirely, e.g. \"*.bak\", \"~$*\", \"_archive\"."},)"
    R"("title":{"type":"object","description":"OPTIONAL free-text description/title tail AFTER the coded fields, introduced by its own separator (distinct from `separator`). Use this for ISO-19650 / BS EN ISO 19650 names like `8068-PD-XX-GF-DR-E-10111_Lighting layout`, where hyphen-joined codes are followed by an underscore and a free-text title (which may contain spaces, and trailing status/revision). Omit entirely when the whole name is coded fields with no free-text description.",)"
    R"("required":["separator"],"properties":{)"
    R"("separator":{"type":"string","description":"The separator that introduces the title, e.g. \"_\" when fields join with \"-\". MUST differ from `separator`."},)"
    R"("case":{"type":"string","enum":["asis","lower","upper","title"],"description":"Casing for the title text — usually 'asis' (free text is preserved, not rewritten)."},)"
    R"("optional":{"type":"boolean","description":"true if a name with no title still complies."}}},)"
    R"("fields":{"type":"array","description":"Ordered positional fields making up the file STEM (no extension).",)"
    R"("items":{"type":"object","required":["name","kind"],"properties":{)"
    R"("name":{"type":"string"},)"
    R"("optional":{"type":"boolean","description":"Trailing fields only — may be absent."},)"
    R"("case":{"type":"string","enum":["asis","lower","upper","title"]},)"
    R"("kind":{"type":"object","required":["type"],"description":"One of: {type:'text'}; {type:'literal',value}; {type:'enum',allowed:[..]}; {type:'sequence',digits}; {type:'revision',prefix,letters,digits}; {type:'regex',pattern}; {type:'date',pattern} where pattern uses YYYY/YY/MM/MMM/DD.",)"
    R"("properties":{"type":{"type":"string","enum":["text","literal","enum","sequence","revision","regex","date"]},)"
    R"("value":{"type":"string"},"allowed":{"type":"array","items":{"type":"string"}},"digits":{"type":"integer"},)"
    R"("prefix":{"type":"string"},"letters":{"type":"boolean"},"pattern":{"type":"string"}}}}}}}})";

TEST(Tools, RulesetSchemaIsExactAndStable) {
  EXPECT_EQ(compact(ruleset_json_schema()), kRulesetSchema);
  EXPECT_EQ(compact(ruleset_json_schema()), compact(ruleset_json_schema()));
}

TEST(Tools, EmitName) {
  const AiTool tool = emit_name_tool();
  EXPECT_EQ(tool.name, "emit_name");
  EXPECT_EQ(tool.description,
            "Return one proposed compliant file name (with extension) for the given file.");
  EXPECT_EQ(
      compact(tool.schema),
      R"({"type":"object","required":["name"],"properties":{)"
      R"("name":{"type":"string","description":"The full proposed file name including extension."},)"
      R"("rationale":{"type":"string","description":"One short sentence on how it maps to the standard."}}})");
}

TEST(Tools, EmitLayoutPutsFallbackBeforeSegments) {
  const AiTool tool = emit_layout_tool();
  EXPECT_EQ(tool.name, "emit_layout");
  EXPECT_EQ(tool.description, "Return a Dravolint folder layout matching the user's description.");
  EXPECT_EQ(
      compact(tool.schema),
      R"({"type":"object","required":["name","segments"],"properties":{)"
      R"("name":{"type":"string","description":"A short human label for this layout."},)"
      R"("fallback":{"type":"string","description":"Folder name for files that can't be sorted (a field/extension can't be resolved). Defaults to \"Unsorted\"; never empty."},)"
      R"("segments":{"type":"array","description":"Ordered folder segments, outermost first. A file lands at root/segments/its-name.",)"
      R"("items":{"type":"object","required":["type"],"description":"One of: {type:'literal',value} a fixed folder name; {type:'field',name} the value of a named standard field; {type:'ext'} the file extension (dwg, pdf, …).",)"
      R"("properties":{"type":{"type":"string","enum":["literal","field","ext"]},)"
      R"("value":{"type":"string","description":"For type='literal': the fixed folder name."},)"
      R"("name":{"type":"string","description":"For type='field': the standard field name to bucket by."}}}}}})");
}

TEST(Tools, EmitRulesetIsTheWholeStandardSchema) {
  const AiTool tool = emit_ruleset_tool();
  EXPECT_EQ(tool.name, "emit_ruleset");
  EXPECT_EQ(tool.description, "Return a Dravolint naming ruleset matching the user's description.");
  EXPECT_EQ(compact(tool.schema), kRulesetSchema);
}

TEST(Tools, EmitRulesetsCarriesTheStandardSchemaAsItems) {
  const AiTool tool = emit_rulesets_tool();
  EXPECT_EQ(tool.name, "emit_rulesets");
  EXPECT_EQ(tool.description,
            "Return every naming convention defined in the pasted standard memo.");
  EXPECT_EQ(
      compact(tool.schema),
      R"({"type":"object","required":["rulesets"],"properties":{)"
      R"("rulesets":{"type":"array","description":"One ruleset per distinct naming convention the memo defines.","items":)" +
          kRulesetSchema +
          R"(},"notes":{"type":"array","items":{"type":"string"},"description":"Assumptions or ambiguities the reader should verify — anything the memo left unclear that you had to decide."}}})");
}

// Every alternative of a tagged union, default-made, in the JSON form the program writes.
template <typename Union, std::size_t... I>
std::vector<json::Value> every_alternative(std::index_sequence<I...>) {
  return {
      records::to_json_value(Union{std::variant_alternative_t<I, typename Union::Variant>{}})...};
}
template <typename Union>
std::vector<json::Value> every_alternative() {
  return every_alternative<Union>(
      std::make_index_sequence<std::variant_size_v<typename Union::Variant>>());
}

// The JSON Schema type name of a value as the program writes it.
std::string schema_type(const json::Value& value) {
  if (value.is_string()) return "string";
  if (value.is_boolean()) return "boolean";
  if (value.is_number_integer()) return "integer";
  if (value.is_array()) return "array";
  return "other";
}

// Each written form fits `node`: its "type" is one the schema offers and each other member
// is a property of the schema of the same type.
void expect_every_form_fits(const std::vector<json::Value>& forms, const json::Value& node) {
  const json::Value& properties = node["properties"];
  const json::Value& types = properties["type"]["enum"];
  EXPECT_EQ(types.size(), forms.size());
  for (const json::Value& form : forms) {
    EXPECT_NE(std::find(types.begin(), types.end(), form["type"]), types.end()) << compact(form);
    for (const auto& [key, value] : form.items()) {
      if (key == "type") continue;
      ASSERT_TRUE(properties.contains(key)) << key << " of " << compact(form);
      EXPECT_EQ(properties[key]["type"], schema_type(value)) << key << " of " << compact(form);
    }
  }
}

// A field kind, a letter case or a folder segment the program reads is one the AI is
// offered: a new one cannot be left out of the schemas.
TEST(Tools, SchemasOfferEveryKindCaseAndSegmentTheProgramWrites) {
  const json::Value ruleset = ruleset_json_schema();
  const json::Value& field = ruleset["properties"]["fields"]["items"];
  expect_every_form_fits(every_alternative<records::FieldKind>(), field["properties"]["kind"]);
  for (const json::Value& form : every_alternative<records::FieldKind>()) {
    const std::string tag = form["type"].get<std::string>();
    EXPECT_NE(field["properties"]["kind"]["description"].get<std::string>().find("{type:'" + tag),
              std::string::npos)
        << tag;
  }

  const json::Value& cases = field["properties"]["case"]["enum"];
  const json::Value& title_cases = ruleset["properties"]["title"]["properties"]["case"]["enum"];
  for (const records::Case c :
       {records::Case::asis, records::Case::lower, records::Case::upper, records::Case::title}) {
    records::Field written{"Code", records::FieldKind::Text{}};
    written.case_ = c;
    const json::Value keyword = records::to_json_value(written)["case"];
    EXPECT_NE(std::find(cases.begin(), cases.end(), keyword), cases.end()) << keyword;
    EXPECT_NE(std::find(title_cases.begin(), title_cases.end(), keyword), title_cases.end());
  }

  expect_every_form_fits(every_alternative<records::Segment>(),
                         emit_layout_tool().schema["properties"]["segments"]["items"]);
}

}  // namespace
}  // namespace dravolint::ai
