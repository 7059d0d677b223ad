// journal/keys.h: what a path is, whatever its spelling. Private to journal/.
//
// One folder is often reached by several spellings: through a link in the home folder and
// from its real place, with "/./" or "sub/../" in it. The journal keeps every path as it was
// sent (for showing) and beside it its key: its folder resolved through every link, then its
// name. Two rows name the same file exactly when their keys are equal, so a later batch's
// claim on a path is found by one indexed look-up, however the two batches spelled it.
//   PathKeys keys;
//   const std::string key = keys.of("/home/me/job/./plan.dwg");  // "/srv/jobs/J1/plan.dwg"
#pragma once
#include <map>
#include <string>

namespace dravolint::journal {

// The key of `path` from its text alone: "." steps and repeated slashes dropped, each ".."
// taking the component before it. For rows written before keys were kept, and for a path
// whose folder cannot be resolved.
std::string lexical_key(const std::string& path);

// The keys of one batch's paths. A folder is resolved once, however many of its files the
// batch names; the part of a folder that does not exist yet (a move's new folders) is taken
// lexically beneath its deepest existing ancestor, resolved.
class PathKeys {
 public:
  std::string of(const std::string& path);

 private:
  std::string folder_key(const std::string& folder);
  std::map<std::string, std::string> folders_;  // folder as written -> its key
};

}  // namespace dravolint::journal
