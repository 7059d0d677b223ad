// infer/letter_survey.h: the letter-case survey of a learned column (ICU properties).
#pragma once
#include <string_view>

namespace dravolint::infer {

// Whether any letter (Unicode Alphabetic) occurs, whether every such letter is Uppercase
// and whether every one is Lowercase (the Unicode properties, so a letter without case,
// such as an ideograph, is neither).
struct LetterSurvey {
  bool any_letter = false;
  bool all_upper = true;
  bool all_lower = true;
};
// Adds the letters of `text` to `survey`. Bytes that are not valid UTF-8 count as no letter.
void survey_letters(std::string_view text, LetterSurvey& survey);

}  // namespace dravolint::infer
