// support/standards.h: the small naming standards tests share, each documented by the names
// it sorts, and the builders the rules tests write their own with.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "records/ruleset.h"
#include "rules/compile.h"

namespace dravolint::testing {

using records::Case;
using records::Field;
using records::FieldKind;
using records::Ruleset;

inline Field field(std::string name, FieldKind kind, Case letter_case = Case::asis,
                   bool optional = false) {
  return Field{std::move(name), std::move(kind), letter_case, optional};
}

inline Ruleset standard(std::vector<Field> fields, std::string separator = "-") {
  Ruleset r;
  r.name = "Test";
  r.separator = std::move(separator);
  r.fields = std::move(fields);
  return r;
}

inline rules::CompiledRuleset compile_or_fail(const Ruleset& r) {
  auto compiled = rules::compile_ruleset(r);
  if (!compiled.ok()) {
    ADD_FAILURE() << "standard refused: " << compiled.error().text;
    std::abort();
  }
  return std::move(compiled.value());
}

// Discipline (A, S, M) - Sheet (3 digits) - optional Rev (R + digits); lower-case extensions.
inline Ruleset standard_a() {
  Ruleset r = standard({field("Discipline", FieldKind::Enum{{"A", "S", "M"}}),
                        field("Sheet", FieldKind::Sequence{3}),
                        field("Rev", FieldKind::Revision{"R", false, 0}, Case::asis, true)});
  r.lowercase_ext = true;
  return r;
}

// Discipline-Number, upper case, judged for .dwg only: "A-001.dwg" complies, "a-001.dwg" is
// fixable, "notes.dwg" needs review; "*.bak", "_old" and "Thumbs.db" are ignored.
inline rules::CompiledRuleset drawing_standard() {
  Ruleset r = standard({field("Discipline", FieldKind::Enum{{"A", "S", "M"}}, Case::upper),
                        field("Number", FieldKind::Sequence{3})});
  r.apply_ext = {"dwg"};
  r.ignore = {"*.bak", "_old", "Thumbs.db"};
  return compile_or_fail(r);
}

// Two free-text fields, "A-101.dwg" is Discipline "A", Number "101": the standard a folder
// layout sorts by; "*.bak" is ignored.
inline Ruleset discipline_standard() {
  Ruleset r =
      standard({field("Discipline", FieldKind::Text{}), field("Number", FieldKind::Text{})});
  r.name = "Disciplines";
  r.ignore = {"*.bak"};
  return r;
}

// A custom standard that uses every field kind, a clean-up rule and a title.
inline Ruleset office_standard() {
  Ruleset r;
  r.name = "Office";
  r.separator = "-";
  r.fields = {
      {"Project", FieldKind::Text{}, Case::upper, false},
      {"Kind", FieldKind::Literal{"DWG"}, Case::asis, false},
      {"Discipline", FieldKind::Enum{{"A", "S"}}, Case::upper, false},
      {"Sheet", FieldKind::Sequence{3}, Case::asis, false},
      {"Zone", FieldKind::Regex{"^Z[0-9]$"}, Case::asis, false},
      {"Issued", FieldKind::Date{"YYYYMMDD"}, Case::asis, false},
      {"Rev", FieldKind::Revision{"R", false, 1}, Case::upper, true},
  };
  r.lowercase_ext = true;
  r.allowed_ext = {"dwg", "pdf"};
  r.ignore = {"*.bak"};
  r.transforms = {{"\\s+", "-", true}};
  r.title = records::Title{"Title", "_", Case::asis, true};
  return r;
}

// The smallest standard: one text field, nothing else.
inline Ruleset tidy_standard() {
  Ruleset r;
  r.name = "Tidy";
  r.separator = "_";
  r.fields = {{"Name", FieldKind::Text{}, Case::lower, false}};
  return r;
}

}  // namespace dravolint::testing
