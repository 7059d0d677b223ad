// platform/link_move.h: whether a symbolic link still leads to its file once moved.
//
// A link's target is text, read from the folder the link stands in: "../../Shared/plan.dwg"
// names another file, or nothing, once the link stands one level deeper. A move of a link is
// only sound where it leads to the very same file from its new folder.
//   if (platform::link_after_move(old_path, new_folder) == platform::LinkMove::leads_elsewhere)
//     ...;  // leave it where it is
#pragma once
#include <string>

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

}  // namespace dravolint::platform
