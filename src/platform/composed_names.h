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
#include <utility>
#include <vector>

namespace dravolint::platform {

// The names of folders by composed form (NFC) in lower case, each folder listed once and only
// when asked about.
class ComposedNames {
 public:
  ComposedNames() = default;
  // Not copied: the folder asked about last is held by where its listing stands in this one.
  // A move takes the listings along, where they stand; the one moved from forgets it.
  ComposedNames(const ComposedNames&) = delete;
  ComposedNames& operator=(const ComposedNames&) = delete;
  ComposedNames(ComposedNames&& other) noexcept
      : folders_(std::move(other.folders_)),
        last_folder_(std::exchange(other.last_folder_, nullptr)),
        last_names_(std::exchange(other.last_names_, nullptr)) {}
  ComposedNames& operator=(ComposedNames&& other) noexcept {
    folders_ = std::move(other.folders_);
    last_folder_ = std::exchange(other.last_folder_, nullptr);
    last_names_ = std::exchange(other.last_names_, nullptr);
    return *this;
  }

  // Whether `folder` holds an entry, other than one named exactly `name` (the caller's own
  // presence test) or `self`, whose name composes to the same text as `name`. A folder that
  // cannot be listed holds nothing.
  bool taken(const std::string& folder, std::string_view name, std::string_view self);

  // Whether `folder` holds an entry, other than one named exactly `name` (the caller's own
  // presence test) or `self` (the file's own change of letter case), whose name is `name` in
  // another letter case or Unicode spelling. A folder that cannot be listed holds nothing.
  bool held_otherwise(std::string_view folder, std::string_view name, std::string_view self);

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
  const Names& names_in(std::string_view folder);
  // Each name of `folder` whose key is `key`, as it is on disk, until `visit` says true;
  // returns whether it did.
  template <typename Visit>
  bool any_keyed(std::string_view folder, const std::string& key, Visit visit);
  // Each name of `folder` that composes to the same text as `name`, as `any_keyed` visits.
  template <typename Visit>
  bool any_composing_to(const std::string& folder, std::string_view name, Visit visit);

  std::map<std::string, Names, std::less<>> folders_;  // by folder
  // The folder asked about last, and its names: a batch asks folder by folder.
  const std::string* last_folder_ = nullptr;
  const Names* last_names_ = nullptr;
};

}  // namespace dravolint::platform
