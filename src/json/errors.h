// json/errors.h: the reading messages every record shares, word for word.
//
// The page, the import of a standard file and the stores all show or act on these
// texts, so their wording is part of the interface. Each builder returns the bare
// message; the text reader adds " at line L column C".
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dravolint::json {

std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string invalid_length(std::uint64_t length, std::string_view expected);
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
// "unknown variant `X`, expected one of `a`, `b`, `c`" (two names: "`a` or `b`").
std::string unknown_variant(std::string_view found, std::span<const std::string_view> names);

// Descriptions of a value found where another was expected.
std::string found_boolean(bool value);
std::string found_unsigned(std::uint64_t value);
std::string found_signed(std::int64_t value);
std::string found_float(double value);
std::string found_string(std::string_view value);
inline constexpr std::string_view kFoundNull = "null";
inline constexpr std::string_view kFoundSequence = "sequence";
inline constexpr std::string_view kFoundMap = "map";

// A float as it reads in messages: the shortest digits that give the number back,
// with ".0" on a whole number so that 3.0 never passes for the integer 3.
std::string format_float(double value);

// "struct Name with N elements" ("element" for one).
std::string length_text(std::string_view expecting, std::size_t members);

}  // namespace dravolint::json
