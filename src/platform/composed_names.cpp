#include "platform/composed_names.h"

#include <algorithm>

#include "platform/fs.h"
#include "text/unicode.h"

namespace dravolint::platform {

const ComposedNames::Names& ComposedNames::names_in(const std::string& folder) {
  auto listed = folders_.find(folder);
  if (listed == folders_.end()) {
    Names names;
    if (auto listing = list_folder(folder, FinalLink::follow); listing.ok()) {
      for (DirEntry& entry : listing->entries) {
        std::string composed = text::to_nfc(entry.name);
        if (composed == entry.name) {
          names.as_is.push_back(std::move(entry.name));
        } else {
          names.others.emplace(std::move(composed), std::move(entry.name));
        }
      }
      std::sort(names.as_is.begin(), names.as_is.end());
    }
    listed = folders_.emplace(folder, std::move(names)).first;
  }
  return listed->second;
}

template <typename Visit>
bool ComposedNames::any_composing_to(const std::string& folder, const std::string& composed,
                                     Visit visit) {
  const Names& names = names_in(folder);
  const auto [first, last] = std::equal_range(names.as_is.begin(), names.as_is.end(), composed);
  for (auto it = first; it != last; ++it) {
    if (visit(*it)) return true;
  }
  const auto [from, to] = names.others.equal_range(composed);
  for (auto it = from; it != to; ++it) {
    if (visit(it->second)) return true;
  }
  return false;
}

bool ComposedNames::taken(const std::string& folder, std::string_view name, std::string_view self) {
  return any_composing_to(folder, text::to_nfc(name), [&](const std::string& listed) {
    return listed != name && listed != self;
  });
}

bool ComposedNames::spelt_otherwise(const std::string& folder, std::string_view name) {
  bool exact = false;
  bool twin = false;
  any_composing_to(folder, text::to_nfc(name), [&](const std::string& listed) {
    (listed == name ? exact : twin) = true;
    return false;
  });
  return twin && !exact;
}

bool ComposedNames::lists(const std::string& folder, std::string_view name) {
  return any_composing_to(folder, text::to_nfc(name),
                          [&](const std::string& listed) { return listed == name; });
}

}  // namespace dravolint::platform
