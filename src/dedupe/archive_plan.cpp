#include "dedupe/archive_plan.h"

#include <unordered_map>

#include "dedupe/finder.h"
#include "platform/file_stream.h"
#include "platform/folder_refusal.h"
#include "platform/fs.h"
#include "platform/link_move.h"
#include "platform/move_holds.h"
#include "platform/path_text.h"
#include "platform/walk.h"
#include "text/utf8.h"

namespace dravolint::dedupe {
namespace {

constexpr std::string_view kRootLabel = "(root)";

std::size_t utf16_units(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) {
    const text::CodePoint cp = text::decode_at(s, i);
    units += cp.valid && cp.value >= 0x10000 ? 2 : 1;
    i += cp.length;
  }
  return units;
}

// Holds back each copy whose move would leave a link leading elsewhere or nowhere once the
// whole archive is done: a copy that is itself a link and would no longer reach its file
// ("link target"), or a copy a staying link leads to ("breaks link", the links named).
void hold_back_link_breaks(const platform::LinksInTree& links,
                           std::vector<records::PlannedMove>& rows) {
  std::vector<std::size_t> moving;
  std::vector<platform::LinkedMove> moves;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].moves || rows[i].collision) continue;
    moving.push_back(i);
    moves.push_back({rows[i].old_path, rows[i].new_path});
  }
  for (platform::LinkBreak& held : links.breaks(moves)) {
    records::PlannedMove& row = rows[moving[held.move]];
    row.reason = held.moved_link ? "link target" : "breaks link";
    if (!held.moved_link) row.links = std::move(held.links);
    row.collision = true;
  }
}

}  // namespace

bool still_same_as_keeper(const std::string& copy, const std::string& keeper) {
  auto a = platform::open_regular_file(copy, /*follow_final_link=*/false);
  if (!a.ok()) return false;
  auto b = platform::open_regular_file(keeper, /*follow_final_link=*/false);
  return b.ok() && platform::same_bytes(*a, *b);
}

Result<records::ReorgPlan> plan_archive_duplicates(const std::string& root,
                                                   const std::vector<std::string>& paths,
                                                   const std::vector<std::string>& keepers) {
  if (auto refused = platform::folder_refusal(root, text::lossy_utf8(root))) return Error{*refused};
  records::ReorgPlan plan;
  plan.root = root;
  const std::optional<std::string> base =
      platform::is_acceptable_path(root) ? platform::normalize_lexically(root) : std::nullopt;
  if (!base) return plan;  // a relative root holds nothing we can place safely
  const std::string prefix = platform::join_path(*base, "");
  const std::string archive = platform::join_path(*base, kArchiveFolder);

  std::unordered_map<std::string, int> targets;
  std::vector<bool> changed;  // by row
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    if (!platform::is_acceptable_path(path)) continue;
    const std::optional<std::string> normal = platform::normalize_lexically(path);
    if (!normal || !platform::lies_inside(*normal, *base)) continue;
    const std::string relative = normal->substr(prefix.size());
    const std::string_view name = platform::last_component(relative);
    if (name.empty()) continue;
    const std::string_view folder =
        std::string_view(relative).substr(0, relative.size() - name.size());  // "" or "a/b/"

    records::PlannedMove row;
    row.old_path = path;
    row.new_path = platform::join_path(archive, relative);
    row.file_name = std::string(name);
    row.rel_old =
        folder.empty() ? std::string(kRootLabel) : std::string(folder.substr(0, folder.size() - 1));
    row.rel_new = folder.empty() ? std::string(kArchiveFolder)
                                 : platform::join_path(kArchiveFolder, row.rel_old);
    row.moves = true;
    row.path_too_long = utf16_units(row.new_path) >= kLongPathUnits;
    ++targets[row.new_path];
    changed.push_back(i < keepers.size() && !still_same_as_keeper(path, keepers[i]));
    plan.plans.push_back(std::move(row));
  }
  platform::MoveHolds holds;
  for (std::size_t i = 0; i < plan.plans.size(); ++i) {
    records::PlannedMove& row = plan.plans[i];
    // Presence without following links: a dangling link at the target still holds its name.
    // A name no rename may write (a folder's or the file's, "a:b" from a Linux user) blocks
    // the move too: the archive would write it anew.
    // The first reason that holds is the one the page names.
    if (changed[i])
      row.reason = "changed";
    else if (platform::holds_invalid_name(row.rel_new) ||
             platform::is_invalid_new_name(row.file_name))
      row.reason = "invalid name";
    else if (platform::holds_hidden_name(row.rel_new) || platform::is_hidden_name(row.file_name))
      row.reason = "hidden name";
    else if (platform::is_present(row.new_path))
      row.reason = "name taken";
    else if (targets[row.new_path] > 1)
      row.reason = "same target";
    // A copy the archive would fail to move (open in CAD, held by the system) is left out
    // before the user confirms, not counted and then skipped.
    else if (auto held = holds.of(row.old_path, row.new_path))
      row.reason = held->reason;
    row.collision = !row.reason.empty();
  }
  // The links that lead to the copies may stand anywhere in the tree: the search's walk is
  // long over, so the archive's dry run lists the tree once more, reading only the links.
  platform::LinksInTree links(*base);
  platform::WalkHooks hooks;
  hooks.on_entry = [&](platform::WalkEntry e) { links.note(e); };
  hooks.on_linked_folder = [&](platform::WalkEntry e) { links.note(e); };
  platform::walk_tree(*base, platform::keep_every_entry, hooks);
  hold_back_link_breaks(links, plan.plans);
  plan.total = plan.plans.size();
  return plan;
}

}  // namespace dravolint::dedupe
