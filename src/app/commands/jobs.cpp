// app/commands/jobs.cpp: the commands that run one long job on the job pool. Each checks its
// inputs first (nothing starts when the standard does not compile), then runs its job and
// answers the job's result, the job's own error text, or its failure prefix and the reason
// when the job dies.
#include "app/app_state.h"
#include "app/commands/commands.h"
#include "app/encode.h"
#include "app/folder_label.h"
#include "audit/scan.h"
#include "infer/learn.h"
#include "records/audit.h"
#include "records/command_args.h"
#include "rules/builtins.h"
#include "rules/compile.h"

namespace dravolint::app::commands {

Result<std::string> scan_folder(const Args& args, App& app) {
  auto path = args.path("path");
  if (!path.ok()) return path.error();
  auto ruleset = args.record("ruleset", records::ruleset_from_command_arg);
  if (!ruleset.ok()) return ruleset.error();
  auto compiled = rules::compile_ruleset(ruleset.value());
  if (!compiled.ok()) return compiled.error();

  records::NullEventSink no_events;
  records::EventSink* events = app.state().config.events;
  records::EventSink& sink = events != nullptr ? *events : no_events;
  return run_job("scan task failed: ",
                 [&] { return audit::scan_to_json(path.value(), compiled.value(), sink); });
}

Result<std::string> infer_ruleset(const Args& args, App&) {
  auto path = args.path("path");
  if (!path.ok()) return path.error();
  auto recursive = args.boolean("recursive");
  if (!recursive.ok()) return recursive.error();
  const std::string label = folder_label(path.value());
  // The general standard only decides which names are left out (backups, lock files);
  // the page's own standard plays no part in learning.
  auto ignore = rules::compile_ruleset(rules::default_ruleset());
  if (!ignore.ok()) return ignore.error();
  auto learnt = run_job("learn task failed: ", [&] {
    return infer::infer_ruleset_worker(path.value(), recursive.value(), ignore.value(), label);
  });
  if (!learnt.ok()) return learnt.error();
  return infer::infer_result_to_json(learnt.value());
}

}  // namespace dravolint::app::commands
