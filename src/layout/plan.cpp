#include "layout/plan.h"

#include <map>
#include <set>
#include <unordered_map>

#include "layout/layout.h"
#include "layout/place.h"
#include "platform/composed_names.h"
#include "platform/folder_refusal.h"
#include "platform/fs.h"
#include "platform/link_move.h"
#include "platform/move_holds.h"
#include "platform/path_text.h"
#include "platform/walk.h"
#include "rules/compile.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::layout {

std::size_t utf16_length(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) {
    const text::CodePoint cp = text::decode_at(s, i);
    units += cp.valid && cp.value > 0xFFFF ? 2 : 1;
    i += cp.length;
  }
  return units;
}

namespace {

// The folders the moving rows go to, judged once each: one that is not there as spelt and
// would stand beside another folder composing to the same text (a Mac shows "Cafe\u0301" and
// "Caf\u00e9" as one), on disk or planned by another row; and a file that would land beside
// its twin. Each destination folder on disk is listed once.
class FolderTwins {
 public:
  explicit FolderTwins(std::string prefix) : prefix_(std::move(prefix)) {}

  // Notes the folders of a moving row's destination (relative, "/" between levels).
  void plan(std::string_view rel_new) {
    for_each_level(rel_new, [&](const std::string& level, std::string_view) {
      spellings_[text::to_nfc(level)].insert(level);
      return false;
    });
  }

  // Whether the moving row's file, or a folder of its destination, would stand beside its
  // twin.
  bool makes_twin(const records::PlannedMove& row) {
    const std::string folder = row.rel_new.empty() ? without_slash(prefix_) : prefix_ + row.rel_new;
    return folder_twin(row.rel_new) || on_disk_.taken(folder, row.file_name, "");
  }

  // Whether a folder of the destination would stand beside its twin.
  bool folder_twin(std::string_view rel_new) {
    return for_each_level(rel_new, [&](const std::string& level, std::string_view name) {
      auto [verdict, fresh] = verdicts_.try_emplace(level, false);
      if (fresh) {
        const std::string parent = level.size() == name.size()
                                       ? without_slash(prefix_)
                                       : prefix_ + level.substr(0, level.size() - name.size() - 1);
        verdict->second =
            on_disk_.spelt_otherwise(parent, name) ||
            (spellings_[text::to_nfc(level)].size() > 1 && !on_disk_.lists(parent, name));
      }
      return verdict->second;
    });
  }

 private:
  static std::string without_slash(std::string_view prefix) {
    return std::string(platform::without_trailing_slashes(prefix));
  }
  // Calls `on_level` with each level's relative path and name, outermost first, until it
  // returns true; returns whether it did.
  template <typename F>
  static bool for_each_level(std::string_view rel_new, F&& on_level) {
    std::string level;
    for (const std::string_view name : platform::path_components(rel_new)) {
      if (!level.empty()) level += '/';
      level += name;
      if (on_level(level, name)) return true;
    }
    return false;
  }

  std::string prefix_;  // the root with one "/" after it
  platform::ComposedNames on_disk_;
  std::unordered_map<std::string, std::set<std::string>> spellings_;  // composed -> as planned
  std::unordered_map<std::string, bool> verdicts_;                    // level -> twin
};

// The folders the rows go to, spelt as they stand: a level that differs only in letter case
// from a folder already there is that folder ("dwg" beside "DWG" is one name on a share that
// Windows users open, and making it would split the drawings between two folders), and a
// level no folder holds yet takes the spelling the first row planned for it. Composed and
// decomposed spellings stay apart: FolderTwins blocks those. Each folder on disk is listed
// once, and only when a row goes into it.
class FolderSpellings {
 public:
  explicit FolderSpellings(std::string prefix) : prefix_(std::move(prefix)) {}

  // Respells `levels` (outermost first) in place.
  void respell(std::vector<std::string>& levels) {
    std::string rel;
    for (std::string& name : levels) {
      const std::string parent =
          rel.empty() ? std::string(platform::without_trailing_slashes(prefix_)) : prefix_ + rel;
      const Folders& folders = folders_in(parent);
      if (!folders.exact.contains(name)) {
        const std::string folded = text::to_lower(name);
        if (const auto on_disk = folders.by_case.find(folded); on_disk != folders.by_case.end()) {
          name = on_disk->second;
        } else {
          name = planned_.try_emplace(text::to_lower(rel) + '/' + folded, name).first->second;
        }
      }
      if (!rel.empty()) rel += '/';
      rel += name;
    }
  }

 private:
  struct Folders {
    std::set<std::string> exact;                 // every entry's name, of any kind
    std::map<std::string, std::string> by_case;  // lower-cased -> a real folder's name
  };

  const Folders& folders_in(const std::string& folder) {
    auto listed = listed_.find(folder);
    if (listed != listed_.end()) return listed->second;
    Folders folders;
    if (auto listing = platform::list_folder(folder, platform::FinalLink::follow); listing.ok()) {
      for (platform::DirEntry& entry : listing->entries) {
        if (entry.is_folder && text::is_valid_utf8(entry.name)) {
          // Of two folders one name apart only in letter case, the first in byte order.
          auto [it, fresh] = folders.by_case.try_emplace(text::to_lower(entry.name), entry.name);
          if (!fresh && entry.name < it->second) it->second = entry.name;
        }
        folders.exact.insert(std::move(entry.name));
      }
    }
    return listed_.emplace(folder, std::move(folders)).first->second;
  }

  std::string prefix_;  // the root with one "/" after it
  std::unordered_map<std::string, Folders> listed_;
  std::unordered_map<std::string, std::string> planned_;  // lower-cased level -> spelling
};

// Whether a folder name of the relative path `rel_new` is longer than any disk makes: a value
// taken from a file's name can make one, and the apply could not make that folder.
bool holds_too_long_name(std::string_view rel_new) {
  for (const std::string_view name : platform::path_components(rel_new)) {
    if (name.size() > kMaxFolderNameBytes) return true;
  }
  return false;
}

// Holds back each moving row that would leave a link leading elsewhere or nowhere once the
// whole plan is carried out: a link that would no longer reach its file ("link target"), or
// the file a staying link leads to ("breaks link", the links named).
void hold_back_link_breaks(const platform::LinksInTree& links,
                           std::vector<records::PlannedMove>& rows) {
  std::vector<std::size_t> moving;
  std::vector<platform::LinkedMove> moves;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].moves || rows[i].collision) continue;
    moving.push_back(i);
    moves.push_back({rows[i].old_path, rows[i].new_path});
  }
  for (platform::LinkBreak& held : links.breaks(moves)) {
    records::PlannedMove& row = rows[moving[held.move]];
    row.reason = held.moved_link ? "link target" : "breaks link";
    if (!held.moved_link) row.links = std::move(held.links);
    row.collision = true;
  }
}

}  // namespace

Result<records::ReorgPlan> plan_reorg_worker(const std::string& root,
                                             const rules::CompiledRuleset& compiled,
                                             const records::Layout& layout,
                                             const records::Ruleset& ruleset) {
  // A NUL would cut the path at the system call and plan some other folder; a relative path
  // would mean whatever the process's working folder makes of it.
  if (!root.starts_with('/') || root.find('\0') != std::string::npos)
    return Error{"Not a folder: " + text::lossy_utf8(root)};
  if (auto refused = platform::folder_refusal(root, text::lossy_utf8(root))) return Error{*refused};

  std::string base = root;  // the root without trailing slashes, for joining
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string prefix = base == "/" ? base : base + "/";

  const Placer placer(layout, ruleset);
  FolderSpellings spellings(prefix);
  records::ReorgPlan plan;
  plan.root = text::lossy_utf8(root);
  std::vector<std::string> files;
  // The links are gathered by the walk the plan makes anyway, each read once.
  platform::LinksInTree links(root);
  platform::WalkHooks hooks;
  hooks.on_entry = [&](platform::WalkEntry e) {
    links.note(e);
    files.push_back(std::move(e.path));
  };
  hooks.on_linked_folder = [&](platform::WalkEntry e) { links.note(e); };
  plan.unreadable = platform::walk_tree(root, rules::ignore_filter(compiled), hooks);
  plan.plans.reserve(files.size());
  // Each row's target below the root in lower case: the root is the same for every row.
  std::vector<std::string> keys;
  keys.reserve(files.size());
  std::unordered_map<std::string, std::uint32_t> claims;
  claims.reserve(files.size());

  for (const std::string& path : files) {
    if (!text::is_valid_utf8(path)) continue;
    std::string_view relative(path);
    relative.remove_prefix(std::min(root.size(), relative.size()));
    while (relative.starts_with('/')) relative.remove_prefix(1);

    records::PlannedMove row;
    row.file_name = std::string(platform::last_component(path));
    std::vector<std::string> folders = placer.destination_folder(row.file_name);
    spellings.respell(folders);
    row.rel_new = folder_text(folders);
    std::string below = row.rel_new.empty() ? row.file_name : row.rel_new + "/" + row.file_name;
    row.new_path = prefix + below;
    row.moves = !platform::same_components(row.new_path, path);
    row.path_too_long = row.moves && utf16_length(row.new_path) > kWindowsPathLimit;
    row.rel_old = relative_folder_text(root, path);
    row.old_path = path;

    // Composed too: "Cafe\u0301.dwg" and "Caf\u00e9.dwg" are one name to a Mac.
    std::string key = text::to_lower(text::to_nfc(below));
    ++claims[key];
    keys.push_back(std::move(key));
    plan.plans.push_back(std::move(row));
  }

  FolderTwins twins(prefix);
  platform::MoveHolds holds;
  for (const records::PlannedMove& row : plan.plans) {
    if (row.moves) twins.plan(row.rel_new);
  }
  for (std::size_t i = 0; i < plan.plans.size(); ++i) {
    records::PlannedMove& row = plan.plans[i];
    if (!row.moves) continue;
    // Presence without following links: a dangling link still holds the name. A move that
    // would write a name a rename may not write is blocked too. The first reason that holds
    // is the one the page names.
    if (platform::holds_invalid_name(row.rel_new) || platform::is_invalid_new_name(row.file_name))
      row.reason = "invalid name";
    else if (holds_too_long_name(row.rel_new))
      row.reason = "name too long";
    else if (platform::holds_hidden_name(row.rel_new))
      row.reason = "hidden name";
    else if (platform::is_present(row.new_path))
      row.reason = "name taken";
    else if (twins.makes_twin(row))
      row.reason = twins.folder_twin(row.rel_new) ? "folder twin" : "name taken";
    else if (claims[keys[i]] > 1)
      row.reason = "same target";
    // A move the apply would refuse (a drawing open in CAD, a file or folder the system holds)
    // is never offered: the user counts and confirms only the files that will move.
    else if (auto held = holds.of(row.old_path, row.new_path))
      row.reason = held->reason;
    row.collision = !row.reason.empty();
  }
  hold_back_link_breaks(links, plan.plans);
  plan.total = plan.plans.size();
  return plan;
}

std::vector<std::string> preview_folders(const std::vector<std::string>& names,
                                         const records::Layout& layout,
                                         const records::Ruleset& ruleset, const std::string& root) {
  const Placer placer(layout, ruleset);
  // Only a real folder is listed: a relative text would be read against the working folder.
  const bool in_folder =
      root.starts_with('/') && root.find('\0') == std::string::npos && platform::is_folder(root);
  std::string base = root;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  FolderSpellings spellings(base == "/" ? base : base + "/");
  std::vector<std::string> folders;
  folders.reserve(names.size());
  for (const std::string& name : names) {
    std::vector<std::string> levels = placer.destination_folder(name);
    if (in_folder) spellings.respell(levels);
    folders.push_back(folder_text(levels));
  }
  return folders;
}

}  // namespace dravolint::layout
