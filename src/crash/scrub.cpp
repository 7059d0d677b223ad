// crash/scrub.cpp
#include "crash/scrub.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/host.h"
#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::crash {
namespace {

constexpr std::size_t kMaxCodePoints = 500;
// Far above any crash text; only a runaway replacement could reach it.
constexpr std::size_t kMaxWorkingBytes = std::size_t{1} << 20;

struct Rule {
  const char* pattern;
  const char* replacement;  // "$1" keeps the character that let the match start
};

// In this order. Key-like tokens go first, while the text around them is intact. The
// drive and network paths run to a quote or line end (a folder name may hold blanks);
// their last part stops at white space too, so "C:\a\b.dwg failed" keeps "failed".
// A slash path must start at a slash that follows no name character: "src/journal/apply.cpp:42"
// is where our own code stands and stays, while "/home/ann/My Jobs/plan.dwg" is a file
// of the user's and goes whole, blanks and all, up to a quote, a bracket or the line end.
constexpr std::array kRules = {
    Rule{R"((?i)(bearer\s+)[^\s"'<>]+)", "${1}<secret>"},
    Rule{R"((?i)(x-api-key["']?\s*[:=]\s*["']?)[^\s"',;}<>]+)", "${1}<secret>"},
    Rule{R"((^|[^\w\-])sk-[\w\-]{6,})", "${1}<secret>"},
    Rule{R"((?i)[a-z]:\\(?:[^\\\r\n"']*\\)*[^\\\r\n"'\s]*)", "<path>"},
    Rule{R"(\\\\(?:[^\\\r\n"']*\\)*[^\\\r\n"'\s]*)", "<path>"},
    Rule{R"((^|[^\w.\-/])/(?:[^/\r\n"'()\[\]{}<>]*/)+[^/\r\n"'()\[\]{}<>]*)", "${1}<path>"},
    Rule{R"([\w.+\-]+@[\w\-]+\.[\w.\-]+)", "<email>"},
};

struct CompiledRule {
  text::Regex regex;
  const char* replacement;
};

// Compiled on first use and shared by every thread afterwards.
const std::vector<CompiledRule>& compiled_rules() {
  static const std::vector<CompiledRule> rules = [] {
    std::vector<CompiledRule> out;
    for (const Rule& rule : kRules) {
      auto re = text::Regex::compile(rule.pattern);
      // Fixed patterns: a failure here is a fault of this file, caught by its tests.
      if (re.ok()) out.push_back({std::move(re.value()), rule.replacement});
    }
    return out;
  }();
  return rules;
}

bool is_name_character(std::string_view s, std::size_t i, std::size_t* length) {
  if (s[i] == '_') {
    *length = 1;
    return true;
  }
  const text::NameChar c = text::name_char_at(s, i);
  *length = c.length;
  return c.alphanumeric;
}

// Each whole word of `s` that is one of `lowered_names` (compared in lower case) becomes
// "<user>"; a name inside a longer word ("annex" for "ann") stays.
std::string replace_user_words(std::string_view s, const std::vector<std::string>& lowered_names) {
  if (lowered_names.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t length = 0;
    if (!is_name_character(s, i, &length)) {
      out.append(s.substr(i, length));
      i += length;
      continue;
    }
    const std::size_t start = i;
    while (i < s.size() && is_name_character(s, i, &length)) i += length;
    const std::string_view word = s.substr(start, i - start);
    const std::string lowered = text::to_lower(word);
    if (std::find(lowered_names.begin(), lowered_names.end(), lowered) != lowered_names.end()) {
      out += "<user>";
    } else {
      out.append(word);
    }
  }
  return out;
}

// Each occurrence of the home folder that is a whole path (not the start of a longer name,
// as "/home/ann" in "/home/anna") becomes "<path>".
std::string replace_home(std::string_view s, std::string_view home) {
  if (home.size() < 2) return std::string(s);  // "" or "/" would hit every path
  std::string out;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = s.find(home, from);
    if (at == std::string_view::npos) break;
    const std::size_t end = at + home.size();
    std::size_t length = 0;
    const bool continues =
        end < s.size() && (s[end] == '.' || s[end] == '-' || is_name_character(s, end, &length));
    out.append(s.substr(from, at - from));
    if (continues) {
      out.append(home);
    } else {
      out += "<path>";
    }
    from = end;
  }
  out.append(s.substr(from));
  return out;
}

std::string first_code_points(std::string_view s, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < s.size(); ++n) i += text::decode_at(s, i).length;
  return std::string(s.substr(0, i));
}

std::vector<std::string> lowered_user_words(const UserIdentity& user) {
  std::vector<std::string> out;
  for (const std::string& name : user.names) {
    // A name is matched word by word, so "Ann Smith" is caught as "Ann" and "Smith".
    std::size_t i = 0;
    while (i < name.size()) {
      std::size_t length = 0;
      if (!is_name_character(name, i, &length)) {
        i += length;
        continue;
      }
      const std::size_t start = i;
      while (i < name.size() && is_name_character(name, i, &length)) i += length;
      std::string word = text::to_lower(std::string_view(name).substr(start, i - start));
      // One letter would hit every "a" of a message.
      if (word.size() >= 2 && std::find(out.begin(), out.end(), word) == out.end()) {
        out.push_back(std::move(word));
      }
    }
  }
  return out;
}

}  // namespace

const UserIdentity& current_user_identity() {
  static const UserIdentity identity = [] {
    UserIdentity user;
    if (const char* home = std::getenv("HOME"); home != nullptr) user.home = home;
    while (user.home.size() > 1 && user.home.back() == '/') user.home.pop_back();
    const auto add = [&user](std::string name) {
      if (!name.empty() &&
          std::find(user.names.begin(), user.names.end(), name) == user.names.end())
        user.names.push_back(std::move(name));
    };
    for (const char* variable : {"USER", "LOGNAME"}) {
      if (const char* value = std::getenv(variable); value != nullptr) add(value);
    }
    if (auto account = platform::current_user_account()) {
      add(account->login);
      add(account->real_name);
      if (user.home.empty()) user.home = account->home;
    }
    return user;
  }();
  return identity;
}

std::string scrub_crash_text(std::string_view text) {
  return scrub_crash_text(text, current_user_identity());
}

std::string scrub_crash_text(std::string_view text, const UserIdentity& user) {
  std::string current = text::lossy_utf8(text);
  for (const CompiledRule& rule : compiled_rules()) {
    auto replaced = rule.regex.replace(current, rule.replacement, true, kMaxWorkingBytes);
    if (replaced.too_long) return "<scrubbed>";
    current = std::move(replaced.text);
  }
  current = replace_home(current, user.home);
  current = replace_user_words(current, lowered_user_words(user));
  return first_code_points(current, kMaxCodePoints);
}

}  // namespace dravolint::crash
