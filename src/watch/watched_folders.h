// watch/watched_folders.h: which folder each inotify watch descriptor stands for.
//
// The kernel names a change by a watch descriptor and an entry name; alerts name full
// paths. This map keeps both directions, spelled from the watched folder as it was given
// (so the paths in alerts are the paths the audit lists), and follows folders moved inside
// the tree: a moved folder keeps its watches, only their paths change. Pure: the caller
// adds and drops the kernel's watches and tells the map what it did.
//   watch::WatchedFolders folders;
//   if (!folders.add(wd, "/data/job-42/sheets")) ...  // the same folder, seen twice
//   if (const std::string* parent = folders.folder(change.wd)) ...
//   for (int wd : folders.remove_subtree(path)) notes.remove(wd);
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace dravolint::watch {

struct WatchedFolder {
  std::string path;
  int wd = -1;
  bool operator==(const WatchedFolder&) const = default;
};

class WatchedFolders {
 public:
  // The folder `wd` stands for; nullptr for a descriptor not (or no longer) known.
  const std::string* folder(int wd) const;
  // Whether a watch stands for `path`.
  bool watched(const std::string& path) const;
  // The kernel's watches held, each counted once, including one whose path a folder moved
  // onto it has taken over until the kernel drops it.
  std::size_t size() const { return folder_of_.size(); }
  // Every watched folder, in path order.
  std::vector<WatchedFolder> entries() const;

  // Records that `wd` watches `path`. False, changing nothing, when `wd` already stands for
  // another path: the kernel gives a folder one descriptor, so that is the same folder met
  // again under another path (a bind mount), and one watch is enough.
  bool add(int wd, const std::string& path);
  // Forgets `path` and every folder below it, and returns their descriptors for the caller
  // to drop.
  std::vector<int> remove_subtree(const std::string& path);
  // The folder at `from` was moved to `to`, inside the tree: it and every folder below it
  // keep their descriptors under their new paths.
  void move_subtree(const std::string& from, const std::string& to);
  // The kernel ended watch `wd`. Its path is forgotten only while it is still that watch's:
  // a folder moved onto it (replacing it) has taken the path over.
  void dropped(int wd);
  // Forgets every folder and returns every descriptor, for the caller to drop.
  std::vector<int> clear();

 private:
  std::unordered_map<int, std::string> folder_of_;
  std::map<std::string, int> wd_of_;  // sorted: a folder's subtree is one range
};

}  // namespace dravolint::watch
