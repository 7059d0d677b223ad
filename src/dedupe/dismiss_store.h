// dedupe/dismiss_store.h: the duplicate groups the user marked "Not a duplicate"
// (dismissed-dupes.json). A mark is a root folder, exactly as the page sent it, and a set
// of paths; it hides the group of exactly those paths from later searches of that root.
//
// A file that cannot be read or parsed counts as no marks, and is set aside as
// dismissed-dupes.json.corrupt (never over an earlier copy) before anything replaces it.
// Every change is a read-modify-write under the store's lock, so two windows or a window and
// dravolint-invoke never lose each other's marks.
//   auto keys = dedupe::dismissed_keys(dedupe::load_dismiss_store(path), "/data/job-42");
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dedupe/finder.h"
#include "records/dismiss.h"
#include "result.h"

namespace dravolint::dedupe {

// The marks in the file at `path`; none when it is missing or damaged. Never fails.
records::DismissStore load_dismiss_store(const std::string& path);

// As load_dismiss_store, but a file that does not read at all while another writer holds its
// lock stays in place and answers the busy words: no marks would show hidden groups again
// unexplained.
Result<records::DismissStore> read_dismiss_store(const std::string& path);

// Writes `store` whole (two-space indentation, no line feed at the end), making the folder
// first: "create data dir: {}", or the writer's text.
Status save_dismiss_store(const std::string& path, const records::DismissStore& store);

// The group keys of every mark whose root is `root`, byte for byte.
DismissedKeys dismissed_keys(const records::DismissStore& store, const std::string& root);

// Adds the mark {root, members} unless one with the same root and group_key is stored; then
// nothing is written. "A duplicate group has at least two files." for fewer than two.
Status dismiss_group(const std::string& path, const std::string& root,
                     const std::vector<std::string>& members);

// Removes every mark of `root`, the others keeping their order, and answers how many went.
// Writes nothing when there were none; the busy words when the store did not read while
// another writer held it.
Result<std::uint64_t> restore_dismissed(const std::string& path, const std::string& root);

}  // namespace dravolint::dedupe
