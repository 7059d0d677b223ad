/*
 * Reads JSON text from one string view by hand, with a single position cursor pos_ and a nesting
 * counter depth_ that every reader method moves. A caller can pull a whole Value through
 * read_value, drive an object or list piece by piece with next_key, read_colon, next_element and
 * end_fixed_array, or pass over a value with skip_value. Each error carries the message wording
 * from json/errors.h and gets " at line L column C" from error_at. parse_json_value reads one
 * value and then requires that only whitespace follows.
 */
#include "json/text_reader.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "json/errors.h"
#include "text/utf8.h"

namespace dravolint::json {

namespace {

bool is_ws(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Encodes one code point in 1 to 4 UTF-8 bytes. For example, 0xE9 becomes 0xC3 0xA9. Callers pass
// at most 0x10FFFF: a single escape gives at most 0xFFFF, and a surrogate pair gives at most
// 0x10FFFF.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

constexpr std::string_view kControlInString =
    "control character (\\u0000-\\u001F) found while parsing a string";

}  // namespace

// Gives the found-value text for a number, keeping its kind: an unsigned integer, a negative
// integer or a float with ".0" or an exponent.
std::string describe_number(const Number& n) {
  switch (n.kind) {
    case Number::Kind::unsigned_int:
      return found_unsigned(n.u);
    case Number::Kind::negative_int:
      return found_signed(n.i);
    case Number::Kind::floating:
      return found_float(n.d);
  }
  return {};
}

int TextReader::peek_after_ws() {
  while (pos_ < text_.size() && is_ws(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  return peek();
}

Error TextReader::error_at(std::size_t offset, std::string_view message) const {
  // Worked out only when an error is made, so reading pays nothing for positions.
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return Error{std::string(message) + " at line " + std::to_string(line) + " column " +
               std::to_string(offset - line_start)};
}

Error TextReader::error_here(std::string_view message) const {
  return error_at(pos_, message);
}

// Points one past pos_, so the column names the offending character itself. At the end of the
// text, it points at the end.
Error TextReader::error_at_next(std::string_view message) const {
  return error_at(pos_ < text_.size() ? pos_ + 1 : text_.size(), message);
}

// Fails before any container would reach kMaxDepth, so at most kMaxDepth - 1 stay open. When it
// succeeds, it steps past the opening bracket or brace.
Status TextReader::enter_nested() {
  if (depth_ + 1 >= kMaxDepth) return error_at_next("recursion limit exceeded");
  ++depth_;
  ++pos_;
  return Ok{};
}

// Must pair with a successful enter_nested. It steps past the closing bracket, so the caller must
// already be at it.
void TextReader::close_nested() {
  --depth_;
  ++pos_;
}

Status TextReader::read_string(std::string& out) {
  out.clear();
  return read_string_impl(&out);
}

// A null out validates and skips the string without building it, which is how skip_value passes
// over strings.
Status TextReader::read_string_impl(std::string* out) {
  ++pos_;  // the opening quote
  const auto* data = reinterpret_cast<const unsigned char*>(text_.data());
  const std::size_t size = text_.size();
  for (;;) {
    // Plain runs are copied in one piece: a 50 MB string costs one pass.
    std::size_t run = pos_;
    while (run < size) {
      const unsigned char c = data[run];
      // The scan stops at the quote, at a backslash, at a control byte and at any non-ASCII byte,
      // because each of these needs its own handling below.
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++run;
    }
    if (out && run > pos_) out->append(text_.data() + pos_, run - pos_);
    pos_ = run;
    if (pos_ >= size) return error_here("EOF while parsing a string");
    const unsigned char c = data[pos_];
    if (c == '"') {
      ++pos_;
      return Ok{};
    }
    if (c < 0x20) return error_at_next(kControlInString);
    if (c >= 0x80) {
      // Non-ASCII bytes must form one valid UTF-8 sequence, which is copied as is. A length of 0
      // means the bytes are invalid or cut off by the end of the text.
      const text::Utf8Sequence sequence = text::utf8_sequence(data + pos_, size - pos_);
      const std::size_t len = sequence.length;
      if (len == 0) {
        // A sequence cut off by the end of the text is reported as the string's EOF, not as a bad
        // code point.
        if (sequence.truncated) {
          pos_ = size;
          return error_here("EOF while parsing a string");
        }
        return error_at_next("invalid unicode code point");
      }
      if (out) out->append(text_.data() + pos_, len);
      pos_ += len;
      continue;
    }
    // A backslash.
    ++pos_;
    if (pos_ >= size) return error_here("EOF while parsing a string");
    const char e = text_[pos_];
    char plain = 0;
    switch (e) {
      case '"':
        plain = '"';
        break;
      case '\\':
        plain = '\\';
        break;
      case '/':
        plain = '/';
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u':
        break;
      default:
        return error_at_next("invalid escape");
    }
    if (plain != 0) {
      if (out) *out += plain;
      ++pos_;
      continue;
    }
    ++pos_;  // the 'u'
    // Reads exactly four hex digits of either case and leaves pos_ after them.
    auto read_hex4 = [&](std::uint32_t& value) -> Status {
      value = 0;
      for (int i = 0; i < 4; ++i) {
        if (pos_ >= size) return error_here("EOF while parsing a string");
        const int h = hex_value(data[pos_]);
        if (h < 0) return error_at_next("invalid escape");
        value = value * 16 + static_cast<std::uint32_t>(h);
        ++pos_;
      }
      return Ok{};
    };
    std::uint32_t unit = 0;
    if (auto st = read_hex4(unit); !st.ok()) return st;
    // A trailing surrogate on its own is rejected, and the error is placed after its four digits.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return error_here("invalid unicode code point");
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // The first half of a pair must be followed at once by "\u" and the second half.
      if (pos_ >= size) return error_here("EOF while parsing a string");
      if (data[pos_] != '\\') return error_at_next("unexpected end of hex escape");
      ++pos_;
      if (pos_ >= size) return error_here("EOF while parsing a string");
      if (data[pos_] != 'u') return error_at_next("unexpected end of hex escape");
      ++pos_;
      std::uint32_t low = 0;
      if (auto st = read_hex4(low); !st.ok()) return st;
      if (low < 0xDC00 || low > 0xDFFF) return error_here("lone leading surrogate in hex escape");
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    if (out) append_utf8(*out, unit);
  }
}

// Checks the JSON number grammar and keeps integers exact where they fit. It falls back to strtod
// over the same span of text for everything else.
Result<Number> TextReader::read_number() {
  const std::size_t start = pos_;
  const std::size_t size = text_.size();
  bool negative = false;
  if (peek() == '-') {
    negative = true;
    ++pos_;
  }
  if (pos_ >= size) return error_here("EOF while parsing a value");
  if (!is_digit(peek())) return error_at_next("invalid number");
  bool fits = true;  // the integer part fits in 64 bits
  std::uint64_t magnitude = 0;
  // A leading zero may not be followed by another digit, so "01" is rejected at the '1'.
  if (peek() == '0') {
    ++pos_;
    if (is_digit(peek())) return error_at_next("invalid number");
  } else {
    while (is_digit(peek())) {
      const auto digit = static_cast<std::uint64_t>(peek() - '0');
      // Once a digit would overflow 64 bits, fits stays false and later digits are only consumed.
      // For example, 18446744073709551616 becomes a double.
      if (magnitude > (UINT64_MAX - digit) / 10) fits = false;
      if (fits) magnitude = magnitude * 10 + digit;
      ++pos_;
    }
  }
  bool is_float = false;
  if (peek() == '.') {
    is_float = true;
    ++pos_;
    if (pos_ >= size) return error_here("EOF while parsing a value");
    if (!is_digit(peek())) return error_at_next("invalid number");
    while (is_digit(peek())) ++pos_;
  }
  if (peek() == 'e' || peek() == 'E') {
    is_float = true;
    ++pos_;
    if (peek() == '+' || peek() == '-') ++pos_;
    if (pos_ >= size) return error_here("EOF while parsing a value");
    if (!is_digit(peek())) return error_at_next("invalid number");
    while (is_digit(peek())) ++pos_;
  }
  Number n;
  if (!is_float && fits) {
    if (!negative) {
      n.kind = Number::Kind::unsigned_int;
      n.u = magnitude;
      return n;
    }
    // The magnitude 2^63 maps straight to INT64_MIN, because negating it as int64 would overflow.
    // So -9223372036854775808 stays an integer.
    if (magnitude != 0 && magnitude <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
      n.kind = Number::Kind::negative_int;
      n.i = magnitude == static_cast<std::uint64_t>(INT64_MAX) + 1
                ? INT64_MIN
                : -static_cast<std::int64_t>(magnitude);
      return n;
    }
    // -0 and integers below the signed range are floating point.
  }
  // The span from start covers the sign, fraction and exponent, so strtod sees exactly the token
  // that was checked.
  const std::string digits(text_.substr(start, pos_ - start));
  errno = 0;
  const double d = std::strtod(digits.c_str(), nullptr);
  // Only overflow to infinity is an error. A result that underflows toward zero is accepted as it
  // comes back.
  if (std::isinf(d)) return error_here("number out of range");
  n.kind = Number::Kind::floating;
  n.d = d;
  return n;
}

Status TextReader::read_ident(std::string_view word) {
  for (char expected : word) {
    if (pos_ >= text_.size()) return error_here("EOF while parsing a value");
    if (text_[pos_] != expected) return error_at_next("expected ident");
    ++pos_;
  }
  return Ok{};
}

// Answers false at '}', or true with the key read. A comma is required before every key but the
// first, and a '}' just after that comma is reported as a trailing comma.
Result<bool> TextReader::next_key(bool first, std::string& key) {
  int c = peek_after_ws();
  if (c == '}') return false;
  if (c == -1) return error_at_next("EOF while parsing an object");
  if (!first) {
    if (c != ',') return error_at_next("expected `,` or `}`");
    ++pos_;
    c = peek_after_ws();
  }
  if (c == '"') {
    if (auto st = read_string(key); !st.ok()) return st.error();
    return true;
  }
  if (c == '}') return error_at_next("trailing comma");
  if (c == -1) return error_at_next("EOF while parsing a value");
  return error_at_next("key must be a string");
}

Status TextReader::read_colon() {
  const int c = peek_after_ws();
  if (c == ':') {
    ++pos_;
    return Ok{};
  }
  if (c == -1) return error_at_next("EOF while parsing an object");
  return error_at_next("expected `:`");
}

// Leaves pos_ on the next element without consuming it. A ']' after a comma is reported as a
// trailing comma, so "[1,]" is rejected.
Result<bool> TextReader::next_element(bool first) {
  int c = peek_after_ws();
  if (c == ']') return false;
  if (c == -1) return error_at_next("EOF while parsing a list");
  if (!first) {
    if (c != ',') return error_at_next("expected `,` or `]`");
    ++pos_;
    c = peek_after_ws();
    if (c == ']') return error_at_next("trailing comma");
    if (c == -1) return error_at_next("EOF while parsing a value");
  }
  return true;
}

// For an array read with a fixed count: after the last expected element, only ']' may follow. A
// comma that is followed by ']' is reported as a trailing comma, and anything else as trailing
// characters.
Status TextReader::end_fixed_array() {
  const int c = peek_after_ws();
  if (c == ']') {
    close_nested();
    return Ok{};
  }
  if (c == -1) return error_at_next("EOF while parsing a list");
  if (c == ',') {
    ++pos_;
    if (peek_after_ws() == ']') return error_at_next("trailing comma");
  }
  return error_at_next("trailing characters");
}

// Reads past a scalar so that the error lands after it and names its value. At '[' or '{', it
// reports without reading the container.
Error TextReader::invalid_type_here(std::string_view expected) {
  const int c = peek_after_ws();
  switch (c) {
    case -1:
      return error_at_next("EOF while parsing a value");
    case 'n':
      if (auto st = read_ident("null"); !st.ok()) return st.error();
      return error_here(invalid_type(kFoundNull, expected));
    case 't':
      if (auto st = read_ident("true"); !st.ok()) return st.error();
      return error_here(invalid_type(found_boolean(true), expected));
    case 'f':
      if (auto st = read_ident("false"); !st.ok()) return st.error();
      return error_here(invalid_type(found_boolean(false), expected));
    case '"': {
      std::string s;
      if (auto st = read_string(s); !st.ok()) return st.error();
      return error_here(invalid_type(found_string(s), expected));
    }
    case '[':
      return error_here(invalid_type(kFoundSequence, expected));
    case '{':
      return error_here(invalid_type(kFoundMap, expected));
    default:
      if (c == '-' || is_digit(c)) {
        auto n = read_number();
        if (!n.ok()) return n.error();
        return error_here(invalid_type(describe_number(*n), expected));
      }
      return error_at_next("expected value");
  }
}

Status TextReader::skip_value() {
  // An explicit stack of open containers: a skipped value may nest as deep as the
  // limit allows, and a hostile one deeper, without touching the call stack.
  std::array<char, kMaxDepth> open{};
  int open_count = 0;
  std::string scratch;
  for (;;) {
    const int c = peek_after_ws();
    // false when a container was just opened with a first member or element still to read. The
    // loop then reads that member's value at once.
    bool value_done = true;
    switch (c) {
      case -1:
        return error_at_next("EOF while parsing a value");
      case '{': {
        if (auto st = enter_nested(); !st.ok()) return st;
        open[open_count++] = '{';
        auto more = next_key(true, scratch);
        if (!more.ok()) return more.error();
        if (*more) {
          if (auto st = read_colon(); !st.ok()) return st;
          value_done = false;
        } else {
          close_nested();
          --open_count;
        }
        break;
      }
      case '[': {
        if (auto st = enter_nested(); !st.ok()) return st;
        open[open_count++] = '[';
        auto more = next_element(true);
        if (!more.ok()) return more.error();
        if (*more) {
          value_done = false;
        } else {
          close_nested();
          --open_count;
        }
        break;
      }
      case '"':
        if (auto st = read_string_impl(nullptr); !st.ok()) return st;
        break;
      case 't':
        if (auto st = read_ident("true"); !st.ok()) return st;
        break;
      case 'f':
        if (auto st = read_ident("false"); !st.ok()) return st;
        break;
      case 'n':
        if (auto st = read_ident("null"); !st.ok()) return st;
        break;
      default:
        if (c == '-' || is_digit(c)) {
          auto n = read_number();
          if (!n.ok()) return n.error();
          break;
        }
        return error_at_next("expected value");
    }
    if (!value_done) continue;
    // A value is complete: close every container that ends here, then find the next value.
    for (;;) {
      if (open_count == 0) return Ok{};
      if (open[open_count - 1] == '[') {
        auto more = next_element(false);
        if (!more.ok()) return more.error();
        if (*more) break;
      } else {
        auto more = next_key(false, scratch);
        if (!more.ok()) return more.error();
        if (*more) {
          if (auto st = read_colon(); !st.ok()) return st;
          break;
        }
      }
      close_nested();
      --open_count;
    }
  }
}

Result<Value> TextReader::read_value() {
  return read_value_at_depth();
}

// Each container level goes through enter_nested first, so depth_ caps the recursion.
Result<Value> TextReader::read_value_at_depth() {
  // Recursion here is bounded by the nesting limit.
  const int c = peek_after_ws();
  switch (c) {
    case -1:
      return error_at_next("EOF while parsing a value");
    case 'n':
      if (auto st = read_ident("null"); !st.ok()) return st.error();
      return Value(nullptr);
    case 't':
      if (auto st = read_ident("true"); !st.ok()) return st.error();
      return Value(true);
    case 'f':
      if (auto st = read_ident("false"); !st.ok()) return st.error();
      return Value(false);
    case '"': {
      std::string s;
      if (auto st = read_string(s); !st.ok()) return st.error();
      return Value(std::move(s));
    }
    case '[': {
      if (auto st = enter_nested(); !st.ok()) return st.error();
      Value array = Value::array();
      for (bool first = true;; first = false) {
        auto more = next_element(first);
        if (!more.ok()) return more.error();
        if (!*more) break;
        auto element = read_value_at_depth();
        if (!element.ok()) return element;
        array.push_back(std::move(*element));
      }
      close_nested();
      return array;
    }
    case '{': {
      if (auto st = enter_nested(); !st.ok()) return st.error();
      Value object = Value::object();
      // Members are written straight into the underlying vector through the index, which avoids
      // the ordered container's own linear search for each key.
      auto& members = object.get_ref<Value::object_t&>();
      using Base = Value::object_t::Container;
      // An index keeps a huge object linear; a repeated key keeps its first place.
      std::unordered_map<std::string, std::size_t> index;
      std::string key;
      for (bool first = true;; first = false) {
        auto more = next_key(first, key);
        if (!more.ok()) return more.error();
        if (!*more) break;
        if (auto st = read_colon(); !st.ok()) return st.error();
        auto member = read_value_at_depth();
        if (!member.ok()) return member;
        auto [it, fresh] = index.try_emplace(key, members.size());
        if (fresh) {
          static_cast<Base&>(members).emplace_back(key, std::move(*member));
        } else {
          // A repeated key keeps the place of its first occurrence but takes the last value:
          // {"a":1,"b":2,"a":3} reads as a:3, b:2.
          static_cast<Base&>(members)[it->second].second = std::move(*member);
        }
      }
      close_nested();
      return object;
    }
    default:
      if (c == '-' || is_digit(c)) {
        auto n = read_number();
        if (!n.ok()) return n.error();
        // Negative integers become signed Values, non-negative ones unsigned, and all other
        // numbers doubles, which matches describe_value's cases.
        switch (n->kind) {
          case Number::Kind::unsigned_int:
            return Value(n->u);
          case Number::Kind::negative_int:
            return Value(n->i);
          case Number::Kind::floating:
            return Value(n->d);
        }
      }
      return error_at_next("expected value");
  }
}

// Whitespace alone may follow the value. Anything else is reported at its first character.
Status TextReader::finish() {
  if (peek_after_ws() != -1) return error_at_next("trailing characters");
  return Ok{};
}

Result<Value> parse_json_value(std::string_view text) {
  TextReader in(text);
  auto value = in.read_value();
  if (!value.ok()) return value;
  if (auto st = in.finish(); !st.ok()) return st.error();
  return value;
}

// Describes a Value already read, in the same words the reader uses for a value in the text.
std::string describe_value(const Value& value) {
  switch (value.type()) {
    case Value::value_t::null:
      return std::string(kFoundNull);
    case Value::value_t::boolean:
      return found_boolean(value.get<bool>());
    case Value::value_t::number_unsigned:
      return found_unsigned(value.get<std::uint64_t>());
    case Value::value_t::number_integer:
      return found_signed(value.get<std::int64_t>());
    case Value::value_t::number_float:
      return found_float(value.get<double>());
    case Value::value_t::string:
      return found_string(value.get_ref<const std::string&>());
    case Value::value_t::array:
      return std::string(kFoundSequence);
    case Value::value_t::object:
      return std::string(kFoundMap);
    // Only kinds outside the eight listed, which the reader here never produces, reach this text.
    default:
      return "unexpected value";
  }
}

}  // namespace dravolint::json
