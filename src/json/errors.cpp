/*
 * Builds the exact wording of every reading-error message, plus the descriptions of a found value
 * that go into them. Callers combine a description from the found_* helpers, a kFound* constant or
 * a caller-supplied text with an expected text through invalid_type or invalid_value. format_float
 * is shared by found_float and by anything else that prints a double. Each function only assembles
 * a string, so the functions can be called in any order.
 */
#include "json/errors.h"

#include <charconv>
#include <cmath>

namespace dravolint::json {

std::string missing_field(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}

std::string duplicate_field(std::string_view key) {
  return "duplicate field `" + std::string(key) + "`";
}

std::string invalid_length(std::uint64_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

// One name gives "expected `a`", two give "expected `a` or `b`", three or more give "expected one
// of `a`, `b`, `c`". An empty list takes the last branch and ends with "one of " and nothing after
// it.
std::string unknown_variant(std::string_view found, std::span<const std::string_view> names) {
  std::string out = "unknown variant `" + std::string(found) + "`, expected ";
  auto quoted = [](std::string_view name) { return "`" + std::string(name) + "`"; };
  if (names.size() == 1) {
    out += quoted(names[0]);
  } else if (names.size() == 2) {
    out += quoted(names[0]) + " or " + quoted(names[1]);
  } else {
    out += "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out += ", ";
      out += quoted(names[i]);
    }
  }
  return out;
}

std::string found_boolean(bool value) {
  return value ? "boolean `true`" : "boolean `false`";
}

std::string found_unsigned(std::uint64_t value) {
  return "integer `" + std::to_string(value) + "`";
}

std::string found_signed(std::int64_t value) {
  return "integer `" + std::to_string(value) + "`";
}

std::string found_float(double value) {
  return "floating point `" + format_float(value) + "`";
}

std::string found_string(std::string_view value) {
  // Quoted the way a debugging print shows a text: quotes, backslashes and control
  // characters escaped, everything else as itself.
  std::string out = "string \"";
  static constexpr char kHex[] = "0123456789abcdef";
  // Bytes are read as unsigned, so bytes of 0x80 and above fail the control test and are copied
  // unchanged, which leaves multibyte UTF-8 intact.
  for (unsigned char c : value) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xf];
          out += '}';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string format_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[400];
  const double magnitude = std::fabs(value);
  // Plain digits read best for ordinary magnitudes; the exponent keeps the rest short.
  const bool plain = magnitude == 0 || (magnitude >= 1e-7 && magnitude < 1e21);
  // Both forms give the shortest digits that round-trip. The fixed form never uses an exponent,
  // and below 1e21 its digits fit easily in the buffer.
  auto res = plain ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
                   : std::to_chars(buf, buf + sizeof buf, value);
  std::string out(buf, res.ptr);
  // For example, 3.0 prints as "3" and becomes "3.0", and -0.0 becomes "-0.0". An exponent form
  // such as "1e+21" already differs from an integer and gets no suffix.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

// length_text("struct Name", 1) gives "struct Name with 1 element".
std::string length_text(std::string_view expecting, std::size_t members) {
  return std::string(expecting) + " with " + std::to_string(members) +
         (members == 1 ? " element" : " elements");
}

}  // namespace dravolint::json
