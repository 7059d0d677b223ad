/*
 * Keeps two maps in step between inotify watch descriptors and folder paths: folder_of_ by
 * descriptor and wd_of_ by path. Each add, removal, rename and drop updates both. Subtree
 * operations reach a folder and everything below it through the path-sorted range from subtree.h.
 * remove_subtree and clear return the descriptors they forget.
 */
#include "watch/watched_folders.h"

#include <utility>

#include "watch/subtree.h"

namespace dravolint::watch {
namespace {

// The entries at `path` and below it.
std::vector<WatchedFolder> subtree(const std::map<std::string, int>& wd_of,
                                   const std::string& path) {
  std::vector<WatchedFolder> out;
  // The folder itself is taken apart, since below() covers only paths strictly under it; copying
  // into a vector lets callers erase from the map afterwards.
  if (auto it = wd_of.find(path); it != wd_of.end()) out.push_back({it->first, it->second});
  auto [first, last] = below(wd_of, path);
  for (auto it = first; it != last; ++it) out.push_back({it->first, it->second});
  return out;
}

}  // namespace

const std::string* WatchedFolders::folder(int wd) const {
  auto it = folder_of_.find(wd);
  return it == folder_of_.end() ? nullptr : &it->second;
}

bool WatchedFolders::watched(const std::string& path) const {
  return wd_of_.find(path) != wd_of_.end();
}

std::vector<WatchedFolder> WatchedFolders::entries() const {
  std::vector<WatchedFolder> out;
  out.reserve(wd_of_.size());
  for (const auto& [path, wd] : wd_of_) out.push_back({path, wd});
  return out;
}

bool WatchedFolders::add(int wd, const std::string& path) {
  auto known = folder_of_.find(wd);
  // A descriptor already tied to another path is refused with nothing changed; the same pair again
  // is accepted.
  if (known != folder_of_.end() && known->second != path) return false;
  folder_of_[wd] = path;
  wd_of_[path] = wd;
  return true;
}

std::vector<int> WatchedFolders::remove_subtree(const std::string& path) {
  std::vector<int> removed;
  for (const WatchedFolder& entry : subtree(wd_of_, path)) {
    folder_of_.erase(entry.wd);
    wd_of_.erase(entry.path);
    removed.push_back(entry.wd);
  }
  return removed;
}

void WatchedFolders::move_subtree(const std::string& from, const std::string& to) {
  for (WatchedFolder& entry : subtree(wd_of_, from)) {
    wd_of_.erase(entry.path);
    // Example: from "/a/b" to "/a/c", entry "/a/b/x" becomes "/a/c" + "/x" = "/a/c/x".
    std::string moved = to + entry.path.substr(from.size());
    wd_of_[moved] = entry.wd;
    folder_of_[entry.wd] = std::move(moved);
  }
}

void WatchedFolders::dropped(int wd) {
  auto it = folder_of_.find(wd);
  if (it == folder_of_.end()) return;
  // The path entry goes only if it still names this descriptor, since add may have pointed that
  // path at a newer one.
  if (auto by_path = wd_of_.find(it->second); by_path != wd_of_.end() && by_path->second == wd) {
    wd_of_.erase(by_path);
  }
  folder_of_.erase(it);
}

std::vector<int> WatchedFolders::clear() {
  std::vector<int> all;
  all.reserve(folder_of_.size());
  // Collected from folder_of_, which can hold descriptors whose path entry was re-pointed
  // elsewhere.
  for (const auto& [wd, path] : folder_of_) all.push_back(wd);
  folder_of_.clear();
  wd_of_.clear();
  return all;
}

}  // namespace dravolint::watch
