#include "journal/keys.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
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

std::string file_id_text(const platform::SizedFile& file, std::int64_t planned_ns) {
  const platform::FileMark& mark = file.mark;
  // Written into one buffer: a batch writes one for each of its thousands of files, and the
  // texts of each part and their joins cost more than the number themselves.
  char text[6 * 21];
  char* at = text;
  const auto part = [&at, &text](auto n, bool last = false) {
    at = std::to_chars(at, text + sizeof text, n).ptr;
    if (!last) *at++ = ':';
  };
  part(static_cast<unsigned long long>(mark.id.device));
  part(static_cast<unsigned long long>(mark.id.inode));
  if (mark.birth.born_ns) {
    part(*mark.birth.born_ns);
  } else {
    *at++ = '-';
    *at++ = ':';
  }
  part(static_cast<unsigned long long>(file.own_size));
  part(file.modified_ns);
  part(planned_ns, true);
  return std::string(text, at);
}

std::int64_t birth_clock_ns() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

namespace {

// Whether the whole of `text` is one number, read into `value`.
template <typename T>
bool number(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  const auto read = std::from_chars(text.data(), end, value);
  return !text.empty() && read.ec == std::errc() && read.ptr == end;
}

}  // namespace

std::optional<RecordedFile> parse_file_id(std::string_view text) {
  // Read for every row an undo or its preview judges: the parts are views into the text.
  std::array<std::string_view, 6> parts;
  std::size_t count = 0;
  for (std::size_t at = 0;;) {
    if (count == parts.size()) return std::nullopt;  // more parts than either form has
    const std::size_t colon = text.find(':', at);
    parts[count++] = text.substr(at, colon == std::string_view::npos ? colon : colon - at);
    if (colon == std::string_view::npos) break;
    at = colon + 1;
  }
  RecordedFile file;
  if ((count != 3 && count != 6) || !number(parts[1], file.inode)) return std::nullopt;
  if (std::int64_t born = 0; parts[2] != "-") {
    if (!number(parts[2], born)) return std::nullopt;
    file.born_ns = born;
  }
  if (count == 6) {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t planned = 0;
    if (!number(parts[3], size) || !number(parts[4], modified) || !number(parts[5], planned)) {
      return std::nullopt;
    }
    file.size = size;
    file.modified_ns = modified;
    file.planned_ns = planned;
  }
  return file;
}

FileNow file_now(const platform::FileLinks& links, bool keeps_numbers) {
  return FileNow{static_cast<std::uint64_t>(links.mark.id.inode), links.mark.birth.born_ns,
                 links.size, links.modified_ns, keeps_numbers};
}

bool records_contents(std::string_view recorded) {
  const auto file = parse_file_id(recorded);
  return file && file->size.has_value();
}

FileProof prove_file(std::string_view recorded, const FileNow& now, bool folder_proven,
                     bool surely) {
  const auto file = parse_file_id(recorded);
  // A row that kept nothing holds nothing to compare (as earlier versions judged it); one that
  // kept what this version cannot read proves nothing either way.
  if (!file) {
    return surely || !recorded.empty() ? FileProof::cannot_tell : FileProof::batch_file;
  }
  const bool same_inode = file->inode == now.inode;
  const bool births_known = file->born_ns && now.born_ns;
  if (same_inode && births_known && *file->born_ns == *now.born_ns) return FileProof::batch_file;
  if (surely) {
    // Without births, the inode number with the size and time a move keeps: a copy of the
    // folder keeps the sizes and times, but its files were made while the originals stood,
    // on other numbers.
    if (!births_known && same_inode && file->size && now.size == *file->size &&
        now.modified_ns == *file->modified_ns) {
      return FileProof::batch_file;
    }
    return births_known ? FileProof::other_file : FileProof::cannot_tell;
  }
  if (!file->size) {
    // An earlier version's row: its inode, and its birth where both sides know it.
    if (!same_inode || births_known) return FileProof::other_file;
    return FileProof::batch_file;
  }
  // Born no later than the batch was planned, and not the file it moved: someone else's.
  if (now.born_ns && *now.born_ns <= *file->planned_ns) return FileProof::other_file;
  if (now.size == *file->size && now.modified_ns == *file->modified_ns &&
      (same_inode || !now.keeps_numbers)) {
    return FileProof::batch_file;
  }
  if (now.born_ns && folder_proven) return FileProof::batch_file;  // saved since
  return FileProof::cannot_tell;
}

bool names_generation(std::string_view folder_id) {
  const std::size_t colon = folder_id.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view generation = folder_id.substr(colon + 1);
  return generation != "-" && generation != "0";
}

bool is_known_by_place(std::string_view folder_id) {
  return folder_id.starts_with('s');
}

std::string_view unretired(std::string_view folder_id) {
  if (!folder_id.starts_with(kRetiredPrefix)) return folder_id;
  const std::size_t colon = folder_id.find(':', kRetiredPrefix.size());
  return colon == std::string_view::npos ? folder_id : folder_id.substr(colon + 1);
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

const std::optional<std::string>& FolderPlaces::known_id(std::string_view folder) {
  if (auto known = folders_.find(folder); known != folders_.end()) return known->second;
  std::string named(folder);
  std::optional<std::string> id;
  if (auto opened = platform::open_folder(named); opened.ok()) {
    id = platform::identity_text(disks_.identity(opened.value()));
  }
  if (folders_.size() > 4096) folders_.clear();  // what it holds stays bounded
  return folders_.emplace(std::move(named), std::move(id)).first->second;
}

std::optional<std::string> FolderPlaces::folder_id(const std::string& folder) {
  return known_id(folder);
}

std::optional<std::string> FolderPlaces::of(const std::string& path) {
  const auto folder = platform::parent_folder_view(path);
  if (!folder) return std::nullopt;
  const std::optional<std::string>& id = known_id(*folder);
  if (!id) return std::nullopt;
  return place_text(*id, platform::last_component(path));
}

const HeldFolderIds::Known& HeldFolderIds::known(const platform::OpenFolder& folder) {
  auto known = ids_.find(folder.id);
  if (known == ids_.end()) {
    const platform::FolderIdentity identity = disks_.identity(folder);
    constexpr std::uint64_t kOverlay = 0x794c7630;  // OVERLAYFS_SUPER_MAGIC
    const bool keeps =
        !identity.inode_per_mount && identity.fs_type && *identity.fs_type != kOverlay;
    constexpr std::uint64_t kFuse = 0x65735546;  // FUSE_SUPER_MAGIC
    known = ids_.emplace(folder.id,
                         Known{platform::identity_text(identity), keeps, identity.fs_type == kFuse})
                .first;
  }
  return known->second;
}

const std::string& HeldFolderIds::of(const platform::OpenFolder& folder) {
  return known(folder).text;
}

bool HeldFolderIds::keeps_numbers(const platform::OpenFolder& folder) {
  return known(folder).keeps_numbers;
}

bool HeldFolderIds::on_fuse(const platform::OpenFolder& folder) {
  return known(folder).on_fuse;
}

}  // namespace dravolint::journal
