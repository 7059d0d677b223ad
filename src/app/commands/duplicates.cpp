// app/commands/duplicates.cpp: the duplicate search, the marks of groups that are not
// duplicates, and the dry run of archiving the copies not kept. The dedupe services own
// every rule; these bodies decode, find the store and encode.
#include "app/commands/commands.h"
#include "app/data_paths.h"
#include "app/encode.h"
#include "app/run_job.h"
#include "dedupe/archive_plan.h"
#include "dedupe/dismiss_store.h"
#include "dedupe/finder.h"
#include "records/command_args.h"
#include "records/reorg.h"
#include "rules/compile.h"

namespace dravolint::app::commands {
namespace {

Result<records::DupOptions> options_arg(const Args& args) {
  // `options` may be left out or null: both options off.
  return args.optional_record<records::DupOptions>("options");
}

}  // namespace

Result<std::string> find_duplicates(const Args& args, App& app) {
  auto path = args.path_text("path");
  if (!path.ok()) return path.error();
  auto ruleset = args.record<records::Ruleset>("ruleset");
  if (!ruleset.ok()) return ruleset.error();
  auto options = options_arg(args);
  if (!options.ok()) return options.error();
  auto compiled = rules::compile_ruleset(ruleset.value());
  if (!compiled.ok()) return compiled.error();

  // Without a data folder there are no marks to honour; the search still runs. Marks that
  // did not read while another writer held them are no "none": the search waits for them.
  dedupe::DismissedKeys dismissed;
  const auto store = dismissed_dupes_path(app);
  if (store.ok()) {
    auto marks = dedupe::read_dismiss_store(store.value());
    if (!marks.ok()) return marks.error();
    dismissed = dedupe::dismissed_keys(marks.value(), path.value());
  }
  auto report = run_job("duplicate scan task failed: ", [&] {
    return dedupe::find_duplicates_worker(path.value(), std::move(compiled.value()),
                                          options.value(), std::move(dismissed));
  });
  if (!report.ok()) return report.error();
  // Marks lost to a damaged file are named, so groups hidden before are not back unexplained.
  std::string answer = records::duplicate_report_to_json(report.value());
  return store.ok() ? with_set_aside_note(std::move(answer), store.value()) : answer;
}

Result<std::string> dismiss_duplicate_group(const Args& args, App& app) {
  auto root = args.path_text("root");
  if (!root.ok()) return root.error();
  auto members = args.text_list("members");
  if (!members.ok()) return members.error();
  if (members->size() < 2) return Error{"A duplicate group has at least two files."};
  auto store = dismissed_dupes_path(app);
  if (!store.ok()) return store.error();
  if (Status dismissed = dedupe::dismiss_group(store.value(), root.value(), members.value());
      !dismissed.ok()) {
    return dismissed.error();
  }
  return json_null();
}

Result<std::string> restore_dismissed_duplicates(const Args& args, App& app) {
  auto root = args.path_text("root");
  if (!root.ok()) return root.error();
  auto store = dismissed_dupes_path(app);
  if (!store.ok()) return store.error();
  auto restored = dedupe::restore_dismissed(store.value(), root.value());
  if (!restored.ok()) return restored.error();
  return std::to_string(restored.value());
}

Result<std::string> plan_archive_duplicates(const Args& args, App&) {
  auto root = args.path_text("root");
  if (!root.ok()) return root.error();
  auto paths = args.text_list("paths");
  if (!paths.ok()) return paths.error();
  // Each copy's keeper, in the order of `paths`: a copy changed since the search is shown.
  auto keepers = args.optional_record<std::vector<std::string>>("keepers");
  if (!keepers.ok()) return keepers.error();
  if (!keepers->empty() && keepers->size() != paths->size()) {
    return args.refuse("keepers", "one keeper for each path");
  }
  auto plan = dedupe::plan_archive_duplicates(root.value(), paths.value(), keepers.value());
  if (!plan.ok()) return plan.error();
  return records::reorg_plan_to_json(plan.value());
}

}  // namespace dravolint::app::commands
