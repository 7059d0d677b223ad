/*
 * Unicode helpers over UTF-8 strings: classifying code points, mapping case, normalizing, trimming
 * and validating. The classifiers answer code points below 0x80 themselves and ask ICU's property
 * tables only for the rest. Case mapping and normalization also take a byte-wise or identity
 * shortcut for ASCII input, and return the input unchanged when ICU fails. name_char_at treats a
 * letter or digit together with its trailing combining marks as one unit, which
 * to_title_first_letter uses to upper-case a first letter whole.
 */
#include "text/unicode.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include "text/utf8.h"

namespace dravolint::text {
namespace {

// The root locale: "" selects it, while a null locale would mean the process default.
constexpr const char* kRootLocale = "";

bool ascii_alnum(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

enum class Mapping { lower, upper };

// ICU copies ill-formed sequences through unchanged, so no byte of a name is lost.
std::string icu_map(std::string_view s, Mapping mapping) {
  // The extra room is there because case mapping can lengthen text: upper-casing "ß" gives "SS".
  // The root locale keeps the result independent of the process locale.
  std::string out;
  out.reserve(s.size() + 8);
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  const icu::StringPiece piece(s.data(), static_cast<int32_t>(s.size()));
  if (mapping == Mapping::lower) {
    icu::CaseMap::utf8ToLower(kRootLocale, 0, piece, sink, nullptr, status);
  } else {
    icu::CaseMap::utf8ToUpper(kRootLocale, 0, piece, sink, nullptr, status);
  }
  if (U_FAILURE(status)) return std::string(s);  // only on allocation failure
  return out;
}

enum class Form { composed, decomposed };

// ASCII text is already in both forms, and invalid UTF-8 is handed back untouched, so ICU only
// ever sees valid non-ASCII input.
std::string normalized(std::string_view s, Form form) {
  if (is_ascii(s) || !is_valid_utf8(s)) return std::string(s);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = form == Form::composed
                                           ? icu::Normalizer2::getNFCInstance(status)
                                           : icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return std::string(s);
  const icu::StringPiece piece(s.data(), static_cast<int32_t>(s.size()));
  // Text that is already normalized comes back as a plain copy. A failed check falls through to a
  // full normalization, with status reset first.
  if (normalizer->isNormalizedUTF8(piece, status) && U_SUCCESS(status)) return std::string(s);
  status = U_ZERO_ERROR;
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  normalizer->normalizeUTF8(0, piece, sink, nullptr, status);
  if (U_FAILURE(status)) return std::string(s);  // only on allocation failure
  return out;
}

}  // namespace

bool is_alphabetic(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC) != 0;
}

// Beyond ASCII this counts letter numbers and other numbers as well as decimal digits, so "½"
// (U+00BD) is numeric, while in ASCII only '0' to '9' are.
bool is_numeric(char32_t cp) {
  if (cp < 0x80) return cp >= '0' && cp <= '9';
  const int8_t type = u_charType(static_cast<UChar32>(cp));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_alphanumeric(char32_t cp) {
  if (cp < 0x80) return ascii_alnum(cp);
  return is_alphabetic(cp) || is_numeric(cp);
}

bool is_combining_mark(char32_t cp) {
  if (cp < 0x300) return false;  // the first mark is U+0300
  return (U_GET_GC_MASK(static_cast<UChar32>(cp)) & U_GC_M_MASK) != 0;
}

// Gives the byte length of one name character and whether it is a letter or digit. "e" followed by
// U+0301 gives length 3 and true. A non-alphanumeric or invalid code point gives its own length
// and false. The loop stops at any ASCII byte, because every combining mark lies above 0x7F.
NameChar name_char_at(std::string_view s, std::size_t i) {
  const CodePoint first = decode_at(s, i);
  if (!first.valid || !is_alphanumeric(first.value)) return {first.length, false};
  std::size_t end = i + first.length;
  while (end < s.size() && static_cast<unsigned char>(s[end]) >= 0x80) {
    const CodePoint next = decode_at(s, end);
    if (!next.valid || !is_combining_mark(next.value)) break;
    end += next.length;
  }
  return {end - i, true};
}

// In ASCII, space and 0x09 to 0x0D count, so tab, line feed, vertical tab, form feed and carriage
// return are all white space.
bool is_white_space(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE) != 0;
}

// Covers the C0 controls, DEL and the C1 controls, with no ICU lookup.
bool is_control(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

std::string to_lower(std::string_view s) {
  if (is_ascii(s)) {
    std::string out(s);
    for (char& c : out) c = ascii_lower_char(c);
    return out;
  }
  return icu_map(s, Mapping::lower);
}

std::string to_upper(std::string_view s) {
  if (is_ascii(s)) {
    std::string out(s);
    for (char& c : out) c = ascii_upper_char(c);
    return out;
  }
  return icu_map(s, Mapping::upper);
}

std::string to_nfc(std::string_view s) {
  return normalized(s, Form::composed);
}

std::string to_nfd(std::string_view s) {
  return normalized(s, Form::decomposed);
}

// The first code point is upper-cased only if it is alphabetic, and everything after it is
// lower-cased. "éCOLE" gives "École", while "1ABC" gives "1abc". Invalid bytes are copied as they
// are.
std::string to_title_first_letter(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const CodePoint cp = decode_at(s, i);
    const bool first = i == 0;
    const bool upper = first && cp.valid && is_alphabetic(cp.value);
    // The first letter is upper-cased together with its marks ("i" + U+0307 stays one
    // letter); the marks of later letters have no case of their own to lose.
    const std::size_t length = upper ? name_char_at(s, i).length : cp.length;
    const std::string_view one = s.substr(i, length);
    i += length;
    // Single ASCII bytes are mapped directly, without going through ICU.
    if (cp.value < 0x80 && length == 1) {
      const char c = static_cast<char>(cp.value);
      out.push_back(upper ? ascii_upper_char(c) : ascii_lower_char(c));
    } else if (!cp.valid) {
      out.append(one);
    } else {
      // One character at a time: a capital sigma here is lower-cased on its own, never
      // in its final form.
      out += icu_map(one, upper ? Mapping::upper : Mapping::lower);
    }
  }
  return out;
}

// Trims in both directions by whole code points and stops at the first invalid sequence. From the
// end, "a" followed by C2 A0 steps back from 3 to 1, decodes U+00A0 with length 2 (1 + 2 = 3), and
// trims it, leaving "a".
std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const CodePoint cp = decode_at(s, begin);
    if (!cp.valid || !is_white_space(cp.value)) break;
    begin += cp.length;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last code point: at most 4 bytes, over continuation bytes.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    const CodePoint cp = decode_at(s, start);
    // A stray continuation byte decodes to a character that does not end at `end`, so trimming
    // stops there and the byte is kept.
    if (!cp.valid || start + cp.length != end || !is_white_space(cp.value)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

// Compares byte by byte. Only ASCII letters fold, so non-ASCII bytes must match exactly, and
// strings of different lengths are never equal.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower_char(c);
  return out;
}

// An empty string gives false. Otherwise it returns true at the first invalid sequence or control
// character.
bool has_control_or_invalid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const CodePoint cp = decode_at(s, i);
    if (!cp.valid || is_control(cp.value)) return true;
    i += cp.length;
  }
  return false;
}

}  // namespace dravolint::text
