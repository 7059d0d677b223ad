#include "platform/walk.h"

#include <algorithm>
#include <set>

#include "platform/path_text.h"
#include "text/utf8.h"

namespace dravolint::platform {

bool is_hidden_name(std::string_view name) {
  return name.starts_with('.') && text::is_valid_utf8(name);
}

bool holds_hidden_name(std::string_view relative) {
  for (const std::string_view name : path_components(relative)) {
    if (is_hidden_name(name)) return true;
  }
  return false;
}

bool keep_every_entry(std::string_view, EntryType) {
  return true;
}

namespace {

// Name order is the byte order of the names (capitals before small letters, non-ASCII
// last): a folder reads the same on every file system and every run, where the listing
// itself comes in whatever order the file system keeps (hash order on ext4).
void sort_by_name(std::vector<DirEntry>& entries) {
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
}

}  // namespace

std::uint64_t walk_tree(const std::string& folder, const WalkFilter& keep,
                        const std::function<void(WalkEntry entry)>& on_entry) {
  WalkHooks hooks;
  hooks.on_entry = on_entry;
  return walk_tree(folder, keep, hooks);
}

std::uint64_t walk_tree(const std::string& folder, const WalkFilter& keep, const WalkHooks& hooks) {
  std::uint64_t unreadable = 0;
  std::set<FileId> entered;  // a bind mount can show one folder twice
  struct Pending {
    std::string path;
    bool is_start;
  };
  std::vector<Pending> pending{{folder, true}};
  std::vector<std::string> subfolders;
  while (!pending.empty()) {
    Pending next = std::move(pending.back());
    pending.pop_back();
    if (hooks.on_folder_entered) {
      const FolderEntry entry = hooks.on_folder_entered(next.path);
      if (entry == FolderEntry::stop) break;
      if (entry == FolderEntry::pass_over) continue;
    }
    // The starting folder may be reached through a link (unless the caller refuses that);
    // below it nothing is followed, not even a folder swapped for a link since it was listed.
    auto listed = list_folder_open(next.path, next.is_start ? hooks.start_link : FinalLink::refuse);
    if (!listed.ok()) {
      ++unreadable;
      continue;
    }
    FolderListing& listing = listed->listing;
    if (!entered.insert(listing.id).second) continue;
    sort_by_name(listing.entries);
    if (hooks.on_folder_listed) hooks.on_folder_listed(next.path, *listed);
    listed->folder = Fd();  // what the caller did not take: the walk holds no folder open
    subfolders.clear();
    for (DirEntry& entry : listing.entries) {
      if (is_hidden_name(entry.name)) continue;
      if (entry.kind == EntryType::link) {
        std::string path = join_path(next.path, entry.name);
        if (is_folder(path)) {
          // A folder's door, judged as the folder it opens: an ignored folder's link is
          // ignored too.
          if (hooks.on_linked_folder && keep(entry.name, EntryType::folder)) {
            const std::size_t name_at = path.size() - entry.name.size();
            hooks.on_linked_folder(WalkEntry{std::move(path), name_at, EntryType::link});
          }
          continue;
        }
      }
      if (!keep(entry.name, entry.kind)) continue;
      std::string path = join_path(next.path, entry.name);
      if (entry.is_folder) {
        subfolders.push_back(std::move(path));
      } else {
        const std::size_t name_at = path.size() - entry.name.size();
        if (hooks.on_entry) hooks.on_entry(WalkEntry{std::move(path), name_at, entry.kind});
      }
    }
    // The last one pushed is listed next: subfolders go on in reverse name order.
    for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) {
      pending.push_back({std::move(*it), false});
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
  sort_by_name(listing->entries);
  for (const DirEntry& entry : listing->entries) {
    if (entry.is_folder || is_hidden_name(entry.name) || !keep(entry.name, entry.kind)) continue;
    std::string path = join_path(folder, entry.name);
    if (entry.kind == EntryType::link && is_folder(path)) continue;
    files.push_back(std::move(path));
  }
  return files;
}

}  // namespace dravolint::platform
