// text/regex.h: the one door to the regular-expression engine (RE2).
//
// Patterns come from users, standard files and AI replies, so the engine must run in
// time linear in the text and within a memory bound: RE2 gives both. This wrapper
// makes RE2 read patterns the way our standards are written:
//   - \d, \s, \w and their negations are Unicode-aware, inside and outside classes
//     (\d is any decimal digit, so Arabic-Indic digits match);
//   - (?<name>...) is accepted as well as (?P<name>...);
//   - \C (a single byte, which can cut a character in half) is refused;
//   - back-references and look-around are refused, with the engine's own text.
// Nothing is logged. A compiled Regex is immutable and may be shared by any number of
// threads; copies share the compiled program.
//   auto re = Regex::compile("^(?<disc>[A-Z])-(\\d+)$");
//   if (!re.ok()) return Error{"invalid regex: " + re.error().text};
//   bool hit = re->search("A-101");
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "result.h"

namespace re2 {
class RE2;
}

namespace dravolint::text {

class Regex {
 public:
  // Compiles `pattern` with the default options: case-sensitive unless the pattern says
  // (?i), unanchored unless it holds ^ or $, leftmost-first. The error is the engine's
  // own text, which may span several lines.
  static Result<Regex> compile(std::string_view pattern);

  // True when the pattern matches anywhere in `text`.
  bool search(std::string_view text) const;

  struct Replaced {
    std::string text;       // the result; meaningless when too_long
    bool too_long = false;  // the result grew past the limit and was abandoned
  };
  // Replaces the leftmost match (all == false) or every non-overlapping match (all ==
  // true). Each search runs over the whole text from its position, so ^ and \b keep
  // their context. An empty match right where the previous match ended is skipped, and
  // the search moves on by one character. The replacement expands $1, ${1}, $name,
  // ${name} and $$; a group that took no part, or that does not exist, gives empty
  // text; "$" followed by nothing that names a group stays "$". Stops with too_long as
  // soon as the result exceeds `max_size` bytes.
  Replaced replace(std::string_view text, std::string_view replacement, bool all,
                   std::size_t max_size) const;

  // The pattern as it was written.
  const std::string& pattern() const { return pattern_; }

 private:
  Regex(std::shared_ptr<const re2::RE2> re, std::string pattern)
      : re_(std::move(re)), pattern_(std::move(pattern)) {}

  std::shared_ptr<const re2::RE2> re_;
  std::string pattern_;
};

}  // namespace dravolint::text
