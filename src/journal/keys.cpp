#include "journal/keys.h"

#include <algorithm>
#include <charconv>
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

std::string file_id_text(const platform::FileMark& mark) {
  std::string text = std::to_string(static_cast<unsigned long long>(mark.id.device)) + ":" +
                     std::to_string(static_cast<unsigned long long>(mark.id.inode)) + ":";
  text += mark.birth.born_ns ? std::to_string(*mark.birth.born_ns) : std::string("-");
  return text;
}

bool is_recorded_file(std::string_view recorded, const platform::FileMark& now) {
  if (recorded.empty()) return true;
  const std::size_t first = recorded.find(':');
  const std::size_t second =
      first == std::string_view::npos ? first : recorded.find(':', first + 1);
  if (second == std::string_view::npos) return true;  // not this version's form: nothing kept
  unsigned long long inode = 0;
  const std::string_view inode_text = recorded.substr(first + 1, second - first - 1);
  if (std::from_chars(inode_text.data(), inode_text.data() + inode_text.size(), inode).ec !=
      std::errc()) {
    return true;
  }
  if (inode != static_cast<unsigned long long>(now.id.inode)) return false;
  const std::string_view born_text = recorded.substr(second + 1);
  long long born = 0;
  if (born_text == "-" || !now.birth.born_ns ||
      std::from_chars(born_text.data(), born_text.data() + born_text.size(), born).ec !=
          std::errc()) {
    return true;
  }
  return born == *now.birth.born_ns;
}

bool is_surely_recorded_file(std::string_view recorded, const platform::FileMark& now) {
  const std::size_t born_at = recorded.rfind(':');
  if (born_at == std::string_view::npos || !now.birth.born_ns) return false;
  const std::string_view born_text = recorded.substr(born_at + 1);
  long long born = 0;
  if (std::from_chars(born_text.data(), born_text.data() + born_text.size(), born).ec !=
          std::errc() ||
      born != *now.birth.born_ns) {
    return false;
  }
  return is_recorded_file(recorded, now);
}

bool names_generation(std::string_view folder_id) {
  const std::size_t colon = folder_id.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view generation = folder_id.substr(colon + 1);
  return generation != "-" && generation != "0";
}

std::string place_without_mount(std::string_view place) {
  const std::size_t slash = place.find('/');
  const std::size_t at = place.substr(0, slash).find('@');
  if (at == std::string_view::npos) return std::string(place);
  const std::size_t colon = place.find(':', at);
  if (colon == std::string_view::npos || colon > slash) return std::string(place);
  std::string key(place.substr(0, at));
  key.append(place.substr(colon));
  return key;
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
