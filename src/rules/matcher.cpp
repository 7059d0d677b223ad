/*
 * Works out how the parts of a name can be assigned to fields. field_part_spans gives how many
 * parts each field takes in plain order, candidate_parts lists the parts each field accepts
 * through field_accepts, and match_parts_to_fields runs a depth-first search over those lists. The
 * search counts solutions only up to two, enough to tell none, exactly one and ambiguous apart.
 */
#include "rules/matcher.h"

#include <cassert>

#include "rules/field_checks.h"

namespace dravolint::rules {
namespace {

// The search state of one match_parts_to_fields call; updated in place and restored on
// the way back, so nothing but the first solution is ever copied.
struct Search {
  // Both are borrowed from the caller for the length of one search and are indexed by field
  // position from 0.
  const std::vector<std::vector<std::size_t>>& candidates;
  const std::vector<bool>& optional;
  std::size_t part_count;
  // used marks parts already taken, used_count is how many are marked, and assignment holds the
  // part given to each field so far.
  std::vector<bool> used;
  std::size_t used_count = 0;
  std::vector<std::optional<std::size_t>> assignment;
  PartMatch result;

  void step(std::size_t f) {
    const std::size_t n = candidates.size();
    while (true) {
      if (result.solutions >= 2) return;
      // Each field takes at most one part, so with 2 fields left and 3 parts unused no solution
      // can follow.
      if (n - f < part_count - used_count) return;  // too few fields left for the parts left
      if (f == n) {
        // Only the first complete assignment is copied; later ones only raise the count.
        if (used_count == part_count && ++result.solutions == 1) result.first = assignment;
        return;
      }
      // After each try the part and the field are released again, so the shared state is as it was
      // before the try.
      for (const std::size_t p : candidates[f]) {
        if (p >= part_count || used[p]) continue;
        used[p] = true;
        ++used_count;
        assignment[f] = p;
        step(f + 1);
        used[p] = false;
        --used_count;
        assignment[f].reset();
        if (result.solutions >= 2) return;
      }
      // A required field with no working candidate ends this branch; an optional one is also tried
      // empty by looping instead of recursing.
      if (!optional[f]) return;
      ++f;  // leave the optional field empty and go on with the next one
    }
  }
};

}  // namespace

std::vector<std::size_t> field_part_spans(const CompiledRuleset& compiled, std::size_t begin,
                                          std::size_t end) {
  assert(begin <= end && end <= compiled.field_dates.size());
  std::vector<std::size_t> spans;
  spans.reserve(end - begin);
  for (std::size_t f = begin; f < end; ++f) {
    const std::optional<DateSpec>& date = compiled.field_dates[f];
    spans.push_back(date ? date->pieces : 1);
  }
  return spans;
}

std::vector<std::vector<std::size_t>> candidate_parts(const CompiledRuleset& compiled,
                                                      const std::vector<std::string>& parts,
                                                      std::size_t begin, std::size_t end) {
  assert(begin <= end && end <= compiled.ruleset.fields.size());
  std::vector<std::vector<std::size_t>> candidates(end - begin);
  for (std::size_t f = begin; f < end; ++f) {
    const records::Field& field = compiled.ruleset.fields[f];
    const text::Regex* pattern =
        compiled.field_patterns[f] ? &*compiled.field_patterns[f] : nullptr;
    for (std::size_t p = 0; p < parts.size(); ++p) {
      if (field_accepts(parts[p], field, pattern)) candidates[f - begin].push_back(p);
    }
  }
  return candidates;
}

PartMatch match_parts_to_fields(const std::vector<std::vector<std::size_t>>& candidates,
                                const std::vector<bool>& optional, std::size_t part_count) {
  assert(candidates.size() == optional.size());
  Search search{candidates, optional,
                part_count, std::vector<bool>(part_count, false),
                0,          std::vector<std::optional<std::size_t>>(candidates.size()),
                {}};
  search.step(0);
  return std::move(search.result);
}

}  // namespace dravolint::rules
