// rules/compiled_ruleset.h: a checked standard, ready for evaluation.
//
// Only compile_ruleset (rules/compile.h) builds one. It is never changed afterwards, so
// one CompiledRuleset may be evaluated from any number of threads without a lock; hold
// it by value or in a shared_ptr<const CompiledRuleset>.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "records/ruleset.h"
#include "text/regex.h"

namespace dravolint::rules {

// One date field, analysed once.
struct DateSpec {
  // The character that joins the pieces of a date spanning several name parts; empty
  // when `pieces` is 1.
  std::string inner_delimiter;
  std::string pattern;     // the field's date pattern as written, not trimmed
  std::size_t pieces = 1;  // name parts the date spans; at least 1
};

// One clean-up rule.
struct CompiledTransform {
  text::Regex find;     // compiled as written, not trimmed
  std::string replace;  // group references expanded at each match
  bool all = false;     // every match, or only the leftmost
};

// An ignore glob that is plain ASCII text with "*" only at its ends ("*.bak", "~$*",
// "Thumbs.db"). It is matched by comparing bytes, with the regex compiled from the same glob
// as the fallback: see is_ignored.
struct LiteralGlob {
  std::string text;         // the glob without its end stars, A-Z lowered
  bool any_before = false;  // the glob starts with "*"
  bool any_after = false;   // the glob ends with "*"
  // Every name the glob matches is a lock or autosave file's ("*.dwl", "~$*": see
  // platform::is_lock_or_autosave_name). Such a glob says what the lock rule says, and like
  // it speaks for files only: a folder of such a name is entered.
  bool lock_files_only = false;
};

struct CompiledRuleset {
  records::Ruleset ruleset;  // a full copy of the standard that was compiled
  // One entry per field, in field order: the pattern of a regex field, empty otherwise.
  std::vector<std::optional<text::Regex>> field_patterns;
  // One entry per field, in field order: a date field's DateSpec, empty otherwise.
  std::vector<std::optional<DateSpec>> field_dates;
  // One per ignore glob that was kept; positions need not match the `ignore` list.
  std::vector<text::Regex> ignore_matchers;
  // One per entry of `ignore_matchers`, at the same position: the glob as literal text,
  // or empty when it needs the regex ("a?.dwg", "*plan*.dwg", non-ASCII letters).
  std::vector<std::optional<LiteralGlob>> ignore_literals;
  // One per clean-up rule, in order.
  std::vector<CompiledTransform> cleanup_rules;

  // Prepared so that evaluation only compares: the entries of `allowed_ext` and
  // `apply_ext` trimmed of white space and of their leading dots, ASCII letters lowered.
  std::vector<std::string> allowed_ext_keys;
  std::vector<std::string> apply_ext_keys;
  bool has_date_field = false;
  std::size_t required_field_count = 0;  // fields that are not optional
  // Each field's label in order, joined by the separator: the shape a review row words for a
  // name of the wrong number of parts, written once here rather than for every such name.
  std::string field_shape;
};

}  // namespace dravolint::rules
