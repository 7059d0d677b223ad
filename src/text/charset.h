// text/charset.h: text in other character sets, turned into UTF-8 (ICU converters).
#pragma once
#include <string>
#include <string_view>

namespace dravolint::text {

// `bytes` decoded from the character set `label` ("iso-8859-1", "windows-1252", "UTF-8"...,
// any letter case) into UTF-8. A label no converter knows, or an empty one, means UTF-8.
// Bytes that do not decode are replaced by a substitute character (U+FFFD for UTF-8), so a
// reply in an unexpected set still reads.
std::string decode_to_utf8(std::string_view bytes, std::string_view label);

// The "charset" parameter of a Content-Type value, without quotes; empty when none is
// named ("application/json; charset=iso-8859-1" gives "iso-8859-1").
std::string charset_of_content_type(std::string_view content_type);

}  // namespace dravolint::text
