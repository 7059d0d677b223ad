/*
 * Builds the tools offered to the AI, each a name, a one-sentence description and a JSON Schema
 * for the tool's input. Small helpers create schema nodes with "type" set first, so each node's
 * keys come out in the order the builders assign them. The field-kind part of the standard's
 * schema is generated from the record tables: describe_kinds walks each alternative of the
 * FieldKind variant and its members. ruleset_json_schema is shared: emit_ruleset_tool uses it as
 * the whole input, and emit_rulesets_tool uses it as the item schema of a list.
 */
#include "ai/tools.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "records/layout.h"
#include "records/ruleset.h"

namespace dravolint::ai {

namespace {

using json::Value;

Value object() {
  return Value::object();
}

// Every node built through this helper starts with its "type" key, and later keys follow in
// assignment order.
Value typed(const char* type) {
  Value node = object();
  node["type"] = type;
  return node;
}

Value described(const char* type, const char* description) {
  Value node = typed(type);
  node["description"] = description;
  return node;
}

// Builds a JSON array of the given strings in order; the schemas use it for their "required"
// lists.
Value strings(std::initializer_list<const char*> items) {
  Value list = Value::array();
  for (const char* item : items) list.push_back(item);
  return list;
}

// {"type":"array","items":{"type":"string"},"description":...}: items before description.
Value string_list(const char* description) {
  Value node = typed("array");
  node["items"] = typed("string");
  node["description"] = description;
  return node;
}

// A keyword or tag table of the records, as a list of strings in its order.
template <std::size_t N>
Value words(const std::array<std::string_view, N>& table) {
  Value list = Value::array();
  for (const std::string_view word : table) list.push_back(std::string(word));
  return list;
}

// Returns a string schema whose enum is the Case keywords in table order. It is returned as a
// plain node so a caller can add a description after the enum, as the title's case does.
Value case_enum() {
  Value node = typed("string");
  node["enum"] = words(records::EnumDef<records::Case>::keywords);
  return node;
}

// The schema of one member of a field kind, by its type; a kind with a member of another
// type does not compile until it is named here.
template <typename T>
Value member_schema() {
  if constexpr (std::is_same_v<T, std::string>) {
    return typed("string");
  } else if constexpr (std::is_same_v<T, bool>) {
    return typed("boolean");
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return typed("integer");
  } else {
    static_assert(std::is_same_v<T, std::vector<std::string>>, "a member type the schema names");
    Value node = typed("array");
    node["items"] = typed("string");
    return node;
  }
}

// Every field kind, from the record tables: "type" with the tags, each member once (in the
// order the kinds first name it), and the description listing each kind with its members.
template <typename... Kinds>
void describe_kinds(std::variant<Kinds...>*, Value& properties, std::string& description) {
  // The code pairs the i-th tag with the i-th alternative of the variant, because index advances
  // once per kind in the fold's order.
  const auto& tags = records::TaggedDef<records::FieldKind>::tags;
  Value type = typed("string");
  type["enum"] = words(tags);
  properties["type"] = std::move(type);
  std::size_t index = 0;
  // Appends "One of: " before the first kind and "; " before each later one. For example, kinds
  // tagged 'a' with members x and list y, then 'b' with x, give "One of: {type:'a',x,y:[..]};
  // {type:'b',x}", while properties gains type, x and y once each.
  const auto one_kind = [&](const auto& members) {
    description += index == 0 ? "One of: " : "; ";
    // The post-increment makes the first kind use tags[0] and leaves index ready for the next
    // kind.
    description += "{type:'" + std::string(tags[index++]) + "'";
    std::apply(
        [&](const auto&... member) {
          (
              [&] {
                using T = typename std::decay_t<decltype(member)>::Type;
                const std::string key(member.key);
                description +=
                    "," + key + (std::is_same_v<T, std::vector<std::string>> ? ":[..]" : "");
                // The first kind that names a key fixes that key's schema and position; a later
                // kind with the same key, even of another type, leaves it unchanged.
                if (!properties.contains(key)) properties[key] = member_schema<T>();
              }(),
              ...);
        },
        members);
    description += "}";
  };
  (one_kind(records::RecordDef<Kinds>::members), ...);
}

}  // namespace

// Built inside out (title, then kind, then field), so each part is complete before it is moved
// into its parent. The top-level keys come out as name, separator, lowercase_ext, allowed_ext,
// apply_ext, ignore, title, fields.
Value ruleset_json_schema() {
  Value title = described(
      "object",
      "OPTIONAL free-text description/title tail AFTER the coded fields, introduced by its own "
      "separator (distinct from `separator`). Use this for ISO-19650 / BS EN ISO 19650 names like "
      "`8068-PD-XX-GF-DR-E-10111_Lighting layout`, where hyphen-joined codes are followed by an "
      "underscore and a free-text title (which may contain spaces, and trailing status/revision). "
      "Omit entirely when the whole name is coded fields with no free-text description.");
  // Only the title's separator is required; its case and optional flag may be absent.
  title["required"] = strings({"separator"});
  Value title_properties = object();
  title_properties["separator"] = described("string",
                                            "The separator that introduces the title, e.g. \"_\" "
                                            "when fields join with \"-\". MUST differ "
                                            "from `separator`.");
  Value title_case = case_enum();
  title_case["description"] =
      "Casing for the title text \u2014 usually 'asis' (free text is preserved, not rewritten).";
  title_properties["case"] = std::move(title_case);
  title_properties["optional"] =
      described("boolean", "true if a name with no title still complies.");
  title["properties"] = std::move(title_properties);

  Value kind_properties = object();
  std::string kind_description;
  // The null pointer only lets the template deduce the variant's alternatives; it is never
  // dereferenced.
  describe_kinds(static_cast<records::FieldKind::Variant*>(nullptr), kind_properties,
                 kind_description);
  Value kind = typed("object");
  kind["required"] = strings({"type"});
  // The generated list of kinds gets the date-pattern tokens appended as one sentence.
  kind["description"] = kind_description + " where pattern uses YYYY/YY/MM/MMM/DD.";
  kind["properties"] = std::move(kind_properties);

  Value field_properties = object();
  field_properties["name"] = typed("string");
  field_properties["optional"] = described("boolean", "Trailing fields only \u2014 may be absent.");
  field_properties["case"] = case_enum();
  field_properties["kind"] = std::move(kind);
  Value field = typed("object");
  // A field needs only its name and kind; optional and case may be omitted.
  field["required"] = strings({"name", "kind"});
  field["properties"] = std::move(field_properties);
  Value fields =
      described("array", "Ordered positional fields making up the file STEM (no extension).");
  fields["items"] = std::move(field);

  Value properties = object();
  properties["name"] = described("string", "A short human label for this standard.");
  properties["separator"] =
      described("string", "Character written between fields, e.g. \"-\" or \"_\".");
  properties["lowercase_ext"] = described("boolean", "Normalize the file extension to lowercase.");
  properties["allowed_ext"] = string_list(
      "Extensions a scan accepts; others are flagged for review. Omit/empty = accept any.");
  properties["apply_ext"] = string_list(
      "Apply this standard ONLY to these extensions; others are left untouched. Omit/empty = all "
      "files.");
  properties["ignore"] =
      string_list("Glob patterns to skip entirely, e.g. \"*.bak\", \"~$*\", \"_archive\".");
  properties["title"] = std::move(title);
  properties["fields"] = std::move(fields);

  Value schema = typed("object");
  schema["required"] = strings({"name", "separator", "fields"});
  schema["properties"] = std::move(properties);
  return schema;
}

// Only "name" is required, so a reply without a rationale still matches the schema.
AiTool emit_name_tool() {
  Value properties = object();
  properties["name"] = described("string", "The full proposed file name including extension.");
  properties["rationale"] =
      described("string", "One short sentence on how it maps to the standard.");
  Value schema = typed("object");
  schema["required"] = strings({"name"});
  schema["properties"] = std::move(properties);
  return AiTool{"emit_name",
                "Return one proposed compliant file name (with extension) for the given file.",
                std::move(schema)};
}

AiTool emit_layout_tool() {
  Value segment_properties = object();
  Value segment_type = typed("string");
  // The enum follows the Segment tag table, but the segment description below is fixed text, so a
  // new tag appears in the enum without being described.
  segment_type["enum"] = words(records::TaggedDef<records::Segment>::tags);
  segment_properties["type"] = std::move(segment_type);
  // Both value and name are plain optional properties: the schema requires only "type", so which
  // one is present is not enforced here.
  segment_properties["value"] = described("string", "For type='literal': the fixed folder name.");
  segment_properties["name"] =
      described("string", "For type='field': the standard field name to bucket by.");
  Value segment = typed("object");
  segment["required"] = strings({"type"});
  segment["description"] =
      "One of: {type:'literal',value} a fixed folder name; {type:'field',name} the value of a "
      "named "
      "standard field; {type:'ext'} the file extension (dwg, pdf, \u2026).";
  segment["properties"] = std::move(segment_properties);
  Value segments = described(
      "array", "Ordered folder segments, outermost first. A file lands at root/segments/its-name.");
  segments["items"] = std::move(segment);

  Value properties = object();
  properties["name"] = described("string", "A short human label for this layout.");
  properties["fallback"] = described("string",
                                     "Folder name for files that can't be sorted (a "
                                     "field/extension can't be resolved). Defaults to "
                                     "\"Unsorted\"; never empty.");
  properties["segments"] = std::move(segments);
  Value schema = typed("object");
  schema["required"] = strings({"name", "segments"});
  schema["properties"] = std::move(properties);
  return AiTool{"emit_layout", "Return a Dravolint folder layout matching the user's description.",
                std::move(schema)};
}

// Each call builds a fresh schema, so the returned tool owns its own copy.
AiTool emit_ruleset_tool() {
  return AiTool{"emit_ruleset",
                "Return a Dravolint naming ruleset matching the user's description.",
                ruleset_json_schema()};
}

// Only "rulesets" is required; "notes" may be absent.
AiTool emit_rulesets_tool() {
  Value rulesets =
      described("array", "One ruleset per distinct naming convention the memo defines.");
  // Each item is a full standard schema built afresh, the same one emit_ruleset_tool uses as its
  // whole input.
  rulesets["items"] = ruleset_json_schema();
  Value notes = typed("array");
  notes["items"] = typed("string");
  notes["description"] =
      "Assumptions or ambiguities the reader should verify \u2014 anything the memo left unclear "
      "that "
      "you had to decide.";
  Value properties = object();
  properties["rulesets"] = std::move(rulesets);
  properties["notes"] = std::move(notes);
  Value schema = typed("object");
  schema["required"] = strings({"rulesets"});
  schema["properties"] = std::move(properties);
  return AiTool{"emit_rulesets",
                "Return every naming convention defined in the pasted standard memo.",
                std::move(schema)};
}

}  // namespace dravolint::ai
