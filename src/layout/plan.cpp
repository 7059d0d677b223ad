#include "layout/plan.h"

#include <unordered_map>

#include "layout/place.h"
#include "platform/fs.h"
#include "platform/path_text.h"
#include "platform/walk.h"
#include "rules/compile.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::layout {

std::size_t utf16_length(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) {
    const text::CodePoint cp = text::decode_at(s, i);
    units += cp.valid && cp.value > 0xFFFF ? 2 : 1;
    i += cp.length;
  }
  return units;
}

Result<records::ReorgPlan> plan_reorg_worker(const std::string& root,
                                             const rules::CompiledRuleset& compiled,
                                             const records::Layout& layout,
                                             const records::Ruleset& ruleset) {
  // A NUL would cut the path at the system call and plan some other folder; a relative path
  // would mean whatever the process's working folder makes of it.
  if (!root.starts_with('/') || root.find('\0') != std::string::npos || !platform::is_folder(root))
    return Error{"Not a folder: " + text::lossy_utf8(root)};

  std::string base = root;  // the root without trailing slashes, for joining
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string prefix = base == "/" ? base : base + "/";

  const Placer placer(layout, ruleset);
  records::ReorgPlan plan;
  plan.root = text::lossy_utf8(root);
  const std::vector<std::string> files = platform::walk_files(root, rules::ignore_filter(compiled));
  plan.plans.reserve(files.size());
  // Each row's target below the root in lower case: the root is the same for every row.
  std::vector<std::string> keys;
  keys.reserve(files.size());
  std::unordered_map<std::string, std::uint32_t> claims;
  claims.reserve(files.size());

  for (const std::string& path : files) {
    if (!text::is_valid_utf8(path)) continue;
    std::string_view relative(path);
    relative.remove_prefix(std::min(root.size(), relative.size()));
    while (relative.starts_with('/')) relative.remove_prefix(1);

    records::PlannedMove row;
    row.file_name = std::string(platform::last_component(path));
    const std::vector<std::string> folders = placer.destination_folder(row.file_name);
    row.rel_new = folder_text(folders);
    std::string below = row.rel_new.empty() ? row.file_name : row.rel_new + "/" + row.file_name;
    row.new_path = prefix + below;
    row.moves = !platform::same_components(row.new_path, path);
    row.path_too_long = row.moves && utf16_length(row.new_path) > kWindowsPathLimit;
    row.rel_old = relative_folder_text(root, path);
    row.old_path = path;

    std::string key = text::to_lower(below);
    ++claims[key];
    keys.push_back(std::move(key));
    plan.plans.push_back(std::move(row));
  }

  for (std::size_t i = 0; i < plan.plans.size(); ++i) {
    records::PlannedMove& row = plan.plans[i];
    if (!row.moves) continue;
    // Presence without following links: a dangling link still holds the name.
    row.collision = claims[keys[i]] > 1 || platform::is_present(row.new_path);
  }
  plan.total = plan.plans.size();
  return plan;
}

}  // namespace dravolint::layout
