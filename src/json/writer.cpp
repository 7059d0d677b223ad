/*
 * Writes JSON text straight into a caller's std::string. append_escaped turns bytes into a quoted
 * JSON string and replaces bytes that are not UTF-8 with U+FFFD; escaped_size predicts its length.
 * JsonWriter adds structure on top: each begin_* pushes an entry on has_items_ and each end_* pops
 * it, and before_value reads the top entry to choose the comma and, in indented style, the line
 * break. key sets after_key_ so that the next value follows the colon directly. Calls must nest,
 * with every begin matched by its end and each key followed by one value.
 */
#include "json/writer.h"

#include <array>
#include <cassert>
#include <charconv>
#include <cmath>

#include "text/utf8.h"

namespace dravolint::json {

namespace {

// Bytes copied as they are: everything but '"', '\\', controls and non-ASCII.
constexpr auto kPlainByte = [] {
  // Zero-initialised, so every byte outside 0x20 to 0x7F, including all bytes from 0x80 up, reads
  // false and takes the slow path below.
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

}  // namespace

void append_escaped(std::string& out, std::string_view text, Quoting quoting) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  out += '"';
  std::size_t i = 0;
  while (i < size) {
    // Copies the longest run of plain bytes in one append, not byte by byte; i then stops at the
    // first byte that needs work, or at the end.
    std::size_t run = i;
    while (run < size && kPlainByte[data[run]]) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i >= size) break;
    const unsigned char c = data[i];
    if (c >= 0x80) {
      // length is the size of a well-formed sequence at i, or 0; on 0, bad_length bytes are
      // replaced by one U+FFFD (EF BF BD) and skipped.
      const text::Utf8Sequence sequence = text::utf8_sequence(data + i, size - i);
      if (quoting == Quoting::script && c == 0xE2 && sequence.length == 3 && data[i + 1] == 0x80 &&
          (data[i + 2] == 0xA8 || data[i + 2] == 0xA9)) {
        out += data[i + 2] == 0xA8 ? "\\u2028" : "\\u2029";
        i += 3;
      } else if (sequence.length > 0) {
        out.append(text.data() + i, sequence.length);
        i += sequence.length;
      } else {
        out += "\xEF\xBF\xBD";
        i += sequence.bad_length;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
    }
    ++i;
  }
  out += '"';
}

// Counts append_escaped's json form byte for byte without writing: 1 per plain byte, 2 per short
// escape, 6 per other control, the sequence length for valid UTF-8 and 3 per U+FFFD. For "a\x01"
// it gives 1 + 6 = 7. The script form is not counted, where U+2028 and U+2029 grow to 6 bytes.
std::size_t escaped_size(std::string_view text) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t out = 0;
  std::size_t i = 0;
  while (i < size) {
    const unsigned char c = data[i];
    if (kPlainByte[c]) {
      ++out;
      ++i;
    } else if (c >= 0x80) {
      const text::Utf8Sequence sequence = text::utf8_sequence(data + i, size - i);
      out += sequence.length > 0 ? sequence.length : 3;
      i += sequence.length > 0 ? sequence.length : sequence.bad_length;
    } else {
      const bool short_form =
          c == '"' || c == '\\' || c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
      out += short_form ? 2 : 6;
      ++i;
    }
  }
  return out;
}

std::string quoted(std::string_view text, Quoting quoting) {
  std::string out;
  // Only a lower bound, the input plus two quotes; escapes grow the string past it.
  out.reserve(text.size() + 2);
  append_escaped(out, text, quoting);
  return out;
}

void JsonWriter::newline_indent() {
  out_ += '\n';
  // Two blanks per open container; the end_* methods pop before calling this, so a closing bracket
  // lines up with its parent's members.
  out_.append(2 * has_items_.size(), ' ');
}

void JsonWriter::before_value() {
  // key() has already written the comma and line break, so the value follows the colon directly.
  // With no open container nothing is written.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.back()) out_ += ',';
  has_items_.back() = true;
  if (style_ == Style::indented) newline_indent();
}

void JsonWriter::key(std::string_view name) {
  assert(!has_items_.empty() && !after_key_);  // a key belongs inside an object, before its value
  // Writes the comma and indent that before_value would, then sets after_key_ so that the value's
  // own before_value writes nothing.
  if (has_items_.back()) out_ += ',';
  has_items_.back() = true;
  if (style_ == Style::indented) newline_indent();
  append_escaped(out_, name);
  out_ += style_ == Style::indented ? ": " : ":";
  after_key_ = true;
}

void JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  has_items_.push_back(false);
}

void JsonWriter::end_object() {
  assert(!has_items_.empty() && !after_key_);
  const bool had_items = has_items_.back();
  has_items_.pop_back();
  // An empty container stays on one line as {} because had_items is false.
  if (had_items && style_ == Style::indented) newline_indent();
  out_ += '}';
}

void JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  has_items_.push_back(false);
}

void JsonWriter::end_array() {
  assert(!has_items_.empty());
  const bool had_items = has_items_.back();
  has_items_.pop_back();
  if (had_items && style_ == Style::indented) newline_indent();
  out_ += ']';
}

void JsonWriter::string(std::string_view text) {
  before_value();
  append_escaped(out_, text);
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

void JsonWriter::uint(std::uint64_t value) {
  before_value();
  char buf[24];
  // 24 bytes hold any 64-bit integer (at most 20 digits, or 19 plus '-'), so to_chars cannot run
  // short here or in integer().
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, res.ptr);
}

void JsonWriter::integer(std::int64_t value) {
  before_value();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, res.ptr);
}

void JsonWriter::number(double value) {
  if (!std::isfinite(value)) {
    // Returns before before_value because null() runs its own; running both would mark the slot
    // twice and write a stray comma.
    null();
    return;
  }
  before_value();
  char buf[64];
  // to_chars without a format gives the shortest text that reads back as the same double: 3.0
  // gives "3", which gets ".0", while 1e20 gives "1e+20" and is kept; -0.0 writes -0.0.
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  std::string_view digits(buf, static_cast<std::size_t>(res.ptr - buf));
  out_ += digits;
  if (digits.find_first_of(".e") == std::string_view::npos) out_ += ".0";
}

// Recurses once per nesting level of v; object members come out in the order the ordered_json
// holds them.
void JsonWriter::value(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null:
      null();
      break;
    case Value::value_t::boolean:
      boolean(v.get<bool>());
      break;
    case Value::value_t::number_unsigned:
      uint(v.get<std::uint64_t>());
      break;
    case Value::value_t::number_integer:
      integer(v.get<std::int64_t>());
      break;
    case Value::value_t::number_float:
      number(v.get<double>());
      break;
    case Value::value_t::string:
      string(v.get_ref<const std::string&>());
      break;
    case Value::value_t::array:
      begin_array();
      for (const Value& element : v) value(element);
      end_array();
      break;
    case Value::value_t::object:
      begin_object();
      for (auto it = v.begin(); it != v.end(); ++it) {
        key(it.key());
        value(it.value());
      }
      end_object();
      break;
    default:
      null();
      break;  // binary values and discarded parses have no JSON form
  }
}

}  // namespace dravolint::json
