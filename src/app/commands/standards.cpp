// app/commands/standards.cpp: the store of standards, the standard tester, the templates and
// learning a standard from example names or from a folder (the latter on the job pool).
#include "app/commands/commands.h"
#include "app/data_paths.h"
#include "app/encode.h"
#include "app/folder_label.h"
#include "app/run_job.h"
#include "infer/learn.h"
#include "library/store.h"
#include "records/audit.h"
#include "records/command_args.h"
#include "records/ruleset.h"
#include "rules/builtins.h"
#include "rules/compile.h"
#include "rules/name_check.h"

namespace dravolint::app::commands {

namespace {

// For the commands that write rulesets.json: the data folder is made private first.
Result<std::string> writable_rulesets_path(App& app) {
  return data_file_for_writing(app, "rulesets.json");
}

// The store as the page receives it, naming a damaged file set aside on the way.
Result<std::string> store_json(Result<records::RulesetStore> store, const std::string& path) {
  if (!store.ok()) return store.error();
  return with_set_aside_note(records::ruleset_store_to_json(std::move(store.value())), path);
}

}  // namespace

Result<std::string> list_rulesets(const Args&, App& app) {
  auto path = rulesets_path(app);
  if (!path.ok()) return path.error();
  library::RulesetStoreLoad load = library::load_ruleset_store_reporting(path.value());
  // A file that did not read, held by another writer: the built-ins are not the user's.
  if (load.unread) return *load.unread;
  // A file left in place for now, read in part: the standards that read, those left out named.
  if (!load.set_aside_path && !load.left_out.empty()) {
    return with_left_out_in_place(records::ruleset_store_to_json(std::move(load.store)),
                                  load.left_out);
  }
  return store_json(std::move(load.store), path.value());
}

Result<std::string> save_ruleset(const Args& args, App& app) {
  auto ruleset = args.record<records::Ruleset>("ruleset");
  if (!ruleset.ok()) return ruleset.error();
  auto path = writable_rulesets_path(app);
  if (!path.ok()) return path.error();
  return store_json(library::save_ruleset(path.value(), std::move(ruleset.value())), path.value());
}

Result<std::string> delete_ruleset(const Args& args, App& app) {
  auto name = args.text("name");
  if (!name.ok()) return name.error();
  auto path = writable_rulesets_path(app);
  if (!path.ok()) return path.error();
  return store_json(library::delete_ruleset(path.value(), name.value()), path.value());
}

Result<std::string> set_active_ruleset(const Args& args, App& app) {
  auto name = args.text("name");
  if (!name.ok()) return name.error();
  auto path = writable_rulesets_path(app);
  if (!path.ok()) return path.error();
  return store_json(library::set_active_ruleset(path.value(), name.value()), path.value());
}

Result<std::string> export_ruleset(const Args& args, App& app) {
  auto name = args.text("name");
  if (!name.ok()) return name.error();
  auto out_path = args.path("path");
  if (!out_path.ok()) return out_path.error();
  auto exported_at = args.optional_text("exportedAt");
  if (!exported_at.ok()) return exported_at.error();
  auto path = rulesets_path(app);
  if (!path.ok()) return path.error();
  auto exported = library::export_ruleset(path.value(), name.value(), out_path.value(),
                                          exported_at.value(), std::string(DRAVOLINT_VERSION));
  if (!exported.ok()) return exported.error();
  return json_null();
}

Result<std::string> import_ruleset(const Args& args, App& app) {
  auto file_path = args.path("path");
  if (!file_path.ok()) return file_path.error();
  auto path = writable_rulesets_path(app);
  if (!path.ok()) return path.error();
  return store_json(library::import_ruleset(path.value(), file_path.value()), path.value());
}

Result<std::string> evaluate_name(const Args& args, App&) {
  auto ruleset = args.record<records::Ruleset>("ruleset");
  if (!ruleset.ok()) return ruleset.error();
  auto typed = args.text("name");
  if (!typed.ok()) return typed.error();
  auto check = rules::check_sample_name(typed.value(), ruleset.value());
  if (!check.ok()) return check.error();
  return records::name_check_to_json(check.value());
}

Result<std::string> list_templates(const Args&, App&) {
  return records::ruleset_list_to_json(rules::list_templates());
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

Result<std::string> infer_ruleset_from_names(const Args& args, App&) {
  auto names = args.text_list("names");
  if (!names.ok()) return names.error();
  auto learnt = infer::infer_ruleset_from_names(names.value());
  if (!learnt.ok()) return learnt.error();
  return infer::infer_result_to_json(learnt.value());
}

}  // namespace dravolint::app::commands
