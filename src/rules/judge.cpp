#include "rules/judge.h"

#include "rules/evaluate.h"
#include "text/utf8.h"

namespace dravolint::rules {

Judgement judge(std::string_view path, const CompiledRuleset& ruleset) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty()) return {};
  // A name that is not UTF-8 is judged before the dot test: it is shown even when hidden.
  if (!text::is_valid_utf8(name)) return {Outcome::unreadable_name, {}};
  if (name.front() == '.') return {};
  // A folder above it that is not UTF-8 leaves no path the page could send back: a fix
  // would miss the file or, through U+FFFD, reach another one.
  if (!text::is_valid_utf8(path)) return {Outcome::unreadable_name, {}};
  return {Outcome::judged, evaluate_file_name(name, ruleset)};
}

}  // namespace dravolint::rules
