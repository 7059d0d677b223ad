// layout/plan.h: the dry run of a reorganisation.
//
// Lists every file under a folder with the path a layout gives it, whether it moves, and
// whether the move is blocked (another file is planned onto the same path, letter case
// ignored, or something is already there) or leads to a path too long for Windows users.
// A destination folder that differs only in letter case from a folder already there is that
// folder, spelt as it stands. Nothing on disk changes. Runs on a job worker with its own
// copies of its inputs.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/layout.h"
#include "records/reorg.h"
#include "records/ruleset.h"
#include "result.h"
#include "rules/compiled_ruleset.h"

namespace dravolint::layout {

// Windows opens paths up to 259 UTF-16 code units; the files go to Windows users too.
constexpr std::size_t kWindowsPathLimit = 259;

// Code units `s` takes in UTF-16 (a byte that is not UTF-8 counts as one U+FFFD).
std::size_t utf16_length(std::string_view s);

// Plans `root` under `layout`. Files the standard ignores are not walked. Left out in
// silence: what the walk leaves out as hidden (platform::is_hidden_name), and files whose
// path is not valid UTF-8, whose
// text could name another file. Fails only with "Folder not found: {root}" when nothing is
// there, or "Not a folder: {root}" when a file is, also for a root that is not an absolute
// path.
Result<records::ReorgPlan> plan_reorg_worker(const std::string& root,
                                             const rules::CompiledRuleset& compiled,
                                             const records::Layout& layout,
                                             const records::Ruleset& ruleset);

// The folder each of `names` goes to under `layout` ("/" between levels), as the layout
// builder's preview shows it: spelt as the dry run of `root` spells it (a level that a folder
// already there spells in another letter case is that folder, and one no folder holds takes
// the spelling of the first name planned into it). Placed by name alone when `root` is empty
// or not an absolute folder.
std::vector<std::string> preview_folders(const std::vector<std::string>& names,
                                         const records::Layout& layout,
                                         const records::Ruleset& ruleset, const std::string& root);

}  // namespace dravolint::layout
