// journal/file_ops.h: the file-system decisions that apply, move batches and undo share.
// Private to journal/.
#pragma once
#include <string>
#include <string_view>
#include <vector>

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

// Whether `folder` is `resolved_root` or lies below it through real folders only: every
// level between them that exists resolves to its parent's resolved form plus its own name,
// so no link is crossed on the way. Levels that do not exist yet are passed over; a level
// that cannot be resolved (a dangling link) fails.
bool reached_without_links(const std::string& folder, const std::string& resolved_root);

// The folders to try removing after files left them: each folder of `folders` and its
// ancestors, climbing until the resolved form is the resolved root or lies outside it.
// Texts as written, longest first, so a folder always comes before its own parent.
std::vector<std::string> folders_to_tidy(const std::string& root,
                                         const std::vector<std::string>& folders);

}  // namespace dravolint::journal
