// platform/walk.h: listing what lies under a folder.
//
// walk_tree lists a whole tree and list_folder_files one folder. Both leave out hidden
// entries (is_hidden_name: a hidden folder is never entered), hand every other entry to a
// filter (folders included, so a folder the filter refuses is never entered), decide
// what is a folder from the listing itself, never follow a symbolic link below the starting
// folder and never enter a folder twice (by device and inode), so a link loop or a bind
// mount cannot make a walk endless. A link to a folder is neither entered nor handed on as
// a file: it is the folder's door, not a drawing, and only a caller that asks hears of it.
// Neither ever fails: what cannot be read is passed over.
// The filter is how a caller says what to leave out (a standard's ignore list, for the
// audit), so the walk itself knows nothing of standards.
//   platform::walk_tree("/data/job-42", keep_all, [&](platform::WalkEntry e) { ... });
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

namespace dravolint::platform {

// One entry the walk found: its full path (the folder's path, "/", and the name exactly as
// the file system gives it: bytes that are not UTF-8 stay as they are) and its kind.
struct WalkEntry {
  std::string path;
  std::size_t name_at = 0;  // where the name starts in `path`
  EntryType kind = EntryType::file;
  std::string_view name() const { return std::string_view(path).substr(name_at); }
};

// Whether the walk leaves an entry out as hidden: its name is UTF-8 text beginning with ".".
// Such a file is not a drawing (.DS_Store, ._plan.dwg, .~lock files), and such a folder
// belongs to a tool or the system (.git, .Trash-1000, .AppleDouble with a twin of every
// drawing, a server's .snapshot copies): nothing in it is judged, grouped, moved, learnt from
// or watched, and it is never entered. This is the one rule every walk and every single file
// the watch meets follow. A name that is not UTF-8 is never hidden: it is shown for review,
// so the user can rename by hand a file the program cannot handle.
bool is_hidden_name(std::string_view name);

// Whether a name of the relative path `relative` ("a/b/c.dwg") is hidden: a file renamed or
// moved to such a path would leave every walk, and with it every audit, search and watch.
bool holds_hidden_name(std::string_view relative);

// Whether to keep an entry, judged by its name and kind before its path is even made:
// false leaves a file out and a folder unentered.
using WalkFilter = std::function<bool(std::string_view name, EntryType kind)>;

// Keeps everything that is not hidden.
bool keep_every_entry(std::string_view name, EntryType kind);

// Calls `on_entry` for every kept non-folder entry under `folder`, depth first: all files of
// a folder before any of its subfolders, files and subfolders each in name order (the byte
// order of the names), so a tree always reads the same way.
// Links are never followed: a link to a file, or one that leads nowhere, is an entry; a link
// to a folder is left out (see WalkHooks::on_linked_folder). Returns the number of folders,
// `folder` included, that could not be listed.
std::uint64_t walk_tree(const std::string& folder, const WalkFilter& keep,
                        const std::function<void(WalkEntry entry)>& on_entry);

// What a walk does with a folder it is about to enter.
enum class FolderEntry {
  list,       // list it: its entries are handed on, its subfolders entered in turn
  pass_over,  // leave it, and everything below it, unlisted
  stop,       // end the walk here
};

// The parts of walk_tree a caller can take part in.
struct WalkHooks {
  // Called for every folder the walk is about to enter (the filter kept it, and it is a
  // real folder, never a link), `folder` first, in the walk's order and just before the
  // folder is listed: a caller that must act on a folder before its entries are read (a
  // watch added first, so nothing made meanwhile goes unseen) acts here. Empty: list all.
  // A folder met a second time (a bind mount) is offered again, then passed over.
  std::function<FolderEntry(const std::string& path)> on_folder_entered;
  // Called for every folder the walk lists, just after the listing and before any of its
  // entries is handed on, with all that the listing holds (hidden entries and those the
  // filter leaves out too, in name order): what a caller must know of a folder's other
  // entries before it meets the first (the CAD lock beside a drawing) costs no second
  // listing. The folder is still open: a caller that asks more of it later may take
  // `listed.folder` (and its attributes) rather than open it again; the walk closes it
  // otherwise. `listed.listing.entries` must be left as they are.
  std::function<void(const std::string& path, OpenListing& listed)> on_folder_listed;
  // Called for every kept non-folder entry, as walk_tree's `on_entry`.
  std::function<void(WalkEntry entry)> on_entry;
  // Called for every link to a folder below `folder` that the filter keeps as a folder, in
  // the walk's order, its kind `link`. The walk never enters it: what lies behind it is
  // another folder (a project reached from elsewhere, perhaps a whole share), chosen by the
  // user or not at all. Empty: such links are passed over without a word.
  std::function<void(WalkEntry entry)> on_linked_folder;
  // Whether a link at `folder` itself is followed; below it none ever is.
  FinalLink start_link = FinalLink::follow;
  // How many threads list folders ahead of the walk, in the order it will enter them (0: the
  // walk lists each folder itself as it reaches it). What is handed on, and its order, stay
  // the same; a folder is only listed a little before the walk enters it, so a caller with
  // on_folder_entered, which must act before the listing, is never listed ahead for.
  unsigned list_ahead = 0;
  // The most folders held open by the listings made ahead, waiting or under way (fewer under
  // a low limit of descriptors: an eighth of it): what a caller that holds descriptors of its
  // own leaves them.
  std::size_t list_ahead_open = 32;
};

// walk_tree with hooks; returns the number of folders that could not be listed (those
// passed over, or never reached after a stop, not counted).
std::uint64_t walk_tree(const std::string& folder, const WalkFilter& keep, const WalkHooks& hooks);

// The paths walk_tree finds, in its order.
std::vector<std::string> walk_files(const std::string& folder, const WalkFilter& keep);

// The kept non-folder entries directly in `folder`, in name order (links to folders left out).
std::vector<std::string> list_folder_files(const std::string& folder, const WalkFilter& keep);

}  // namespace dravolint::platform
