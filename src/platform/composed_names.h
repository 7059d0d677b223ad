// platform/composed_names.h: names that compose to the same text as another name of their
// folder, or that differ from another only in letter case.
//
// A Mac writes names decomposed ("e" + U+0301), Windows and most Linux programs composed
// (U+00E9). On a file system that keeps bytes the two are two entries, but a Mac, or a share
// that composes names, shows them as one: a name that composes to another name of its
// folder is taken. So is a name another entry holds in another letter case: the Windows
// users of a share see one name, and only one of the two drawings can be opened there.
//   platform::ComposedNames names;
//   if (names.taken("/jobs/Zone", "Cafe\u0301", "")) ...      // "Caf\u00e9" is there
//   if (names.held_otherwise("/jobs/In", "plan.dwg", "")) ...  // "PLAN.dwg" is there
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dravolint::platform {

// The names of folders by composed form (NFC) in lower case, each folder listed once and only
// when asked about.
class ComposedNames {
 public:
  // Whether `folder` holds an entry, other than one named exactly `name` (the caller's own
  // presence test) or `self`, whose name composes to the same text as `name`. A folder that
  // cannot be listed holds nothing.
  bool taken(const std::string& folder, std::string_view name, std::string_view self);

  // Whether `folder` holds an entry, other than one named exactly `name` (the caller's own
  // presence test) or `self` (the file's own change of letter case), whose name is `name` in
  // another letter case or Unicode spelling. A folder that cannot be listed holds nothing.
  bool held_otherwise(const std::string& folder, std::string_view name, std::string_view self);

  // Whether `folder` holds an entry whose name composes to the same text as `name` but none
  // named exactly `name`: a new entry `name` there would stand beside its twin.
  bool spelt_otherwise(const std::string& folder, std::string_view name);

  // Whether `folder` held an entry named exactly `name` when it was listed.
  bool lists(const std::string& folder, std::string_view name);

 private:
  // A folder's names by key, the composed form in lower case: those that are their own key as
  // they are (every lower-case ASCII name), sorted, and the others with their key.
  struct Names {
    std::vector<std::string> as_is;
    std::multimap<std::string, std::string> others;
  };
  const Names& names_in(const std::string& folder);
  // Each name of `folder` whose key is `key`, as it is on disk, until `visit` says true;
  // returns whether it did.
  template <typename Visit>
  bool any_keyed(const std::string& folder, const std::string& key, Visit visit);
  // Each name of `folder` that composes to the same text as `name`, as `any_keyed` visits.
  template <typename Visit>
  bool any_composing_to(const std::string& folder, std::string_view name, Visit visit);

  std::map<std::string, Names> folders_;  // by folder
};

}  // namespace dravolint::platform
