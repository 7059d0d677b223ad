// text/unicode.h: Unicode properties and case mapping, always in ICU's root locale.
//
// The process locale never decides how a name is cased or which characters count as
// letters: a Turkish desktop must propose the same names as any other. Every function
// has an ASCII fast path, since nearly all CAD names are plain ASCII. Invalid UTF-8
// bytes are neither letters, digits nor white space, and the case functions copy them
// unchanged.
#pragma once
#include <string>
#include <string_view>

namespace dravolint::text {

// The Unicode Alphabetic property.
bool is_alphabetic(char32_t cp);
// A number in the Unicode sense: general category Nd, Nl or No.
bool is_numeric(char32_t cp);
// An ASCII letter or digit, or any character that is Alphabetic or numeric as above.
bool is_alphanumeric(char32_t cp);
// A combining mark: general category Mn, Mc or Me.
bool is_combining_mark(char32_t cp);

// One character of a name as name evaluation reads it, starting at byte `i` of `s`. A
// letter or digit takes the combining marks right after it, so "e" + U+0301 is one
// letter whether a name came in composed or decomposed form: kept, case-mapped with its
// letter, never a separator. Anything else is one code point (or one invalid byte).
struct NameChar {
  std::size_t length = 0;     // bytes; at least 1 when i < s.size()
  bool alphanumeric = false;  // a letter or digit (see is_alphanumeric) with its marks
};
NameChar name_char_at(std::string_view s, std::size_t i);

// The Unicode White_Space property.
bool is_white_space(char32_t cp);
// C0 controls, DEL and C1 controls.
bool is_control(char32_t cp);

// Full Unicode case mappings of a whole text (a final capital sigma takes its final
// form; "ß" upper-cases to "SS").
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);
// The text in Unicode normalisation form C: "e" + U+0301 (as a Mac writes names) becomes
// "\u00e9", so two spellings of one name compare equal. Text that is not valid UTF-8 is
// returned unchanged.
std::string to_nfc(std::string_view s);
// The text in normalisation form D, every composed letter taken apart: the form a Mac
// writes names in. Text that is not valid UTF-8 is returned unchanged.
std::string to_nfd(std::string_view s);
// The text's first character (with the combining marks that follow it), when it is
// Alphabetic, with its full upper-case mapping; every other character with its full
// lower-case mapping, one character at a time:
// "GROUND FLOOR" gives "Ground floor", "3RD FLOOR" gives "3rd floor".
std::string to_title_first_letter(std::string_view s);

// `s` without White_Space characters at either end.
std::string_view trim_white_space(std::string_view s);

// Compares with only A-Z folded to a-z; any other byte must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b);
// `s` with A-Z mapped to a-z and every other byte unchanged.
std::string ascii_lower(std::string_view s);
// One byte with A-Z mapped to a-z (ascii_upper_char: a-z to A-Z); every other byte unchanged.
constexpr char ascii_lower_char(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char ascii_upper_char(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
// True when `s` holds a control character (see is_control) or an invalid byte.
bool has_control_or_invalid(std::string_view s);

}  // namespace dravolint::text
