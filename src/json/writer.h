// json/writer.h: the compact and indented JSON writers.
//
// Both append straight to one std::string: a 100,000-row result is written in one
// pass with no tree in between. Writing never fails: bytes that are not UTF-8 are
// written as U+FFFD, so a file name that is not valid text can never stop a reply.
//
//   std::string out;
//   JsonWriter w(out);                 // or JsonWriter(out, JsonWriter::Style::indented)
//   w.begin_object();
//   w.key("root"); w.string(root);
//   w.key("total"); w.uint(total);
//   w.end_object();
//
// Indented form: two blanks per level, every member and element on its own line,
// ": " after a key, "[]" and "{}" for empty containers, no line feed at the end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace dravolint::json {

// Which reader a quoted string is written for. `script` is JSON that is also a JavaScript
// string literal wherever a script holds it: U+2028 and U+2029 are escaped, since older
// JavaScript ends a line at them.
enum class Quoting { json, script };

// Appends `text` as a JSON string, quotes included; bytes that are not UTF-8 become U+FFFD.
void append_escaped(std::string& out, std::string_view text, Quoting quoting = Quoting::json);
// The same, as a new string.
std::string quoted(std::string_view text, Quoting quoting = Quoting::json);
// How many bytes append_escaped writes for `text` in the JSON form, quotes left out.
std::size_t escaped_size(std::string_view text);

class JsonWriter {
 public:
  enum class Style { compact, indented };

  explicit JsonWriter(std::string& out, Style style = Style::compact) : out_(out), style_(style) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // Starts a member of the current object; its value must follow.
  void key(std::string_view name);

  void string(std::string_view text);
  void boolean(bool value);
  void null();
  void uint(std::uint64_t value);
  void integer(std::int64_t value);
  // Whole numbers keep a ".0"; NaN and infinities, which JSON cannot hold, become null.
  void number(double value);
  // A parsed or built value, written in this writer's style.
  void value(const Value& value);

  Style style() const { return style_; }
  std::string& out() { return out_; }

 private:
  void before_value();
  void newline_indent();

  std::string& out_;
  Style style_;
  std::vector<bool> has_items_;  // one entry per open container
  bool after_key_ = false;
};

}  // namespace dravolint::json
