// platform/folder_refusal.h: the one word every command gives for a chosen folder that is not
// there to be walked.
//
// A folder moved, renamed or taken offline since it was chosen is not found; choosing it again
// is the way on, and trying again cannot help. A file chosen in a folder's place is there, and
// is not a folder.
//   if (auto refused = platform::folder_refusal(root, root)) return Error{*refused};
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace dravolint::platform {

// "Folder not found: {shown}" when nothing is at `path` (a link that leads nowhere included),
// "Not a folder: {shown}" when something other than a folder is; nothing for a folder (links
// followed). `shown` is the path as the command names it.
std::optional<std::string> folder_refusal(const std::string& path, std::string_view shown);

}  // namespace dravolint::platform
