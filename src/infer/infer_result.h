// infer/infer_result.h: what learning a standard hands back to the page.
#pragma once
#include <cstdint>
#include <string>

#include "records/ruleset.h"

namespace dravolint::infer {

struct InferResult {
  records::Ruleset ruleset;   // the learned draft
  std::string summary;        // one paragraph for the user
  std::uint64_t sampled = 0;  // usable names the draft was learned from
  std::uint64_t matched = 0;  // how many of them the draft accepts (compliant or fix)

  bool operator==(const InferResult&) const = default;
};

// The compact JSON reply: {"ruleset":{...},"summary":"...","sampled":N,"matched":M}.
std::string infer_result_to_json(const InferResult& result);

}  // namespace dravolint::infer
