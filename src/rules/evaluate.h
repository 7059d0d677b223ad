// rules/evaluate.h: one file name against one compiled standard.
//
// evaluate_file_name never fails: every problem becomes a Review verdict. It only reads
// the compiled standard, so a scan may run it from many threads at once.
//   rules::NameVerdict v = rules::evaluate_file_name("a-7.DWG", compiled);
//   if (v.is_fix()) propose(v.proposed, v.reason);
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "rules/compiled_ruleset.h"
#include "rules/name_verdict.h"

namespace dravolint::rules {

// The longest name the clean-up rules may produce; past it the name needs review.
constexpr std::size_t kMaxCleanedNameBytes = 1024;

// Evaluates a bare file name (the last component of a path, not a path) in its composed
// (NFC) form, so a name saved decomposed is judged as its composed twin; one that complies
// once composed is compliant as it stands, and a proposal keeps the name's own form.
NameVerdict evaluate_file_name(std::string_view file_name, const CompiledRuleset& compiled);

struct SplitName {
  std::string_view stem;
  std::optional<std::string_view> extension;  // without its "."
};

// The extension is the text after the last "."; a name whose last "." is its first or
// its last character has none, and its stem is the whole name.
SplitName split_extension(std::string_view name);

// What the clean-up rules alone make of `name`, or nothing when they change nothing or
// produce a path separator.
std::optional<std::string> preview_cleaned_name(std::string_view name,
                                                const CompiledRuleset& compiled);

}  // namespace dravolint::rules
