// repath/move_impact.cpp: judging each reference edge of an impact check against the moves.
#include "repath/move_impact.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

#include "repath/reference_path.h"

namespace dravolint::repath {

bool reference_resolves_to(std::string_view host_new_path, std::string_view saved,
                           std::string_view target_new_path) {
  const std::optional<std::string> candidate = reference_candidate_path(host_new_path, saved);
  if (!candidate) return false;
  return path_match_key(*candidate) == path_match_key(target_new_path);
}

void keep_breaking_references(records::XrefImpactResult& impact,
                              const std::vector<records::MoveItem>& moves) {
  if (moves.empty()) return;
  std::unordered_map<std::string_view, std::string_view> new_place;
  for (const records::MoveItem& move : moves) new_place.emplace(move.old_path, move.new_path);

  std::vector<records::XrefImpactWarning> kept;
  for (records::XrefImpactWarning& warning : impact.warnings) {
    const auto target = new_place.find(warning.target_path);
    if (target == new_place.end()) {
      kept.push_back(std::move(warning));
      continue;
    }
    std::vector<records::XrefEdge> breaking;
    for (records::XrefEdge& edge : warning.hosts) {
      const auto host = new_place.find(edge.host_path);
      const std::string_view host_new = host == new_place.end() ? edge.host_path : host->second;
      if (!reference_resolves_to(host_new, edge.raw_path, target->second)) {
        breaking.push_back(std::move(edge));
      }
    }
    if (breaking.empty()) continue;
    warning.hosts = std::move(breaking);
    kept.push_back(std::move(warning));
  }
  // The same order the check gives: most hosts first, then by name.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const records::XrefImpactWarning& a, const records::XrefImpactWarning& b) {
                     if (a.hosts.size() != b.hosts.size()) return a.hosts.size() > b.hosts.size();
                     return a.target_name < b.target_name;
                   });
  impact.warnings = std::move(kept);
}

}  // namespace dravolint::repath
