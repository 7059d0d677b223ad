// journal/keys.h: where a path is, whatever its spelling. Private to journal/.
//
// One folder is often reached several ways: through a link in the home folder and from its
// real place, through a bind mount, after an ancestor was renamed and renamed back. The
// journal keeps every path as it was sent (for showing) and beside it its place: the identity
// of its folder (platform::identity_text: the disk, the inode and its generation), a '/', then
// its name. Two rows name the same file exactly when their places are equal, so a later
// batch's claim on a path is found by one indexed look-up, however the two batches reached
// the folder; and a copy of the folder, another disk or a folder made anew is another place.
//   FolderPlaces places;
//   const auto at = places.of("/home/me/job/./plan.dwg");  // "u3f…:1835012:77/plan.dwg"
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/folder_identity.h"
#include "platform/fs.h"

namespace dravolint::journal {

// The key of `path` from its text alone: "." steps and repeated slashes dropped, each ".."
// taking the component before it.
std::string lexical_key(const std::string& path);

// `path` with its deepest existing folder resolved through every link and the levels below
// it that do not exist taken lexically: how two spellings of one missing folder are matched.
std::string resolved_key(const std::string& path);

// A place: the folder's identity text, '/', the name.
std::string place_text(std::string_view folder_id, std::string_view name);

// The folder identity a row written before identities were kept is given for a folder that
// no longer exists: the folder's path, lexically, behind "p:" (its '/' written as 0x1F, so
// the text holds none). Rows of one missing folder still match each other.
std::string stand_in_folder_id(const std::string& folder);

// What a removed folder's identity becomes where the disk may give it to the next folder made
// (journal/folder_log.h): this, then when and which, then the identity it had. No folder's
// identity begins so, and none is ever found standing under it.
inline constexpr std::string_view kRetiredPrefix = "g:";

// Whether `folder_id` names a folder for certain (not a stand-in, not unknown).
bool is_real_folder_id(std::string_view folder_id);

// A moved file's own identity as its row keeps it: "<device>:<inode>:<birth ns>", the birth
// "-" where the file system keeps none. Within a folder held to its recorded identity, the
// inode and the birth tell the batch's file from another saved at that name since.
std::string file_id_text(const platform::FileMark& mark);

// Whether `now` is the file `recorded` (file_id_text) names: the inodes equal, and the births
// wherever both are known. The device is not compared: a remount changes it, and the folder
// the file is found in has been held to its own identity already. A row that recorded nothing
// holds nothing to compare: true.
bool is_recorded_file(std::string_view recorded, const platform::FileMark& now);

// Whether `now` is surely the file `recorded` names: its inode and its birth, both known and
// both equal. A file system that keeps no birth times gives an inode number again, so there
// nothing is sure.
bool is_surely_recorded_file(std::string_view recorded, const platform::FileMark& now);

// Whether the folder identity `folder_id` (platform::identity_text) carries an inode
// generation: where it does not, a folder removed and made again with its old inode number
// (overlayfs, FUSE) reads the same as the old one.
bool names_generation(std::string_view folder_id);

// `place` with the mount its folder was reached through left out ("d<dev>@<mount>:..." as
// "d<dev>:..."): one folder of a disk that does not name itself, reached through two mounts
// of it (a bind mount), has one such key. Other places come back as they are.
std::string place_without_mount(std::string_view place);

// The identities of one batch's folders, each folder opened once however many of its files
// the batch names. A folder is as its path names it (links followed).
class FolderPlaces {
 public:
  // The identity of `folder`; nullopt when it does not exist or cannot be opened.
  std::optional<std::string> folder_id(const std::string& folder);
  // The place of `path`; nullopt when its folder does not exist.
  std::optional<std::string> of(const std::string& path);

 private:
  std::map<std::string, std::optional<std::string>> folders_;
  platform::DiskFacts disks_;
};

// The identity text of a folder held open, cached by device and inode for one operation.
class HeldFolderIds {
 public:
  const std::string& of(const platform::OpenFolder& folder);

 private:
  std::map<platform::FileId, std::string> ids_;
  platform::DiskFacts disks_;
};

}  // namespace dravolint::journal
