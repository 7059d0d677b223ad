// text/utf8.h: walking UTF-8 text one code point at a time.
//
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
