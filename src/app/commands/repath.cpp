// app/commands/repath.cpp: repath scripts for the references a rename or a move broke, made
// on the job pool from the folder, the standard and the change journal, and written where
// the user chose. Nothing here changes a drawing.
#include "app/app_state.h"
#include "app/commands/commands.h"
#include "app/data_paths.h"
#include "app/encode.h"
#include "app/run_job.h"
#include "app/settings_store.h"
#include "platform/file_write.h"
#include "records/ruleset.h"
#include "records/xref.h"
#include "repath/generate.h"
#include "rules/compile.h"

namespace dravolint::app::commands {

Result<std::string> xref_repath_script(const Args& args, App& app) {
  // The folder is looked at by the system, which would stop at a NUL and scan a shorter path.
  auto path = args.path_text("path");
  if (!path.ok()) return path.error();
  auto ruleset = args.record<records::Ruleset>("ruleset");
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
    return repath::generate_repath_script(path.value(), compiled.value(), mode, journal.value(),
                                          dwgread, generated_at.value());
  });
  if (!result.ok()) return result.error();
  return records::repath_result_to_json(result.value());
}

Result<std::uint64_t> write_repath_script(const std::string& path, const std::string& script) {
  auto written = platform::replace_file(path, script);
  if (!written.ok()) return Error{"write script: " + written.error().text};
  return static_cast<std::uint64_t>(script.size());
}

Result<std::string> save_repath_script(const Args& args, App&) {
  auto path = args.path("path");
  if (!path.ok()) return path.error();
  auto script = args.text("script");
  if (!script.ok()) return script.error();
  auto written = write_repath_script(path.value(), script.value());
  if (!written.ok()) return written.error();
  return json_text(written.value());
}

}  // namespace dravolint::app::commands
