#include "rules/compile.h"

#include <cassert>

#include "platform/cad_files.h"
#include "rules/field_checks.h"
#include "text/join.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::rules {
namespace {

bool has_path_separator(std::string_view s) {
  return s.find_first_of("/\\:") != std::string_view::npos;
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The checks of a date pattern; on success the number of tokens is at least one.
Status check_date_pattern(std::string_view pattern) {
  if (text::trim_white_space(pattern).empty()) return Error{"date pattern is empty"};
  std::size_t tokens = 0;
  std::size_t i = 0;
  const auto at = [&](std::string_view token) { return pattern.substr(i, token.size()) == token; };
  while (i < pattern.size()) {
    std::size_t token = 0;
    if (at("YYYY")) {
      token = 4;
    } else if (at("YY")) {
      token = 2;
    } else if (at("MMM")) {
      token = 3;
    } else if (at("MM") || at("DD")) {
      token = 2;
    }
    if (token > 0) {
      ++tokens;
      i += token;
      continue;
    }
    if (is_ascii_alnum(pattern[i])) {
      return Error{std::string("unrecognized token near '") + pattern[i] +
                   "' (use YYYY, YY, MM, MMM, DD)"};
    }
    ++i;  // a delimiter; bytes of other characters are never ASCII letters or digits
  }
  if (tokens == 0) return Error{"date pattern needs at least one of YYYY/YY/MM/MMM/DD"};
  return Ok{};
}

bool is_part_cut(char32_t cp, std::string_view cp_bytes, std::string_view separator_first) {
  if (cp == '-' || cp == '_') return true;
  if (!separator_first.empty() && cp_bytes == separator_first) return true;
  return text::is_white_space(cp);
}

DateSpec date_spec(std::string_view pattern, std::string_view separator) {
  DateSpec spec;
  spec.pattern = std::string(pattern);
  const std::size_t pieces = split_name_parts(pattern, separator).size();
  spec.pieces = pieces == 0 ? 1 : pieces;
  if (spec.pieces >= 2) spec.inner_delimiter = first_part_cut(pattern, separator);
  return spec;
}

// "*" any run, "?" one character, everything else literal; whole name, case ignored.
// (?s) lets both wildcards take a line break, which Linux allows in a name.
std::string glob_to_pattern(std::string_view glob) {
  std::string out = "(?is)^";
  for (const char c : glob) {
    switch (c) {
      case '*':
        out += ".*";
        break;
      case '?':
        out += ".";
        break;
      case '$':
      case '(':
      case ')':
      case '+':
      case '.':
      case '[':
      case '\\':
      case ']':
      case '^':
      case '{':
      case '|':
      case '}':
        out.push_back('\\');
        out.push_back(c);
        break;
      default:
        out.push_back(c);
        break;
    }
  }
  out += "$";
  return out;
}

// `glob` as literal text when it is ASCII with "*" only at its ends and no "?".
std::optional<LiteralGlob> literal_glob(std::string_view glob) {
  LiteralGlob literal;
  while (!glob.empty() && glob.front() == '*') {
    literal.any_before = true;
    glob.remove_prefix(1);
  }
  while (!glob.empty() && glob.back() == '*') {
    literal.any_after = true;
    glob.remove_suffix(1);
  }
  for (const char c : glob) {
    if (c == '*' || c == '?' || static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  }
  literal.text = text::ascii_lower(glob);
  // "*.dwl" matches only names that end so, "~$*" only names that begin so: names of lock
  // and autosave files, whatever else they hold.
  const bool lock_suffix = literal.any_before && !literal.any_after &&
                           (literal.text.ends_with(".dwl") || literal.text.ends_with(".dwl2") ||
                            literal.text.ends_with(".sv$"));
  const bool owner_prefix =
      !literal.any_before && literal.any_after && literal.text.starts_with("~$");
  literal.lock_files_only = lock_suffix || owner_prefix;
  return literal;
}

// Whether `name` holds `lowered` (already folded) at byte `at`, letter case aside.
bool ascii_iequal_at(std::string_view name, std::size_t at, std::string_view lowered) {
  return text::ascii_iequals(name.substr(at, lowered.size()), lowered);
}

// Whether `literal` matches the whole of `name`, ASCII letters compared without case.
bool literal_matches(const LiteralGlob& literal, std::string_view name) {
  const std::string_view text = literal.text;
  if (name.size() < text.size()) return false;
  if (!literal.any_before && !literal.any_after) {
    return name.size() == text.size() && ascii_iequal_at(name, 0, text);
  }
  if (!literal.any_before) return ascii_iequal_at(name, 0, text);
  if (!literal.any_after) return ascii_iequal_at(name, name.size() - text.size(), text);
  for (std::size_t at = 0; at + text.size() <= name.size(); ++at) {
    if (ascii_iequal_at(name, at, text)) return true;
  }
  return false;
}

// Case folding in the regex engine maps two characters outside ASCII onto ASCII letters:
// U+212A KELVIN SIGN onto k and U+017F LONG S onto s. A name that holds neither gives the
// same answer from a literal glob's byte comparison as from its regex: any other byte
// above 0x7F belongs to a character (or is a stray byte, read as U+FFFD) that no ASCII
// character of the glob can match.
bool literal_globs_apply(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0xC5) continue;
    if (byte == 0xC5 && i + 1 < name.size() && name[i + 1] == '\xBF') return false;
    if (byte == 0xE2 && name.substr(i + 1, 2) == "\x84\xAA") return false;
  }
  return true;
}

std::string ext_key(std::string_view entry) {
  std::string_view key = text::trim_white_space(entry);
  while (!key.empty() && key.front() == '.') key.remove_prefix(1);
  return text::ascii_lower(key);
}

}  // namespace

std::string field_regex_error(const records::Field& field, std::string_view engine_text) {
  return "field '" + field.name + "': invalid regex: " + std::string(engine_text);
}

std::string field_error(const records::Field& field, std::string_view message) {
  return "field '" + field.name + "': " + std::string(message);
}

std::string cleanup_rule_error(std::size_t index, std::string_view engine_text) {
  return "cleanup rule " + std::to_string(index + 1) +
         ": invalid regex: " + std::string(engine_text);
}

std::string_view first_character(std::string_view separator) {
  if (separator.empty()) return {};
  return separator.substr(0, text::decode_at(separator, 0).length);
}

std::string first_part_cut(std::string_view text, std::string_view separator) {
  const std::string_view first = first_character(separator);
  for (std::size_t i = 0; i < text.size();) {
    const text::CodePoint cp = text::decode_at(text, i);
    const std::string_view bytes = text.substr(i, cp.length);
    if (cp.valid && is_part_cut(cp.value, bytes, first)) return std::string(bytes);
    i += cp.length;
  }
  return {};
}

namespace {
// The parts a drawing's name usually splits into: a project, a discipline, a sheet, a
// revision and a title of a few words.
constexpr std::size_t kUsualPartCount = 8;
}  // namespace

std::vector<std::string> split_name_parts(std::string_view text, std::string_view separator) {
  // Room for the parts of most names at once: grown one part at a time, the list is moved
  // four times over for every name a scan judges.
  std::vector<std::string> parts;
  parts.reserve(kUsualPartCount);
  const std::string_view first = first_character(separator);
  const bool ascii_first = first.size() == 1;
  std::size_t start = 0;
  std::size_t i = 0;
  const auto cut = [&](std::size_t end, std::size_t next) {
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = next;
  };
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      const bool is_cut = b == '-' || b == '_' || b == ' ' || (b >= 0x09 && b <= 0x0D) ||
                          (ascii_first && text[i] == first[0]);
      if (is_cut) cut(i, i + 1);
      ++i;
      continue;
    }
    const text::CodePoint cp = text::decode_at(text, i);
    const std::string_view bytes = text.substr(i, cp.length);
    if (cp.valid && is_part_cut(cp.value, bytes, first)) cut(i, i + cp.length);
    i += cp.length;
  }
  cut(text.size(), text.size());
  return parts;
}

Result<CompiledRuleset> compile_ruleset(const records::Ruleset& ruleset) {
  if (ruleset.fields.empty()) return Error{"a standard needs at least one field"};
  if (ruleset.separator.empty()) return Error{"a separator is required"};
  if (has_path_separator(ruleset.separator)) {
    return Error{"the field separator can't be a path separator"};
  }
  // A control character would end up inside every proposed name.
  if (text::has_control_or_invalid(ruleset.separator)) {
    return Error{"the field separator can't contain a control character"};
  }
  if (ruleset.title) {
    const std::string& separator = ruleset.title->separator;
    if (separator.empty()) return Error{"the title separator can't be empty"};
    if (separator == ruleset.separator) {
      return Error{"the title separator must differ from the field separator"};
    }
    if (has_path_separator(separator)) {
      return Error{"the title separator can't be a path separator"};
    }
    if (text::has_control_or_invalid(separator)) {
      return Error{"the title separator can't contain a control character"};
    }
  }

  std::vector<std::optional<text::Regex>> field_patterns;
  std::vector<std::optional<DateSpec>> field_dates;
  field_patterns.reserve(ruleset.fields.size());
  field_dates.reserve(ruleset.fields.size());
  bool has_date_field = false;
  std::size_t required = 0;
  for (const records::Field& field : ruleset.fields) {
    std::optional<text::Regex> pattern;
    std::optional<DateSpec> date;
    std::optional<std::uint64_t> width;
    if (const auto* seq = field.kind.get_if<records::FieldKind::Sequence>()) width = seq->digits;
    if (const auto* rev = field.kind.get_if<records::FieldKind::Revision>()) width = rev->digits;
    if (width && *width > kMaxZeroPadWidth) {
      return Error{"field '" + field.name + "': zero-pad width " + std::to_string(*width) +
                   " is too large (max " + std::to_string(kMaxZeroPadWidth) + ")."};
    }
    if (const auto* re = field.kind.get_if<records::FieldKind::Regex>()) {
      auto compiled = text::Regex::compile(re->pattern);
      if (!compiled.ok()) return Error{field_regex_error(field, compiled.error().text)};
      pattern = std::move(compiled.value());
    }
    if (const auto* d = field.kind.get_if<records::FieldKind::Date>()) {
      const Status checked = check_date_pattern(d->pattern);
      if (!checked.ok()) return Error{field_error(field, checked.error().text)};
      date = date_spec(d->pattern, ruleset.separator);
      has_date_field = true;
    }
    if (!field.optional) ++required;
    field_patterns.push_back(std::move(pattern));
    field_dates.push_back(std::move(date));
  }

  std::vector<text::Regex> ignore_matchers;
  std::vector<std::optional<LiteralGlob>> ignore_literals;
  for (const std::string& entry : ruleset.ignore) {
    const std::string_view glob = text::trim_white_space(entry);
    if (glob.empty()) continue;
    auto matcher = text::Regex::compile(glob_to_pattern(glob));
    if (!matcher.ok()) continue;
    ignore_matchers.push_back(std::move(matcher.value()));
    ignore_literals.push_back(literal_glob(glob));
  }

  std::vector<CompiledTransform> cleanup_rules;
  cleanup_rules.reserve(ruleset.transforms.size());
  for (std::size_t i = 0; i < ruleset.transforms.size(); ++i) {
    const records::Transform& rule = ruleset.transforms[i];
    if (text::trim_white_space(rule.find).empty()) {
      return Error{"cleanup rule " + std::to_string(i + 1) + " needs a find pattern"};
    }
    auto find = text::Regex::compile(rule.find);
    if (!find.ok()) return Error{cleanup_rule_error(i, find.error().text)};
    cleanup_rules.push_back(CompiledTransform{std::move(find.value()), rule.replace, rule.all});
  }

  CompiledRuleset compiled{ruleset,
                           std::move(field_patterns),
                           std::move(field_dates),
                           std::move(ignore_matchers),
                           std::move(ignore_literals),
                           std::move(cleanup_rules),
                           {},
                           {},
                           has_date_field,
                           required};
  std::vector<std::string> labels;
  labels.reserve(ruleset.fields.size());
  for (const records::Field& field : ruleset.fields) labels.push_back(field_label(field));
  compiled.field_shape = text::join(labels, ruleset.separator);
  for (const std::string& e : ruleset.allowed_ext) compiled.allowed_ext_keys.push_back(ext_key(e));
  for (const std::string& e : ruleset.apply_ext) compiled.apply_ext_keys.push_back(ext_key(e));
  assert(compiled.field_patterns.size() == ruleset.fields.size());
  assert(compiled.field_dates.size() == ruleset.fields.size());
  return compiled;
}

namespace {

// Whether one of the standard's globs matches `name`, whose caller has asked the lock rule
// already: a file that is a lock or autosave file is never asked here, and for a folder,
// `files_only_globs` false passes over every glob that names only lock and autosave files.
// Such a glob, compared as bytes, matches no name but a lock's, so it is asked only of the
// names that go to the regex engine (whose case folding reaches further than ASCII).
bool matches_ignore_glob(const CompiledRuleset& compiled, std::string_view name,
                         bool files_only_globs) {
  assert(compiled.ignore_literals.size() == compiled.ignore_matchers.size());
  // Most globs are literal ("*.bak", "~$*", "Thumbs.db") and most names give the same
  // answer from a byte comparison as from the regex: only the rest go to the engine.
  const bool literals_apply = literal_globs_apply(name);
  auto passed_over = [&](std::size_t i) {
    return (literals_apply || !files_only_globs) && compiled.ignore_literals[i] &&
           compiled.ignore_literals[i]->lock_files_only;
  };
  bool need_regex = false;
  for (std::size_t i = 0; i < compiled.ignore_literals.size(); ++i) {
    if (passed_over(i)) continue;
    const std::optional<LiteralGlob>& literal = compiled.ignore_literals[i];
    if (literal && literals_apply) {
      if (literal_matches(*literal, name)) return true;
    } else {
      need_regex = true;
    }
  }
  if (!need_regex) return false;

  // The engine matches characters, and a byte that is not UTF-8 is none, so "*.bak"
  // would miss such a name. Each stray byte stands in as U+FFFD: one character for "?".
  std::string readable;
  if (!text::is_valid_utf8(name)) {
    readable = text::lossy_utf8(name);
    name = readable;
  }
  for (std::size_t i = 0; i < compiled.ignore_matchers.size(); ++i) {
    if (passed_over(i)) continue;
    if (compiled.ignore_literals[i] && literals_apply) continue;  // already answered no
    if (compiled.ignore_matchers[i].search(name)) return true;
  }
  return false;
}

}  // namespace

bool is_ignored(const CompiledRuleset& compiled, std::string_view name) {
  // A lock or autosave file is never proposed, renamed or moved, whatever the list says.
  if (platform::is_lock_or_autosave_name(name)) return true;
  return matches_ignore_glob(compiled, name, true);
}

bool is_ignored_folder(const CompiledRuleset& compiled, std::string_view name) {
  // A folder is never a lock: "Site.dwl" may hold drawings. A glob that names only locks
  // ("*.dwl") could only match it as a lock, so it is not asked.
  return matches_ignore_glob(compiled, name, !platform::is_lock_or_autosave_name(name));
}

platform::WalkFilter ignore_filter(const CompiledRuleset& compiled) {
  return [&compiled](std::string_view name, platform::EntryType kind) {
    return kind == platform::EntryType::folder ? !is_ignored_folder(compiled, name)
                                               : !is_ignored(compiled, name);
  };
}

}  // namespace dravolint::rules
