// app/commands/xref.cpp: the reference commands. Each decodes, compiles the standard where it
// needs one, reads the dwgread_path setting afresh, runs its one job and answers the job's
// result or its own error text; nothing here changes a drawing or any file of the folder.
#include "app/app_state.h"
#include "app/commands/commands.h"
#include "app/encode.h"
#include "app/data_paths.h"
#include "app/settings_store.h"
#include "records/command_args.h"
#include "records/xref.h"
#include "rules/compile.h"
#include "repath/generate.h"
#include "xref/dwgread.h"
#include "xref/graph.h"

namespace dravolint::app::commands {

Result<std::string> xref_graph(const Args& args, App& app) {
  auto path = args.text("path");
  if (!path.ok()) return path.error();
  auto ruleset = args.record("ruleset", records::ruleset_from_command_arg);
  if (!ruleset.ok()) return ruleset.error();
  auto compiled = rules::compile_ruleset(ruleset.value());
  if (!compiled.ok()) return compiled.error();
  const std::optional<std::string> dwgread = load_settings(app).dwgread_path;
  auto graph = run_job("xref graph task failed: ",
                       [&] { return xref::build_xref_graph(path.value(), compiled.value(), dwgread); });
  if (!graph.ok()) return graph.error();
  return records::xref_graph_to_json(graph.value());
}

Result<std::string> xref_impact(const Args& args, App& app) {
  auto path = args.text("path");
  if (!path.ok()) return path.error();
  auto ruleset = args.record("ruleset", records::ruleset_from_command_arg);
  if (!ruleset.ok()) return ruleset.error();
  auto targets = args.text_list("targets");
  if (!targets.ok()) return targets.error();
  auto compiled = rules::compile_ruleset(ruleset.value());
  if (!compiled.ok()) return compiled.error();
  const std::optional<std::string> dwgread = load_settings(app).dwgread_path;
  auto impact = run_job("xref impact task failed: ", [&] {
    return xref::analyse_xref_impact(path.value(), compiled.value(), targets.value(), dwgread);
  });
  if (!impact.ok()) return impact.error();
  return records::xref_impact_to_json(impact.value());
}

Result<std::string> xref_repath_script(const Args& args, App& app) {
  auto path = args.text("path");
  if (!path.ok()) return path.error();
  auto ruleset = args.record("ruleset", records::ruleset_from_command_arg);
  if (!ruleset.ok()) return ruleset.error();
  auto mode_text = args.text("mode");
  if (!mode_text.ok()) return mode_text.error();
  auto batch_id = args.optional_whole_number("batchId");
  if (!batch_id.ok()) return batch_id.error();
  auto generated_at = args.text("generatedAt");
  if (!generated_at.ok()) return generated_at.error();
  // The checks in their order: standard, journal location, mode, batch id.
  auto compiled = rules::compile_ruleset(ruleset.value());
  if (!compiled.ok()) return compiled.error();
  const std::optional<std::string> dwgread = load_settings(app).dwgread_path;
  auto journal = changelog_path(app);
  if (!journal.ok()) return journal.error();
  repath::RepathMode mode;
  if (mode_text.value() == "batch") {
    if (!batch_id.value()) return Error{"batch mode needs a batch_id"};
    mode = {repath::RepathMode::Kind::batch, *batch_id.value()};
  } else if (mode_text.value() == "repair") {
    mode.kind = repath::RepathMode::Kind::repair;
  } else if (mode_text.value() == "normalize") {
    mode.kind = repath::RepathMode::Kind::normalize;
  } else {
    return Error{"unknown repath mode: " + mode_text.value()};
  }
  auto result = run_job("xref repath task failed: ", [&] {
    return repath::generate_repath_script(path.value(), compiled.value(), mode, journal.value(), dwgread,
                                          generated_at.value());
  });
  if (!result.ok()) return result.error();
  return records::repath_result_to_json(result.value());
}

Result<std::string> verify_dwgread(const Args& args, App&) {
  auto path = args.text("path");
  if (!path.ok()) return path.error();
  auto probed = run_job("verify task failed: ", [&] { return xref::probe_dwgread(path.value()); });
  if (!probed.ok()) return probed.error();
  return json_text(Json(probed.value()));
}

}  // namespace dravolint::app::commands
