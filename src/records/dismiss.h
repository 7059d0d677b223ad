// records/dismiss.h: the duplicate groups the user has hidden (dismissed-dupes.json).
#pragma once
#include <string>
#include <vector>

namespace dravolint::records {

// One hidden group. The reader accepts any number of members; the command that hides a
// group is the one that insists on two or more.
struct DismissedGroup {
  std::string root;                  // the searched folder, exactly as the page sent it
  std::vector<std::string> members;  // full paths, in the order the page sent them

  bool operator==(const DismissedGroup&) const = default;
};

struct DismissStore {
  std::vector<DismissedGroup> dismissed;  // oldest first; empty when the key is missing

  bool operator==(const DismissStore&) const = default;
};

}  // namespace dravolint::records
