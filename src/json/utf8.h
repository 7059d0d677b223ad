// json/utf8.h: UTF-8 sequence checks shared by the reader (which refuses bad text)
// and the writer (which replaces it).
#pragma once
#include <cstddef>

namespace dravolint::json {

// Length of the well-formed UTF-8 sequence that starts at p (at most n bytes are
// available), or 0 when none starts there. `bad_length` then receives the length of
// the longest prefix that could have started one (at least 1), so that a writer can
// replace exactly that many bytes with one U+FFFD.
inline std::size_t utf8_sequence(const unsigned char* p, std::size_t n, std::size_t* bad_length,
                                 bool* truncated = nullptr) {
  if (truncated) *truncated = false;
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    if (bad_length) *bad_length = 1;
    return 0;
  }
  for (std::size_t i = 1; i < len; ++i) {
    if (i >= n) {
      if (bad_length) *bad_length = i;
      if (truncated) *truncated = true;
      return 0;
    }
    const unsigned char lo_i = i == 1 ? lo : 0x80, hi_i = i == 1 ? hi : 0xBF;
    if (p[i] < lo_i || p[i] > hi_i) {
      if (bad_length) *bad_length = i;
      return 0;
    }
  }
  return len;
}

}  // namespace dravolint::json
