// repath/move_impact.cpp: judging each reference edge of an impact check against the moves.
#include "repath/move_impact.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/path_text.h"
#include "repath/reference_path.h"

namespace dravolint::repath {
namespace {

// The order the check gives: most hosts first, then by name.
void sort_warnings(std::vector<records::XrefImpactWarning>& warnings) {
  // Stable, so warnings with equal host counts and equal names keep the order they arrived in.
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const records::XrefImpactWarning& a, const records::XrefImpactWarning& b) {
                     if (a.hosts.size() != b.hosts.size()) return a.hosts.size() > b.hosts.size();
                     return a.target_name < b.target_name;
                   });
}

}  // namespace

bool reference_resolves_to(std::string_view host_new_path, std::string_view saved,
                           std::string_view target_new_path) {
  const std::optional<std::string> candidate = reference_candidate_path(host_new_path, saved);
  // A saved path with no place to look at here (none, drive, UNC) never resolves, so its edge
  // stays breaking.
  if (!candidate) return false;
  return path_match_key(*candidate) == path_match_key(target_new_path);
}

void keep_breaking_references(records::XrefImpactResult& impact,
                              const std::vector<records::MoveItem>& moves) {
  if (moves.empty()) return;
  std::unordered_map<std::string_view, std::string_view> new_place;
  // If two moves share an old path, emplace keeps the first one's new path.
  for (const records::MoveItem& move : moves) new_place.emplace(move.old_path, move.new_path);

  std::vector<records::XrefImpactWarning> kept;
  for (records::XrefImpactWarning& warning : impact.warnings) {
    const auto target = new_place.find(warning.target_path);
    // A target that no move places cannot be judged, so the warning is kept whole.
    if (target == new_place.end()) {
      kept.push_back(std::move(warning));
      continue;
    }
    std::vector<records::XrefEdge> breaking;
    for (records::XrefEdge& edge : warning.hosts) {
      const auto host = new_place.find(edge.host_path);
      // A host that does not move is judged from its current path.
      const std::string_view host_new = host == new_place.end() ? edge.host_path : host->second;
      if (!reference_resolves_to(host_new, edge.raw_path, target->second)) {
        breaking.push_back(std::move(edge));
      }
    }
    // A warning whose every host still resolves is dropped entirely.
    if (breaking.empty()) continue;
    warning.hosts = std::move(breaking);
    kept.push_back(std::move(warning));
  }
  impact.warnings = std::move(kept);
  sort_warnings(impact.warnings);
}

void add_references_left_behind(records::XrefImpactResult& impact,
                                const std::vector<records::XrefEdge>& edges,
                                const std::vector<records::MoveItem>& moves,
                                std::string_view archive_folder) {
  if (moves.empty()) return;
  std::string_view archive = archive_folder;
  while (archive.size() > 1 && archive.back() == '/') archive.remove_suffix(1);
  const std::string archive_prefix = archive.empty() ? std::string() : std::string(archive) + "/";
  const auto archived = [&](std::string_view path) {
    return !archive_prefix.empty() && path.substr(0, archive_prefix.size()) == archive_prefix;
  };
  std::unordered_map<std::string_view, std::string_view> new_place;
  std::unordered_map<std::string, std::string_view> moving_by_key;
  for (const records::MoveItem& move : moves) {
    new_place.emplace(move.old_path, move.new_path);
    moving_by_key.emplace(path_match_key(move.old_path), move.new_path);
  }
  // The warnings by their target's key, and every host already under each, so that a batch
  // of many hosts leaving one title block behind costs one look-up per reference.
  std::unordered_map<std::string, std::size_t> warning_at;
  std::unordered_set<std::string> listed;
  // Joins the warning index and the edge's fields with NUL separators, so the same edge is listed
  // at most once under one warning.
  const auto edge_key = [](std::size_t warning, const records::XrefEdge& edge) {
    std::string key = std::to_string(warning);
    for (const std::string* part :
         {&edge.host_path, &edge.host_name, &edge.block, &edge.raw_path, &edge.referenced_name}) {
      key += '\0';
      key += *part;
    }
    return key;
  };
  for (std::size_t i = 0; i < impact.warnings.size(); ++i) {
    // With duplicate target keys, the first warning keeps the key.
    warning_at.emplace(path_match_key(impact.warnings[i].target_path), i);
    for (const records::XrefEdge& host : impact.warnings[i].hosts) listed.insert(edge_key(i, host));
  }
  bool added = false;
  FileLookup disk;
  for (const records::XrefEdge& edge : edges) {
    const auto host = new_place.find(edge.host_path);
    // Only hosts the batch moves can leave a reference behind.
    if (host == new_place.end()) continue;
    if (archived(host->second)) continue;
    const std::optional<std::string> today =
        reference_candidate_path(edge.host_path, edge.raw_path);
    // The file must exist today, found without regard to case; otherwise the move changes nothing.
    if (!today || !disk.is_file_ignoring_case(*today)) continue;
    // A file the batch moves as well was judged with the batch's own files.
    if (moving_by_key.count(path_match_key(*today)) != 0) continue;
    if (reference_resolves_to(host->second, edge.raw_path, *today)) continue;
    // Offering the current size as the index means a key seen for the first time points at the
    // warning pushed just below.
    const auto [at, is_new] = warning_at.emplace(path_match_key(*today), impact.warnings.size());
    if (is_new) {
      // Named by its own path: the host's folder with the saved path's ".." steps resolved.
      const std::string file = platform::normalize_lexically(*today).value_or(*today);
      // With no slash, cut is npos, and cut + 1 wraps to 0, so the whole path becomes the name.
      const std::size_t cut = file.find_last_of('/');
      impact.warnings.push_back({file.substr(cut + 1), file, {}});
    }
    // insert reports false for an edge already listed, so duplicates add nothing.
    if (listed.insert(edge_key(at->second, edge)).second) {
      impact.warnings[at->second].hosts.push_back(edge);
      added = true;
    }
  }
  // The order is restored only when something was appended.
  if (added) sort_warnings(impact.warnings);
}

}  // namespace dravolint::repath
