// records/ruleset.h: a naming standard as plain data, and its JSON forms.
//
// The records check nothing about their contents; rules/compile.h refuses a standard
// that makes no sense. Members are the JSON keys themselves, in the order every
// writer emits them and the array form lists them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dravolint::records {

// The letter case a name part or the title is brought to.
enum class Case { asis, lower, upper, title };

// Whether a standard ships with the program (preset) or belongs to the user (custom).
enum class RulesetSource { custom, preset };

// What one coded part of a file name must look like. A tagged union; the
// alternatives' order is the order of the tags in messages and never changes.
struct FieldKind {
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
  using Variant = std::variant<Text, Literal, Enum, Sequence, Revision, Regex, Date>;

  Variant variant;

  FieldKind() = default;
  // Implicit on purpose: `Field{"Code", FieldKind::Literal{"A"}}` reads as it should.
  FieldKind(Text v) : variant(std::move(v)) {}          // NOLINT
  FieldKind(Literal v) : variant(std::move(v)) {}       // NOLINT
  FieldKind(Enum v) : variant(std::move(v)) {}          // NOLINT
  FieldKind(Sequence v) : variant(std::move(v)) {}      // NOLINT
  FieldKind(Revision v) : variant(std::move(v)) {}      // NOLINT
  FieldKind(Regex v) : variant(std::move(v)) {}         // NOLINT
  FieldKind(Date v) : variant(std::move(v)) {}          // NOLINT

  template <typename T>
  bool is() const { return std::holds_alternative<T>(variant); }
  template <typename T>
  const T* get_if() const { return std::get_if<T>(&variant); }
  template <typename T>
  T* get_if() { return std::get_if<T>(&variant); }
  // The tag written as "type": "text", "literal", "enum", ...
  const char* tag() const;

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

}  // namespace dravolint::records
