/*
 * Turns text in a named character set into UTF-8 through an ICU converter, and reads the charset
 * parameter from a Content-Type value. Every path through decode_to_utf8 that cannot use the
 * converter, or whose conversion fails, returns lossy_utf8 of the input instead, so the caller
 * always gets text back.
 */
#include "text/charset.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <memory>

#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::text {
namespace {

struct ConverterClose {
  void operator()(UConverter* converter) const noexcept { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// The label is lowered first, so "UTF-8" and "Utf8" match, and an empty label also counts as
// UTF-8.
bool is_utf8_label(std::string_view label) {
  const std::string lowered = ascii_lower(label);
  return lowered.empty() || lowered == "utf-8" || lowered == "utf8";
}

}  // namespace

std::string decode_to_utf8(std::string_view bytes, std::string_view label) {
  if (is_utf8_label(label) || is_ascii(bytes)) return lossy_utf8(bytes);
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(std::string(label).c_str(), &status));
  if (U_FAILURE(status) || !converter) return lossy_utf8(bytes);
  // ucnv_open can leave a warning code in status, so it is reset before the conversion reports its
  // own result.
  status = U_ZERO_ERROR;
  const icu::UnicodeString decoded(bytes.data(), static_cast<int32_t>(bytes.size()),
                                   converter.get(), status);
  if (U_FAILURE(status)) return lossy_utf8(bytes);
  std::string out;
  decoded.toUTF8String(out);
  return out;
}

// Walks the parameters after each ';' and returns the first one named charset. For example,
// "text/plain; format=flowed; charset=\"utf-8\"" first skips format, then gives utf-8 with the
// quotes stripped.
std::string charset_of_content_type(std::string_view content_type) {
  std::size_t at = content_type.find(';');
  while (at != std::string_view::npos) {
    std::string_view parameter = content_type.substr(at + 1);
    const std::size_t next = parameter.find(';');
    if (next != std::string_view::npos) parameter = parameter.substr(0, next);
    // `at` moves to the absolute position of the next ';', or becomes npos so that the loop ends
    // after this parameter.
    at = next == std::string_view::npos ? next : at + 1 + next;
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = trim_white_space(parameter.substr(0, equals));
    if (!ascii_iequals(name, "charset")) continue;
    std::string_view value = trim_white_space(parameter.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return {};
}

}  // namespace dravolint::text
