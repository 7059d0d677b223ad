// rules/field_checks.h: does one part of a name fit its field, and what is its
// compliant form.
//
// A failure is an Error whose text is one of the fixed failure texts ("expected a
// number", ...); evaluation shows it as "{field}: {text}". Everything here is a pure
// function and safe on any thread.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "records/ruleset.h"
#include "result.h"
#include "rules/compiled_ruleset.h"
#include "text/regex.h"

namespace dravolint::rules {

// Checks `part` against a field of any kind but date, and gives its normalised value.
// `pattern` is the field's compiled pattern (regex fields), else null.
Result<std::string> check_field_value(std::string_view part, const records::Field& field,
                                      const text::Regex* pattern);

// A revision tag: `prefix` (ASCII letter case ignored) followed by one ASCII letter
// (letters) or by ASCII digits zero-padded to `digits`.
Result<std::string> check_revision(std::string_view part, std::string_view prefix, bool letters,
                                   std::uint64_t digits);

// Matches a date text against the DateSpec's pattern (tokens YYYY, YY, MMM, MM, DD; every
// other pattern character literal). Month abbreviations come back as "Jan" ... "Dec".
Result<std::string> normalize_date(std::string_view text, const DateSpec& spec);

// Left-pads `digits` with "0" to `width` characters; longer texts stay as they are.
std::string zero_pad(std::string_view digits, std::uint64_t width);

// Brings `text` to a letter case (full Unicode mappings, root locale).
std::string apply_case(std::string_view text, records::Case letter_case);

// True exactly when check_field_value would succeed; never for a date field.
bool field_accepts(std::string_view part, const records::Field& field, const text::Regex* pattern);

// "{label} case", "{label} zero-padding" or "{label} format": what normalising `before`
// into `after` (which differ) changed.
std::string change_note(const records::Field& field, std::string_view before,
                        std::string_view after);

// The field's name trimmed of white space, or a word for its kind when that is empty.
std::string field_label(const records::Field& field);

}  // namespace dravolint::rules
