#include "dedupe/archive_plan.h"

#include <unordered_map>

#include "dedupe/finder.h"
#include "platform/folder_refusal.h"
#include "platform/fs.h"
#include "platform/move_holds.h"
#include "platform/path_text.h"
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

}  // namespace

Result<records::ReorgPlan> plan_archive_duplicates(const std::string& root,
                                                   const std::vector<std::string>& paths) {
  if (auto refused = platform::folder_refusal(root, text::lossy_utf8(root))) return Error{*refused};
  records::ReorgPlan plan;
  plan.root = root;
  const std::optional<std::string> base =
      platform::is_acceptable_path(root) ? platform::normalize_lexically(root) : std::nullopt;
  if (!base) return plan;  // a relative root holds nothing we can place safely
  const std::string prefix = platform::join_path(*base, "");
  const std::string archive = platform::join_path(*base, kArchiveFolder);

  std::unordered_map<std::string, int> targets;
  for (const std::string& path : paths) {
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
    plan.plans.push_back(std::move(row));
  }
  platform::MoveHolds holds;
  for (records::PlannedMove& row : plan.plans) {
    // Presence without following links: a dangling link at the target still holds its name.
    // A name no rename may write (a folder's or the file's, "a:b" from a Linux user) blocks
    // the move too: the archive would write it anew.
    // The first reason that holds is the one the page names.
    if (platform::holds_invalid_name(row.rel_new) || platform::is_invalid_new_name(row.file_name))
      row.reason = "invalid name";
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
  plan.total = plan.plans.size();
  return plan;
}

}  // namespace dravolint::dedupe
