// watch/subtree.h: a path and everything below it, in a container sorted by path.
//
// In byte order the paths below a folder sit together, straight after the folder itself:
// every path that starts with "a/" lies between "a/" and "a0" ('0' follows '/'), while
// "a-b" and "a.dwg", which start with "a" but are not below it, fall outside that range.
// So forgetting a whole folder is one range erase, not a scan of every path held.
//   watch::erase_subtree(alerted, "/data/job-42/old");
#pragma once
#include <string>
#include <utility>

namespace dravolint::watch {

// The keys of `sorted` (a std::set or std::map keyed by path) strictly below `folder`, as
// an iterator range.
template <typename Sorted>
auto below(Sorted& sorted, const std::string& folder) {
  return std::pair{sorted.lower_bound(folder + '/'), sorted.lower_bound(folder + char('/' + 1))};
}

// Erases `path` and every key below it.
template <typename Sorted>
void erase_subtree(Sorted& sorted, const std::string& path) {
  sorted.erase(path);
  auto [first, last] = below(sorted, path);
  sorted.erase(first, last);
}

}  // namespace dravolint::watch
