/*
 * Folds the letters of UTF-8 text into a running LetterSurvey using ICU's Unicode properties;
 * repeated calls on one survey accumulate over several texts.
 */
#include "infer/letter_survey.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace dravolint::infer {

void survey_letters(std::string_view text, LetterSurvey& survey) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT yields a negative code point for ill-formed bytes and steps past them, so they count
    // as no letter.
    if (c < 0 || !u_isUAlphabetic(c)) continue;
    survey.any_letter = true;
    // Flags only ever turn false, so a survey of letterless text keeps both true; any_letter tells
    // that case apart.
    if (!u_isUUppercase(c)) survey.all_upper = false;
    if (!u_isULowercase(c)) survey.all_lower = false;
  }
}

}  // namespace dravolint::infer
