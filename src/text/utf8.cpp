/*
 * Decodes, validates, encodes and repairs UTF-8, building on the inline utf8_sequence check.
 * decode_at is the one decoder: an ASCII byte returns at once, otherwise utf8_sequence gives the
 * length, and an ill-formed start becomes an invalid one-byte U+FFFD unit. is_valid_utf8 and
 * is_ascii first skip the leading ASCII run, which ascii_prefix finds eight bytes at a time.
 * lossy_utf8 validates first, so valid text is copied whole; only broken text is rebuilt one unit
 * at a time.
 */
#include "text/utf8.h"

#include <cassert>
#include <cstdint>
#include <cstring>

namespace dravolint::text {

CodePoint decode_at(std::string_view s, std::size_t pos) {
  assert(pos < s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  if (p[0] < 0x80) return {p[0], 1, true};
  const Utf8Sequence sequence = utf8_sequence(p, s.size() - pos);
  // Length is 1 even when bad_length is longer, so every byte of a broken sequence becomes its own
  // invalid unit.
  if (sequence.length == 0) return {0xFFFD, 1, false};
  // The lead byte keeps 7 - length bits; each continuation byte adds 6.
  char32_t cp = p[0] & (0x7F >> sequence.length);
  // For "é" (C3 A9): the mask 0x7F >> 2 is 0x1F, and C3 & 1F is 0x03; then (0x03 << 6) | (A9 &
  // 0x3F = 0x29) gives 0xE9.
  for (std::size_t k = 1; k < sequence.length; ++k) cp = (cp << 6) | (p[k] & 0x3F);
  return {cp, sequence.length, true};
}

namespace {

// How many bytes at the start of `s` are ASCII, read eight at a time: most names are ASCII
// through and through, and every name a scan finds is asked this more than once.
std::size_t ascii_prefix(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, s.data() + i, 8);
    // The top bit of any of the eight bytes marks a non-ASCII byte; memcpy avoids an unaligned
    // read.
    if ((word & 0x8080808080808080ull) != 0) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = ascii_prefix(s); i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const CodePoint cp = decode_at(s, i);
    if (!cp.valid) return false;
    i += cp.length;
  }
  return true;
}

void append_utf8(std::string& out, char32_t cp) {
  assert(cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF));
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_ascii(std::string_view s) {
  return ascii_prefix(s) == s.size();
}

std::string lossy_utf8(std::string_view name) {
  if (is_valid_utf8(name)) return std::string(name);
  std::string out;
  out.reserve(name.size() + 8);
  for (std::size_t i = 0; i < name.size();) {
    const CodePoint cp = decode_at(name, i);
    if (cp.valid) {
      out.append(name, i, cp.length);
    } else {
      append_utf8(out, U'\uFFFD');
    }
    // An invalid unit advances one byte, so "a\xFF\xFEb" gives "a", U+FFFD, U+FFFD, "b".
    i += cp.length;
  }
  return out;
}

}  // namespace dravolint::text
