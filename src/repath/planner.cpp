#include "repath/planner.h"

#include "platform/fs.h"
#include "platform/path_text.h"
#include "platform/walk.h"
#include "repath/reference_path.h"
#include "rules/compile.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "xref/graph.h"

namespace dravolint::repath {
namespace {

using xref::name_stem;
using xref::reference_key;

// A path of this machine in the form two spellings of one path share. A saved path is a
// Windows path, which AutoCAD resolves without regard to letter case, so the key is folded
// even when the folder lies on a disk here that keeps case apart.
std::string local_key(const std::string& path) {
  return path_match_key(path);
}

std::string_view last_piece(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool is_drawing_type(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string ext = text::ascii_lower(name.substr(dot + 1));
  return ext == "dwg" || ext == "dxf" || ext == "dgn";
}

// First one in; a second one under the same key makes it ambiguous for good.
void put_unique(std::map<std::string, std::optional<std::string>>& map, std::string key,
                const std::string& value) {
  auto [at, fresh] = map.try_emplace(std::move(key), value);
  if (!fresh) at->second.reset();
}

// Collects the entries of one host group; a host with none is left out.
class PlanBuilder {
 public:
  void begin(const std::string& host_path, const HostGroup& group) {
    current_ = records::RepathHost{host_path, group.host_name, {}};
  }
  // The reference gets `target` (a path of this machine), written relative to the folder of
  // `from_host` (its host, or the host's canonical path).
  void repoint(const records::XrefEdge& edge, const std::string& target,
               std::string_view from_host) {
    // A target whose path is not valid text has no path to write (platform::path_as_text).
    const std::optional<std::string> fresh =
        target.find('\0') == std::string::npos
            ? format_reference_path(from_host, edge.raw_path, target)
            : std::nullopt;
    if (!fresh) {
      unresolved(edge);
      return;
    }
    if (*fresh == edge.raw_path) return;
    current_.entries.push_back(records::RepathEntry{edge.block, edge.raw_path, *fresh});
  }
  void unresolved(const records::XrefEdge& edge) {
    ++plan_.unresolved;
    plan_.unresolved_references.push_back(edge);
  }
  void end() {
    if (!current_.entries.empty()) plan_.per_host.push_back(std::move(current_));
  }
  RepathPlan take() { return std::move(plan_); }

 private:
  RepathPlan plan_;
  records::RepathHost current_;
};

}  // namespace

HostGroups group_edges_by_host(std::vector<records::XrefEdge> edges) {
  HostGroups groups;
  for (records::XrefEdge& edge : edges) {
    // A drawing whose path is not valid text (platform::path_as_text) is left alone: the
    // folder its references are relative to cannot be named.
    if (edge.host_path.find('\0') != std::string::npos) continue;
    auto [at, fresh] = groups.try_emplace(edge.host_path);
    if (fresh) at->second.host_name = edge.host_name;
    at->second.edges.push_back(std::move(edge));
  }
  return groups;
}

RenameIndex build_rename_index(const std::vector<PerformedRename>& renames) {
  RenameIndex index;
  for (const PerformedRename& rename : renames) {
    index.by_path[local_key(rename.old_path)] = rename.new_path;
    const std::string_view name = last_piece(rename.old_path);
    put_unique(index.by_name, reference_key(name), rename.new_path);
    if (is_drawing_type(name))
      put_unique(index.by_stem, reference_key(name_stem(name)), rename.new_path);
  }
  return index;
}

RepathPlan plan_batch_repaths(const HostGroups& groups, const RenameIndex& index) {
  PlanBuilder plan;
  FileLookup disk;
  for (const auto& [host_path, group] : groups) {
    plan.begin(host_path, group);
    for (const records::XrefEdge& edge : group.edges) {
      const std::string& saved = edge.raw_path;
      // Where the saved path leads on this machine, when it can be looked at here. A bare
      // name has no place of its own: AutoCAD searches for it.
      std::optional<std::string> candidate;
      if (saved.find_first_of("/\\") != std::string::npos)
        candidate = reference_candidate_path(host_path, saved);
      if (candidate) {
        if (auto moved = index.by_path.find(local_key(*candidate)); moved != index.by_path.end()) {
          plan.repoint(edge, moved->second, host_path);
          continue;
        }
        // It still leads to a file the batch never touched: a same-named file the batch
        // renamed elsewhere is not this one.
        if (disk.is_file_ignoring_case(*candidate)) continue;
      }
      const auto& by =
          xref::is_reference_file_type(edge.referenced_name) ? index.by_name : index.by_stem;
      const std::string key = xref::is_reference_file_type(edge.referenced_name)
                                  ? reference_key(edge.referenced_name)
                                  : reference_key(name_stem(edge.referenced_name));
      auto found = by.find(key);
      if (found == by.end() || !found->second) continue;
      plan.repoint(edge, *found->second, host_path);
    }
    plan.end();
  }
  return plan.take();
}

FolderFileIndex build_folder_file_index(const std::string& root,
                                        const rules::CompiledRuleset& ruleset) {
  FolderFileIndex index;
  for (const std::string& path : platform::walk_files(root, rules::ignore_filter(ruleset))) {
    const std::string_view name = platform::last_component(path);
    if (!text::is_valid_utf8(name)) continue;
    const std::string text = platform::path_as_text(path);
    index.by_name[reference_key(name)].push_back(text);
    index.by_stem[reference_key(name_stem(name))].push_back(text);
  }
  return index;
}

RepathPlan plan_repair_repaths(const HostGroups& groups, const FolderFileIndex& index) {
  PlanBuilder plan;
  FileLookup disk;
  for (const auto& [host_path, group] : groups) {
    plan.begin(host_path, group);
    for (const records::XrefEdge& edge : group.edges) {
      const std::string& saved = edge.raw_path;
      if (!text::trim_white_space(saved).empty()) {
        // A path that cannot be looked at here is not known to be broken.
        const std::optional<std::string> candidate = reference_candidate_path(host_path, saved);
        if (!candidate || disk.is_file_ignoring_case(*candidate)) continue;
      }
      const bool by_name = xref::is_reference_file_type(edge.referenced_name);
      const auto& map = by_name ? index.by_name : index.by_stem;
      auto found = map.find(by_name ? reference_key(edge.referenced_name)
                                    : reference_key(name_stem(edge.referenced_name)));
      if (found == map.end() || found->second.size() != 1) {
        plan.unresolved(edge);
        continue;
      }
      plan.repoint(edge, found->second.front(), host_path);
    }
    plan.end();
  }
  return plan.take();
}

bool is_cloud_path(std::string_view saved) {
  std::string t = text::to_lower(saved);
  for (char& c : t) {
    if (c == '/') c = '\\';
  }
  auto has = [&t](std::string_view part) { return t.find(part) != std::string::npos; };
  return has("\\onedrive\\") || has("\\onedrive - ") || has("\\sharepoint\\") ||
         (has("\\users\\") && (has("- documents\\") || has("- general\\"))) || has("\\accdocs\\") ||
         (has("\\users\\") && has("\\dc\\"));
}

RepathPlan plan_normalize_repaths(const HostGroups& groups, const std::string& root) {
  PlanBuilder plan;
  const std::string canonical_root = canonical_path_text(root, root);
  for (const auto& [host_path, group] : groups) {
    plan.begin(host_path, group);
    for (const records::XrefEdge& edge : group.edges) {
      const std::string& saved = edge.raw_path;
      // Only an absolute path this machine can see: one written by a Mac or Linux program.
      // A drive or UNC path names nothing here.
      if (saved.empty() || saved.front() != '/' || is_absolute_reference_path(saved) ||
          !is_cloud_path(saved)) {
        continue;
      }
      const std::optional<std::string> candidate = reference_candidate_path(host_path, saved);
      if (!candidate || !platform::is_file(*candidate)) continue;
      const std::string target = canonical_path_text(*candidate, *candidate);
      const auto normal_target = platform::normalize_lexically(target);
      const auto normal_root = platform::normalize_lexically(canonical_root);
      if (!normal_target || !normal_root || !platform::lies_inside(*normal_target, *normal_root)) {
        plan.unresolved(edge);
        continue;
      }
      plan.repoint(edge, target, canonical_path_text(host_path, host_path));
    }
    plan.end();
  }
  return plan.take();
}

}  // namespace dravolint::repath
