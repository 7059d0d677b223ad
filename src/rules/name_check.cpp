/*
 * Runs a typed sample name through compile_ruleset, the ignore test and evaluate_file_name, and
 * packs the outcome into a NameCheck record.
 */
#include "rules/name_check.h"

#include <optional>
#include <string>

#include "rules/compile.h"
#include "rules/evaluate.h"
#include "rules/name_verdict.h"
#include "text/unicode.h"

namespace dravolint::rules {

Result<records::NameCheck> check_sample_name(std::string_view typed,
                                             const records::Ruleset& ruleset) {
  const std::string name(text::trim_white_space(typed));
  if (name.empty()) return Error{"type a sample file name to test"};
  // The standard is compiled afresh on each call, after trimming, so the ignore test and the
  // verdict both see the trimmed name.
  auto compiled = compile_ruleset(ruleset);
  if (!compiled.ok()) return compiled.error();

  records::NameCheck check;
  if (is_ignored(compiled.value(), name)) {
    check = {"ignored", name, "matches an ignore rule — a scan would skip this file", std::nullopt};
    return check;
  }
  check.cleaned = preview_cleaned_name(name, compiled.value());
  const NameVerdict verdict = evaluate_file_name(name, compiled.value());
  check.status = std::string(status_word(verdict));
  // For compliant and review verdicts the new name is the trimmed name itself.
  check.new_name = verdict.is_fix() ? verdict.proposed : name;
  check.reason = verdict.reason;
  return check;
}

}  // namespace dravolint::rules
