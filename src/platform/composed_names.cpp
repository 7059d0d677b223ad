#include "platform/composed_names.h"

#include <algorithm>

#include "platform/fs.h"
#include "text/unicode.h"

namespace dravolint::platform {
namespace {

// Two names of one folder clash when their keys are equal: the same in any letter case and
// either Unicode spelling, as a share that folds case, or a Mac, sees them.
std::string clash_key(std::string_view name) {
  return text::to_lower(text::to_nfc(name));
}

}  // namespace

const ComposedNames::Names& ComposedNames::names_in(std::string_view folder) {
  if (last_folder_ != nullptr && *last_folder_ == folder) return *last_names_;
  auto listed = folders_.find(folder);
  if (listed == folders_.end()) {
    Names names;
    if (auto listing = list_folder(std::string(folder), FinalLink::follow); listing.ok()) {
      for (DirEntry& entry : listing->entries) {
        std::string key = clash_key(entry.name);
        if (key == entry.name) {
          names.as_is.push_back(std::move(entry.name));
        } else {
          names.others.emplace(std::move(key), std::move(entry.name));
        }
      }
      std::sort(names.as_is.begin(), names.as_is.end());
    }
    listed = folders_.emplace(std::string(folder), std::move(names)).first;
  }
  // Never removed, so the two stay good.
  last_folder_ = &listed->first;
  last_names_ = &listed->second;
  return listed->second;
}

template <typename Visit>
bool ComposedNames::any_keyed(std::string_view folder, const std::string& key, Visit visit) {
  const Names& names = names_in(folder);
  const auto [first, last] = std::equal_range(names.as_is.begin(), names.as_is.end(), key);
  for (auto it = first; it != last; ++it) {
    if (visit(*it)) return true;
  }
  const auto [from, to] = names.others.equal_range(key);
  for (auto it = from; it != to; ++it) {
    if (visit(it->second)) return true;
  }
  return false;
}

template <typename Visit>
bool ComposedNames::any_composing_to(const std::string& folder, std::string_view name,
                                     Visit visit) {
  const std::string composed = text::to_nfc(name);
  // Names one apart only in letter case share the key too: only the composed form decides.
  return any_keyed(folder, text::to_lower(composed), [&](const std::string& listed) {
    return (listed == name || text::to_nfc(listed) == composed) && visit(listed);
  });
}

bool ComposedNames::taken(const std::string& folder, std::string_view name, std::string_view self) {
  return any_composing_to(
      folder, name, [&](const std::string& listed) { return listed != name && listed != self; });
}

bool ComposedNames::held_otherwise(std::string_view folder, std::string_view name,
                                   std::string_view self) {
  return any_keyed(folder, clash_key(name),
                   [&](const std::string& listed) { return listed != name && listed != self; });
}

bool ComposedNames::spelt_otherwise(const std::string& folder, std::string_view name) {
  bool exact = false;
  bool twin = false;
  any_composing_to(folder, name, [&](const std::string& listed) {
    (listed == name ? exact : twin) = true;
    return false;
  });
  return twin && !exact;
}

bool ComposedNames::lists(const std::string& folder, std::string_view name) {
  return any_composing_to(folder, name, [&](const std::string& listed) { return listed == name; });
}

}  // namespace dravolint::platform
