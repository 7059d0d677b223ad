// records/ai_suggestion.h: the answers of ai_suggest_name and ai_suggest_rulesets_from_memo.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "records/record_def.h"
#include "records/ruleset.h"

namespace dravolint::records {

// One AI-proposed file name; `compliant` is the standard's own verdict on it.
struct NameSuggestion {
  std::string name;  // trimmed, never empty
  bool compliant = false;
  std::string rationale;  // trimmed; empty when the AI gave none
  bool operator==(const NameSuggestion&) const = default;
};

// A standard from a memo that did not read or compile.
struct SkippedRuleset {
  std::string name;  // the item's own "name", else "Draft n" (n counts every item from 1)
  std::string reason;
  bool operator==(const SkippedRuleset&) const = default;
};

// Every standard drafted from one memo: those that compiled, the AI's notes, and those
// that did not, each with its reason.
struct MemoRulesets {
  std::vector<Ruleset> rulesets;  // never empty
  std::vector<std::string> notes;
  std::vector<SkippedRuleset> skipped;
  bool operator==(const MemoRulesets&) const = default;
};

template <>
struct RecordDef<NameSuggestion> {
  static constexpr std::string_view name = "NameSuggestion";
  static constexpr auto members = std::tuple{
      required("name", &NameSuggestion::name),
      required("compliant", &NameSuggestion::compliant),
      required("rationale", &NameSuggestion::rationale),
  };
};

template <>
struct RecordDef<SkippedRuleset> {
  static constexpr std::string_view name = "SkippedRuleset";
  static constexpr auto members = std::tuple{
      required("name", &SkippedRuleset::name),
      required("reason", &SkippedRuleset::reason),
  };
};

template <>
struct RecordDef<MemoRulesets> {
  static constexpr std::string_view name = "MemoRulesets";
  static constexpr auto members = std::tuple{
      required("rulesets", &MemoRulesets::rulesets),
      required("notes", &MemoRulesets::notes),
      required("skipped", &MemoRulesets::skipped),
  };
};

std::string serialize_name_suggestion(const NameSuggestion& suggestion);
std::string serialize_skipped_ruleset(const SkippedRuleset& skipped);
std::string serialize_memo_rulesets(const MemoRulesets& memo);

}  // namespace dravolint::records
