/*
 * Builds the standards and starter templates that ship with the program, as fresh Ruleset values
 * on every call. The helpers field and one_of fill Field values, and builtin fills a Ruleset with
 * the parts all of them share: separator "-", lower-case extensions, no apply_ext, no cleanup
 * transforms, no title and the default ignore list. builtin_presets starts from default_ruleset
 * and appends four more, while list_templates goes through template_ruleset. Only the constant
 * discipline list is shared, and one_of takes a copy of it each time.
 */
#include "rules/builtins.h"

namespace dravolint::rules {
namespace {

using records::Case;
using records::Field;
using records::FieldKind;
using records::Ruleset;
using records::RulesetSource;

// A field is required unless the caller passes true as the fourth argument.
Field field(std::string name, FieldKind kind, Case letter_case, bool optional = false) {
  return Field{std::move(name), std::move(kind), letter_case, optional};
}

// The allowed values keep the order the caller gives.
FieldKind one_of(std::vector<std::string> allowed) {
  return FieldKind::Enum{std::move(allowed)};
}

// Used by the custom example preset and by all three discipline templates.
const std::vector<std::string> kDisciplines = {"A", "S", "M", "E", "P", "C"};

// Every built-in standard shares the separator, the extension rule and the ignore list.
Ruleset builtin(std::string name, RulesetSource source, std::vector<Field> fields,
                std::vector<std::string> allowed_ext) {
  // Aggregate initialisation follows Ruleset's member order, so the commented slots mark which
  // empty or fixed value fills which member.
  return Ruleset{std::move(name),        source,
                 std::string("-"),       std::move(fields),
                 /*lowercase_ext=*/true, std::move(allowed_ext),
                 /*apply_ext=*/{},       default_ignore_list(),
                 /*transforms=*/{},
                 /*title=*/std::nullopt};
}

}  // namespace

std::vector<std::string> default_ignore_list() {
  // CAD writes a lock file (.dwl, .dwl2) beside every drawing it has open and keeps
  // autosaves as .sv$: none of them is a drawing to name, and renaming a lock under a
  // running CAD session breaks it.
  return {"*.bak", "*.tmp", "~$*", "Thumbs.db", ".DS_Store", "*.dwl", "*.dwl2", "*.sv$"};
}

// Marked custom rather than preset, with an empty allowed extension list.
records::Ruleset default_ruleset() {
  return builtin("Lowercase-dashed (general)", RulesetSource::custom,
                 {field("Name", FieldKind::Text{}, Case::lower)}, {});
}

std::vector<records::Ruleset> builtin_presets() {
  std::vector<Ruleset> presets;
  // Pushed first, so the plain default is the standard a freshly seeded store makes active.
  presets.push_back(default_ruleset());

  presets.push_back(
      builtin("Project-Discipline-Sheet-Rev (custom example)", RulesetSource::custom,
              {field("Project", FieldKind::Text{}, Case::upper),
               field("Discipline", one_of(kDisciplines), Case::upper),
               field("Sheet", FieldKind::Sequence{3}, Case::asis),
               field("Revision", FieldKind::Revision{"Rev", true, 0}, Case::asis, true)},
              {}));

  // Kept in a local so its title can be set after builtin, which always leaves the title unset.
  Ruleset iso =
      builtin("ISO 19650 (UK) file naming \xE2\x80\x94 AEC(UK) protocol", RulesetSource::preset,
              {field("Project", FieldKind::Text{}, Case::upper),
               field("Originator", FieldKind::Text{}, Case::upper),
               field("Volume_System", FieldKind::Text{}, Case::upper),
               field("Level_Location", FieldKind::Text{}, Case::upper),
               field("Type", one_of({"DR", "M2", "M3", "MR", "VS", "AF", "BQ", "CA", "CM", "CO",
                                     "CP", "CR", "DB", "FN", "HS", "IE", "MI", "MS", "PP", "PR",
                                     "RD", "RI", "RP", "SA", "SH", "SN", "SP", "SU"}),
                     Case::upper),
               field("Role", one_of({"A", "B", "C", "D", "E", "F", "G", "H", "I", "K",
                                     "L", "M", "P", "Q", "S", "T", "W", "X", "Y", "Z"}),
                     Case::upper),
               field("Number", FieldKind::Sequence{4}, Case::asis)},
              {"dwg", "dxf", "pdf", "rvt", "ifc", "nwd", "nwc", "dgn"});
  // The title separator "_" differs from the field separator "-", as compile_ruleset demands; it
  // is also neither a path separator nor a control character.
  iso.title = records::Title{"Title", "_", Case::asis, true};
  presets.push_back(std::move(iso));

  // The sheet number takes three digits with a non-zero pair after the first: "101" and "310"
  // match, "100" fails because "00" fits neither branch. The optional supplement is one letter and
  // one digit, such as "A1".
  presets.push_back(builtin(
      "NCS-compatible Sheet Identification (U.S. National CAD Standard \xE2\x80\x94 UDS Module 1)",
      RulesetSource::preset,
      {field("Discipline", one_of({"G", "H", "V", "B", "C", "L", "S", "A", "I", "Q", "F",
                                   "P", "D", "M", "E", "W", "T", "R", "X", "Z", "O"}),
             Case::upper),
       field("SheetNumber", FieldKind::Regex{"^[0-9](0[1-9]|[1-9][0-9])$"}, Case::asis),
       field("Supplemental", FieldKind::Regex{"^[A-Z][0-9]$"}, Case::upper, true)},
      {"dwg", "dxf", "pdf", "rvt", "ifc", "stp", "dgn"}));

  // The optional revision accepts "R2", "12", "B", "B1" or "IFC"; "R123" fails because at most two
  // digits may follow the R.
  presets.push_back(builtin(
      "EPC / plant document number (editable template)", RulesetSource::preset,
      {field("Project", FieldKind::Text{}, Case::upper),
       field("Originator", FieldKind::Text{}, Case::upper),
       field("Area", FieldKind::Text{}, Case::upper),
       field("Discipline", one_of({"PR", "PP", "ME", "IN", "EL", "CI", "ST", "SA", "HVAC", "TL"}),
             Case::upper),
       field("DocType",
             one_of({"PFD", "PID", "ISO", "GA", "LAY", "DS", "SLD", "ELD", "CAL", "SPC", "MTO",
                     "SCH", "REP"}),
             Case::upper),
       field("Sequence", FieldKind::Sequence{3}, Case::asis),
       field("Revision", FieldKind::Regex{"^(R?[0-9]{1,2}|[A-D][0-9]?|IF[A-Z])$"}, Case::upper,
             true)},
      {"dwg", "dxf", "pdf"}));
  // Five standards in all: default, custom example, ISO, NCS, EPC.
  return presets;
}

// Differs from builtin only in fixing the source as custom.
records::Ruleset template_ruleset(std::string name, std::vector<records::Field> fields,
                                  std::vector<std::string> allowed_ext) {
  return builtin(std::move(name), RulesetSource::custom, std::move(fields), std::move(allowed_ext));
}

std::vector<records::Ruleset> list_templates() {
  // Shared by the first three templates; the tidy template gets no extension list, like
  // default_ruleset.
  const std::vector<std::string> drawings = {"dwg", "dxf", "pdf"};
  // Builds the same optional upper-case revision field for the two templates that end in one.
  const auto revision = [] {
    return field("Revision", FieldKind::Revision{"R", false, 1}, Case::upper, true);
  };
  std::vector<Ruleset> templates;
  templates.push_back(template_ruleset("Discipline + Sheet number (A-101)",
                                       {field("Discipline", one_of(kDisciplines), Case::upper),
                                        field("SheetNumber", FieldKind::Sequence{3}, Case::asis)},
                                       drawings));
  templates.push_back(
      template_ruleset("Discipline + Sheet + Revision (A-101-R2)",
                       {field("Discipline", one_of(kDisciplines), Case::upper),
                        field("SheetNumber", FieldKind::Sequence{3}, Case::asis), revision()},
                       drawings));
  templates.push_back(
      template_ruleset("Project + Discipline + Sheet + Revision (PROJ-A-101-R2)",
                       {field("Project", FieldKind::Text{}, Case::upper),
                        field("Discipline", one_of(kDisciplines), Case::upper),
                        field("SheetNumber", FieldKind::Sequence{3}, Case::asis), revision()},
                       drawings));
  // The same single lower-case Name field as default_ruleset, under a template name.
  templates.push_back(template_ruleset("Tidy names (lowercase, dashes)",
                                       {field("Name", FieldKind::Text{}, Case::lower)}, {}));
  return templates;
}

}  // namespace dravolint::rules
