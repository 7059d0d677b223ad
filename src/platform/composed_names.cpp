#include "platform/composed_names.h"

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
        names.emplace(std::move(composed), std::move(entry.name));
      }
    }
    listed = folders_.emplace(folder, std::move(names)).first;
  }
  return listed->second;
}

bool ComposedNames::taken(const std::string& folder, std::string_view name, std::string_view self) {
  const auto [first, last] = names_in(folder).equal_range(text::to_nfc(name));
  for (auto it = first; it != last; ++it) {
    if (it->second != name && it->second != self) return true;
  }
  return false;
}

bool ComposedNames::spelt_otherwise(const std::string& folder, std::string_view name) {
  const auto [first, last] = names_in(folder).equal_range(text::to_nfc(name));
  bool twin = false;
  for (auto it = first; it != last; ++it) {
    if (it->second == name) return false;
    twin = true;
  }
  return twin;
}

bool ComposedNames::lists(const std::string& folder, std::string_view name) {
  const auto [first, last] = names_in(folder).equal_range(text::to_nfc(name));
  for (auto it = first; it != last; ++it) {
    if (it->second == name) return true;
  }
  return false;
}

}  // namespace dravolint::platform
