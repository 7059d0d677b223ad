// infer/learn.h: learning a draft naming standard from example file names.
//
// The user either types example names or points at a folder that already follows the
// firm's convention. `learn_ruleset` finds the separator, cuts the stems into columns,
// decides what each column holds and counts how many of the names the draft accepts.
// Nothing is stored and no file is touched; the page shows the draft in the editor.
//
//   auto learned = infer_ruleset_from_names({"A-101.dwg", "A-102.dwg", "A-103.dwg"});
//   // learned->ruleset: separator "-", fields Fixed (literal A) and Number (3 digits)
//
// All thresholds are integer comparisons (count x 100 >= N x 60, ...), so a draft never
// depends on floating-point rounding.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "infer/infer_result.h"
#include "records/ruleset.h"
#include "result.h"
#include "rules/compiled_ruleset.h"

namespace dravolint::infer {

// Learns a draft from `names` (bare file names, used in the order given). `label` only
// names the draft ("Learned from “{label}”"). Fails with the not-enough-names text when
// fewer than three names are usable.
Result<InferResult> learn_ruleset(std::string_view label, const std::vector<std::string>& names);

// The typed-examples entry: each entry is trimmed, cut to what follows its last "/" or
// "\", trimmed again; empty entries are dropped. The label is "your examples".
Result<InferResult> infer_ruleset_from_names(const std::vector<std::string>& names);

// The folder job: lists `folder` (the whole tree when `recursive`, else its direct files),
// leaving out what `ignore`'s patterns match, and learns from the file names. The names are
// sorted first, so the same folder gives the same draft whatever order the system lists it
// in. Fails with "Not a folder: {}" when `folder` is not an existing folder.
Result<InferResult> infer_ruleset_worker(const std::string& folder, bool recursive,
                                         const rules::CompiledRuleset& ignore,
                                         std::string_view label);

// The draft used when the names share no delimited shape: one lower-case text field.
// `names` are the usable names, `sampled` their number.
InferResult tidy_draft_ruleset(std::string_view label, const std::vector<std::string>& names,
                               std::vector<std::string> allowed_ext, std::uint64_t sampled);

// How many of `names` the standard accepts (compliant or fixable). A standard that does
// not compile accepts none.
std::uint64_t count_matching_names(const records::Ruleset& ruleset,
                                   const std::vector<std::string>& names);

// (letters, digits) for a text made of one or more ASCII letters followed by one or more
// ASCII digits and nothing else; nullopt for anything else.
std::optional<std::pair<std::string, std::string>> split_letters_digits(std::string_view text);

}  // namespace dravolint::infer
