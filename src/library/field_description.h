// library/field_description.h: the plain-language notes written beside each field of an
// exported standard file, so that a person can read and edit the file in a text editor.
//
//   describe_field({"Sheet", FieldKind::Sequence{3}, Case::asis, false})
//   // {"name":"Sheet","_help":"A number, zero-padded to 3 digit(s).",
//   //  "_example":"e.g. 7 becomes 007","kind":{...},"case":"asis","optional":false}
//
// Import ignores every key that starts with "_", so the notes never change a standard.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "records/ruleset.h"
#include "result.h"

namespace dravolint::library {

// The one sentence that says what a field of this kind accepts.
std::string field_help(const records::FieldKind& kind);

// An example for the kinds that have one (enum, sequence, revision); nullopt otherwise.
// Zero-padding never goes beyond 18 digits, whatever `digits` a hand-edited file holds.
std::optional<std::string> field_example(const records::FieldKind& kind);

// The annotated field object: "name", "_help", "_example" (when there is one), "kind",
// "case", "_optional_help" (only for an optional field), "optional", in that order.
Result<nlohmann::ordered_json> describe_field(const records::Field& field);

}  // namespace dravolint::library
