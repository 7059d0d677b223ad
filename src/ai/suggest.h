// ai/suggest.h: the four AI suggestions: a file name, a folder layout, a standard, and
// every standard of a pasted memo.
//
// Each refuses a blank text before any request, makes exactly one provider request, and
// checks what comes back with the ordinary readers and checks (the standard compiled,
// the layout validated, the name evaluated) before returning it. None stores anything.
//   auto got = suggest_name(client, "A-101 plan.dwg", ruleset);   // NameSuggestion or text
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "ai/client.h"
#include "json/value.h"
#include "records/ai_suggestion.h"
#include "records/layout.h"
#include "records/ruleset.h"
#include "result.h"

namespace dravolint::ai {

// A memo may hold at most this many characters (Unicode scalar values) once trimmed.
inline constexpr std::size_t kMaxMemoChars = 20000;

// ---- a file name ------------------------------------------------------------------
extern const std::string_view kNameSystemPrompt;
// The standard as plain lines for the prompt: header, one line per field, then the title
// and allowed-extension lines when they apply; each line ends in a line feed.
std::string describe_ruleset_for_prompt(const records::Ruleset& ruleset);
std::string name_user_text(std::string_view trimmed_file_name, const records::Ruleset& ruleset);
Result<records::NameSuggestion> suggest_name(const AiClient& client, std::string_view file_name,
                                             const records::Ruleset& ruleset);

// ---- a folder layout --------------------------------------------------------------
// The trimmed, non-empty field names of the standard, in field order, repeats kept.
std::vector<std::string> named_fields(const records::Ruleset& ruleset);
// The whole system prompt of a layout request for these field names.
std::string layout_prompt_fields(const std::vector<std::string>& fields);
// The tool's input read as a Layout and validated, or the text to show.
Result<records::Layout> parse_ai_layout(json::Value input);
Result<records::Layout> suggest_layout(const AiClient& client, std::string_view instruction,
                                       const records::Ruleset& ruleset);

// ---- a standard -------------------------------------------------------------------
extern const std::string_view kRulesetSystemPrompt;
// The tool's input read as a Ruleset and compiled, or the text to show.
Result<records::Ruleset> parse_ai_ruleset(json::Value input);
Result<records::Ruleset> suggest_ruleset(const AiClient& client, std::string_view instruction);

// ---- the standards of a memo ------------------------------------------------------
extern const std::string_view kMemoSystemPrompt;
Result<records::MemoRulesets> collect_memo_rulesets(json::Value input);
Result<records::MemoRulesets> suggest_rulesets_from_memo(const AiClient& client,
                                                         std::string_view memo);

}  // namespace dravolint::ai
