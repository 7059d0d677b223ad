// json/text_reader.h: a byte cursor over JSON text with exact messages and positions.
//
// Strict JSON only: blank, tab, line feed and carriage return are the only white space;
// no comments, no byte-order mark, no trailing commas. Containers nest at most 127
// deep. Every error carries " at line L column C": L counts from 1, C counts bytes
// of that line, and is the offending byte's own column when a byte is refused where
// it stands (error_at_next), or the number of bytes read so far when the problem
// shows only after a value was read (error_here).
//
// The record readers in records/record_io.h drive it; a standalone reader would
//   TextReader in(text);
//   auto value = in.read_value();
//   if (value.ok()) { auto end = in.finish(); ... }
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.h"
#include "result.h"

namespace dravolint::json {

// The 128th nested opening bracket is refused.
inline constexpr int kMaxDepth = 128;

// A JSON number sorted into the class that decides what it may fill: an integer
// without sign, a negative integer, or anything else (fraction, exponent, -0, or
// too large for 64 bits), which counts as floating point.
struct Number {
  enum class Kind { unsigned_int, negative_int, floating };
  Kind kind = Kind::unsigned_int;
  std::uint64_t u = 0;  // unsigned_int
  std::int64_t i = 0;   // negative_int
  double d = 0;         // floating
};

// The found-value text of a number: integer `n` or floating point `x`.
std::string describe_number(const Number& n);

class TextReader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}

  // Skips white space; the next byte, or -1 at the end of the text.
  int peek_after_ws();
  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  std::size_t offset() const { return pos_; }
  int depth() const { return depth_; }

  // `message` with the position of what has been read so far.
  Error error_here(std::string_view message) const;
  // `message` with the position of the next byte (the end of the text when none).
  Error error_at_next(std::string_view message) const;

  // At a peeked '[' or '{': counts the level against the limit and consumes it.
  Status enter_nested();
  // Consumes the peeked ']' or '}' that closes the current level.
  void close_nested();

  // At a peeked '"': reads and decodes the string.
  Status read_string(std::string& out);
  // At a peeked '-' or digit.
  Result<Number> read_number();
  // At the first letter of true, false or null: reads exactly `word`.
  Status read_ident(std::string_view word);
  // Reads any value into a parsed value (a repeated key keeps its first place and its last value).
  Result<Value> read_value();
  // Reads over any value, checking its syntax, without recursion however deep it nests.
  Status skip_value();

  // Inside an object (after its '{'): true when a key follows, read into `key`;
  // false when the closing '}' is next (peeked, not consumed).
  Result<bool> next_key(bool first, std::string& key);
  // After a key: consumes the ':'.
  Status read_colon();
  // Inside an array (after its '['): true when an element follows; false when the
  // closing ']' is next (peeked, not consumed).
  Result<bool> next_element(bool first);
  // After the last element a fixed-length array may hold: consumes its ']', or
  // refuses what follows with "trailing characters" (or "trailing comma").
  Status end_fixed_array();

  // Where a value of another kind was expected: reads what stands there and
  // describes it in the invalid-type message (a syntax error there wins).
  Error invalid_type_here(std::string_view expected);

  // After the top-level value: only white space may follow.
  Status finish();

 private:
  Error error_at(std::size_t offset, std::string_view message) const;
  Status read_string_impl(std::string* out);
  Result<Value> read_value_at_depth();

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace dravolint::json
