// records/ruleset.h: a naming standard as plain data, and its JSON forms.
//
// The records check nothing about their contents; rules/compile.h refuses a standard
// that makes no sense. Members are the JSON keys themselves, in the order every
// writer emits them and the array form lists them.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/record_def.h"
#include "result.h"

namespace dravolint::records {

// The letter case a name part or the title is brought to.
enum class Case { asis, lower, upper, title };

// Whether a standard ships with the program (preset) or belongs to the user (custom).
enum class RulesetSource { custom, preset };

// The alternatives of FieldKind, named FieldKind::Text and so on.
namespace field_kinds {
struct Text {
  bool operator==(const Text&) const = default;
};
struct Literal {
  std::string value;
  bool operator==(const Literal&) const = default;
};
struct Enum {
  std::vector<std::string> allowed;
  bool operator==(const Enum&) const = default;
};
struct Sequence {
  std::uint64_t digits = 0;
  bool operator==(const Sequence&) const = default;
};
struct Revision {
  std::string prefix;
  bool letters = false;
  std::uint64_t digits = 0;
  bool operator==(const Revision&) const = default;
};
struct Regex {
  std::string pattern;
  bool operator==(const Regex&) const = default;
};
struct Date {
  std::string pattern;
  bool operator==(const Date&) const = default;
};
}  // namespace field_kinds

// What one coded part of a file name must look like; tag() gives "text", "literal",
// "enum", ...
struct FieldKind : TaggedUnion<FieldKind, field_kinds::Text, field_kinds::Literal,
                               field_kinds::Enum, field_kinds::Sequence, field_kinds::Revision,
                               field_kinds::Regex, field_kinds::Date> {
  using TaggedUnion::TaggedUnion;
  using Text = field_kinds::Text;
  using Literal = field_kinds::Literal;
  using Enum = field_kinds::Enum;
  using Sequence = field_kinds::Sequence;
  using Revision = field_kinds::Revision;
  using Regex = field_kinds::Regex;
  using Date = field_kinds::Date;

  bool operator==(const FieldKind&) const = default;
};

// One part of the name stem.
struct Field {
  std::string name;
  FieldKind kind;
  Case case_ = Case::asis;  // JSON key "case"
  bool optional = false;
  bool operator==(const Field&) const = default;
};

// The free-text tail after the coded parts.
struct Title {
  std::string name;
  std::string separator;
  Case case_ = Case::asis;  // JSON key "case"
  bool optional = false;
  bool operator==(const Title&) const = default;
};

// A clean-up rule applied to the name before its parts are evaluated.
struct Transform {
  std::string find;
  std::string replace;
  bool all = false;
  bool operator==(const Transform&) const = default;
};

struct Ruleset {
  std::string name;
  RulesetSource source = RulesetSource::custom;
  std::string separator;
  std::vector<Field> fields;
  bool lowercase_ext = false;
  std::vector<std::string> allowed_ext;
  std::vector<std::string> apply_ext;
  std::vector<std::string> ignore;
  std::vector<Transform> transforms;
  std::optional<Title> title;
  bool operator==(const Ruleset&) const = default;
};

// The contents of rulesets.json; its JSON type name is "Store".
struct RulesetStore {
  std::string active;
  std::vector<Ruleset> rulesets;
  bool operator==(const RulesetStore&) const = default;
};

// ---- JSON forms -----------------------------------------------------------------

template <>
struct EnumDef<Case> {
  static constexpr std::array<std::string_view, 4> keywords = {"asis", "lower", "upper", "title"};
};
template <>
struct EnumDef<RulesetSource> {
  static constexpr std::array<std::string_view, 2> keywords = {"custom", "preset"};
};

template <>
struct TaggedDef<FieldKind> {
  static constexpr std::string_view name = "FieldKind";
  static constexpr std::array<std::string_view, 7> tags = {
      "text", "literal", "enum", "sequence", "revision", "regex", "date"};
};
template <>
struct RecordDef<FieldKind::Text> {
  static constexpr std::string_view name = "variant FieldKind::Text";
  static constexpr auto members = std::tuple{};
};
template <>
struct RecordDef<FieldKind::Literal> {
  static constexpr std::string_view name = "variant FieldKind::Literal";
  static constexpr auto members = std::tuple{required("value", &FieldKind::Literal::value)};
};
template <>
struct RecordDef<FieldKind::Enum> {
  static constexpr std::string_view name = "variant FieldKind::Enum";
  static constexpr auto members = std::tuple{required("allowed", &FieldKind::Enum::allowed)};
};
template <>
struct RecordDef<FieldKind::Sequence> {
  static constexpr std::string_view name = "variant FieldKind::Sequence";
  static constexpr auto members = std::tuple{required("digits", &FieldKind::Sequence::digits)};
};
template <>
struct RecordDef<FieldKind::Revision> {
  static constexpr std::string_view name = "variant FieldKind::Revision";
  static constexpr auto members = std::tuple{
      required("prefix", &FieldKind::Revision::prefix),
      defaulted("letters", &FieldKind::Revision::letters),
      defaulted("digits", &FieldKind::Revision::digits),
  };
};
template <>
struct RecordDef<FieldKind::Regex> {
  static constexpr std::string_view name = "variant FieldKind::Regex";
  static constexpr auto members = std::tuple{required("pattern", &FieldKind::Regex::pattern)};
};
template <>
struct RecordDef<FieldKind::Date> {
  static constexpr std::string_view name = "variant FieldKind::Date";
  static constexpr auto members = std::tuple{required("pattern", &FieldKind::Date::pattern)};
};

template <>
struct RecordDef<Field> {
  static constexpr std::string_view name = "Field";
  static constexpr auto members = std::tuple{
      required("name", &Field::name),
      required("kind", &Field::kind),
      defaulted("case", &Field::case_),
      defaulted("optional", &Field::optional),
  };
};

template <>
struct RecordDef<Title> {
  static constexpr std::string_view name = "Title";
  static constexpr auto members = std::tuple{
      defaulted("name", &Title::name),
      required("separator", &Title::separator),
      defaulted("case", &Title::case_),
      defaulted("optional", &Title::optional),
  };
};

template <>
struct RecordDef<Transform> {
  static constexpr std::string_view name = "Transform";
  static constexpr auto members = std::tuple{
      required("find", &Transform::find),
      required("replace", &Transform::replace),
      defaulted("all", &Transform::all),
  };
};

template <>
struct RecordDef<Ruleset> {
  static constexpr std::string_view name = "Ruleset";
  static constexpr auto members = std::tuple{
      required("name", &Ruleset::name),
      defaulted("source", &Ruleset::source),
      required("separator", &Ruleset::separator),
      required("fields", &Ruleset::fields),
      defaulted("lowercase_ext", &Ruleset::lowercase_ext),
      defaulted("allowed_ext", &Ruleset::allowed_ext),
      defaulted("apply_ext", &Ruleset::apply_ext),
      defaulted("ignore", &Ruleset::ignore),
      defaulted("transforms", &Ruleset::transforms),
      defaulted("title", &Ruleset::title),  // null and missing both mean no title
  };
};

template <>
struct RecordDef<RulesetStore> {
  static constexpr std::string_view name = "Store";
  static constexpr auto members = std::tuple{
      required("active", &RulesetStore::active),
      required("rulesets", &RulesetStore::rulesets),
  };
};

// FieldKind. Written as {"type":tag, then every member of the variant}.
json::Value field_kind_to_json(const FieldKind& kind);
Result<FieldKind> field_kind_from_json(json::TextReader& in);
Result<FieldKind> field_kind_from_content_map(json::Value value);
Result<FieldKind> field_kind_from_content(const json::Value& value);

// Case and RulesetSource. Written as their keyword.
void case_field_json(Case value, std::string& out);  // appends "case":"<keyword>"
json::Value case_keyword(Case value);
Result<Case> read_case(json::TextReader& in);
Result<Case> visit_case(json::Value value);
Result<RulesetSource> read_ruleset_source(json::TextReader& in);
Result<RulesetSource> visit_ruleset_source(json::Value value);

// Compact writers. Each appends one complete value (or, for the *_field_json
// writers, one "key":value member without a leading comma) to `out`.
void ruleset_json(const Ruleset& ruleset, std::string& out);
void ruleset_seq_json(const std::vector<Ruleset>& rulesets, std::string& out);
void title_field_json(const std::optional<Title>& title, std::string& out);
std::string ruleset_list_to_json(std::vector<Ruleset> rulesets);
std::string ruleset_to_json(Ruleset ruleset);
json::Value transform_json_value(const Transform& transform);

// Text readers, positioned at the record's value inside a larger text.
Result<Ruleset> ruleset_body_from_json_text(json::TextReader& in);
Result<Field> field_from_json_text(json::TextReader& in);
Result<Title> title_from_json_text(json::TextReader& in);
Result<Transform> transform_from_json_text(json::TextReader& in);

// Value readers (the AI assistance's proposed standards).
Result<Ruleset> ruleset_from_ai_value(json::Value value);
Result<Ruleset> ruleset_from_json_value(const json::Value& array);
Result<Ruleset> ruleset_from_json_value_map(const json::Value& object);
Result<Field> field_from_json_value(const json::Value& value);
Result<Title> title_from_json_value(const json::Value& value);
Result<Transform> transform_from_json_value(const json::Value& value);

// The store of standards: compact answer of the library commands, and the reader of
// rulesets.json (whose indented form is to_indented_json(store)).
std::string ruleset_store_to_json(RulesetStore store);
void rulesets_field_json(const std::vector<Ruleset>& rulesets, std::string& out);
Result<RulesetStore> ruleset_store_from_json_text(std::string_view text);
Result<RulesetStore> ruleset_store_body_from_json_text(json::TextReader& in);

}  // namespace dravolint::records
