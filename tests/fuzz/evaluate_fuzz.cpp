// fuzz-module: rules
// Builds a standard and names from the input, then checks what must always hold:
// evaluation returns, a fix differs from its input, is valid UTF-8 with no path separator
// or control character, and complies when evaluated again.
//
// Input: segments separated by 0x01 bytes:
//   0 field separator; 1 one letter per field choosing its kind (t l e s r x d, upper
//   case = optional); 2 the kinds' argument (literal, enum entries split at ',', regex or
//   date pattern); 3 title separator (empty: no title); 4 clean-up find; 5 clean-up
//   replacement; 6 and later: names to evaluate.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rules/compile.h"
#include "rules/evaluate.h"
#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace {

using dravolint::records::Case;
using dravolint::records::Field;
using dravolint::records::FieldKind;
using dravolint::records::Ruleset;
namespace rules = dravolint::rules;
namespace text = dravolint::text;

std::vector<std::string> split(std::string_view data, char at) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = data.find(at, start);
    out.emplace_back(data.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

FieldKind kind_for(char c, const std::string& arg) {
  switch (c | 0x20) {
    case 'l':
      return FieldKind::Literal{arg};
    case 'e':
      return FieldKind::Enum{split(arg, ',')};
    case 's':
      return FieldKind::Sequence{arg.size() % 20};
    case 'r':
      return FieldKind::Revision{arg.substr(0, 3), arg.size() % 2 == 0, arg.size() % 5};
    case 'x':
      return FieldKind::Regex{arg};
    case 'd':
      return FieldKind::Date{arg};
    default:
      return FieldKind::Text{};
  }
}

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<std::string> seg =
      split(std::string_view(reinterpret_cast<const char*>(data), size), '\x01');
  if (seg.size() < 7) return 0;

  // The regex wrapper on its own: any pattern, any text.
  if (auto re = text::Regex::compile(seg[4]); re.ok()) {
    const auto replaced = re->replace(seg[6], seg[5], true, 4096);
    check(replaced.too_long || replaced.text.size() <= 4096);
    (void)re->search(seg[6]);
  }

  Ruleset r;
  r.name = "fuzz";
  r.separator = seg[0];
  static constexpr Case kCases[] = {Case::asis, Case::lower, Case::upper, Case::title};
  for (std::size_t i = 0; i < seg[1].size() && i < 14; ++i) {
    const char c = seg[1][i];
    r.fields.push_back(Field{"F" + std::to_string(i), kind_for(c, seg[2]),
                             kCases[static_cast<unsigned char>(c) % 4], c >= 'A' && c <= 'Z'});
  }
  r.lowercase_ext = seg[1].size() % 2 == 0;
  if (!seg[3].empty())
    r.title = dravolint::records::Title{"Title", seg[3], kCases[seg[3].size() % 4],
                                        seg[3].size() % 2 == 1};
  if (!seg[4].empty()) r.transforms.push_back({seg[4], seg[5], seg[5].size() % 2 == 0});
  r.ignore = {seg[2]};

  auto compiled = rules::compile_ruleset(r);
  if (!compiled.ok()) return 0;
  for (std::size_t i = 6; i < seg.size(); ++i) {
    const std::string& name = seg[i];
    (void)rules::is_ignored(compiled.value(), name);
    (void)rules::preview_cleaned_name(name, compiled.value());
    (void)rules::split_name_parts(name, r.separator);
    const rules::NameVerdict v = rules::evaluate_file_name(name, compiled.value());
    if (!v.is_fix()) continue;
    check(v.proposed != name);
    check(text::is_valid_utf8(v.proposed));
    check(!text::has_control_or_invalid(v.proposed));
    check(v.proposed.find_first_of("/\\") == std::string::npos);
    check(rules::evaluate_file_name(v.proposed, compiled.value()).is_compliant());
  }
  return 0;
}
