// app/commands/layouts.cpp: the store of folder layouts, the layout preview and the
// reorganisation dry run.
#include "app/commands/commands.h"
#include "app/data_paths.h"
#include "app/encode.h"
#include "app/run_job.h"
#include "layout/layout.h"
#include "layout/place.h"
#include "layout/plan.h"
#include "layout/store.h"
#include "records/command_args.h"
#include "records/layout.h"
#include "records/reorg.h"
#include "records/ruleset.h"
#include "rules/compile.h"

namespace dravolint::app::commands {

namespace {

// The store as the page receives it, naming a damaged file set aside on the way.
Result<std::string> store_json(Result<records::LayoutStore> store, const std::string& path) {
  // An error from reading or changing the store passes through unchanged; only a store that read
  // gets the note about a damaged file set aside.
  if (!store.ok()) return store.error();
  return with_set_aside_note(records::layout_store_to_json(std::move(store.value())), path);
}

}  // namespace

// Lists the stored layouts; a partial read and a set-aside file are reported in different ways.
Result<std::string> list_layouts(const Args&, App& app) {
  auto path = layouts_path(app);
  if (!path.ok()) return path.error();
  std::vector<std::string> left_out;
  auto store = layout::read_layout_store(path.value(), &left_out);
  if (!store.ok()) return store.error();
  // A file left in place for now, read in part: the layouts that read, those left out named.
  if (!left_out.empty()) {
    return with_left_out_in_place(records::layout_store_to_json(std::move(store.value())),
                                  left_out);
  }
  return store_json(std::move(store), path.value());
}

// The layout is decoded before the store's path is sought, so a malformed layout is refused first;
// like delete and set-active, the answer is the whole store after the change.
Result<std::string> save_layout(const Args& args, App& app) {
  auto layout = args.record<records::Layout>("layout");
  if (!layout.ok()) return layout.error();
  auto path = layouts_path(app);
  if (!path.ok()) return path.error();
  return store_json(layout::save_layout_in_store(path.value(), layout.value()), path.value());
}

Result<std::string> delete_layout(const Args& args, App& app) {
  auto name = args.text("name");
  if (!name.ok()) return name.error();
  auto path = layouts_path(app);
  if (!path.ok()) return path.error();
  return store_json(layout::delete_layout_from_store(path.value(), name.value()), path.value());
}

Result<std::string> set_active_layout(const Args& args, App& app) {
  auto name = args.text("name");
  if (!name.ok()) return name.error();
  auto path = layouts_path(app);
  if (!path.ok()) return path.error();
  return store_json(layout::set_active_layout_in_store(path.value(), name.value()), path.value());
}

// Previews which folder each name would land in; no file is touched and no job is run.
Result<std::string> preview_layout(const Args& args, App&) {
  // The folder the dry run would plan, when one is shared: its folders' spellings count.
  auto given = args.optional_text("path");
  if (!given.ok()) return given.error();
  std::string root;
  // A given path is decoded again with the stricter path decoding; with no path, root stays empty.
  if (given->has_value()) {
    auto path = args.path("path");
    if (!path.ok()) return path.error();
    root = std::move(path.value());
  }
  auto layout = args.record<records::Layout>("layout");
  if (!layout.ok()) return layout.error();
  auto ruleset = args.record<records::Ruleset>("ruleset");
  if (!ruleset.ok()) return ruleset.error();
  auto names = args.text_list("names");
  if (!names.ok()) return names.error();
  std::vector<std::string> folders =
      layout::preview_folders(names.value(), layout.value(), ruleset.value(), root);
  std::vector<records::LayoutPreviewRow> rows;
  rows.reserve(names->size());
  // Pairs names and folders by index, so preview_folders must return one folder per name: names
  // ["a.dwg","b.dwg"] with folders ["X","Y"] give rows {a.dwg,X} and {b.dwg,Y}. The names are
  // moved out because they are not read afterwards.
  for (std::size_t i = 0; i < names->size(); ++i) {
    rows.push_back({std::move((*names)[i]), std::move(folders[i])});
  }
  return records::layout_preview_to_json(rows);
}

// Every check runs before the job pool: path, ruleset, layout, compiling the ruleset, then
// validating the layout. A failure at any step answers its own error and plans nothing.
Result<std::string> plan_reorg(const Args& args, App&) {
  auto path = args.path_text("path");
  if (!path.ok()) return path.error();
  auto ruleset = args.record<records::Ruleset>("ruleset");
  if (!ruleset.ok()) return ruleset.error();
  auto layout = args.record<records::Layout>("layout");
  if (!layout.ok()) return layout.error();
  auto compiled = rules::compile_ruleset(ruleset.value());
  if (!compiled.ok()) return compiled.error();
  if (Status valid = layout::validate_layout(layout.value()); !valid.ok()) return valid.error();
  // The worker gets both the compiled rules and the raw ruleset; if the job dies, its error
  // carries this prefix.
  auto planned = run_job("reorg planning failed: ", [&] {
    return layout::plan_reorg_worker(path.value(), compiled.value(), layout.value(),
                                     ruleset.value());
  });
  if (!planned.ok()) return planned.error();
  return records::reorg_plan_to_json(planned.value());
}

}  // namespace dravolint::app::commands
