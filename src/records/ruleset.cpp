/*
 * Each function hands one ruleset record type to the generic JSON readers and writers of
 * record_io.h, and the RecordDef, EnumDef and TaggedDef entries in ruleset.h set the keys, their
 * order and which are required. Readers return a Result that carries the reader's error.
 */
#include "records/ruleset.h"

#include "records/record_io.h"

namespace dravolint::records {

json::Value field_kind_to_json(const FieldKind& kind) {
  return to_json_value(kind);
}

Result<FieldKind> field_kind_from_json(json::TextReader& in) {
  return read_json<FieldKind>(in);
}

// Takes the value by copy where field_kind_from_content takes a reference; both make the same
// call.
Result<FieldKind> field_kind_from_content_map(json::Value value) {
  return from_json_value<FieldKind>(value);
}

Result<FieldKind> field_kind_from_content(const json::Value& value) {
  return from_json_value<FieldKind>(value);
}

void case_field_json(Case value, std::string& out) {
  // The key is the JSON spelling "case", not the member name case_.
  out += "\"case\":";
  append_compact_json(out, value);
}

json::Value case_keyword(Case value) {
  // Indexes the keyword table by the enumerator's value, so Case and EnumDef<Case>::keywords must
  // keep the same order: Case::upper is 2, which gives "upper".
  return json::Value(std::string(EnumDef<Case>::keywords[static_cast<int>(value)]));
}

Result<Case> read_case(json::TextReader& in) {
  return read_json<Case>(in);
}

Result<Case> visit_case(json::Value value) {
  return from_json_value<Case>(value);
}

Result<RulesetSource> read_ruleset_source(json::TextReader& in) {
  return read_json<RulesetSource>(in);
}

Result<RulesetSource> visit_ruleset_source(json::Value value) {
  return from_json_value<RulesetSource>(value);
}

void ruleset_json(const Ruleset& ruleset, std::string& out) {
  append_compact_json(out, ruleset);
}

void ruleset_seq_json(const std::vector<Ruleset>& rulesets, std::string& out) {
  append_compact_json(out, rulesets);
}

void title_field_json(const std::optional<Title>& title, std::string& out) {
  // The key is written even when title holds nothing; the value after it is whatever
  // append_compact_json writes for the optional.
  out += "\"title\":";
  append_compact_json(out, title);
}

std::string ruleset_list_to_json(std::vector<Ruleset> rulesets) {
  return to_compact_json(rulesets);
}

std::string ruleset_to_json(Ruleset ruleset) {
  return to_compact_json(ruleset);
}

json::Value transform_json_value(const Transform& transform) {
  return to_json_value(transform);
}

Result<Ruleset> ruleset_body_from_json_text(json::TextReader& in) {
  return read_json<Ruleset>(in);
}

Result<Field> field_from_json_text(json::TextReader& in) {
  return read_json<Field>(in);
}

Result<Title> title_from_json_text(json::TextReader& in) {
  return read_json<Title>(in);
}

Result<Transform> transform_from_json_text(json::TextReader& in) {
  return read_json<Transform>(in);
}

// This and the next two make the same call, so which JSON forms they accept depends on
// from_json_value, not on their parameter names.
Result<Ruleset> ruleset_from_ai_value(json::Value value) {
  return from_json_value<Ruleset>(value);
}

Result<Ruleset> ruleset_from_json_value(const json::Value& array) {
  return from_json_value<Ruleset>(array);
}

Result<Ruleset> ruleset_from_json_value_map(const json::Value& object) {
  return from_json_value<Ruleset>(object);
}

Result<Field> field_from_json_value(const json::Value& value) {
  return from_json_value<Field>(value);
}

Result<Title> title_from_json_value(const json::Value& value) {
  return from_json_value<Title>(value);
}

Result<Transform> transform_from_json_value(const json::Value& value) {
  return from_json_value<Transform>(value);
}

std::string ruleset_store_to_json(RulesetStore store) {
  return to_compact_json(store);
}

void rulesets_field_json(const std::vector<Ruleset>& rulesets, std::string& out) {
  out += "\"rulesets\":";
  append_compact_json(out, rulesets);
}

// Reads a whole text, unlike the next reader, which starts where the TextReader stands.
Result<RulesetStore> ruleset_store_from_json_text(std::string_view text) {
  return from_json_text<RulesetStore>(text);
}

Result<RulesetStore> ruleset_store_body_from_json_text(json::TextReader& in) {
  return read_json<RulesetStore>(in);
}

}  // namespace dravolint::records
