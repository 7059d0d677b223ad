#include "journal/keys.h"

#include <optional>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "platform/path_text.h"

namespace dravolint::journal {

using platform::join_path;
using platform::last_component;
using platform::parent_folder;

std::string lexical_key(const std::string& path) {
  return platform::normalize_lexically(path).value_or(path);
}

std::string PathKeys::of(const std::string& path) {
  const auto folder = parent_folder(path);
  if (!folder) return lexical_key(path);
  return join_path(folder_key(*folder), last_component(path));
}

std::string PathKeys::folder_key(const std::string& folder) {
  if (auto known = folders_.find(folder); known != folders_.end()) return known->second;
  // Climb, as written, until a folder resolves; the levels climbed past are missing and are
  // put back beneath it as text. A ".." among them is taken lexically: nothing on disk says
  // otherwise for a folder that does not exist.
  std::vector<std::string> missing;
  std::optional<std::string> at = folder;
  std::string key;
  while (at) {
    if (auto resolved = platform::canonical_path(*at); resolved.ok()) {
      key = std::move(resolved.value());
      break;
    }
    missing.emplace_back(last_component(*at));
    at = parent_folder(*at);
  }
  if (!at) {
    key = lexical_key(folder);
  } else {
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) key = join_path(key, *it);
    key = lexical_key(key);
  }
  folders_.emplace(folder, key);
  return key;
}

}  // namespace dravolint::journal
