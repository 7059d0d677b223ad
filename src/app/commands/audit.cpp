// app/commands/audit.cpp: the audit scan of a folder, run on the job pool. The standard is
// compiled first (nothing starts when it does not compile); the scan streams its progress to
// the App's event sink and answers the whole result, or "scan task failed: " and the reason
// when the job dies.
#include "records/audit.h"

#include "app/app_state.h"
#include "app/commands/commands.h"
#include "app/encode.h"
#include "app/run_job.h"
#include "audit/scan.h"
#include "records/ruleset.h"
#include "rules/compile.h"

namespace dravolint::app::commands {

Result<std::string> scan_folder(const Args& args, App& app) {
  auto path = args.path("path");
  if (!path.ok()) return path.error();
  auto ruleset = args.record<records::Ruleset>("ruleset");
  if (!ruleset.ok()) return ruleset.error();
  auto compiled = rules::compile_ruleset(ruleset.value());
  if (!compiled.ok()) return compiled.error();

  records::NullEventSink no_events;
  records::EventSink* events = app.state().config.events;
  records::EventSink& sink = events != nullptr ? *events : no_events;
  return run_job("scan task failed: ",
                 [&] { return audit::scan_to_json(path.value(), compiled.value(), sink); });
}

}  // namespace dravolint::app::commands
