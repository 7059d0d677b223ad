// Standards shared by the library tests.
#pragma once
#include "records/ruleset.h"

namespace dravolint::library::fixtures {

// A custom standard that uses every field kind, a clean-up rule and a title.
inline records::Ruleset office_standard() {
  using records::Case;
  using records::FieldKind;
  records::Ruleset r;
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
inline records::Ruleset tidy_standard() {
  records::Ruleset r;
  r.name = "Tidy";
  r.separator = "_";
  r.fields = {{"Name", records::FieldKind::Text{}, records::Case::lower, false}};
  return r;
}

}  // namespace dravolint::library::fixtures
