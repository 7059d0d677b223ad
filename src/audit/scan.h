// audit/scan.h: the audit scan. Lists every file under a folder, judges each name against a
// compiled standard and reports progress as "scan:progress" events. Only names are read:
// no file is opened and nothing on disk changes.
//
// A scan of 400,000 files must cost little more than listing them, so the paths are held
// as a folder number and a name in one buffer, the names are judged on every core, and the
// answer is written straight into one buffer, never built as records first.
//   auto json = audit::scan_to_json("/srv/jobs", compiled, events);  // scan_folder's answer
#pragma once
#include <string>

#include "records/audit.h"
#include "records/event_sink.h"
#include "result.h"
#include "rules/compiled_ruleset.h"
#include "rules/judge.h"

namespace dravolint::audit {

// The reason given for a name that is not valid UTF-8.
using rules::kUnprocessableNameReason;

// Scans `root` and answers the compact JSON of its ScanResult: proposals in walk order
// (see platform::walk_tree). Events: {"discovering", n, 0} each time the files found reach a
// multiple of 2000; {"checking", 0, n} once; {"checking", i, n} for each i-th file where i
// is a multiple of 1000, in order, as the names are judged; {"checking", n, n} at the end.
// `linked_folders` names each link to a folder under `root` (links are never followed, so
// what lies behind one is not audited). Fails only with "Folder not found: {root}" when
// nothing is there, or "Not a folder: {root}" when a file is.
Result<std::string> scan_to_json(const std::string& root, const rules::CompiledRuleset& ruleset,
                                 records::EventSink& events);

// The same scan, read back as a record.
Result<records::ScanResult> scan_to_record(const std::string& root,
                                           const rules::CompiledRuleset& ruleset,
                                           records::EventSink& events);

}  // namespace dravolint::audit
