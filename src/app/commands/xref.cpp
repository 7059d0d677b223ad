// app/commands/xref.cpp: the reference commands (repath scripts are in commands/repath.cpp).
// Each decodes, compiles the standard where it needs one, reads the dwgread_path setting
// afresh, runs its one job and answers the job's result or its own error text; nothing here
// changes a drawing or any file of the folder.
#include "records/xref.h"

#include "app/app_state.h"
#include "app/commands/commands.h"
#include "app/encode.h"
#include "app/run_job.h"
#include "app/settings_store.h"
#include "dedupe/finder.h"
#include "platform/link_move.h"
#include "platform/path_text.h"
#include "records/command_args.h"
#include "repath/move_impact.h"
#include "rules/compile.h"
#include "xref/dwgread.h"
#include "xref/graph.h"

namespace dravolint::app::commands {

Result<std::string> xref_graph(const Args& args, App& app) {
  auto path = args.path_text("path");
  if (!path.ok()) return path.error();
  auto ruleset = args.record<records::Ruleset>("ruleset");
  if (!ruleset.ok()) return ruleset.error();
  auto compiled = rules::compile_ruleset(ruleset.value());
  if (!compiled.ok()) return compiled.error();
  const std::optional<std::string> dwgread = load_settings(app).dwgread_path;
  auto graph = run_job("xref graph task failed: ", [&] {
    return xref::build_xref_graph(path.value(), compiled.value(), dwgread);
  });
  if (!graph.ok()) return graph.error();
  return records::xref_graph_to_json(graph.value());
}

namespace {

// The links of the folder the moves would leave leading nowhere, each with the file it leads to.
std::vector<records::XrefLinkBreak> links_left_behind(const platform::LinksInTree& links,
                                                      const std::vector<records::MoveItem>& items) {
  std::vector<platform::LinkedMove> moves;
  moves.reserve(items.size());
  for (const records::MoveItem& item : items) moves.push_back({item.old_path, item.new_path});
  std::vector<records::XrefLinkBreak> broken;
  for (const platform::LinkBreak& held : links.breaks(moves)) {
    if (held.moved_link) continue;  // a link that moves itself is the batch's own row
    for (const std::string& link : held.links)
      broken.push_back({platform::path_as_text(link), items[held.move].old_path});
  }
  return broken;
}

}  // namespace

Result<std::string> xref_impact(const Args& args, App& app) {
  auto path = args.path_text("path");
  if (!path.ok()) return path.error();
  auto ruleset = args.record<records::Ruleset>("ruleset");
  if (!ruleset.ok()) return ruleset.error();
  auto targets = args.text_list("targets");
  if (!targets.ok()) return targets.error();
  // Optional: every planned move of the batch, hosts included; without it a reference is
  // warned whenever its file is about to change.
  auto moves = args.optional_record<std::vector<records::MoveItem>>("moves");
  if (!moves.ok()) return moves.error();
  // Optional: the batch's kind ("rename", "reorg", "archive"). Only an archive batch sets
  // hosts aside in the folder's own _archive, where the links they lose are not warned.
  auto kind = args.optional_text("kind");
  if (!kind.ok()) return kind.error();
  const std::string archive_folder = kind.value() == std::optional<std::string>("archive")
                                         ? platform::join_path(path.value(), dedupe::kArchiveFolder)
                                         : std::string();
  auto compiled = rules::compile_ruleset(ruleset.value());
  if (!compiled.ok()) return compiled.error();
  const std::optional<std::string> dwgread = load_settings(app).dwgread_path;
  auto impact = run_job("xref impact task failed: ", [&] {
    std::vector<records::XrefEdge> edges;
    platform::LinksInTree links(path.value());
    auto found = xref::analyse_xref_impact(path.value(), compiled.value(), targets.value(), dwgread,
                                           xref::kDwgConversionLimit, &edges, &links);
    if (found.ok()) {
      repath::keep_breaking_references(found.value(), moves.value());
      // A host that moves away from the drawings it references breaks those too.
      repath::add_references_left_behind(found.value(), edges, moves.value(), archive_folder);
      // A link left where it is by the file it leads to breaks as surely as a reference.
      if (!moves.value().empty()) found->broken_links = links_left_behind(links, moves.value());
    }
    return found;
  });
  if (!impact.ok()) return impact.error();
  return records::xref_impact_to_json(impact.value());
}

Result<std::string> verify_dwgread(const Args& args, App&) {
  auto path = args.path_text("path");
  if (!path.ok()) return path.error();
  auto probed = run_job("verify task failed: ", [&] { return xref::probe_dwgread(path.value()); });
  if (!probed.ok()) return probed.error();
  return json_text(Json(probed.value()));
}

}  // namespace dravolint::app::commands
