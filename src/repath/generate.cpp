/*
 * Builds the result for one repath job. A root that folder_refusal rejects is returned as the
 * error before anything is scanned. Otherwise the drawings under the root are scanned for
 * references, the edges are grouped by host, and new saved paths are planned in one mode. Batch
 * mode uses the renames the change log holds for one batch. Repair mode uses an index of the
 * folder's files, and normalize mode works from the root alone. The plan is then assembled with
 * the mode's name and the scan's counts.
 */
#include "repath/generate.h"

#include "journal/batch_renames.h"
#include "platform/folder_refusal.h"
#include "platform/path_text.h"
#include "repath/planner.h"

namespace dravolint::repath {
namespace {

// Whether a batch's root is the folder or lies inside it, compared component by component
// on this machine's paths.
bool batch_belongs(const std::string& batch_root, const std::string& root) {
  auto a = platform::normalize_lexically(batch_root);
  auto b = platform::normalize_lexically(root);
  // A path that cannot be normalized never matches, so its batch is refused as belonging
  // elsewhere.
  if (!a || !b) return false;
  // For example, a batch rooted at "/jobs/a/sub" belongs to root "/jobs/a", while "/jobs/b" does
  // not.
  return platform::same_components(*a, *b) || platform::lies_inside(*a, *b);
}

}  // namespace

Result<records::RepathResult> generate_repath_script(
    const std::string& root, const rules::CompiledRuleset& ruleset, const RepathMode& mode,
    const std::string& changelog_path, const std::optional<std::string>& dwgread_setting,
    const std::string& generated_at, std::chrono::milliseconds dwg_limit) {
  if (auto refused = platform::folder_refusal(root, root)) return Error{*refused};
  xref::HostScan scan = xref::scan_xref_hosts(root, ruleset, dwgread_setting, dwg_limit);
  const HostGroups groups = group_edges_by_host(std::move(scan.edges));
  RepathPlan plan;
  std::string mode_text;
  switch (mode.kind) {
    case RepathMode::Kind::batch: {
      mode_text = "batch";
      const std::string id = std::to_string(mode.batch_id);
      // The outer result carries a journal error; an empty optional inside it means the log has no
      // batch with this id.
      auto batch_root = journal::query_batch_root(changelog_path, mode.batch_id);
      if (!batch_root.ok()) return batch_root.error();
      if (!*batch_root) return Error{"Change-log batch #" + id + " was not found."};
      // This is checked before any rename is read, so renames from another folder's batch are
      // never planned here.
      if (!batch_belongs(**batch_root, root)) {
        return Error{"Batch #" + id + " was recorded for a different folder (" + **batch_root +
                     ") — pick a batch from this folder, or use Repair mode."};
      }
      auto pairs = journal::read_batch_renames(changelog_path, mode.batch_id);
      if (!pairs.ok()) return pairs.error();
      std::vector<PerformedRename> renames;
      for (auto& pair : *pairs)
        renames.push_back({std::move(pair.old_path), std::move(pair.new_path)});
      // Index by old path, by unique name, and by unique drawing stem, so the planner can repoint
      // both path and name matches.
      plan = plan_batch_repaths(groups, build_rename_index(renames));
      break;
    }
    case RepathMode::Kind::repair:
      mode_text = "repair";
      plan = plan_repair_repaths(groups, build_folder_file_index(root, ruleset));
      break;
    case RepathMode::Kind::normalize:
      mode_text = "normalize";
      plan = plan_normalize_repaths(groups, root);
      break;
  }
  records::RepathResult result = assemble_repath_result(
      std::move(plan), mode_text, generated_at, scan.dwg_hosts_skipped, scan.dwgread_available);
  // A drawing that could not be read has none of its references in the plan: the answer
  // names it, as the reference map does.
  result.hosts_scanned = scan.hosts_scanned;
  // These counts and names come straight from the scan, not from the plan.
  result.hosts_unreadable = scan.hosts_unreadable;
  result.unreadable = std::move(scan.unreadable);
  return result;
}

}  // namespace dravolint::repath
