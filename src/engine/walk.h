// engine/walk.h: listing what lies under a folder.
//
// walk_files lists a whole tree and list_folder_files one folder. Both skip every entry
// whose name the standard ignores (folders included, so an ignored folder is never
// entered), decide what is a folder from the listing itself, never follow a symbolic link
// below the starting folder and never enter a folder twice (by device and inode), so a
// link loop or a bind mount cannot make a walk endless. Neither ever fails: what cannot be
// read is passed over in silence.
//   for (const std::string& path : engine::walk_files("/data/job-42", compiled)) { ... }
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rules/compiled_ruleset.h"

namespace dravolint::engine {

// Every non-folder entry under `folder`, depth first: all entries of a folder before any of
// its subfolders, files in listing order, subfolders last-found-first. Each path is the
// folder's path, "/", and the name exactly as the file system gives it (bytes that are not
// UTF-8 stay as they are). Links of every kind are entries, never followed.
std::vector<std::string> walk_files(const std::string& folder,
                                    const rules::CompiledRuleset& ruleset);

// The non-folder entries directly in `folder`, in listing order.
std::vector<std::string> list_folder_files(const std::string& folder,
                                           const rules::CompiledRuleset& ruleset);

// The walk of walk_files, calling `on_file` for each path in order. Returns the number of
// folders, `folder` included, that could not be listed.
std::uint64_t walk_tree(const std::string& folder, const rules::CompiledRuleset& ruleset,
                        const std::function<void(std::string path)>& on_file);

}  // namespace dravolint::engine
