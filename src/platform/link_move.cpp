#include "platform/link_move.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/fs.h"
#include "platform/path_text.h"

namespace dravolint::platform {
namespace {

std::optional<FileId> followed_id(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// The file `target` (a link's relative text) reaches from `folder`, which may not stand yet:
// its missing levels are plain folders once made, holding nothing the link could mean, so a
// climb out of them is taken as text and any name inside them reaches nothing.
std::optional<FileId> reached_from(const std::string& folder, std::string_view target) {
  const auto lexical = normalize_lexically(folder);
  if (!lexical) return std::nullopt;
  std::string standing = *lexical;
  std::vector<std::string> missing;  // levels below `standing` a move would make
  while (!is_present(standing)) {
    const auto parent = parent_folder(standing);
    if (!parent) return std::nullopt;
    missing.emplace_back(last_component(standing));
    standing = *parent;
  }
  std::string path = standing;
  for (const std::string_view part : path_components(target)) {
    if (!missing.empty()) {
      if (part != "..") return std::nullopt;  // a name inside a folder not made yet
      missing.pop_back();
      continue;
    }
    path = join_path(path, part);  // ".." left to the system, which climbs as it will
  }
  if (!missing.empty()) return std::nullopt;  // the target is a folder the move makes
  return followed_id(path);
}

}  // namespace

LinkMove link_after_move(const std::string& path, const std::string& new_folder) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return LinkMove::not_a_link;
  std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
  const ssize_t got = ::readlink(path.c_str(), target.data(), target.size());
  if (got < 0 || static_cast<std::size_t>(got) >= target.size()) return LinkMove::leads_elsewhere;
  target.resize(static_cast<std::size_t>(got));
  if (target.starts_with('/')) return LinkMove::same_target;
  const auto folder = parent_folder(path);
  if (!folder) return LinkMove::leads_elsewhere;
  const auto here = normalize_lexically(*folder);
  const auto there = normalize_lexically(new_folder);
  if (here && there && *here == *there) return LinkMove::same_target;
  const auto now = followed_id(path);
  if (!now) return LinkMove::leads_elsewhere;
  const auto after = reached_from(new_folder, target);
  return after && *after == *now ? LinkMove::same_target : LinkMove::leads_elsewhere;
}

namespace {

std::optional<std::string> read_link_text(const std::string& path) {
  std::string text(4096, '\0');
  const ssize_t got = ::readlink(path.c_str(), text.data(), text.size());
  if (got <= 0 || static_cast<std::size_t>(got) >= text.size()) return std::nullopt;
  text.resize(static_cast<std::size_t>(got));
  return text;
}

std::string without_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

LinksInTree::LinksInTree(const std::string& root) {
  const std::string lexical = normalize_lexically(root).value_or(root);
  prefix_ = join_path(lexical, "");
  auto resolved = canonical_path(lexical);
  resolved_prefix_ = join_path(resolved.ok() ? *resolved : lexical, "");
}

std::optional<std::string> LinksInTree::inside_root(const std::string& resolved) const {
  const std::string root = without_slash(resolved_prefix_);
  if (resolved == root) return without_slash(prefix_);
  if (!lies_inside(resolved, root)) return std::nullopt;
  return prefix_ + resolved.substr(resolved_prefix_.size());
}

void LinksInTree::note(const WalkEntry& entry) {
  const auto path = normalize_lexically(entry.path);
  if (!path) return;
  if (const auto folder = parent_folder(*path)) ++entries_by_folder_[*folder];
  if (entry.kind != EntryType::link) return;
  const auto text = read_link_text(*path);
  if (!text) return;
  Link link{*path, *text, std::nullopt, false};
  struct stat st {};
  if (::stat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    // A folder is emptied and removed as a whole, so what counts is the folder itself.
    link.to_folder = true;
    if (auto resolved = canonical_path(*path); resolved.ok()) link.names = inside_root(*resolved);
  } else {
    // What the text names, itself never followed: a link to a link breaks when the one it
    // names moves, wherever the last one leads. Its folders are resolved as the system will.
    const std::string written =
        text->starts_with('/') ? *text : join_path(*parent_folder(*path), *text);
    const auto named = normalize_lexically(written);
    const auto folder = named ? parent_folder(*named) : std::nullopt;
    if (folder && !last_component(*named).empty()) {
      if (auto resolved = canonical_path(*folder); resolved.ok()) {
        if (auto inside = inside_root(*resolved))
          link.names = join_path(*inside, last_component(*named));
      }
    }
  }
  link_paths_.insert(link.path);
  links_.push_back(std::move(link));
}

bool LinksInTree::knows_link(const std::string& path) const {
  const auto lexical = normalize_lexically(path);
  return lexical && link_paths_.contains(*lexical);
}

std::set<std::string> LinksInTree::files_named() const {
  std::set<std::string> named;
  for (const Link& link : links_) {
    if (!link.to_folder && link.names) named.insert(*link.names);
  }
  return named;
}

std::vector<LinkBreak> LinksInTree::breaks(const std::vector<LinkedMove>& moves) const {
  std::vector<LinkBreak> found;
  if (links_.empty()) return found;
  std::unordered_map<std::string, std::size_t> by_old;
  std::vector<std::string> old_paths, new_paths;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    old_paths.push_back(normalize_lexically(moves[i].old_path).value_or(moves[i].old_path));
    new_paths.push_back(normalize_lexically(moves[i].new_path).value_or(moves[i].new_path));
    by_old.emplace(old_paths.back(), i);
  }
  std::vector<std::optional<std::size_t>> held(moves.size());  // index into `found`
  auto moving = [&](const std::optional<std::string>& path) -> std::optional<std::size_t> {
    if (!path) return std::nullopt;
    const auto it = by_old.find(*path);
    if (it == by_old.end() || held[it->second]) return std::nullopt;
    return it->second;
  };
  auto hold = [&](std::size_t move, bool moved_link, const std::string& link) {
    held[move] = found.size();
    found.push_back({move, moved_link, {}});
    if (!moved_link) found.back().links.push_back(link);
  };
  auto under = [](const std::string& path, const std::string& folder) {
    return path == folder || lies_inside(path, folder);
  };

  for (bool changed = true; changed;) {
    changed = false;
    for (const Link& link : links_) {
      if (link.to_folder) {
        // A folder the batch leaves with nothing in it is removed with the batch, and every
        // link to it would lead nowhere: the moves that would empty it stay.
        if (!link.names || *link.names == without_slash(prefix_)) continue;
        const std::string& folder = *link.names;
        std::size_t entries = 0;
        // Not a range of the map: "In Other" sorts between "In" and "In/Sub".
        for (const auto& [listed, count] : entries_by_folder_) {
          if (under(listed, folder)) entries += count;
        }
        std::vector<std::size_t> leaving;
        for (std::size_t i = 0; i < moves.size(); ++i) {
          if (!held[i] && under(old_paths[i], folder) && !under(new_paths[i], folder))
            leaving.push_back(i);
        }
        if (entries == 0 || leaving.size() < entries) continue;
        for (const std::size_t i : leaving) hold(i, false, link.path);
        changed = true;
        continue;
      }
      const auto self = moving(link.path);
      const auto target = moving(link.names);
      if (!target) {
        // What it names stays: the disk as it stands is how it will be.
        if (self) {
          const auto folder = parent_folder(new_paths[*self]);
          if (!folder || link_after_move(link.path, *folder) == LinkMove::leads_elsewhere) {
            hold(*self, true, link.path);
            changed = true;
          }
        }
        continue;
      }
      const std::string folder = *parent_folder(self ? new_paths[*self] : link.path);
      const auto reach = normalize_lexically(
          link.text.starts_with('/') ? link.text : join_path(folder, link.text));
      if (reach && same_components(*reach, new_paths[*target])) continue;
      // A link that moves is held back first: left where it is, it may still reach what it
      // names if that stays too, which the next round judges.
      if (self)
        hold(*self, true, link.path);
      else
        hold(*target, false, link.path);
      changed = true;
    }
  }
  // Every other link left behind by a move already held is named too.
  for (LinkBreak& b : found) {
    if (b.moved_link) continue;
    for (const Link& link : links_) {
      if (!link.names || moving(link.path)) continue;
      const bool leads_here = link.to_folder ? lies_inside(old_paths[b.move], *link.names)
                                             : *link.names == old_paths[b.move];
      if (leads_here && std::find(b.links.begin(), b.links.end(), link.path) == b.links.end())
        b.links.push_back(link.path);
    }
    std::sort(b.links.begin(), b.links.end());
  }
  std::sort(found.begin(), found.end(),
            [](const LinkBreak& a, const LinkBreak& b) { return a.move < b.move; });
  return found;
}

}  // namespace dravolint::platform
