// The folder-layout suggestion: the reply is read as a Layout and passes the same check
// as a saved layout before the page sees it.
#include "ai/suggest.h"
#include "ai/tools.h"
#include "layout/layout.h"
#include "text/unicode.h"

namespace dravolint::ai {

Result<records::Layout> parse_ai_layout(json::Value input) {
  auto layout = records::layout_from_ai_value(std::move(input));
  if (!layout.ok())
    return Error{"the AI returned a layout Dravolint couldn't read: " + layout.error().text};
  if (Status valid = layout::validate_layout(layout.value()); !valid.ok()) {
    return Error{"the AI's layout isn't valid: " + valid.error().text};
  }
  return std::move(layout.value());
}

Result<records::Layout> suggest_layout(const AiClient& client, std::string_view instruction,
                                       const records::Ruleset& ruleset) {
  const std::vector<std::string> fields = named_fields(ruleset);
  const std::string wanted(text::trim_white_space(instruction));
  if (wanted.empty()) return Error{"Describe how you want files foldered first."};
  auto input =
      request_structured_output(client, layout_prompt_fields(fields), wanted, emit_layout_tool());
  if (!input.ok()) return input.error();
  return parse_ai_layout(std::move(input.value()));
}

}  // namespace dravolint::ai
