/*
 * Writes the AI suggestion records compactly, each through its RecordDef member table, for
 * ai_suggest_name and ai_suggest_rulesets_from_memo.
 */
#include "records/ai_suggestion.h"

#include "records/record_io.h"

namespace dravolint::records {

std::string serialize_name_suggestion(const NameSuggestion& suggestion) {
  return to_compact_json(suggestion);
}
std::string serialize_skipped_ruleset(const SkippedRuleset& skipped) {
  return to_compact_json(skipped);
}
// The nested rulesets and skipped drafts go inside the same object.
std::string serialize_memo_rulesets(const MemoRulesets& memo) {
  return to_compact_json(memo);
}

}  // namespace dravolint::records
