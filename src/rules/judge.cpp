#include "rules/judge.h"

#include "platform/walk.h"
#include "rules/evaluate.h"
#include "text/utf8.h"

namespace dravolint::rules {

Judgement judge_entry(std::string_view name, bool folder_is_utf8, const CompiledRuleset& ruleset) {
  if (name.empty()) return {};
  // A name that is not UTF-8 is judged before the dot test: it is shown even when hidden.
  if (!text::is_valid_utf8(name)) return {Outcome::unreadable_name, {}};
  if (platform::is_hidden_name(name)) return {};
  // A folder above it that is not UTF-8 leaves no path the page could send back: a fix
  // would miss the file or, through U+FFFD, reach another one.
  if (!folder_is_utf8) return {Outcome::unreadable_name, {}};
  return {Outcome::judged, evaluate_file_name(name, ruleset)};
}

Judgement judge(std::string_view path, const CompiledRuleset& ruleset) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return judge_entry(path, true, ruleset);
  return judge_entry(path.substr(slash + 1), text::is_valid_utf8(path.substr(0, slash)), ruleset);
}

}  // namespace dravolint::rules
