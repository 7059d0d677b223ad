/*
 * Builds the plain-language help and examples that a field carries when it is exported. field_help
 * gives one sentence for each field kind by visiting the kind's variant. field_example gives a
 * worked sample only for the Enum, Sequence and Revision kinds. The ExportNotes<Field> members
 * wrap these results as JSON values, and describe_field writes a field through write_annotated
 * into a string.
 */
#include "library/field_description.h"

#include <algorithm>
#include <cstdint>

#include "rules/compile.h"
#include "text/join.h"

namespace dravolint::library {
namespace {

using records::FieldKind;

// Left-pads with zeros up to the width and never cuts digits: zero_padded(7, 3) gives "007", while
// zero_padded(123, 2) gives "123".
std::string zero_padded(std::uint64_t number, std::uint64_t width) {
  std::string digits = std::to_string(number);
  // A standard wider than this never compiles; only a hand-edited store holds one, and its
  // example is written at the widest width rather than as billions of zeros.
  const std::uint64_t target = std::min(width, rules::kMaxZeroPadWidth);
  if (digits.size() < target) digits.insert(0, target - digits.size(), '0');
  return digits;
}

// Merges the lambdas into one callable, so std::visit calls the lambda whose parameter matches the
// active alternative.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// This deduction guide lets Overloaded{...} be written without naming the lambda types.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

std::string field_help(const FieldKind& kind) {
  // Each lambda states std::string as its return type so that every alternative yields the same
  // type, which std::visit requires.
  return std::visit(Overloaded{
                        [](const FieldKind::Text&) -> std::string {
                          return "Free text \u2014 letters and numbers, tidied and cased.";
                        },
                        [](const FieldKind::Literal& k) -> std::string {
                          return "A fixed word: this part must equal \u201c" + k.value + "\u201d.";
                        },
                        [](const FieldKind::Enum&) -> std::string {
                          return "One code from a fixed list. Edit 'allowed' to your own codes.";
                        },
                        [](const FieldKind::Sequence& k) -> std::string {
                          return "A number, zero-padded to " + std::to_string(k.digits) +
                                 " digit(s).";
                        },
                        [](const FieldKind::Revision& k) -> std::string {
                          return "A revision tag: \u201c" + k.prefix + "\u201d followed by " +
                                 (k.letters ? "a letter" : "a number") + ".";
                        },
                        [](const FieldKind::Regex& k) -> std::string {
                          return "Advanced: this part must match the pattern " + k.pattern + ".";
                        },
                        [](const FieldKind::Date& k) -> std::string {
                          return "A date written as " + k.pattern + ".";
                        },
                    },
                    kind.variant);
}

std::optional<std::string> field_example(const FieldKind& kind) {
  if (const auto* k = kind.get_if<FieldKind::Enum>()) {
    if (k->allowed.empty()) {
      return "allowed is empty \u2014 every file flags for review until you fill it in";
    }
    return "allowed here: " + text::join(k->allowed, ", ");
  }
  if (const auto* k = kind.get_if<FieldKind::Sequence>()) {
    return "e.g. 7 becomes " + zero_padded(7, k->digits);
  }
  if (const auto* k = kind.get_if<FieldKind::Revision>()) {
    if (k->letters) return "e.g. " + k->prefix + "A, " + k->prefix + "B";
    // A digit count of zero still pads to one digit. With prefix "R", digits 0 gives "e.g. R2" and
    // digits 3 gives "e.g. R002".
    return "e.g. " + k->prefix + zero_padded(2, std::max<std::uint64_t>(k->digits, 1));
  }
  // The Text, Literal, Regex and Date kinds get no example, so no example note is written for
  // them.
  return std::nullopt;
}

std::optional<json::Value> ExportNotes<records::Field>::help(const records::Field& field) {
  return field_help(field.kind);
}

std::optional<json::Value> ExportNotes<records::Field>::example(const records::Field& field) {
  return field_example(field.kind);
}

std::optional<json::Value> ExportNotes<records::Field>::optional_help(const records::Field& field) {
  // A required field returns nullopt, so its record carries no optional note at all.
  if (!field.optional) return std::nullopt;
  return "Files without this part still pass (only the LAST part(s) may be optional).";
}

std::string describe_field(const records::Field& field) {
  std::string out;
  json::JsonWriter w(out);
  write_annotated(w, field);
  return out;
}

}  // namespace dravolint::library
