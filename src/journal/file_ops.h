// journal/file_ops.h: the file-system decisions that apply, move batches and undo share.
// Private to journal/.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// (a file system that ignores case). Decided by identity, never by text alone: on a file
// system that keeps case, plan.DWG and plan.dwg are two files.
bool is_case_change_of_same_file(const std::string& from, const std::string& to);

// Renames without ever replacing anything; a change of letter case of one file is allowed.
Status move_file(const std::string& from, const std::string& to);

// `path` resolved through every link, or as written when it cannot be resolved.
std::string canonical_or_written(const std::string& path);

// The folders of a batch's root that files move into, each reached from the root one level
// at a time from the root's descriptor without following a link. A folder is made there, or
// nowhere: a link swapped in for a level that does not exist yet, at any moment, is refused
// instead of followed, so nothing is ever made outside the root, and a file then moves into
// the folder held open, not into whatever its path names by then.
class FoldersBeneathRoot {
 public:
  explicit FoldersBeneathRoot(const std::string& root);

  // `folder` (the root itself or a folder below it) held open, with its missing levels made
  // when `make`. Refused with os_errno ELOOP when it lies outside the root or is reached
  // through a link; otherwise the system's error. The pointer stays valid until the next call.
  Result<const platform::OpenFolder*> open(const std::string& folder, bool make);

 private:
  static constexpr std::size_t kHeldOpen = 64;
  std::optional<std::string> lexical_root_;
  Result<platform::OpenFolder> root_;
  std::map<std::string, platform::OpenFolder> open_;
};

// The folders to try removing after files left them: each folder of `folders` and its
// ancestors, climbing until the resolved form is the resolved root or lies outside it.
// Texts as written, longest first, so a folder always comes before its own parent.
std::vector<std::string> folders_to_tidy(const std::string& root,
                                         const std::vector<std::string>& folders);

}  // namespace dravolint::journal
