#include "dedupe/normalize.h"

#include <algorithm>
#include <array>

#include "text/join.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::dedupe {
namespace {

constexpr std::array<std::string_view, 7> kNoiseWords = {"dup",  "use",   "real",     "copy",
                                                         "this", "final", "duplicate"};

struct Token {
  std::string text;     // lower-cased
  char32_t before = 0;  // the character just before the token in the stem, 0 at the start
  char32_t after = 0;   // the character just after it, 0 at the end
};

bool is_ascii_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_ascii_letters(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

bool is_version_mark(std::string_view s) {
  return s.size() >= 2 && s[0] == 'v' && is_ascii_digits(s.substr(1));
}

bool is_noise_word(std::string_view s) {
  return std::find(kNoiseWords.begin(), kNoiseWords.end(), s) != kNoiseWords.end();
}

bool may_strip(const std::vector<Token>& tokens) {
  const Token& last = tokens.back();
  if (is_version_mark(last.text) || is_noise_word(last.text)) return true;
  if (!is_ascii_digits(last.text)) return false;
  // A counter in parentheses is a copy counter whatever comes before it: "S-201 (1)" is a
  // copy of S-201. Digits joined on by "-", "_" or "." belong to the name.
  if (last.before == '(' && last.after == ')') return true;
  // Digits after a space are a counter only after a word ("plan 2"), never after a number.
  if (!text::is_white_space(last.before)) return false;
  return std::any_of(tokens.begin(), tokens.end() - 1,
                     [](const Token& t) { return t.text.size() >= 2 && is_ascii_letters(t.text); });
}

std::vector<Token> tokens_of(std::string_view stem) {
  std::vector<Token> tokens;
  bool open = false;
  char32_t previous = 0;
  for (std::size_t i = 0; i < stem.size();) {
    const unsigned char byte = static_cast<unsigned char>(stem[i]);
    char32_t cp;
    std::size_t length = 1;
    bool word;
    // Plain ASCII unless a combining mark follows: a letter takes its marks with it, so a
    // mark with no composed form ("q" + U+0301) never splits a word.
    const bool plain =
        byte < 0x80 && (i + 1 >= stem.size() || static_cast<unsigned char>(stem[i + 1]) < 0x80);
    if (plain) {
      cp = byte;
      word = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
    } else {
      const text::CodePoint decoded = text::decode_at(stem, i);
      cp = decoded.value;
      const text::NameChar one = text::name_char_at(stem, i);
      length = one.length;
      word = one.alphanumeric;
    }
    if (word) {
      if (!open) {
        tokens.push_back(Token{{}, previous, 0});
        open = true;
      }
      if (plain) {
        tokens.back().text += text::ascii_lower_char(static_cast<char>(cp));
      } else {
        // One character at a time: the mapping of a letter does not depend on its
        // neighbours, so "ΠΛΑΝΣ" and "πλανσ" meet.
        tokens.back().text += text::to_lower(stem.substr(i, length));
      }
    } else if (open) {
      tokens.back().after = cp;
      open = false;
    }
    previous = cp;
    i += length;
  }
  return tokens;
}

}  // namespace

NormalizedStem normalize_stem(std::string_view stem) {
  // One spelling of every accented letter: a name a Mac wrote decomposed ("e" + U+0301) keys
  // and reads as the composed one does.
  std::vector<Token> tokens = tokens_of(text::to_nfc(stem));
  NormalizedStem result;
  while (tokens.size() > 1 && may_strip(tokens)) {
    tokens.pop_back();
    ++result.stripped;
  }
  for (const Token& token : tokens) {
    if (!result.key.empty()) result.key += ' ';
    result.key += token.text;
  }
  return result;
}

std::string group_key(std::vector<std::string> paths) {
  std::stable_sort(paths.begin(), paths.end());  // std::string compares bytes as unsigned
  return text::join(paths, "\n");
}

}  // namespace dravolint::dedupe
