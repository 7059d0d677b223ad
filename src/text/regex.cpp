#include "text/regex.h"

#include <re2/re2.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <map>
#include <tuple>
#include <vector>

#include "text/utf8.h"

namespace dravolint::text {
namespace {

// Enough for any sensible naming pattern, small enough that a hostile standard file
// cannot make a scan eat the machine's memory.
constexpr int64_t kMemoryBudget = 8 << 20;

// The contents (without brackets) of the Unicode classes behind \s, \S, \w and \W,
// written as RE2 ranges. Built once from ICU's tables; RE2's own \s and \w are ASCII.
struct UnicodeClasses {
  std::string space, not_space, word, not_word;
};

std::string ranges_text(const icu::UnicodeSet& set) {
  std::string out;
  char buf[40];
  for (int32_t i = 0; i < set.getRangeCount(); ++i) {
    const UChar32 lo = set.getRangeStart(i);
    const UChar32 hi = set.getRangeEnd(i);
    if (lo == hi) {
      std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(lo));
    } else {
      std::snprintf(buf, sizeof buf, "\\x{%X}-\\x{%X}", static_cast<unsigned>(lo),
                    static_cast<unsigned>(hi));
    }
    out += buf;
  }
  return out;
}

std::pair<std::string, std::string> class_and_complement(const char* icu_pattern) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet set(icu::UnicodeString(icu_pattern, -1, US_INV), status);
  if (U_FAILURE(status)) set.clear();  // a fixed pattern: cannot fail with working ICU data
  icu::UnicodeSet complement(set);
  complement.complement();
  complement.remove(0xD800, 0xDFFF);  // surrogates are no characters of UTF-8 text
  return {ranges_text(set), ranges_text(complement)};
}

const UnicodeClasses& unicode_classes() {
  static const UnicodeClasses classes = [] {
    UnicodeClasses c;
    std::tie(c.space, c.not_space) = class_and_complement("[:White_Space:]");
    std::tie(c.word, c.not_word) =
        class_and_complement("[[:Alphabetic:][:M:][:Nd:][:Pc:][:Join_Control:]]");
    return c;
  }();
  return classes;
}

// Rewrites a pattern into RE2's dialect. With `expand_classes` false only the syntax
// is rewritten, which keeps the engine's error texts short and close to what the user
// wrote.
Result<std::string> translate(std::string_view p, bool expand_classes) {
  std::string out;
  out.reserve(p.size() + 16);
  bool in_class = false;
  std::size_t i = 0;
  const auto starts = [&](std::size_t at, std::string_view what) {
    return p.substr(at, what.size()) == what;
  };
  while (i < p.size()) {
    const char c = p[i];
    if (c == '\\' && i + 1 < p.size()) {
      const char e = p[i + 1];
      if (e == 'C') return Error{"invalid escape sequence: \\C"};
      if (e == 'Q' && !in_class) {
        // Quoted text is literal up to \E: copy it untouched.
        const std::size_t end = p.find("\\E", i + 2);
        const std::size_t stop = end == std::string_view::npos ? p.size() : end + 2;
        out.append(p.substr(i, stop - i));
        i = stop;
        continue;
      }
      if (expand_classes) {
        const UnicodeClasses* u = nullptr;
        std::string_view inner;
        std::string_view outer;
        switch (e) {
          case 'd':
            inner = outer = "\\p{Nd}";
            break;
          case 'D':
            inner = outer = "\\P{Nd}";
            break;
          case 's':
            u = &unicode_classes();
            inner = u->space;
            break;
          case 'S':
            u = &unicode_classes();
            inner = u->not_space;
            break;
          case 'w':
            u = &unicode_classes();
            inner = u->word;
            break;
          case 'W':
            u = &unicode_classes();
            inner = u->not_word;
            break;
          default:
            break;
        }
        if (!inner.empty()) {
          if (in_class || !outer.empty()) {
            out.append(in_class ? inner : outer);
          } else {
            out.push_back('[');
            out.append(inner);
            out.push_back(']');
          }
          i += 2;
          continue;
        }
      }
      // Any other escape: copy the backslash and the whole character after it.
      const CodePoint cp = decode_at(p, i + 1);
      out.append(p.substr(i, 1 + cp.length));
      i += 1 + cp.length;
      continue;
    }
    if (in_class) {
      if (starts(i, "[:")) {
        const std::size_t end = p.find(":]", i + 2);
        if (end != std::string_view::npos) {
          out.append(p.substr(i, end + 2 - i));
          i = end + 2;
          continue;
        }
      }
      if (c == ']') in_class = false;
      out.push_back(c);
      ++i;
      continue;
    }
    if (c == '[') {
      in_class = true;
      out.push_back('[');
      ++i;
      if (i < p.size() && p[i] == '^') out.push_back(p[i++]);
      if (i < p.size() && p[i] == ']') out.push_back(p[i++]);  // a leading ] is literal
      continue;
    }
    if (starts(i, "(?<") && i + 3 < p.size() && p[i + 3] != '=' && p[i + 3] != '!') {
      out.append("(?P<");
      i += 3;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

RE2::Options engine_options() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingUTF8);
  options.set_log_errors(false);
  options.set_max_mem(kMemoryBudget);
  return options;
}

bool is_group_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A group reference: a number when the name is a plain unsigned 32-bit number.
struct GroupRef {
  std::string_view name;
  int number = -1;      // -1: refer by name
  std::size_t end = 0;  // bytes of the replacement taken, "$" included
};

int parse_group_number(std::string_view name) {
  std::string_view digits = name;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return -1;
  uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return -1;  // too big for a number: a name no group has
  }
  return value > 0x7FFFFFFF ? -2 : static_cast<int>(value);
}

// `rep` starts with "$" and is not "$$"; nothing when no group is named.
bool find_group_ref(std::string_view rep, GroupRef& ref) {
  if (rep.size() <= 1) return false;
  std::size_t start = 1;
  std::size_t end = 1;
  if (rep[1] == '{') {
    start = end = 2;
    while (end < rep.size() && rep[end] != '}') ++end;
    if (end >= rep.size()) return false;
    ref.name = rep.substr(start, end - start);
    if (!is_valid_utf8(ref.name)) return false;
    ref.end = end + 1;
  } else {
    while (end < rep.size() && is_group_name_byte(rep[end])) ++end;
    if (end == 1) return false;
    ref.name = rep.substr(start, end - start);
    ref.end = end;
  }
  ref.number = parse_group_number(ref.name);
  return true;
}

}  // namespace

Result<Regex> Regex::compile(std::string_view pattern) {
  auto translated = translate(pattern, true);
  if (!translated.ok()) return translated.error();
  auto re = std::make_shared<const RE2>(translated.value(), engine_options());
  if (!re->ok()) {
    auto plain = translate(pattern, false);
    if (plain.ok()) {
      const RE2 again(plain.value(), engine_options());
      if (!again.ok()) return Error{again.error()};
    }
    return Error{re->error()};
  }
  return Regex(std::move(re), std::string(pattern));
}

bool Regex::search(std::string_view text) const {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *re_);
}

Regex::Replaced Regex::replace(std::string_view text, std::string_view replacement, bool all,
                               std::size_t max_size) const {
  const int groups = 1 + re_->NumberOfCapturingGroups();
  const std::map<std::string, int>& named = re_->NamedCapturingGroups();
  std::vector<re2::StringPiece> caps(static_cast<std::size_t>(groups));
  const re2::StringPiece subject(text.data(), text.size());

  Replaced result;
  std::string& out = result.text;
  std::size_t copied = 0;  // text[copied..] is not yet in `out`
  std::size_t pos = 0;     // where the next search starts
  std::size_t last_end = std::string_view::npos;

  const auto append_group = [&](int number) {
    if (number < 0 || number >= groups) return;
    const re2::StringPiece& g = caps[static_cast<std::size_t>(number)];
    if (g.data() != nullptr) out.append(g.data(), g.size());
  };
  const auto expand = [&] {
    std::string_view rep = replacement;
    while (!rep.empty()) {
      const std::size_t dollar = rep.find('$');
      if (dollar == std::string_view::npos) break;
      out.append(rep.substr(0, dollar));
      rep.remove_prefix(dollar);
      if (rep.size() >= 2 && rep[1] == '$') {
        out.push_back('$');
        rep.remove_prefix(2);
        continue;
      }
      GroupRef ref;
      if (!find_group_ref(rep, ref)) {
        out.push_back('$');
        rep.remove_prefix(1);
        continue;
      }
      if (ref.number >= 0) {
        append_group(ref.number);
      } else if (ref.number == -1) {
        const auto it = named.find(std::string(ref.name));
        if (it != named.end()) append_group(it->second);
      }
      rep.remove_prefix(ref.end);
    }
    out.append(rep);
  };

  while (pos <= text.size()) {
    if (!re_->Match(subject, pos, text.size(), RE2::UNANCHORED, caps.data(), groups)) break;
    const std::size_t start = static_cast<std::size_t>(caps[0].data() - text.data());
    const std::size_t end = start + caps[0].size();
    if (start == end && end == last_end) {
      // An empty match where the last match ended would replace the same spot twice.
      if (pos >= text.size()) break;
      pos += decode_at(text, pos).length;
      continue;
    }
    out.append(text.substr(copied, start - copied));
    expand();
    copied = end;
    last_end = end;
    if (out.size() > max_size) {
      result.too_long = true;
      return result;
    }
    if (!all) break;
    if (start == end) {
      if (end >= text.size()) break;
      pos = end + decode_at(text, end).length;
      // The character stepped over stays in the text, unreplaced.
    } else {
      pos = end;
    }
  }
  out.append(text.substr(copied));
  if (out.size() > max_size) result.too_long = true;
  return result;
}

}  // namespace dravolint::text
