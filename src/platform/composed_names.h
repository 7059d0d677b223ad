// platform/composed_names.h: names that compose to the same text as another name of their
// folder.
//
// A Mac writes names decomposed ("e" + U+0301), Windows and most Linux programs composed
// (U+00E9). On a file system that keeps bytes the two are two entries, but a Mac, or a share
// that composes names, shows them as one: a name that composes to another name of its
// folder is taken, as a change of letter case is.
//   platform::ComposedNames names;
//   if (names.taken("/jobs/Zone", "Cafe\u0301", "")) ...  // "Caf\u00e9" is there
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dravolint::platform {

// The names of folders in composed form (NFC), each folder listed once and only when asked
// about.
class ComposedNames {
 public:
  // Whether `folder` holds an entry, other than one named exactly `name` (the caller's own
  // presence test) or `self`, whose name composes to the same text as `name`. A folder that
  // cannot be listed holds nothing.
  bool taken(const std::string& folder, std::string_view name, std::string_view self);

  // Whether `folder` holds an entry whose name composes to the same text as `name` but none
  // named exactly `name`: a new entry `name` there would stand beside its twin.
  bool spelt_otherwise(const std::string& folder, std::string_view name);

  // Whether `folder` held an entry named exactly `name` when it was listed.
  bool lists(const std::string& folder, std::string_view name);

 private:
  // A folder's names by composed form: those already composed as they are (every ASCII name,
  // nearly every name), sorted, and the few others with their composed form.
  struct Names {
    std::vector<std::string> as_is;
    std::multimap<std::string, std::string> others;
  };
  const Names& names_in(const std::string& folder);
  // Each name of `folder` that composes to `composed`, as it is on disk.
  template <typename Visit>
  bool any_composing_to(const std::string& folder, const std::string& composed, Visit visit);

  std::map<std::string, Names> folders_;  // by folder
};

}  // namespace dravolint::platform
