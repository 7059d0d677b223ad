// dedupe/finder.h: finding files whose names look like copies of one another.
//
// Reads names and file facts, and the contents of files of equal size in a group to grade
// it; nothing on disk changes.
// Groups come out in the order their first member was found, members in walk order.
//   auto report = dedupe::scan_duplicates("/data/job-42", compiled, {}, {});
#pragma once
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "records/command_args.h"
#include "records/duplicates.h"
#include "result.h"
#include "rules/compiled_ruleset.h"

namespace dravolint::dedupe {

// Where archived copies go, directly under the searched folder. The finder does not look
// inside it: an archived copy found again would be grouped with its keeper, and a second
// archive would then move the keeper.
inline constexpr std::string_view kArchiveFolder = "_archive";

using DismissedKeys = std::unordered_set<std::string>;

// The member to keep: the newest last-write time; then fewer stripped tokens; then the
// shorter name in bytes; then the name that sorts first by bytes. On a full tie the later
// member wins. `members` must not be empty.
std::size_t suggest_keeper(const std::vector<records::DuplicateMember>& members);

// "high" when every member has the first member's size, that size is not 0, and every
// member holds the same bytes as the first (read as regular files, links not followed, in
// fixed-size pieces); else "review". A member that cannot be read makes it "review".
std::string group_tier(const std::vector<records::DuplicateMember>& members);

// Every group of two or more look-alike files under `root`. Left out: what the standard
// ignores, what the walk leaves out as hidden (platform::is_hidden_name), the _archive folder
// directly under `root`, paths that are not valid UTF-8 (their shown text could name another file),
// and anything that is not a plain file (pipes, sockets, devices, links to folders). A group whose
// group_key is in `dismissed` is left out and counted. "Folder not found: {root}" when nothing is
// at `root`, "Not a folder: {root}" when a file is.
Result<records::DuplicateReport> scan_duplicates(const std::string& root,
                                                 const rules::CompiledRuleset& ruleset,
                                                 const records::DupOptions& options,
                                                 const DismissedKeys& dismissed);

// The job of find_duplicates: owns its inputs, since it outlives the command's frame only
// in a failure, and answers scan_duplicates unchanged.
Result<records::DuplicateReport> find_duplicates_worker(std::string root,
                                                        rules::CompiledRuleset ruleset,
                                                        records::DupOptions options,
                                                        DismissedKeys dismissed);

}  // namespace dravolint::dedupe
