// text/utf8.h: walking UTF-8 text one code point at a time.
//
// The one UTF-8 decoder of the program (the JSON reader and writer use it too).
// File names reach us as bytes; most are valid UTF-8, some are not. Nothing here
// throws or stops on a bad byte: an ill-formed sequence is reported as one invalid
// unit of one byte, so callers can keep it verbatim and move on.
//   for (std::size_t i = 0; i < s.size();) { auto cp = decode_at(s, i); ...; i += cp.length; }
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace dravolint::text {

struct CodePoint {
  char32_t value = 0;      // U+FFFD when !valid
  std::size_t length = 1;  // bytes taken from the text, never 0
  bool valid = true;       // false for an ill-formed byte
};

// What starts at the front of some bytes: a well-formed UTF-8 sequence, or the bytes to
// replace with one U+FFFD when none does.
struct Utf8Sequence {
  std::size_t length = 0;      // bytes of the well-formed sequence; 0 when ill-formed
  std::size_t bad_length = 0;  // when ill-formed: the longest prefix that could have started
                               // one, at least 1 (one U+FFFD stands for all of it)
  bool truncated = false;      // ill-formed only because the bytes end inside it
};

// The sequence that starts at `p`, with `n` bytes (at least 1) available. Well-formed means
// no surrogates, nothing above U+10FFFF and no overlong forms. Inline: the JSON reader and
// writer call it for every byte above 0x7F.
inline Utf8Sequence utf8_sequence(const unsigned char* p, std::size_t n) {
  const unsigned char c = p[0];
  if (c < 0x80) return {1, 0, false};
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;  // no overlong forms
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {0, 1, false};
  }
  for (std::size_t i = 1; i < len; ++i) {
    if (i >= n) return {0, i, true};
    const unsigned char lo_i = i == 1 ? lo : 0x80, hi_i = i == 1 ? hi : 0xBF;
    if (p[i] < lo_i || p[i] > hi_i) return {0, i, false};
  }
  return {len, 0, false};
}

// Decodes the code point that starts at byte `pos`; `pos` must be below s.size().
CodePoint decode_at(std::string_view s, std::size_t pos);

// True when every byte of `s` belongs to a well-formed UTF-8 sequence (no surrogates,
// nothing above U+10FFFF, no overlong forms).
bool is_valid_utf8(std::string_view s);

// Appends the UTF-8 form of `cp`; `cp` must be a scalar value.
void append_utf8(std::string& out, char32_t cp);

// `s` with each ill-formed byte replaced by U+FFFD; valid text comes back unchanged.
std::string lossy_utf8(std::string_view s);

// True when every byte is below 0x80.
bool is_ascii(std::string_view s);

}  // namespace dravolint::text
