/*
 * Checks single parts of a file name against one field of the standard and produces each part's
 * normalised spelling. check_field_value dispatches on the field's kind variant and returns either
 * the compliant text or a fixed failure text. field_accepts answers the same question without
 * building the value, and normalize_date walks a date pattern token by token. zero_pad and
 * apply_case shape the outputs, while field_label and change_note word the reason shown when a
 * part had to change.
 */
#include "rules/field_checks.h"

#include <array>
#include <cassert>

#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::rules {
namespace {

using records::FieldKind;

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Empty text is refused, so a sequence or revision number needs at least one digit.
bool all_ascii_digits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

// Walks whole characters, advancing by the byte length name_char_at reports, so a multi-byte
// character is tested and skipped as one unit.
bool has_alphanumeric(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const text::NameChar c = text::name_char_at(s, i);
    if (c.alphanumeric) return true;
    i += c.length;
  }
  return false;
}

// Keeps each alphanumeric character's bytes unchanged and drops every other character, so "a-b 1"
// becomes "ab1".
std::string only_alphanumerics(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const text::NameChar c = text::name_char_at(s, i);
    if (c.alphanumeric) out.append(s.substr(i, c.length));
    i += c.length;
  }
  return out;
}

// Returns the first allowed entry equal to `part` ignoring ASCII case, so the result carries the
// standard's own spelling; null when no entry matches.
const std::string* find_enum_entry(std::string_view part, const FieldKind::Enum& kind) {
  for (const std::string& entry : kind.allowed) {
    if (text::ascii_iequals(part, entry)) return &entry;
  }
  return nullptr;
}

// Only the first two characters of `s` are read. With lo 1, "00" is refused, and days run to 31
// whatever the month.
bool two_digits_in(std::string_view s, int lo, int hi) {
  if (s.size() < 2 || !is_ascii_digit(s[0]) || !is_ascii_digit(s[1])) return false;
  const int value = (s[0] - '0') * 10 + (s[1] - '0');
  return value >= lo && value <= hi;
}

// The spellings MMM dates are normalised to; matching against them ignores ASCII case.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// The subtraction cannot wrap because texts already at or past `width` return first. Example:
// ("7", 3) gives "007"; ("1234", 3) stays "1234".
std::string zero_pad(std::string_view digits, std::uint64_t width) {
  if (digits.size() >= width) return std::string(digits);
  std::string out(static_cast<std::size_t>(width - digits.size()), '0');
  out += digits;
  return out;
}

// Case::asis breaks out to the unchanged copy below.
std::string apply_case(std::string_view s, records::Case letter_case) {
  switch (letter_case) {
    case records::Case::lower:
      return text::to_lower(s);
    case records::Case::upper:
      return text::to_upper(s);
    case records::Case::title:
      return text::to_title_first_letter(s);
    case records::Case::asis:
      break;
  }
  return std::string(s);
}

// The prefix is compared ignoring ASCII case, but the returned value starts with `prefix` as the
// standard spells it. Example: prefix "Rev" in digits mode with width 2 turns "rev7" into "Rev07";
// prefix "P" in letters mode turns "pb" into "PB".
Result<std::string> check_revision(std::string_view part, std::string_view prefix, bool letters,
                                   std::uint64_t digits) {
  if (part.size() < prefix.size() || !text::ascii_iequals(part.substr(0, prefix.size()), prefix)) {
    return Error{"expected revision prefix '" + std::string(prefix) + "'"};
  }
  const std::string_view rest = part.substr(prefix.size());
  if (letters) {
    if (rest.size() != 1 || !is_ascii_letter(rest[0])) {
      return Error{"expected a single revision letter"};
    }
    std::string value(prefix);
    value.push_back(text::ascii_upper_char(rest[0]));
    return value;
  }
  // Digits longer than `digits` are kept whole by zero_pad.
  if (!all_ascii_digits(rest)) return Error{"expected revision digits"};
  return std::string(prefix) + zero_pad(rest, digits);
}

Result<std::string> check_field_value(std::string_view part, const records::Field& field,
                                      const text::Regex* pattern) {
  const FieldKind::Variant& kind = field.kind.variant;
  // Text is refused only when no alphanumeric character is present; otherwise every other
  // character is stripped before the case rule applies.
  if (std::holds_alternative<FieldKind::Text>(kind)) {
    if (!has_alphanumeric(part)) return Error{"empty after cleanup"};
    return apply_case(only_alphanumerics(part), field.case_);
  }
  // Literal and enum values come back in the standard's spelling, which is how a case difference
  // alone becomes a change.
  if (const auto* literal = std::get_if<FieldKind::Literal>(&kind)) {
    if (!text::ascii_iequals(part, literal->value)) {
      return Error{"expected '" + literal->value + "'"};
    }
    return literal->value;
  }
  if (const auto* list = std::get_if<FieldKind::Enum>(&kind)) {
    const std::string* entry = find_enum_entry(part, *list);
    if (entry == nullptr) return Error{"'" + std::string(part) + "' is not an allowed value"};
    return *entry;
  }
  // Example with digits 3: "42" gives "042".
  if (const auto* sequence = std::get_if<FieldKind::Sequence>(&kind)) {
    if (!all_ascii_digits(part)) return Error{"expected a number"};
    return zero_pad(part, sequence->digits);
  }
  if (const auto* revision = std::get_if<FieldKind::Revision>(&kind)) {
    return check_revision(part, revision->prefix, revision->letters, revision->digits);
  }
  // A regex field with no compiled pattern refuses every part; an accepted part keeps its
  // characters and only has its case changed.
  if (std::holds_alternative<FieldKind::Regex>(kind)) {
    if (pattern == nullptr || !pattern->search(part)) {
      return Error{"does not match the required pattern"};
    }
    return apply_case(part, field.case_);
  }
  // Date fields go to normalize_date; a caller that passes one gets a plain refusal.
  assert(false && "date fields are checked by normalize_date");
  // In builds without assertions a date field reaches this refusal.
  return Error{"doesn't match the date format"};
}

// Mirrors check_field_value branch by branch without building the value, and the revision branch
// simply runs the full check; a rule changed in one function must be changed in the other.
bool field_accepts(std::string_view part, const records::Field& field, const text::Regex* pattern) {
  const FieldKind::Variant& kind = field.kind.variant;
  if (std::holds_alternative<FieldKind::Text>(kind)) return has_alphanumeric(part);
  if (const auto* literal = std::get_if<FieldKind::Literal>(&kind)) {
    return text::ascii_iequals(part, literal->value);
  }
  if (const auto* list = std::get_if<FieldKind::Enum>(&kind)) {
    return find_enum_entry(part, *list) != nullptr;
  }
  if (std::holds_alternative<FieldKind::Sequence>(kind)) return all_ascii_digits(part);
  if (const auto* revision = std::get_if<FieldKind::Revision>(&kind)) {
    return check_revision(part, revision->prefix, revision->letters, revision->digits).ok();
  }
  if (std::holds_alternative<FieldKind::Regex>(kind)) {
    return pattern != nullptr && pattern->search(part);
  }
  return false;  // a date spans parts of its own and is never a candidate
}

// Walks pattern position p and text position t together. Every branch checks the remaining length
// before advancing, so t never passes date.size() and date.size() - t cannot wrap.
Result<std::string> normalize_date(std::string_view date, const DateSpec& spec) {
  const std::string_view pattern = spec.pattern;
  const auto refuse = [&] { return Error{"doesn't match the date format " + spec.pattern}; };
  std::string out;
  out.reserve(date.size());
  std::size_t p = 0;
  std::size_t t = 0;
  const auto at = [&](std::string_view token) { return pattern.substr(p, token.size()) == token; };
  const auto digits = [&](std::size_t n) {
    if (date.size() - t < n) return false;
    for (std::size_t k = 0; k < n; ++k) {
      if (!is_ascii_digit(date[t + k])) return false;
    }
    return true;
  };
  while (p < pattern.size()) {
    if (at("YYYY") || at("YY")) {
      const std::size_t n = at("YYYY") ? 4 : 2;
      if (!digits(n)) return refuse();
      out.append(date.substr(t, n));
      p += n, t += n;
    } else if (at("MMM")) {
      if (date.size() - t < 3) return refuse();
      const std::string_view given = date.substr(t, 3);
      std::string_view month;
      for (const std::string_view m : kMonths) {
        if (text::ascii_iequals(given, m)) month = m;
      }
      if (month.empty()) return refuse();
      out.append(month);
      p += 3, t += 3;
    } else if (at("MM") || at("DD")) {
      const int hi = at("MM") ? 12 : 31;
      if (!two_digits_in(date.substr(t), 1, hi)) return refuse();
      out.append(date.substr(t, 2));
      p += 2, t += 2;
    } else {
      // Any other pattern character must appear exactly, case included.
      if (t >= date.size() || date[t] != pattern[p]) return refuse();
      out.push_back(date[t]);
      ++p, ++t;
    }
  }
  // Text left over after the pattern ends is refused, so pattern "YY" against "123" fails.
  if (t != date.size()) return refuse();
  return out;
}

// kWords is indexed by the kind variant's alternative index, so its seven entries must follow the
// order of the variant's alternatives.
std::string field_label(const records::Field& field) {
  const std::string_view trimmed = text::trim_white_space(field.name);
  if (!trimmed.empty()) return std::string(trimmed);
  static constexpr const char* kWords[] = {"name",     "text", "value", "number",
                                           "revision", "name", "date"};
  return kWords[field.kind.variant.index()];
}

// Example: "7" to "007" differs in length but is "7" both ways once leading zeros go, giving
// "zero-padding"; "abc" to "ABC" gives "case"; anything else gives "format". The field's label
// comes first.
std::string change_note(const records::Field& field, std::string_view before,
                        std::string_view after) {
  const auto without_leading_zeros = [](std::string_view s) {
    while (!s.empty() && s.front() == '0') s.remove_prefix(1);
    return s;
  };
  std::string_view word = "format";
  if (before.size() == after.size()) {
    if (text::ascii_iequals(before, after)) word = "case";
  } else if (without_leading_zeros(before) == without_leading_zeros(after)) {
    word = "zero-padding";
  }
  return field_label(field) + " " + std::string(word);
}

}  // namespace dravolint::rules
