// rules/compile.h: checking a naming standard and preparing it for evaluation.
//
// Every user of a standard compiles it first and works only on the CompiledRuleset; a
// refused standard gives one error text, the first problem found, meant to reach the
// user unchanged.
//   auto compiled = rules::compile_ruleset(ruleset);
//   if (!compiled.ok()) return compiled.error();
//   if (rules::is_ignored(*compiled, entry_name)) continue;
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/walk.h"
#include "records/ruleset.h"
#include "result.h"
#include "rules/compiled_ruleset.h"

namespace dravolint::rules {

// The widest zero padding a sequence or revision field may ask for.
constexpr std::uint64_t kMaxZeroPadWidth = 18;

// Checks `ruleset` and compiles its patterns, dates, ignore globs and clean-up rules.
// The input is copied, never changed.
Result<CompiledRuleset> compile_ruleset(const records::Ruleset& ruleset);

// True when one of the standard's ignore globs matches `name` (the last component of a
// path: a file or folder name, never a whole path), or when `name` is a lock or autosave
// file of a running program (platform/cad_files.h), which no standard may take in, also
// one whose ignore list is empty. Globs match the whole name, letter case ignored, line
// breaks in the name included.
bool is_ignored(const CompiledRuleset& compiled, std::string_view name);

// True when the folder `name` is left out, and not entered: one of the standard's globs
// matches it. A folder is never a lock or autosave file, whatever its name, so neither that
// rule nor a glob that names only such files ("*.dwl", "~$*") leaves it out: "Site.dwl" is
// entered like any folder.
bool is_ignored_folder(const CompiledRuleset& compiled, std::string_view name);

// The walk filter that leaves out every entry the standard ignores: a file (or link, or
// anything but a real folder) by is_ignored, a folder by is_ignored_folder (an ignored
// folder is never entered). It refers to `compiled`, which must outlive it.
platform::WalkFilter ignore_filter(const CompiledRuleset& compiled);

// The first character of `separator` as UTF-8 bytes; empty for an empty separator.
std::string_view first_character(std::string_view separator);

// The first character of `text` at which split_name_parts cuts it (White_Space, "-", "_" or
// the separator's first character), as UTF-8 bytes; empty when there is none.
std::string first_part_cut(std::string_view text, std::string_view separator);

// Cuts `text` into its non-empty parts at every White_Space character, "-", "_" and
// the first character of `separator` (only its first, even when it is longer).
// "PROJ__A 101" with "-" gives {"PROJ", "A", "101"}.
std::vector<std::string> split_name_parts(std::string_view text, std::string_view separator);

// "field '{name}': invalid regex: {engine text}"
std::string field_regex_error(const records::Field& field, std::string_view engine_text);
// "field '{name}': {message}"
std::string field_error(const records::Field& field, std::string_view message);
// "cleanup rule {index + 1}: invalid regex: {engine text}"; `index` counts from 0.
std::string cleanup_rule_error(std::size_t index, std::string_view engine_text);

}  // namespace dravolint::rules
