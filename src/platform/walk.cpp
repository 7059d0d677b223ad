#include "platform/walk.h"

#include <set>

#include "platform/path_text.h"

namespace dravolint::platform {

bool keep_every_entry(std::string_view, EntryType) {
  return true;
}

std::uint64_t walk_tree(const std::string& folder, const WalkFilter& keep,
                        const std::function<void(WalkEntry entry)>& on_entry) {
  std::uint64_t unreadable = 0;
  std::set<FileId> entered;  // a bind mount can show one folder twice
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
    auto listing = list_folder(next.path, next.is_start ? FinalLink::follow : FinalLink::refuse);
    if (!listing.ok()) {
      ++unreadable;
      continue;
    }
    if (!entered.insert(listing->id).second) continue;
    for (DirEntry& entry : listing->entries) {
      if (!keep(entry.name, entry.kind)) continue;
      std::string path = join_path(next.path, entry.name);
      if (entry.is_folder) {
        pending.push_back({std::move(path), false});
      } else {
        const std::size_t name_at = path.size() - entry.name.size();
        on_entry(WalkEntry{std::move(path), name_at, entry.kind});
      }
    }
  }
  return unreadable;
}

std::vector<std::string> walk_files(const std::string& folder, const WalkFilter& keep) {
  std::vector<std::string> files;
  walk_tree(folder, keep, [&](WalkEntry entry) { files.push_back(std::move(entry.path)); });
  return files;
}

std::vector<std::string> list_folder_files(const std::string& folder, const WalkFilter& keep) {
  std::vector<std::string> files;
  auto listing = list_folder(folder, FinalLink::follow);
  if (!listing.ok()) return files;
  for (const DirEntry& entry : listing->entries) {
    if (entry.is_folder || !keep(entry.name, entry.kind)) continue;
    files.push_back(join_path(folder, entry.name));
  }
  return files;
}

}  // namespace dravolint::platform
