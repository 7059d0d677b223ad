// rules/matcher.h: which parts of a name could go to which field.
//
// Evaluation first gives parts to fields left to right; when that fails it asks here
// whether exactly one assignment, in any order, fits. A repair is made only when it is
// unambiguous.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "rules/compiled_ruleset.h"

namespace dravolint::rules {

// For the fields [begin, end): how many parts each takes in plain order (a date field
// its `pieces`, every other field 1).
std::vector<std::size_t> field_part_spans(const CompiledRuleset& compiled, std::size_t begin,
                                          std::size_t end);

// For the fields [begin, end): the ascending indexes of the parts each field accepts.
// A date field never accepts a part here.
std::vector<std::vector<std::size_t>> candidate_parts(const CompiledRuleset& compiled,
                                                      const std::vector<std::string>& parts,
                                                      std::size_t begin, std::size_t end);

struct PartMatch {
  std::size_t solutions = 0;  // 0, 1, or 2 standing for "two or more"
  // The first assignment found (field -> part index, or nothing); set when solutions > 0.
  std::vector<std::optional<std::size_t>> first;
};

// Searches assignments that use every part exactly once, give every required field one
// part and every optional field one part or none, each from the field's candidates.
// Stops at the second solution.
PartMatch match_parts_to_fields(const std::vector<std::vector<std::size_t>>& candidates,
                                const std::vector<bool>& optional, std::size_t part_count);

}  // namespace dravolint::rules
