#include "journal/keys.h"

#include <algorithm>
#include <vector>

#include "platform/path_text.h"

namespace dravolint::journal {

std::string lexical_key(const std::string& path) {
  return platform::normalize_lexically(path).value_or(path);
}

std::string resolved_key(const std::string& path) {
  std::vector<std::string> missing;
  std::optional<std::string> at = lexical_key(path);
  while (at) {
    if (auto resolved = platform::canonical_path(*at); resolved.ok()) {
      std::string key = std::move(resolved.value());
      for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        key = platform::join_path(key, *it);
      return key;
    }
    missing.emplace_back(platform::last_component(*at));
    at = platform::parent_folder(*at);
  }
  return lexical_key(path);
}

std::string place_text(std::string_view folder_id, std::string_view name) {
  std::string place;
  place.reserve(folder_id.size() + 1 + name.size());
  place.append(folder_id);
  place += '/';
  place.append(name);
  return place;
}

std::string stand_in_folder_id(const std::string& folder) {
  std::string id = "p:" + lexical_key(folder);
  std::replace(id.begin(), id.end(), '/', '\x1f');
  return id;
}

bool is_real_folder_id(std::string_view folder_id) {
  return !folder_id.empty() && !folder_id.starts_with("p:") && folder_id != "-";
}

std::optional<std::string> FolderPlaces::folder_id(const std::string& folder) {
  if (auto known = folders_.find(folder); known != folders_.end()) return known->second;
  std::optional<std::string> id;
  if (auto opened = platform::open_folder(folder); opened.ok()) {
    id = platform::identity_text(disks_.identity(opened.value()));
  }
  if (folders_.size() > 4096) folders_.clear();  // what it holds stays bounded
  folders_.emplace(folder, id);
  return id;
}

std::optional<std::string> FolderPlaces::of(const std::string& path) {
  const auto folder = platform::parent_folder(path);
  if (!folder) return std::nullopt;
  const auto id = folder_id(*folder);
  if (!id) return std::nullopt;
  return place_text(*id, platform::last_component(path));
}

const std::string& HeldFolderIds::of(const platform::OpenFolder& folder) {
  auto known = ids_.find(folder.id);
  if (known == ids_.end()) {
    known = ids_.emplace(folder.id, platform::identity_text(disks_.identity(folder))).first;
  }
  return known->second;
}

}  // namespace dravolint::journal
