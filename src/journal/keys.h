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

// Whether `folder_id` names a folder for certain (not a stand-in, not unknown).
bool is_real_folder_id(std::string_view folder_id);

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
