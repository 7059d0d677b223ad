// Small standards shared by the rules tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/ruleset.h"
#include "rules/compile.h"

namespace dravolint::rules::test {

using records::Case;
using records::Field;
using records::FieldKind;
using records::Ruleset;

// Fields are matched with their case as-is and required unless told otherwise.
inline Field field(std::string name, FieldKind kind, Case letter_case = Case::asis,
                   bool optional = false) {
  return Field{std::move(name), std::move(kind), letter_case, optional};
}

// The ruleset is always named "Test"; fields and separator are moved in, with "-" as the default
// separator.
inline Ruleset standard(std::vector<Field> fields, std::string separator = "-") {
  Ruleset r;
  r.name = "Test";
  r.separator = std::move(separator);
  r.fields = std::move(fields);
  return r;
}

// Discipline (A, S, M) - Sheet (3 digits) - optional Rev (R + digits); lower-case extensions.
inline Ruleset standard_a() {
  Ruleset r = standard({field("Discipline", FieldKind::Enum{{"A", "S", "M"}}),
                        field("Sheet", FieldKind::Sequence{3}),
                        field("Rev", FieldKind::Revision{"R", false, 0}, Case::asis, true)});
  r.lowercase_ext = true;
  return r;
}

// If the standard is refused, this records the error text as a test failure and aborts the
// process, so no test runs without its standard.
inline CompiledRuleset compile_or_fail(const Ruleset& r) {
  auto compiled = compile_ruleset(r);
  if (!compiled.ok()) {
    ADD_FAILURE() << "standard refused: " << compiled.error().text;
    std::abort();
  }
  // The compiled value is moved out of the result rather than copied.
  return std::move(compiled.value());
}

}  // namespace dravolint::rules::test
