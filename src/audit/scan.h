// journal/scan.h: the audit scan. Lists every file under a folder, judges each name against a
// compiled standard and reports progress as "scan:progress" events. Only names are read:
// no file is opened and nothing on disk changes.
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

// Scans `root`. Events: {"discovering", n, 0} each time the files found reach a multiple of
// 2000; {"checking", 0, n} once; {"checking", i, n} before judging each i-th file where i is
// a multiple of 1000; {"checking", n, n} at the end. Fails only with "Not a folder: {root}".
Result<records::ScanResult> scan_worker(const std::string& root,
                                        const rules::CompiledRuleset& ruleset,
                                        records::EventSink& events);

}  // namespace dravolint::audit
