// journal/file_ops.h: the file-system decisions that apply, move batches and undo share.
// Private to journal/.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cad_files.h"
#include "platform/composed_names.h"
#include "platform/folder_identity.h"
#include "platform/fs.h"
#include "platform/path_text.h"
#include "result.h"
#include "text/utf8.h"

namespace dravolint::journal {

using platform::is_acceptable_path;
using platform::join_path;
using platform::last_component;
using platform::lies_inside;
using platform::normalize_lexically;
using platform::parent_folder;
using platform::same_components;
using text::lossy_utf8;

// True when `from` and `to` differ only in letter case and name one and the same file
// (a file system that ignores case). Decided by the disk, never by text alone: on a file
// system that keeps case, plan.DWG and plan.dwg are two files. Within one folder, by what the
// folder lists (platform::is_other_case_of_same_entry: exFAT through FUSE gives each
// spelling its own inode number); across folders, by identity.
bool is_case_change_of_same_file(const std::string& from, const std::string& to);

// `path` with each ".." taken as the system takes it: from the folder the path before it
// reaches, links followed ("D/link/../x" names x beside the link's target, not D/x). Paths
// without ".." come back as they are. Every check, place and move of a batch then names the
// same file.
std::string with_climbs_resolved(const std::string& path);

// The keyword of a refused move, from the system's error number (records::NotDone).
std::string refusal_reason(int os_errno);

// `path` resolved through every link, or as written when it cannot be resolved.
std::string canonical_or_written(const std::string& path);

// The folders of a batch's root that files move from and into, each reached from the root one
// level at a time from the root's descriptor without following a link. A folder is made
// there, or nowhere: a link swapped in for a level at any moment is refused instead of
// followed, so nothing is ever made outside the root, and a file then moves between the
// folders held open, not between whatever their paths name by then.
class FoldersBeneathRoot {
 public:
  using Held = std::shared_ptr<const platform::OpenFolder>;
  // Hears of each folder made or removed beneath the root (by lexical path), with the
  // identity it has (made) or had (removed): the journal keeps what the program did to
  // folders (journal/folder_log.h).
  struct Events {
    std::function<void(const std::string& path, const platform::FolderIdentity& id)> made;
    std::function<void(const std::string& path, const platform::FolderIdentity& id)> removed;
  };

  // `root` is opened once, as its user named it (links in its own path followed). With
  // `expected` (the identity the journal recorded, journal/rows.h), a folder there that is
  // not that very folder (swapped for another, a copy, another disk) is refused: nothing
  // beneath it is reached, and root_replaced() says so.
  explicit FoldersBeneathRoot(const std::string& root, std::string expected = {});

  // The identity of the root held open; nullopt when it could not be opened.
  std::optional<platform::FolderIdentity> root_id() const { return root_identity_; }

  // The identity of a folder held open beneath the root, its disk's part asked once per disk.
  platform::FolderIdentity identity(const platform::OpenFolder& folder) {
    return disks_.identity(folder);
  }

  // True when the folder at the root's path is not the one expected.
  bool root_replaced() const { return replaced_; }
  // Marks the folder opened at the root's path as standing in for the one expected, which is
  // gone: opened without expecting any identity, it is known not to be the batch's folder.
  void mark_stand_in() { stand_in_ = true; }
  bool root_stands_in() const { return stand_in_; }
  // The root as it was given.
  const std::string& root() const { return named_root_; }

  // `folder` (the root itself or a folder below it) held open, with its missing levels made
  // when `make`. A folder opened before is used again only while each level of its path
  // still names, without following a link, the very folder held open: a level swapped since
  // is met as a link and refused. Refused with os_errno ELOOP when the folder lies outside the
  // root or is reached through a link; otherwise the system's error.
  Result<Held> open(std::string_view folder, bool make);

  // The deepest existing folder on the way to `folder` (the root or below it), held open,
  // and the lexical paths of the levels below it that do not exist, outermost first: what
  // open(folder, true) would make. Refused as open() refuses.
  struct Reach {
    Held deepest;
    std::vector<std::string> missing;
  };
  Result<Reach> reach(const std::string& folder);

  // The folders open() made, by lexical path, in the order it made them (a folder before
  // the folders made inside it).
  const std::vector<std::string>& made() const { return made_; }

  // Who hears of folders made and removed from now on.
  void set_events(Events events) { events_ = std::move(events); }
  const Events& events() const { return events_; }
  // The CAD locks found in the folders held open, each folder listed once for the batch.
  platform::CadLocks& locks() { return locks_; }

 private:
  static constexpr std::size_t kHeldOpen = 256;
  std::string named_root_;
  std::optional<std::string> lexical_root_;
  bool replaced_ = false;
  bool stand_in_ = false;
  platform::DiskFacts disks_;
  std::optional<platform::FolderIdentity> root_identity_;
  Result<Held> root_;
  std::map<std::string, Held, std::less<>> open_;  // by lexical path, every level below the root
  std::vector<std::string> made_;
  Events events_;
  platform::CadLocks locks_;
};

// The root a rename batch is carried out and undone beneath: the deepest folder that holds
// the folder of every path of `paths` (lexically normalised), or the empty text when there
// is none. A rename never leaves its folder, so this bounds every file a batch names.
std::string folder_holding_all(const std::vector<std::string>& paths);

// True when `from_name` and `to_name` in `folder` differ only in letter case and name one and
// the same file (a file system that ignores case): platform::is_other_case_of_same_entry.
bool is_case_change_in(const platform::OpenFolder& folder, const std::string& from_name,
                       const std::string& to_name);

// Names that compose to another name of their folder are taken (platform/composed_names.h).
using platform::ComposedNames;

// Why the file `name` of `folder` (held open by `folders`) must stay where it is while a
// program has it open: a lock or autosave file itself, or a drawing with CAD's lock file
// beside it in any letter case (its next save would write a second copy at the old name).
// The words name the lock, and `lock` is the lock file's name as it stands on disk (none for
// a lock or autosave file itself); nothing when it is free.
struct HeldOpen {
  std::string words;
  std::optional<std::string> lock;
};
std::optional<HeldOpen> held_open_words(FoldersBeneathRoot& folders,
                                        const platform::OpenFolder& folder, std::string_view name);

// Moves `from_name` of one held folder to `to_name` of another without ever replacing
// anything; a change of letter case of one file within one folder is allowed.
Status move_at(const platform::OpenFolder& from_folder, const std::string& from_name,
               const platform::OpenFolder& to_folder, const std::string& to_name);

// The folders to try removing after files left them: each folder of `folders` and its
// ancestors, climbing until the resolved form is the resolved root or lies outside it.
// Texts as written, longest first, so a folder always comes before its own parent.
std::vector<std::string> folders_to_tidy(const std::string& root,
                                         const std::vector<std::string>& folders);

// Removes `folder` when it is an empty folder, reached as every file of a batch is: from the
// folder above it, held open beneath the root without following a link. A link in its place
// or on the way is refused, so nothing outside the root is ever removed. The folders' events
// hear of the removal, with the identity the folder had.
Status remove_empty_folder_beneath(FoldersBeneathRoot& folders, const std::string& folder);

// Whether `folder` (beneath the root) is a folder that holds nothing, listed from the folder
// held open, reached one level at a time as every folder of a batch is: a path longer than
// the system takes whole is listed all the same.
bool is_empty_beneath(FoldersBeneathRoot& folders, const std::string& folder);

// Removes each folder `folders` made that is empty now, deepest first, as
// remove_empty_folder_beneath does; a folder that holds anything stays. Never fails.
void remove_made_folders(FoldersBeneathRoot& folders);

}  // namespace dravolint::journal
