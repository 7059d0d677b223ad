// platform/fs.h: the file-system calls the core makes, each with one contract.
//
// Nothing here follows a symbolic link unless its comment says so, nothing opens a file
// that is not a folder, and nothing replaces an existing name. Errors are the system's
// text followed by " (os error N)", e.g. "No such file or directory (os error 2)".
//   auto listing = platform::list_folder("/data/drawings", platform::FinalLink::follow);
//   if (!listing.ok()) return;  // unreadable: the caller decides whether that counts
#pragma once
#include <sys/types.h>

#include <cerrno>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd.h"
#include "result.h"

namespace dravolint::platform {

// The system's text for `err` followed by " (os error N)".
std::string os_error_text(int err);
// An Error holding os_error_text(err).
Error os_error(int err);

// A file's identity. Two names with the same identity are one file (a hard link, a bind
// mount, or another spelling on a file system that ignores letter case).
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  auto operator<=>(const FileId&) const = default;
};

// What tells a file from a later one given its inode number once it is gone: ext4 hands a
// freed inode to the next new file at once, so a drawing deleted and saved anew (as many
// programs save) often comes back with the same FileId. Each part is known only where the
// file system keeps it; a part one side does not know tells nothing.
struct FileBirth {
  // The birth time, nanoseconds since the epoch. Taken from the kernel's coarse clock: two
  // files made within the same clock tick (a few milliseconds) share it.
  std::optional<std::int64_t> born_ns;
  // The handle the file system would export the file under, its type first. On ext4, XFS,
  // Btrfs and tmpfs it carries the inode's generation, which a new file on a reused inode
  // does not share. Empty where the file system gives none.
  std::string handle;
  bool operator==(const FileBirth&) const = default;
};

// A file's identity with its birth.
struct FileMark {
  FileId id;
  FileBirth birth;
};

// Whether two births can be those of one file: false only when a part both know differs.
bool may_be_same_birth(const FileBirth& a, const FileBirth& b);

// What a folder entry is, as the listing says, never following a link.
enum class EntryType { file, folder, link, other };  // other: device, FIFO, socket

struct DirEntry {
  std::string name;  // as the file system gives it: bytes, not necessarily valid UTF-8
  // A real folder, never a link to one: links, devices and sockets are all entries.
  bool is_folder = false;
  EntryType kind = EntryType::file;
};

struct FolderListing {
  FileId id;                      // the identity of the folder that was listed
  std::vector<DirEntry> entries;  // listing order; "." and ".." never appear
};

// Whether a link in the last component of a folder path is followed when it is opened.
enum class FinalLink { follow, refuse };

// Lists one folder. The type of each entry comes from the listing itself (d_type); only
// where the file system does not say is the entry examined, and then without following it.
// An entry that cannot be examined is left out.
Result<FolderListing> list_folder(const std::string& path, FinalLink final_link);

// A folder listed and left open: the descriptor its listing was read from, and the attributes
// the one statx that told its identity told of it too. A caller with more to ask of the
// folder after its listing (its flags, its entries by name) asks it of this descriptor,
// without opening the folder again.
struct OpenListing {
  FolderListing listing;
  Fd folder;
  std::uint64_t attributes = 0;       // statx's stx_attributes
  std::uint64_t attributes_mask = 0;  // stx_attributes_mask: the attributes its disk keeps
};

// list_folder, the folder left open (counted by folder_listings_taken as well).
Result<OpenListing> list_folder_open(const std::string& path, FinalLink final_link);
// How many folders list_folder has opened in this process: what a test of a check that
// should list each folder once counts.
std::uint64_t folder_listings_taken();

// True when `path` names a folder, following links (a link to a folder counts).
bool is_folder(const std::string& path);
// False when the system refuses this process a change of the names in the folder `path`
// (following links): a read-only mount, an immutable or append-only folder (whose entries
// can be added but never renamed or removed, whoever asks, root too), or no write permission
// for this user. The folder's own flags are asked of the file system where it keeps them,
// since access bits say nothing of them. True otherwise, a folder that cannot be asked about
// included. The answer of now: a rename asks again.
bool takes_new_names(const std::string& path);
// True when `path` exists (following links) and is not a folder. A broken link is absent.
bool is_file(const std::string& path);
// The size of `path` when is_file(path) holds, in one call.
std::optional<std::uint64_t> file_size_if_file(const std::string& path);
// As file_size_if_file, with the identity, birth time and modification time of what holds the
// name (the link itself where it is one; its handle is not asked): one call, two where the name
// is a link.
struct SizedFile {
  std::uint64_t size = 0;
  FileMark mark;
  // What the name itself holds, as lstat gives it (a link's own size, not its file's), and its
  // modification time in nanoseconds since the epoch, as fine as the disk keeps it.
  std::uint64_t own_size = 0;
  std::int64_t modified_ns = 0;
};
std::optional<SizedFile> sized_file_if_file(const std::string& path);
// True when anything holds the name, without following links: a broken link is present,
// because renaming onto it would replace it.
bool is_present(const std::string& path);
// The identity of what holds the name, without following links.
std::optional<FileId> file_id(const std::string& path);
// The identity and birth of what holds the name, without following links: two calls
// (statx and name_to_handle_at), nothing opened.
std::optional<FileMark> file_mark(const std::string& path);

struct FileInfo {
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // Unix seconds
  // Unix seconds of the birth time; 0 where the file system keeps none. Never the change
  // time: a chmod would then make a copy look older than its original.
  std::int64_t created = 0;
  bool is_regular = false;  // a plain file, not a folder, pipe, socket or device
};
// Size, times and kind of `path`, following links. Opens nothing.
Result<FileInfo> file_info(const std::string& path);
// The size in bytes, following links; 0 when it cannot be read.
std::uint64_t file_size_or_zero(const std::string& path);

// The error number of a rename refused because the disk has neither a no-replace rename nor
// hard links (exFAT through FUSE): a rename there may replace a file that appears at the new
// name meanwhile, so none is made. Its text says so: "this disk can’t rename a file without
// the risk of replacing another of the same name".
inline constexpr int kNoSafeRename = EOPNOTSUPP;

// Renames `from` to `to` and never replaces an existing `to` (EEXIST, "File exists").
// Where the file system refuses RENAME_NOREPLACE, falls back to link + unlink, which keeps
// the promise because link() refuses an existing target too; where it has no hard links
// either, refuses with kNoSafeRename.
Status rename_no_replace(const std::string& from, const std::string& to);

// For tests: the two calls a no-replace rename is made of (renameat2 with RENAME_NOREPLACE,
// then linkat where that flag is refused), so a disk without either can be shown on any
// disk; a null call is the system's own. Set it while no rename runs.
struct NoReplaceCalls {
  int (*rename_no_replace)(int from_dir, const char* from, int to_dir, const char* to) = nullptr;
  int (*link)(int from_dir, const char* from, int to_dir, const char* to) = nullptr;
};
void set_no_replace_calls(NoReplaceCalls calls);

// Makes `path` and every missing ancestor (`mode` before the umask).
Status make_folders(const std::string& path, mode_t mode = 0777);

// Makes a folder of the program's own files (the data folder and the folders in it) and
// every missing ancestor, each private to the user (0700); an existing folder is left as it
// is. Fails with "create data dir: {system's text}".
Status make_data_folder(const std::string& path);

// A folder held open by its descriptor, so that later calls name it without a path that a
// link swapped in meanwhile could redirect.
struct OpenFolder {
  Fd fd;
  FileId id;
};

// Opens the folder `path` (links in it followed: the folder as its user named it).
Result<OpenFolder> open_folder(const std::string& path);

// Opens the folder `levels` below `base`, one level at a time from the descriptor of the
// level above and never following a link. With `make_missing`, a level that does not exist
// is made first (`mode` before the umask). A level that is a link or anything but a folder
// refuses (ELOOP, ENOTDIR) before anything below it is made, so nothing is ever made, or
// opened, outside `base`. A level may not be "." or "..".
Result<OpenFolder> open_folders_beneath(const OpenFolder& base,
                                        const std::vector<std::string>& levels, bool make_missing,
                                        mode_t mode = 0777);

// True when anything holds `name` in the open folder, without following links.
bool is_present_in(const OpenFolder& folder, const std::string& name);

// True when `name` in the open folder is a regular file itself: a folder, a link (to
// anything) or a device is not.
bool is_regular_file_in(const OpenFolder& folder, const std::string& name);

// Lists the open folder itself, as list_folder does (counted by folder_listings_taken): the
// folder held open, whatever its path names by now.
Result<FolderListing> list_open_folder(const OpenFolder& folder);

// The identity of what holds `name` in the open folder, without following links.
std::optional<FileId> file_id_in(const OpenFolder& folder, const std::string& name);
// As file_mark, for `name` in the open folder: one call more than file_id_in.
std::optional<FileMark> file_mark_in(const OpenFolder& folder, const std::string& name);
// The identity, birth time, link count, size and modification time of `name` in the open
// folder, without following a link and without asking its handle: one call, as file_id_in.
struct FileLinks {
  FileMark mark;
  std::uint64_t links = 0;
  bool is_regular = false;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // nanoseconds since the epoch, as fine as the disk keeps it
};
std::optional<FileLinks> file_links_in(const OpenFolder& folder, const std::string& name);
// As file_links_in, read from the file system itself rather than what this system or a FUSE
// program holds of it: the file opened (without following a link, without waiting) and asked
// through its handle, which sshfs answers from the server and not from the attributes it
// keeps by path for a while. A file that cannot be opened (no permission) is asked by its
// name, still past the kernel's cache. Three calls: for FUSE shares, where another mount or
// the server itself may have changed the name since.
std::optional<FileLinks> file_links_fresh_in(const OpenFolder& folder, const std::string& name);

// False when the system refuses this process a change of names in the open folder (a
// read-only mount, an immutable folder, no write permission), with the error in `why`; as
// takes_new_names, for a folder held open.
bool folder_takes_new_names(const OpenFolder& folder, int* why = nullptr);

// Removes `name` of the open folder only while it is a second name of the regular file `file`
// (one of two or more links): the file itself stays under its other name. Refuses (EEXIST)
// anything else.
Status remove_second_link_in(const OpenFolder& folder, const std::string& name, FileId file);

// Removes `name` of the open folder while it is a regular file's name (never a folder or a
// link): for a name the caller has proven holds the same bytes as another it keeps, on a
// disk that cannot show two names are one file. Refuses (EEXIST) anything else.
Status remove_file_name_in(const OpenFolder& folder, const std::string& name);

// The identity of `name` in the open folder when it is a real folder; a link to one is not.
std::optional<FileId> folder_id_in(const OpenFolder& folder, const std::string& name);

// True when the open folder lists an entry named exactly `name` (bytes compared).
bool folder_lists_name_in(const OpenFolder& folder, std::string_view name);

// rename_no_replace with both ends named by an open folder and a name in it: the file is
// taken from, and lands in, those very folders even when a link has meanwhile replaced
// either path. Refused with kNoSafeRename as rename_no_replace is.
Status rename_no_replace_at(const OpenFolder& from_folder, const std::string& from_name,
                            const OpenFolder& to_folder, const std::string& to_name);

// True when `to_name` in the open folder reaches the very entry `from_name` names, spelt in
// other letter case: a file system that ignores case. Told by what the folder lists, not by
// inode numbers alone: exFAT through FUSE numbers each spelling it is asked for anew, so one
// file has an inode number per spelling. The folder must list one of the two names only (one
// inode listed under both names is two hard links, never one name spelt two ways), the
// names must differ only in letter case, and both must answer with one file's facts (the
// same inode, or the same kind, size and times).
bool is_other_case_of_same_entry(const OpenFolder& folder, const std::string& from_name,
                                 const std::string& to_name);

// Renames `from_name` to `to_name` in the open folder where both already name the same file
// (a change of letter case on a file system that ignores it). Refuses with EEXIST when
// `to_name` is no longer the file itself (is_other_case_of_same_entry).
Status rename_same_file_at(const OpenFolder& folder, const std::string& from_name,
                           const std::string& to_name);

// Removes `name` of the open folder when it is an empty folder; refuses anything else, a link
// to a folder included.
Status remove_empty_folder_in(const OpenFolder& folder, const std::string& name);

// Removes the name `path` when it is not a folder (a link goes, never what it points to).
// A name that is already gone counts as removed.
Status remove_file(const std::string& path);

// Removes the folder `path` and everything in it, however deep. It is taken apart one level
// at a time from the descriptor of the level above, so no path longer than one name is
// ever built, and links are removed, never followed: a link standing at `path` itself goes as
// a name, and what it leads to stays. A path that names nothing counts as removed. Stops at
// the first entry that cannot be removed, leaving what remains.
Status remove_tree(const std::string& path);

// True when `folder` lists an entry named exactly `name` (bytes compared, letter case too).
bool folder_lists_name(const std::string& folder, std::string_view name);

// True only when `path` is a folder that can be listed and holds nothing at all.
bool folder_is_empty(const std::string& path);

// The canonical absolute form of an existing path, links resolved (realpath).
Result<std::string> canonical_path(const std::string& path);

}  // namespace dravolint::platform
