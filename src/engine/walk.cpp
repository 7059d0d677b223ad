#include "engine/walk.h"

#include <set>

#include "engine/path_text.h"
#include "platform/fs.h"
#include "rules/compile.h"
#include "text/utf8.h"

namespace dravolint::engine {
namespace {

bool ignored(const rules::CompiledRuleset& ruleset, const std::string& name) {
  // A name that is not UTF-8 is tested with U+FFFD in place of its bad bytes; the path
  // itself keeps them.
  if (text::is_valid_utf8(name)) return rules::is_ignored(ruleset, name);
  return rules::is_ignored(ruleset, lossy_utf8(name));
}

}  // namespace

std::uint64_t walk_tree(const std::string& folder, const rules::CompiledRuleset& ruleset,
                        const std::function<void(std::string path)>& on_file) {
  std::uint64_t unreadable = 0;
  std::set<platform::FileId> entered;  // a bind mount can show one folder twice
  struct Pending {
    std::string path;
    bool is_start;
  };
  std::vector<Pending> pending{{folder, true}};
  while (!pending.empty()) {
    Pending next = std::move(pending.back());
    pending.pop_back();
    // The starting folder may be reached through a link; below it nothing is followed,
    // not even a folder swapped for a link since it was listed.
    auto listing = platform::list_folder(
        next.path, next.is_start ? platform::FinalLink::follow : platform::FinalLink::refuse);
    if (!listing.ok()) {
      ++unreadable;
      continue;
    }
    if (!entered.insert(listing->id).second) continue;
    for (platform::DirEntry& entry : listing->entries) {
      if (ignored(ruleset, entry.name)) continue;
      std::string path = join_path(next.path, entry.name);
      if (entry.is_folder) {
        pending.push_back({std::move(path), false});
      } else {
        on_file(std::move(path));
      }
    }
  }
  return unreadable;
}

std::vector<std::string> walk_files(const std::string& folder,
                                    const rules::CompiledRuleset& ruleset) {
  std::vector<std::string> files;
  walk_tree(folder, ruleset, [&](std::string path) { files.push_back(std::move(path)); });
  return files;
}

std::vector<std::string> list_folder_files(const std::string& folder,
                                           const rules::CompiledRuleset& ruleset) {
  std::vector<std::string> files;
  auto listing = platform::list_folder(folder, platform::FinalLink::follow);
  if (!listing.ok()) return files;
  for (const platform::DirEntry& entry : listing->entries) {
    if (entry.is_folder || ignored(ruleset, entry.name)) continue;
    files.push_back(join_path(folder, entry.name));
  }
  return files;
}

}  // namespace dravolint::engine
