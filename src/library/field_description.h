// library/field_description.h: the plain-language notes written beside each field of an
// exported standard file, so that a person can read and edit the file in a text editor.
//
//   describe_field({"Sheet", FieldKind::Sequence{3}, Case::asis, false})
//   // {"name":"Sheet","_help":"A number, zero-padded to 3 digit(s).",
//   //  "_example":"e.g. 7 becomes 007","kind":{...},"case":"asis","optional":false}
//
// Import ignores every key that starts with "_", so the notes never change a standard.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "library/export_notes.h"
#include "records/ruleset.h"

namespace dravolint::library {

// The one sentence that says what a field of this kind accepts.
std::string field_help(const records::FieldKind& kind);

// An example for the kinds that have one (enum, sequence, revision); nullopt otherwise.
// Zero-padding never goes beyond 18 digits, whatever `digits` a hand-edited file holds.
std::optional<std::string> field_example(const records::FieldKind& kind);

// The notes of a field: "_help" and "_example" (when there is one) before "kind",
// "_optional_help" before "optional" (only for an optional field).
template <>
struct ExportNotes<records::Field> {
  static std::optional<json::Value> help(const records::Field& field);
  static std::optional<json::Value> example(const records::Field& field);
  static std::optional<json::Value> optional_help(const records::Field& field);
  static constexpr std::array<Note<records::Field>, 3> notes = {{
      {"kind", "_help", {}, &help},
      {"kind", "_example", {}, &example},
      {"optional", "_optional_help", {}, &optional_help},
  }};
  static constexpr std::array<std::string_view, 0> left_out = {};
};

// The compact text of the annotated field object: "name", "_help", "_example" (when there
// is one), "kind", "case", "_optional_help" (only for an optional field), "optional".
std::string describe_field(const records::Field& field);

}  // namespace dravolint::library
