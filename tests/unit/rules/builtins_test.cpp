/*
 * Tests the built-in rulesets that builtin_presets and list_templates return. It checks their
 * names and order, their source tags, and the settings every one of them shares. It then compiles
 * each one to confirm that compile_ruleset accepts it with eight ignore matchers and that CAD lock
 * and autosave files are left out. names_of and every_builtin_and_template gather the lists that
 * several tests walk. The last test changes a returned vector to show that a later call is
 * unaffected.
 */
#include "rules/builtins.h"

#include <gtest/gtest.h>

#include "rules/compile.h"
#include "support/standards.h"

namespace dravolint::rules {
namespace {

using namespace dravolint::testing;

// Keeps only the names, so a whole list's order can be compared in one EXPECT_EQ that prints both
// sequences when it fails.
std::vector<std::string> names_of(const std::vector<Ruleset>& list) {
  std::vector<std::string> names;
  for (const Ruleset& r : list) names.push_back(r.name);
  return names;
}

TEST(Builtins, PresetsInTheirOrderWithTheGeneralStandardFirst) {
  const std::vector<Ruleset> presets = builtin_presets();
  EXPECT_EQ(names_of(presets),
            (std::vector<std::string>{
                "Lowercase-dashed (general)", "Project-Discipline-Sheet-Rev (custom example)",
                "ISO 19650 (UK) file naming \xE2\x80\x94 AEC(UK) protocol",
                "NCS-compatible Sheet Identification (U.S. National CAD Standard \xE2\x80\x94 UDS "
                "Module 1)",
                "EPC / plant document number (editable template)"}));
  // ASSERT rather than EXPECT, so that presets[0] and the loop against the five-entry sources
  // table never index past the end.
  ASSERT_EQ(presets.size(), 5u);
  EXPECT_EQ(presets[0], default_ruleset());
  const std::vector<records::RulesetSource> sources = {
      records::RulesetSource::custom, records::RulesetSource::custom,
      records::RulesetSource::preset, records::RulesetSource::preset,
      records::RulesetSource::preset};
  // The first two presets are tagged custom and the other three preset; streaming i names the
  // index that failed.
  for (std::size_t i = 0; i < presets.size(); ++i) EXPECT_EQ(presets[i].source, sources[i]) << i;
}

TEST(Builtins, TemplatesInTheirOrder) {
  const std::vector<Ruleset> templates = list_templates();
  EXPECT_EQ(names_of(templates),
            (std::vector<std::string>{"Discipline + Sheet number (A-101)",
                                      "Discipline + Sheet + Revision (A-101-R2)",
                                      "Project + Discipline + Sheet + Revision (PROJ-A-101-R2)",
                                      "Tidy names (lowercase, dashes)"}));
  for (std::size_t i = 0; i < templates.size(); ++i) {
    EXPECT_EQ(templates[i].source, records::RulesetSource::custom);
    EXPECT_FALSE(templates[i].title);
    // The first three templates allow dwg, dxf and pdf, while the fourth (index 3) expects an
    // empty extension list.
    const std::vector<std::string> expected =
        i < 3 ? std::vector<std::string>{"dwg", "dxf", "pdf"} : std::vector<std::string>{};
    EXPECT_EQ(templates[i].allowed_ext, expected);
  }
  // Index 2 is the Project + Discipline + Sheet + Revision template, and its fourth field, index
  // 3, is the revision.
  const Field& revision = templates[2].fields[3];
  EXPECT_EQ(revision.kind, FieldKind(FieldKind::Revision{"R", false, 1}));
  EXPECT_EQ(revision.case_, Case::upper);
  EXPECT_TRUE(revision.optional);
}

// Presets come first, then templates, moved into one vector so each compile test covers both in a
// single loop.
std::vector<Ruleset> every_builtin_and_template() {
  std::vector<Ruleset> all = builtin_presets();
  for (Ruleset& t : list_templates()) all.push_back(std::move(t));
  return all;
}

TEST(Builtins, EveryStandardAndTemplateCompilesWithEightIgnoreMatchers) {
  for (const Ruleset& r : every_builtin_and_template()) {
    auto compiled = compile_ruleset(r);
    ASSERT_TRUE(compiled.ok()) << r.name << ": " << compiled.error().text;
    EXPECT_EQ(compiled->ignore_matchers.size(), 8u) << r.name;
    EXPECT_EQ(r.separator, "-");
    EXPECT_TRUE(r.lowercase_ext);
    EXPECT_TRUE(r.apply_ext.empty());
    EXPECT_TRUE(r.transforms.empty());
    EXPECT_EQ(r.ignore, (std::vector<std::string>{"*.bak", "*.tmp", "~$*", "Thumbs.db", ".DS_Store",
                                                  "*.dwl", "*.dwl2", "*.sv$"}));
    // Optional fields come last.
    bool seen_optional = false;
    // Once an optional field has been seen, any later required field fails: for required,
    // optional, required, the check fails at the third field.
    for (const Field& f : r.fields) {
      EXPECT_FALSE(seen_optional && !f.optional) << r.name;
      seen_optional = seen_optional || f.optional;
    }
  }
}

// CAD's lock files (.dwl, .dwl2) and autosaves (.sv$) sit beside the drawings it has
// open: every built-in standard and template leaves them alone, in any letter case, and
// only them.
struct IgnoreCase {
  const char* name;
  bool ignored;
};

// Each entry pairs a name with what is_ignored must answer. The false cases are near misses that
// must be kept: a third digit after dwl, sv without its dollar sign, a letter after sv, a lock
// extension followed by another extension, and a bare extension without a dot.
const IgnoreCase kIgnoreCases[] = {
    {"A-101.dwl", true},   {"A-101.DWL", true},      {"a-101.Dwl2", true}, {"site plan.dwl2", true},
    {"A-101.sv$", true},   {"A-101.SV$", true},      {"Thumbs.db", true},  {"A-101.dwg", false},
    {"A-101.dwl3", false}, {"A-101.sv", false},      {"A-101.svx", false}, {"A-101.dwl.dwg", false},
    {"dwl", false},        {"A-101.sv$.pdf", false},
};

TEST(Builtins, CadLockAndAutosaveFilesAreIgnoredByEveryStandardAndTemplate) {
  for (const Ruleset& r : every_builtin_and_template()) {
    auto compiled = compile_ruleset(r);
    ASSERT_TRUE(compiled.ok()) << r.name;
    for (const IgnoreCase& c : kIgnoreCases) {
      EXPECT_EQ(is_ignored(compiled.value(), c.name), c.ignored) << r.name << ": " << c.name;
    }
  }
}

TEST(Builtins, OnlyTheIsoStandardHasATitle) {
  for (const Ruleset& r : builtin_presets()) {
    // rfind with start position 0 is a prefix test, returning 0 only when the name begins with
    // that text.
    if (r.name.rfind("ISO 19650", 0) == 0) {
      ASSERT_TRUE(r.title);
      EXPECT_EQ(*r.title, (records::Title{"Title", "_", Case::asis, true}));
      EXPECT_EQ(r.fields.size(), 7u);
      // Fields 4 and 5 are read as Enum kinds; their allowed lists hold 28 and 20 values.
      EXPECT_EQ(r.fields[4].kind.get_if<FieldKind::Enum>()->allowed.size(), 28u);
      EXPECT_EQ(r.fields[5].kind.get_if<FieldKind::Enum>()->allowed.size(), 20u);
    } else {
      EXPECT_FALSE(r.title) << r.name;
    }
  }
}

// Clearing the fields of the returned copy must not change what the next call returns, so
// builtin_presets must build its values anew on each call.
TEST(Builtins, EachCallBuildsFreshValues) {
  std::vector<Ruleset> first = builtin_presets();
  first[0].fields.clear();
  EXPECT_EQ(builtin_presets()[0], default_ruleset());
  EXPECT_EQ(default_ruleset().fields.size(), 1u);
}

}  // namespace
}  // namespace dravolint::rules
