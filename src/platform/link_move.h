// platform/link_move.h: whether a symbolic link still leads to its file once moved.
//
// A link's target is text, read from the folder the link stands in: "../../Shared/plan.dwg"
// names another file, or nothing, once the link stands one level deeper. A move of a link is
// only sound where it leads to the very same file from its new folder.
//   if (platform::link_after_move(old_path, new_folder) == platform::LinkMove::leads_elsewhere)
//     ...;  // leave it where it is
#pragma once
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/walk.h"

namespace dravolint::platform {

enum class LinkMove {
  not_a_link,      // `path` is no symbolic link (or is gone): nothing to keep
  same_target,     // from the new folder it reaches the file it reaches now
  leads_elsewhere  // from the new folder it would reach another file, or nothing
};

// What becomes of the link at `path` (never followed itself) when it stands in `new_folder`
// under any name. A target written as an absolute path means the same from anywhere. A
// relative one is resolved from `new_folder` as the system will: through the folders that
// stand, and through the levels a move would make there (real folders, empty but for what
// the move puts in them). A link that leads nowhere now is kept only within its own folder.
LinkMove link_after_move(const std::string& path, const std::string& new_folder);

// One move of a batch: what stands at `old_path` goes to `new_path` (both as the walk of the
// tree spells them: the root as given, then the names below it).
struct LinkedMove {
  std::string old_path;
  std::string new_path;
};

// A move of a batch that would leave a link leading elsewhere, or nowhere, once the whole
// batch is done.
struct LinkBreak {
  std::size_t move = 0;  // its index in the batch's moves
  // true: the move is itself a link that would no longer reach what it reaches now; false: a
  // link that stays leads to what moves (or to a folder the batch would empty and remove).
  bool moved_link = false;
  std::vector<std::string> links;  // the latter: the links that would break, in byte order
};

// The links of one tree, met by a walk the caller makes anyway, and what a batch of moves
// does to them. Each link is read once when noted. A link is judged by where what it names
// will be once the batch is done, not by the disk as it stands: a link that moves with its
// drawing into one folder still opens it, and one left behind by its drawing does not.
//   LinksInTree links(root);
//   walk_tree(root, keep, {.on_entry = [&](WalkEntry e) { links.note(e); ... },
//                          .on_linked_folder = [&](WalkEntry e) { links.note(e); }});
//   for (const LinkBreak& b : links.breaks(moves)) ...;
class LinksInTree {
 public:
  explicit LinksInTree(const std::string& root);

  // Notes one entry a walk of the root handed on (a file, a link to a file or to nothing) or a
  // link to a folder it passed over. Every entry counts: a folder the batch empties of all
  // its entries is removed with the batch.
  void note(const WalkEntry& entry);

  // Whether `path` is a link note() was given: breaks() judges only those.
  bool knows_link(const std::string& path) const;

  // The moves of `moves` (one batch) that must not happen, each once, found again until none
  // more: holding one move back can leave another one's link behind. A link to what stays is
  // judged as link_after_move judges it; a link to what moves must reach it where it goes.
  // Empty when the tree holds no link.
  std::vector<LinkBreak> breaks(const std::vector<LinkedMove>& moves) const;

  // The files inside the root that links of the tree lead to, spelt as walked (links to
  // folders left out): a rename in place of any of them leaves its link leading nowhere.
  std::set<std::string> files_named() const;

 private:
  struct Link {
    std::string path;
    std::string text;                  // as read, once
    std::optional<std::string> names;  // what its text names inside the root, spelt as walked
    bool to_folder = false;            // a link to a folder (its whole path resolved)
  };

  std::optional<std::string> inside_root(const std::string& resolved) const;

  std::string prefix_;           // the root as given, with one "/" after it
  std::string resolved_prefix_;  // the same, links resolved
  std::vector<Link> links_;
  std::set<std::string> link_paths_;                      // every link's path, for knows_link
  std::map<std::string, std::size_t> entries_by_folder_;  // what the walk met, by folder
};

}  // namespace dravolint::platform
