#include "journal/file_ops.h"

#include <algorithm>
#include <cerrno>
#include <set>

#include "journal/rows.h"
#include "platform/cad_files.h"
#include "platform/folder_identity.h"
#include "platform/fs.h"
#include "platform/path_text.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::journal {

bool is_case_change_of_same_file(const std::string& from, const std::string& to) {
  if (from == to) return false;
  const auto folder = parent_folder(to);
  if (folder && parent_folder(from) == folder) {
    // The target is nearly always absent: then no folder is opened or listed.
    if (!platform::is_present(to)) return false;
    const auto opened = platform::open_folder(*folder);
    return opened.ok() &&
           platform::is_other_case_of_same_entry(*opened, std::string(last_component(from)),
                                                 std::string(last_component(to)));
  }
  // Two folders: one only where both reach one file by identity, and the folder of `to` does
  // not list both names side by side (two hard links, not one name spelled two ways).
  const auto b = platform::file_id(to);
  if (!b) return false;
  const auto a = platform::file_id(from);
  if (!a || *a != *b || text::to_lower(from) != text::to_lower(to)) return false;
  return !(folder && platform::folder_lists_name(*folder, last_component(from)) &&
           platform::folder_lists_name(*folder, last_component(to)));
}

std::string with_climbs_resolved(const std::string& path) {
  if (!path.starts_with('/')) return path;  // refused as it is
  // Nearly every path climbs nowhere: asked without taking it apart.
  if (!platform::has_climb(path)) return path;
  const auto parts = platform::path_components(path);
  std::string at;
  bool respelled = false;
  for (const std::string_view part : parts) {
    if (part == "/") {
      at = "/";
    } else if (part == "..") {
      // The folder above as the text names it, unless the last level is a link that leads
      // elsewhere: then the folder above its target, as the system takes it. Where the path so
      // far does not exist, nothing on disk says otherwise: the text.
      const std::string written_up = parent_folder(at).value_or(at);
      const auto resolved = platform::canonical_path(at);
      if (resolved.ok()) {
        const std::string system_up = parent_folder(*resolved).value_or(*resolved);
        if (canonical_or_written(written_up) != system_up) {
          at = system_up;
          respelled = true;
          continue;
        }
      }
      at = written_up;
    } else {
      at = at.empty() ? std::string(part) : join_path(at, part);
    }
  }
  // Where no link changes what a climb means, the path stays as it was asked for.
  return respelled ? at : path;
}

std::string refusal_reason(int os_errno) {
  switch (os_errno) {
    case EACCES:
    case EPERM:
    case EROFS:
      return "read-only";
    case EBUSY:
    case ETXTBSY:
      return "in use";
    case ENAMETOOLONG:
      return "name too long";
    case ENOENT:
      return "missing";
    case platform::kNoSafeRename:
      return "no safe rename";
    default:
      return "failed";
  }
}

std::optional<HeldOpen> held_open_words(FoldersBeneathRoot& folders,
                                        const platform::OpenFolder& folder, std::string_view name) {
  if (platform::is_lock_or_autosave_name(name)) {
    return HeldOpen{
        "a lock or autosave file of a program that has a file open; it is never renamed or "
        "moved",
        std::nullopt};
  }
  const auto lock = folders.locks().beside(folder, name);
  if (!lock) return std::nullopt;
  std::string shown = lossy_utf8(*lock);
  return HeldOpen{"open in CAD: \u201c" + shown +
                      "\u201d is beside it; if nobody has it open, delete that file and try again",
                  shown};
}

std::string canonical_or_written(const std::string& path) {
  auto resolved = platform::canonical_path(path);
  return resolved.ok() ? resolved.value() : path;
}

namespace {

Result<FoldersBeneathRoot::Held> open_root(const std::string& root, const std::string& expected,
                                           platform::DiskFacts& disks,
                                           std::optional<platform::FolderIdentity>& identity,
                                           bool& replaced) {
  auto opened = platform::open_folder(root);
  if (!opened.ok()) return opened.error();
  identity = disks.identity(*opened);
  if (!expected.empty() && !is_recorded_folder(expected, *identity)) {
    identity.reset();
    replaced = true;
    return platform::os_error(ELOOP);
  }
  return FoldersBeneathRoot::Held(
      std::make_shared<const platform::OpenFolder>(std::move(opened.value())));
}

}  // namespace

FoldersBeneathRoot::FoldersBeneathRoot(const std::string& root, std::string expected)
    : named_root_(root),
      lexical_root_(normalize_lexically(root)),
      root_(open_root(root, expected, disks_, root_identity_, replaced_)) {}

Result<FoldersBeneathRoot::Held> FoldersBeneathRoot::open(std::string_view folder, bool make) {
  // Asked once or twice per row: a path written lexically already (nearly every one) is used
  // as it is, and its levels are read off its text rather than taken apart into a list. One
  // that may make folders is held apart first: it may be one of made() itself, which grows.
  std::optional<std::string> rebuilt;
  if (make || !platform::is_lexically_normal(folder)) {
    rebuilt = normalize_lexically(folder);
    if (!rebuilt) return platform::os_error(ELOOP);
  }
  const std::string_view lexical = rebuilt ? std::string_view(*rebuilt) : std::string_view(folder);
  if (!lexical_root_ || (lexical != *lexical_root_ && !lies_inside(lexical, *lexical_root_))) {
    return platform::os_error(ELOOP);
  }
  if (!root_.ok()) return root_.error();
  Held at = root_.value();
  // Each level below the root: `path` is the text up to it, `level` its own name.
  for (std::size_t start = lexical_root_->size() + (*lexical_root_ == "/" ? 0 : 1);
       start < lexical.size();) {
    std::size_t end = lexical.find('/', start);
    if (end == std::string_view::npos) end = lexical.size();
    const std::string_view path = lexical.substr(0, end);
    const std::string level(lexical.substr(start, end - start));
    start = end + 1;
    // Rows come folder by folder, so a few folders held open serve nearly every row. One
    // held before serves only while its name, looked at from the level above without
    // following a link, is still that folder.
    if (auto held = open_.find(path);
        held != open_.end() && platform::folder_id_in(*at, level) == held->second->id) {
      at = held->second;
      continue;
    }
    auto opened = platform::open_folders_beneath(*at, {level}, false);
    if (!opened.ok() && make && opened.error().os_errno == ENOENT) {
      opened = platform::open_folders_beneath(*at, {level}, true);
      if (opened.ok()) {
        const std::string made(path);
        made_.push_back(made);
        if (events_.made) events_.made(made, identity(*opened));
      }
    }
    if (!opened.ok()) return opened.error();
    if (open_.size() >= kHeldOpen) open_.clear();  // the descriptors in use stay bounded
    at = std::make_shared<const platform::OpenFolder>(std::move(opened.value()));
    open_.insert_or_assign(std::string(path), at);
  }
  return at;
}

Result<FoldersBeneathRoot::Reach> FoldersBeneathRoot::reach(const std::string& folder) {
  std::vector<std::string> missing;
  std::string at = folder;
  for (;;) {
    auto held = open(at, false);
    if (held.ok()) {
      std::reverse(missing.begin(), missing.end());
      return Reach{std::move(held.value()), std::move(missing)};
    }
    const auto parent = parent_folder(at);
    if (held.error().os_errno != ENOENT || !parent || at == named_root_) return held.error();
    missing.push_back(normalize_lexically(at).value_or(at));
    at = *parent;
  }
}

std::string folder_holding_all(const std::vector<std::string>& paths) {
  std::optional<std::vector<std::string>> common;
  // Paths come folder by folder: a folder just taken in changes nothing when it comes again.
  std::optional<std::string_view> last_parent;
  for (const std::string& path : paths) {
    const auto parent = platform::parent_folder_view(path);
    if (parent && parent == last_parent) continue;
    last_parent = parent;
    const auto lexical = parent ? normalize_lexically(*parent) : std::nullopt;
    if (!lexical) continue;
    const auto parts = platform::path_components(*lexical);
    if (!common) {
      common.emplace(parts.begin(), parts.end());
      continue;
    }
    std::size_t same = 0;
    while (same < common->size() && same < parts.size() && (*common)[same] == parts[same]) ++same;
    common->resize(same);
  }
  if (!common || common->empty()) return {};
  std::string folder = (*common)[0];
  for (std::size_t i = 1; i < common->size(); ++i) folder = join_path(folder, (*common)[i]);
  return folder;
}

bool is_case_change_in(const platform::OpenFolder& folder, const std::string& from_name,
                       const std::string& to_name) {
  return platform::is_other_case_of_same_entry(folder, from_name, to_name);
}

Status move_at(const platform::OpenFolder& from_folder, const std::string& from_name,
               const platform::OpenFolder& to_folder, const std::string& to_name) {
  Status moved = platform::rename_no_replace_at(from_folder, from_name, to_folder, to_name);
  // A name taken by the file itself under another letter case (a file system that ignores
  // case) is the one rename that may go ahead: asked only when the rename was refused (taken,
  // or a disk that has no rename that refuses to replace).
  if (!moved.ok() && from_folder.id == to_folder.id &&
      is_case_change_in(from_folder, from_name, to_name)) {
    return platform::rename_same_file_at(from_folder, from_name, to_name);
  }
  return moved;
}

std::vector<std::string> folders_to_tidy(const std::string& root,
                                         const std::vector<std::string>& folders) {
  const std::string resolved_root = canonical_or_written(root);
  std::set<std::string> seen;
  std::vector<std::string> candidates;
  for (const std::string& start : folders) {
    std::optional<std::string> folder = start;
    while (folder) {
      const std::string resolved = canonical_or_written(*folder);
      // Containment by resolved form: a link inside the root that leads elsewhere must not
      // let the climb reach folders outside it.
      if (resolved == resolved_root || !lies_inside(resolved, resolved_root)) break;
      if (seen.insert(*folder).second) candidates.push_back(*folder);
      folder = parent_folder(*folder);
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return candidates;
}

Status remove_empty_folder_beneath(FoldersBeneathRoot& folders, const std::string& folder) {
  const auto parent = parent_folder(folder);
  if (!parent) return platform::os_error(ENOENT);
  auto held = folders.open(*parent, false);
  if (!held.ok()) return held.error();
  const std::string name(last_component(folder));
  // The folder itself held open (mostly held already), so that who hears of its removal is
  // told the identity it had: read from the descriptor once it is gone, and only then.
  FoldersBeneathRoot::Held itself;
  if (folders.events().removed) {
    if (auto it = folders.open(folder, false); it.ok()) itself = std::move(it.value());
  }
  if (Status removed = platform::remove_empty_folder_in(*held.value(), name); !removed.ok()) {
    return removed;
  }
  if (itself) folders.events().removed(folder, folders.identity(*itself));
  return Ok{};
}

bool is_empty_beneath(FoldersBeneathRoot& folders, const std::string& folder) {
  auto held = folders.open(folder, false);
  if (!held.ok()) return false;
  auto listing = platform::list_open_folder(*held.value());
  return listing.ok() && listing->entries.empty();
}

void remove_made_folders(FoldersBeneathRoot& folders) {
  std::vector<std::string> made = folders.made();
  std::stable_sort(made.begin(), made.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& folder : made) (void)remove_empty_folder_beneath(folders, folder);
}

}  // namespace dravolint::journal
