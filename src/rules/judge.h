// rules/judge.h: how one path found on disk is judged, the same way wherever it is found.
//
// The audit scan and the folder watch both call judge, so a file the watch flags is a row
// the audit shows, with the same status and reason, and a name the audit leaves out is
// one the watch stays quiet about.
//   rules::Judgement j = rules::judge("/data/job/a-7.DWG", compiled);
//   if (j.outcome == rules::Outcome::judged && j.verdict.is_fix()) ...
#pragma once
#include <string_view>

#include "rules/compiled_ruleset.h"
#include "rules/name_verdict.h"

namespace dravolint::rules {

// The reason given for a name, or a folder above it, that is not valid UTF-8.
inline constexpr const char* kUnprocessableNameReason =
    "file name contains characters Dravolint can't process — rename it by hand";

// skipped: not a file the audit counts (a hidden name, or a path ending in "/").
// unreadable_name: shown for review with kUnprocessableNameReason, never renamed.
// judged: `verdict` is the evaluation of the last component.
enum class Outcome { skipped, unreadable_name, judged };
struct Judgement {
  Outcome outcome = Outcome::skipped;
  NameVerdict verdict;
};

// Judges the file at `path` by its last component. Ignore patterns are not tested here:
// the walk has already left ignored names out.
Judgement judge(std::string_view path, const CompiledRuleset& ruleset);

// judge for a path held as its folder and its name: `folder_is_utf8` says whether the
// folder's path is valid UTF-8. Gives what judge gives for the joined path.
Judgement judge_entry(std::string_view name, bool folder_is_utf8, const CompiledRuleset& ruleset);

}  // namespace dravolint::rules
