// records/record_io.h: the JSON readers and writers that every record's member table drives.
//
// A record declares its table with the vocabulary of records/record_def.h. From that
// table come:
//   - the text reader (object and array forms, exact messages with line and column),
//   - the value reader (over a parsed json::Value: command arguments, AI replies),
//   - the compact and the indented writer (every member, in declaration order).
// Only the files that read or write a record include this header; the readers and
// writers are templates, instantiated where they are called.
//
//   auto group = from_json_text<DismissedGroup>(text);      // whole text, nothing may follow
//   auto group = from_json_value<DismissedGroup>(value);    // a parsed value
//   std::string line = to_compact_json(group.value());
//   std::string file = to_indented_json(group.value());
//
// Results that are only ever written (ScanResult, BatchSummary, ...) declare a RecordDef
// the same way and use only the writers. Writers append straight into a std::string, so a
// large result is written in one pass with no tree in between:
//
//   std::string out;
//   out.reserve(64 + 200 * result.proposals.size());
//   append_compact_json(out, result);
//
// A writer with a member that needs computing goes through json::JsonWriter directly:
//
//   void serialize_thing(std::string& out, const Thing& t) {
//     json::JsonWriter w(out);
//     w.begin_object();
//     w.key("name"); w.string(t.name);
//     w.key("rows"); write_json(w, t.rows);   // any type with a Codec
//     w.end_object();
//   }
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "json/errors.h"
#include "json/text_reader.h"
#include "json/value.h"
#include "json/writer.h"
#include "records/record_def.h"
#include "result.h"

namespace dravolint::records {

// How one member type is written and read. Every specialisation has:
//   static std::string expecting();                               // for type messages
//   static void write(JsonWriter&, const T&);
//   static Status read(TextReader&, T&);                          // at the value
//   static Status read(const Value&, T&, int depth);              // depth: open containers
template <typename T>
struct Codec;

// Writes any type that has a Codec through a writer that is already open, so a hand-built object
// can nest records, vectors or optionals among its own keys.
template <typename T>
void write_json(JsonWriter& w, const T& value) {
  Codec<T>::write(w, value);
}

namespace detail {

// Picks out std::optional members so write_members can leave out an absent one that is marked
// omitted_when_absent; every other type gives false here.
template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

// depth counts the containers already open, and the one about to open would bring that count to
// depth + 1, which must stay below json::kMaxDepth: a call at kMaxDepth - 1 fails and one at
// kMaxDepth - 2 passes.
inline Status too_deep(int depth) {
  if (depth + 1 >= json::kMaxDepth) return Error{"recursion limit exceeded"};
  return Ok{};
}

// Builds the type message from a description of the value found and the expected text, with no
// position, since a parsed value has none.
inline Error value_type_error(const Value& v, std::string_view expected) {
  return Error{json::invalid_type(json::describe_value(v), expected)};
}

// Searches the fixed key table in order and returns the first equal key's index, or -1 when none
// matches, which callers turn into an unknown key (skipped) or an unknown variant (error).
template <std::size_t N>
int find_key(const std::array<std::string_view, N>& keys, std::string_view key) {
  for (std::size_t i = 0; i < N; ++i) {
    if (keys[i] == key) return static_cast<int>(i);
  }
  return -1;
}

// The number of entries in the record's member table, known at compile time; it sizes the seen
// flags and bounds the array form.
template <typename R>
constexpr std::size_t member_count() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(RecordDef<R>::members)>>;
}

// The table's keys gathered in declaration order, so a key read at run time maps to its member
// index through find_key.
template <typename R>
constexpr auto member_keys() {
  return std::apply(
      [](const auto&... m) { return std::array<std::string_view, sizeof...(m)>{m.key...}; },
      RecordDef<R>::members);
}

// Each member's class at the same index as member_keys, consulted after reading to tell which
// unseen members are errors.
template <typename R>
constexpr auto member_classes() {
  return std::apply(
      [](const auto&... m) { return std::array<MemberClass, sizeof...(m)>{m.member_class...}; },
      RecordDef<R>::members);
}

// Calls f on each member table entry from left to right, in declaration order, through a fold; the
// writers and the array readers rely on that order.
template <typename R, typename F>
void for_each_member(F&& f) {
  std::apply([&](const auto&... m) { (f(m), ...); }, RecordDef<R>::members);
}

// Calls f with the member at `index` (known only at run time).
template <typename R, typename F>
void with_member(std::size_t index, F&& f) {
  std::apply(
      [&](const auto&... m) {
        // i counts the members as the fold visits them, and the || fold stops at the first member
        // whose count equals index. So f runs at most once, and not at all for an index past the
        // table.
        std::size_t i = 0;
        (void)((i++ == index ? (f(m), true) : false) || ...);
      },
      RecordDef<R>::members);
}

// The type text used in messages, such as "struct Layout"; for LayoutStore, whose RecordDef name
// is "Store", it gives "struct Store".
template <typename R>
std::string record_expecting() {
  return "struct " + std::string(RecordDef<R>::name);
}

// The expected-length text for array-form errors, built by json::length_text from the record's
// type text and its member count.
template <typename R>
std::string record_length_text() {
  return json::length_text(record_expecting<R>(), member_count<R>());
}

// Writes each member as key then value, in declaration order, without braces, so a tagged union
// can put "type" first in the same object.
template <typename R>
void write_members(JsonWriter& w, const R& record) {
  for_each_member<R>([&](const auto& m) {
    using T = typename std::decay_t<decltype(m)>::Type;
    const T& value = record.*(m.field);
    // An optional member marked omitted_when_absent is dropped while empty; an unmarked one is
    // written, and the optional codec writes null for it.
    if constexpr (is_optional<T>::value) {
      if (m.omit_when_absent && !value.has_value()) return;
    } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
      // A marked number, bool or string is dropped while it equals T{} (0, false or ""), not the
      // struct's own initialiser. Members of any other type are always written.
      if (m.omit_when_absent && value == T{}) return;
    }
    w.key(m.key);
    Codec<T>::write(w, value);
  });
}

// Keys may come in any order, and unknown keys are skipped together with their values. Defaulted
// and optional members that are not present keep whatever out already held, which is the struct's
// initialiser when out was value-initialised.
template <typename R>
Status read_record_object_text(TextReader& in, R& out) {
  constexpr auto keys = member_keys<R>();
  constexpr auto classes = member_classes<R>();
  if (auto st = in.enter_nested(); !st.ok()) return st;
  // One flag per member table entry, set when its key is read; it drives both the duplicate check
  // and the required check.
  std::array<bool, keys.size()> seen{};
  std::string key;
  for (bool first = true;; first = false) {
    auto more = in.next_key(first, key);
    if (!more.ok()) return more.error();
    // false means the object's closing brace was reached.
    if (!*more) break;
    const int index = find_key(keys, key);
    // Refused as soon as the key is read, also when the first value was null.
    if (index >= 0 && seen[static_cast<std::size_t>(index)])
      return in.error_here(json::duplicate_field(key));
    if (auto st = in.read_colon(); !st.ok()) return st;
    // Unknown keys are tolerated, so a text with extra keys still reads.
    if (index < 0) {
      if (auto st = in.skip_value(); !st.ok()) return st;
      continue;
    }
    // Set before the value is read; if that read fails, the whole call fails with it.
    seen[static_cast<std::size_t>(index)] = true;
    Status st = Ok{};
    with_member<R>(static_cast<std::size_t>(index), [&](const auto& m) {
      using T = typename std::decay_t<decltype(m)>::Type;
      st = Codec<T>::read(in, out.*(m.field));
    });
    if (!st.ok()) return st;
  }
  in.close_nested();
  // Runs only after the whole object is read, so a missing required member is reported at the
  // reader's position after the object.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!seen[i] && classes[i] == MemberClass::required)
      return in.error_here(json::missing_field(keys[i]));
  }
  return Ok{};
}

// Elements map to members in declaration order. After the array ends, the first later member that
// is not defaulted counts as missing: for Layout's name, segments, fallback, ["A", []] reads with
// fallback left at "Unsorted", while ["A"] fails with invalid_length 1.
template <typename R>
Status read_record_array_text(TextReader& in, R& out) {
  if (auto st = in.enter_nested(); !st.ok()) return st;
  Status st = Ok{};
  // Set once next_element reports the end of the array; the members after that read nothing, and
  // only their class is checked.
  bool ended = false;
  std::optional<std::size_t> missing;
  std::size_t index = 0;
  for_each_member<R>([&](const auto& m) {
    using T = typename std::decay_t<decltype(m)>::Type;
    const std::size_t mine = index++;
    // After an error or the first missing member, the remaining members are passed over.
    if (!st.ok() || missing) return;
    if (!ended) {
      // mine == 0 tells the reader that no comma precedes the first element.
      auto more = in.next_element(mine == 0);
      if (!more.ok()) {
        st = more.error();
        return;
      }
      if (*more) {
        st = Codec<T>::read(in, out.*(m.field));
        return;
      }
      ended = true;
    }
    if (m.member_class != MemberClass::defaulted) missing = mine;
  });
  if (!st.ok()) return st;
  // Every member took an element and the end was not yet seen, so end_fixed_array deals with the
  // end of the array.
  if (!ended) return in.end_fixed_array();
  // The array already ended, so the nesting is closed before the missing member is reported.
  in.close_nested();
  if (missing) return in.error_here(json::invalid_length(*missing, record_length_text<R>()));
  return Ok{};
}

// Picks the form by the first character after white space: '{' object, '[' array, anything else a
// type error naming "struct <name>".
template <typename R>
Status read_record_text(TextReader& in, R& out) {
  const int c = in.peek_after_ws();
  if (c == '{') return read_record_object_text(in, out);
  if (c == '[') return read_record_array_text(in, out);
  return in.invalid_type_here(record_expecting<R>());
}

// Members given as (key, value) pairs: an object, or the members buffered before a
// tag was known. A key may repeat only in a buffer read from text.
template <typename R, typename Pairs>
Status read_record_pairs(const Pairs& pairs, R& out, int depth) {
  // depth goes unchanged to each member's codec, because the caller has already added one level
  // for the containing object. Unknown keys are passed over without their values being looked at.
  constexpr auto keys = member_keys<R>();
  constexpr auto classes = member_classes<R>();
  std::array<bool, keys.size()> seen{};
  for (const auto& pair : pairs) {
    // Not a structured binding: older compilers cannot capture one in the lambda below.
    const auto& key = pair.first;
    const Value* value = pair.second;
    const int index = find_key(keys, key);
    if (index < 0) continue;
    // Fires only for pairs that can repeat a key, such as the members a tagged union held while
    // reading text.
    if (seen[static_cast<std::size_t>(index)]) return Error{json::duplicate_field(key)};
    seen[static_cast<std::size_t>(index)] = true;
    Status st = Ok{};
    with_member<R>(static_cast<std::size_t>(index), [&](const auto& m) {
      using T = typename std::decay_t<decltype(m)>::Type;
      st = Codec<T>::read(*value, out.*(m.field), depth);
    });
    if (!st.ok()) return st;
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!seen[i] && classes[i] == MemberClass::required) return Error{json::missing_field(keys[i])};
  }
  return Ok{};
}

// Members given as elements. Reports the first member the array form needs that is
// missing; returns in `consumed` how many elements were used.
template <typename R>
Status read_record_elements(const std::vector<const Value*>& elements, R& out, int depth,
                            std::size_t& consumed) {
  // consumed ends as the number of elements handed to members, at most the member count. Elements
  // beyond the table are left for the caller, since records and tagged alternatives word that
  // error differently.
  Status st = Ok{};
  std::optional<std::size_t> missing;
  std::size_t index = 0;
  consumed = 0;
  for_each_member<R>([&](const auto& m) {
    using T = typename std::decay_t<decltype(m)>::Type;
    const std::size_t mine = index++;
    if (!st.ok() || missing) return;
    if (mine < elements.size()) {
      st = Codec<T>::read(*elements[mine], out.*(m.field), depth);
      consumed = mine + 1;
      return;
    }
    // Only a defaulted member may lack its element; the first other one is recorded as missing and
    // ends the walk.
    if (m.member_class != MemberClass::defaulted) missing = mine;
  });
  if (!st.ok()) return st;
  if (missing) return Error{json::invalid_length(*missing, record_length_text<R>())};
  return Ok{};
}

// Presents a json::Value object as the (key, value pointer) pairs that read_record_pairs walks,
// with no copy of the values.
struct ValuePairs {
  const Value& object;
  struct Iterator {
    Value::const_iterator it;
    // Both the key reference and the value pointer point into the object, so the object must
    // outlive the walk.
    std::pair<const std::string&, const Value*> operator*() const {
      return {it.key(), &it.value()};
    }
    Iterator& operator++() {
      ++it;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return it != o.it; }
  };
  Iterator begin() const { return {object.cbegin()}; }
  Iterator end() const { return {object.cend()}; }
};

template <typename R>
Status read_record_value(const Value& v, R& out, int depth) {
  if (v.is_object()) {
    // The object itself is checked at depth; its members are read one level deeper.
    if (auto st = too_deep(depth); !st.ok()) return st;
    return read_record_pairs(ValuePairs{v}, out, depth + 1);
  }
  if (v.is_array()) {
    if (auto st = too_deep(depth); !st.ok()) return st;
    std::vector<const Value*> elements;
    elements.reserve(v.size());
    // Pointers into v, which outlives this call, so no element is copied.
    for (const Value& e : v) elements.push_back(&e);
    std::size_t consumed = 0;
    if (auto st = read_record_elements(elements, out, depth + 1, consumed); !st.ok()) return st;
    // Checked after the members were read, so a bad element is reported before a too-long array;
    // four elements for a three-member record fail with invalid_length 4.
    if (elements.size() > member_count<R>()) {
      return Error{json::invalid_length(elements.size(), "fewer elements in array")};
    }
    return Ok{};
  }
  return value_type_error(v, record_expecting<R>());
}

// Accepts a JSON number only as a non-negative integer no greater than max. A negative fails as an
// invalid value and a number the reader classes as floating fails as a type error; with max
// UINT32_MAX, 4294967296 fails and 7 reads as 7.
inline Status read_unsigned_text(TextReader& in, std::uint64_t max, std::string_view expecting,
                                 std::uint64_t& out) {
  const int c = in.peek_after_ws();
  // Checked before read_number, so a string, object or literal gets a type error naming expecting
  // rather than a number syntax error.
  if (c != '-' && !(c >= '0' && c <= '9')) return in.invalid_type_here(expecting);
  auto n = in.read_number();
  if (!n.ok()) return n.error();
  // out is written only in the success branch, so on any failure it keeps the value it came in
  // with.
  switch (n->kind) {
    case json::Number::Kind::unsigned_int:
      if (n->u > max)
        return in.error_here(json::invalid_value(json::found_unsigned(n->u), expecting));
      out = n->u;
      return Ok{};
    case json::Number::Kind::negative_int:
      return in.error_here(json::invalid_value(json::found_signed(n->i), expecting));
    case json::Number::Kind::floating:
      return in.error_here(json::invalid_type(json::found_float(n->d), expecting));
  }
  // The switch covers all three kinds, so this return is not reached; it keeps every path
  // returning.
  return Ok{};
}

// A parsed non-negative integer arrives as unsigned and is only checked against max.
// is_number_integer is true for signed integers, which must lie in 0..max, and a floating value
// falls through to a type error.
inline Status read_unsigned_value(const Value& v, std::uint64_t max, std::string_view expecting,
                                  std::uint64_t& out) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > max) return Error{json::invalid_value(json::found_unsigned(u), expecting)};
    out = u;
    return Ok{};
  }
  if (v.is_number_integer()) {  // a signed value that a builder stored
    const auto i = v.get<std::int64_t>();
    if (i < 0 || static_cast<std::uint64_t>(i) > max) {
      return Error{json::invalid_value(json::found_signed(i), expecting)};
    }
    out = static_cast<std::uint64_t>(i);
    return Ok{};
  }
  return value_type_error(v, expecting);
}

// Accepts an integer within [min, max]. A positive literal arrives as unsigned and is compared
// with max before the cast, so 9223372036854775808 fails for i64 instead of wrapping to a
// negative.
inline Status read_signed_text(TextReader& in, std::int64_t min, std::int64_t max,
                               std::string_view expecting, std::int64_t& out) {
  const int c = in.peek_after_ws();
  if (c != '-' && !(c >= '0' && c <= '9')) return in.invalid_type_here(expecting);
  auto n = in.read_number();
  if (!n.ok()) return n.error();
  switch (n->kind) {
    // Only the upper bound can be crossed here, because an unsigned value is never below a
    // negative or zero min.
    case json::Number::Kind::unsigned_int:
      if (n->u > static_cast<std::uint64_t>(max)) {
        return in.error_here(json::invalid_value(json::found_unsigned(n->u), expecting));
      }
      out = static_cast<std::int64_t>(n->u);
      return Ok{};
    case json::Number::Kind::negative_int:
      if (n->i < min)
        return in.error_here(json::invalid_value(json::found_signed(n->i), expecting));
      out = n->i;
      return Ok{};
    case json::Number::Kind::floating:
      return in.error_here(json::invalid_type(json::found_float(n->d), expecting));
  }
  return Ok{};
}

// The same range rule over a parsed value; an unsigned value is compared with max before
// conversion, so a large one cannot turn negative.
inline Status read_signed_value(const Value& v, std::int64_t min, std::int64_t max,
                                std::string_view expecting, std::int64_t& out) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(max))
      return Error{json::invalid_value(json::found_unsigned(u), expecting)};
    out = static_cast<std::int64_t>(u);
    return Ok{};
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < min || i > max) return Error{json::invalid_value(json::found_signed(i), expecting)};
    out = i;
    return Ok{};
  }
  return value_type_error(v, expecting);
}

}  // namespace detail

// ---- plain types -------------------------------------------------------------------

template <>
struct Codec<std::string> {
  static std::string expecting() { return "a string"; }
  static void write(JsonWriter& w, const std::string& v) { w.string(v); }
  // Anything that does not open a string fails as a type error, before read_string reads the text.
  static Status read(TextReader& in, std::string& out) {
    if (in.peek_after_ws() != '"') return in.invalid_type_here("a string");
    return in.read_string(out);
  }
  static Status read(const Value& v, std::string& out, int) {
    if (!v.is_string()) return detail::value_type_error(v, "a string");
    // get_ref gives the stored string without conversion, and it is then copied into out.
    out = v.get_ref<const std::string&>();
    return Ok{};
  }
};

template <>
struct Codec<bool> {
  static std::string expecting() { return "a boolean"; }
  static void write(JsonWriter& w, bool v) { w.boolean(v); }
  // The first letter decides which literal must follow; read_ident then checks the whole word.
  static Status read(TextReader& in, bool& out) {
    const int c = in.peek_after_ws();
    if (c == 't') {
      out = true;
      return in.read_ident("true");
    }
    if (c == 'f') {
      out = false;
      return in.read_ident("false");
    }
    return in.invalid_type_here("a boolean");
  }
  static Status read(const Value& v, bool& out, int) {
    if (!v.is_boolean()) return detail::value_type_error(v, "a boolean");
    out = v.get<bool>();
    return Ok{};
  }
};

template <>
struct Codec<std::uint64_t> {
  static std::string expecting() { return "u64"; }
  static void write(JsonWriter& w, std::uint64_t v) { w.uint(v); }
  static Status read(TextReader& in, std::uint64_t& out) {
    // UINT64_MAX as the limit lets through every unsigned integer the reader produces.
    return detail::read_unsigned_text(in, UINT64_MAX, "u64", out);
  }
  static Status read(const Value& v, std::uint64_t& out, int) {
    return detail::read_unsigned_value(v, UINT64_MAX, "u64", out);
  }
};

template <>
struct Codec<std::uint32_t> {
  static std::string expecting() { return "u32"; }
  static void write(JsonWriter& w, std::uint32_t v) { w.uint(v); }
  static Status read(TextReader& in, std::uint32_t& out) {
    // Read through the 64-bit path with the 32-bit limit, so the cast cannot lose bits on success;
    // on failure wide stays 0 and out becomes 0.
    std::uint64_t wide = 0;
    auto st = detail::read_unsigned_text(in, UINT32_MAX, "u32", wide);
    out = static_cast<std::uint32_t>(wide);
    return st;
  }
  static Status read(const Value& v, std::uint32_t& out, int) {
    std::uint64_t wide = 0;
    auto st = detail::read_unsigned_value(v, UINT32_MAX, "u32", wide);
    out = static_cast<std::uint32_t>(wide);
    return st;
  }
};

template <>
struct Codec<std::int64_t> {
  static std::string expecting() { return "i64"; }
  static void write(JsonWriter& w, std::int64_t v) { w.integer(v); }
  static Status read(TextReader& in, std::int64_t& out) {
    return detail::read_signed_text(in, INT64_MIN, INT64_MAX, "i64", out);
  }
  static Status read(const Value& v, std::int64_t& out, int) {
    return detail::read_signed_value(v, INT64_MIN, INT64_MAX, "i64", out);
  }
};

template <>
struct Codec<std::int32_t> {
  static std::string expecting() { return "i32"; }
  static void write(JsonWriter& w, std::int32_t v) { w.integer(v); }
  static Status read(TextReader& in, std::int32_t& out) {
    // Read through the 64-bit path with the 32-bit range, so the cast cannot lose bits on success;
    // on failure out becomes 0.
    std::int64_t wide = 0;
    auto st = detail::read_signed_text(in, INT32_MIN, INT32_MAX, "i32", wide);
    out = static_cast<std::int32_t>(wide);
    return st;
  }
  static Status read(const Value& v, std::int32_t& out, int) {
    std::int64_t wide = 0;
    auto st = detail::read_signed_value(v, INT32_MIN, INT32_MAX, "i32", wide);
    out = static_cast<std::int32_t>(wide);
    return st;
  }
};

template <>
struct Codec<double> {
  static std::string expecting() { return "f64"; }
  static void write(JsonWriter& w, double v) { w.number(v); }
  static Status read(TextReader& in, double& out) {
    const int c = in.peek_after_ws();
    if (c != '-' && !(c >= '0' && c <= '9')) return in.invalid_type_here("f64");
    auto n = in.read_number();
    if (!n.ok()) return n.error();
    // Every number kind is accepted. Integers are converted, so those beyond 2^53 may round to the
    // nearest double.
    out = n->kind == json::Number::Kind::unsigned_int   ? static_cast<double>(n->u)
          : n->kind == json::Number::Kind::negative_int ? static_cast<double>(n->i)
                                                        : n->d;
    return Ok{};
  }
  static Status read(const Value& v, double& out, int) {
    // is_number is true for integers and floating values alike, and get<double> converts either.
    if (!v.is_number()) return detail::value_type_error(v, "f64");
    out = v.get<double>();
    return Ok{};
  }
};

// Any JSON value, kept as parsed.
template <>
struct Codec<Value> {
  static std::string expecting() { return "any valid JSON value"; }
  static void write(JsonWriter& w, const Value& v) { w.value(v); }
  static Status read(TextReader& in, Value& out) {
    // read_value takes whatever value stands at the position, of any type.
    auto v = in.read_value();
    if (!v.ok()) return v.error();
    out = std::move(*v);
    return Ok{};
  }
  static Status read(const Value& v, Value& out, int) {
    // Copies the parsed value; there is nothing to walk, so depth is not checked.
    out = v;
    return Ok{};
  }
};

template <typename T>
struct Codec<std::optional<T>> {
  // The same text as T, so type messages never mention null.
  static std::string expecting() { return Codec<T>::expecting(); }
  static void write(JsonWriter& w, const std::optional<T>& v) {
    if (v) {
      Codec<T>::write(w, *v);
    } else {
      w.null();
    }
  }
  static Status read(TextReader& in, std::optional<T>& out) {
    // A leading 'n' is taken as null, and read_ident then requires the whole word.
    if (in.peek_after_ws() == 'n') {
      out.reset();
      return in.read_ident("null");
    }
    // Read into a temporary, so out changes only when the inner read succeeds.
    T value{};
    if (auto st = Codec<T>::read(in, value); !st.ok()) return st;
    out = std::move(value);
    return Ok{};
  }
  static Status read(const Value& v, std::optional<T>& out, int depth) {
    // A null value resets out; anything else must read as T.
    if (v.is_null()) {
      out.reset();
      return Ok{};
    }
    T value{};
    if (auto st = Codec<T>::read(v, value, depth); !st.ok()) return st;
    out = std::move(value);
    return Ok{};
  }
};

template <typename T>
struct Codec<std::vector<T>> {
  static std::string expecting() { return "a sequence"; }
  static void write(JsonWriter& w, const std::vector<T>& v) {
    w.begin_array();
    for (const T& element : v) Codec<T>::write(w, element);
    w.end_array();
  }
  static Status read(TextReader& in, std::vector<T>& out) {
    if (in.peek_after_ws() != '[') return in.invalid_type_here("a sequence");
    if (auto st = in.enter_nested(); !st.ok()) return st;
    // Cleared only once the opening bracket is accepted, so a type error leaves the old elements.
    // A failure part-way leaves the elements read so far.
    out.clear();
    for (bool first = true;; first = false) {
      auto more = in.next_element(first);
      if (!more.ok()) return more.error();
      if (!*more) break;
      // Each element starts value-initialised, so a record element gets its struct defaults before
      // it is read.
      T element{};
      if (auto st = Codec<T>::read(in, element); !st.ok()) return st;
      out.push_back(std::move(element));
    }
    in.close_nested();
    return Ok{};
  }
  static Status read(const Value& v, std::vector<T>& out, int depth) {
    if (!v.is_array()) return detail::value_type_error(v, "a sequence");
    // The array is checked at depth, and its elements are read one level deeper.
    if (auto st = detail::too_deep(depth); !st.ok()) return st;
    out.clear();
    out.reserve(v.size());
    for (const Value& e : v) {
      T element{};
      if (auto st = Codec<T>::read(e, element, depth + 1); !st.ok()) return st;
      out.push_back(std::move(element));
    }
    return Ok{};
  }
};

// ---- records -----------------------------------------------------------------------

template <Record R>
struct Codec<R> {
  static std::string expecting() { return detail::record_expecting<R>(); }
  // Records are always written in object form; reading accepts both forms.
  static void write(JsonWriter& w, const R& v) {
    w.begin_object();
    detail::write_members(w, v);
    w.end_object();
  }
  static Status read(TextReader& in, R& out) { return detail::read_record_text(in, out); }
  static Status read(const Value& v, R& out, int depth) {
    return detail::read_record_value(v, out, depth);
  }
};

// ---- enumerations of keywords ------------------------------------------------------
//
// Written as the keyword. Read from a keyword string, or from an object whose single
// member is the keyword with the value null.

template <KeywordEnum E>
struct Codec<E> {
  static constexpr auto& keywords = EnumDef<E>::keywords;

  static std::string expecting() { return "string or map"; }
  // Indexes keywords by the enumerator's value, which relies on EnumDef listing the keywords in
  // enumerator order from 0.
  static void write(JsonWriter& w, E v) { w.string(keywords[static_cast<std::size_t>(v)]); }

  static int find(std::string_view s) { return detail::find_key(keywords, s); }

  // Text form: a keyword string, or an object with exactly one keyword key whose value is null, as
  // in {"keyword": null}.
  static Status read(TextReader& in, E& out) {
    int c = in.peek_after_ws();
    std::string word;
    if (c == '"') {
      if (auto st = in.read_string(word); !st.ok()) return st;
      const int index = find(word);
      if (index < 0) return in.error_here(json::unknown_variant(word, keywords));
      out = static_cast<E>(index);
      return Ok{};
    }
    // peek_after_ws gives -1 at the end of the text.
    if (c == -1) return in.error_at_next("EOF while parsing a value");
    if (c != '{') return in.error_at_next("expected value");
    if (auto st = in.enter_nested(); !st.ok()) return st;
    c = in.peek_after_ws();
    if (c == -1) return in.error_at_next("EOF while parsing a value");
    // An empty object names no keyword.
    if (c == '}') return in.error_at_next("expected value");
    if (c != '"') return in.error_at_next("key must be a string");
    if (auto st = in.read_string(word); !st.ok()) return st;
    const int index = find(word);
    if (index < 0) return in.error_here(json::unknown_variant(word, keywords));
    if (auto st = in.read_colon(); !st.ok()) return st;
    // The member's value must be the literal null, which the message calls a unit.
    if (in.peek_after_ws() != 'n') return in.invalid_type_here("unit");
    if (auto st = in.read_ident("null"); !st.ok()) return st;
    c = in.peek_after_ws();
    if (c == -1) return in.error_at_next("EOF while parsing an object");
    // A second member, or anything other than the closing brace after null, fails here.
    if (c != '}') return in.error_at_next("expected value");
    in.close_nested();
    out = static_cast<E>(index);
    return Ok{};
  }

  static Status read(const Value& v, E& out, int) {
    if (v.is_string()) {
      const auto& word = v.get_ref<const std::string&>();
      const int index = find(word);
      if (index < 0) return Error{json::unknown_variant(word, keywords)};
      out = static_cast<E>(index);
      return Ok{};
    }
    if (v.is_object()) {
      // The object must have exactly one member; a wider or an empty object fails before any key
      // is looked up.
      if (v.size() != 1)
        return Error{json::invalid_value(json::kFoundMap, "map with a single key")};
      const auto it = v.cbegin();
      const int index = find(it.key());
      if (index < 0) return Error{json::unknown_variant(it.key(), keywords)};
      // The keyword is found first, so an unknown key is reported before a non-null value.
      if (!it.value().is_null()) return detail::value_type_error(it.value(), "unit");
      out = static_cast<E>(index);
      return Ok{};
    }
    return detail::value_type_error(v, "string or map");
  }
};

// ---- tagged unions -----------------------------------------------------------------
//
// Written as an object whose first member "type" is the tag, then the alternative's
// members. Read from an object with "type" anywhere among its members, or from an
// array whose first element is the tag and the rest the alternative's members.

namespace detail {

// The type of the union's variant member without const or reference, so its alternatives can be
// named by index.
template <typename T>
using VariantOf = std::remove_cvref_t<decltype(std::declval<T&>().variant)>;

template <typename T, std::size_t I, typename Build>
Status build_alternative(VariantOf<T>& out, Build&& build) {
  // Reads into a fresh alternative and emplaces it only on success, so out keeps its previous
  // alternative when build fails.
  std::variant_alternative_t<I, VariantOf<T>> alternative{};
  if (auto st = build(alternative); !st.ok()) return st;
  out.template emplace<I>(std::move(alternative));
  return Ok{};
}

// Runs build(alternative&) on a fresh alternative number `index` and stores it.
template <typename T, typename Build, std::size_t... I>
Status build_variant(std::size_t index, VariantOf<T>& out, Build&& build,
                     std::index_sequence<I...>) {
  // The fold calls build_alternative for the alternative number equal to index. The index comes
  // from find_key over the tags, and the static_assert in the codec ties the tags to the variant
  // size.
  Status st = Ok{};
  (void)((index == I ? (st = build_alternative<T, I>(out, build), true) : false) || ...);
  return st;
}

template <typename T, typename Build>
Status build_variant(std::size_t index, VariantOf<T>& out, Build&& build) {
  // Supplies the indices 0..N-1 for the variant's N alternatives.
  return build_variant<T>(index, out, build,
                          std::make_index_sequence<std::variant_size_v<VariantOf<T>>>{});
}

template <typename Alt>
Status alternative_from_elements(const std::vector<const Value*>& elements, Alt& out, int depth) {
  std::size_t consumed = 0;
  if (auto st = read_record_elements(elements, out, depth, consumed); !st.ok()) return st;
  // Extra elements are reported with the count used: ["literal", "A", "B"] leaves two elements for
  // Literal's one member, failing with length 2 and "1 element in sequence".
  if (elements.size() > consumed) {
    return Error{json::invalid_length(
        elements.size(), std::to_string(consumed) +
                             (consumed == 1 ? " element in sequence" : " elements in sequence"))};
  }
  return Ok{};
}

}  // namespace detail

template <Tagged T>
struct Codec<T> {
  using Variant = detail::VariantOf<T>;
  static constexpr auto& tags = TaggedDef<T>::tags;
  // Keeps the tags and the alternatives the same length, so tags[index] is in range for any
  // variant index.
  static_assert(tags.size() == std::variant_size_v<Variant>, "one tag per alternative");

  static std::string expecting() {
    return "internally tagged enum " + std::string(TaggedDef<T>::name);
  }

  // The tag is written first, then the alternative's members in the same object, as in
  // {"type":"field","name":"Code"} for a Segment::Field.
  static void write(JsonWriter& w, const T& v) {
    w.begin_object();
    w.key("type");
    w.string(tags[v.variant.index()]);
    std::visit([&](const auto& alternative) { detail::write_members(w, alternative); }, v.variant);
    w.end_object();
  }

  // At the tag's value: a string naming a variant.
  static Result<std::size_t> read_tag(TextReader& in) {
    // The tag must be a string; an unknown one fails with a message listing the known tags.
    if (in.peek_after_ws() != '"') return in.invalid_type_here("variant identifier");
    std::string tag;
    if (auto st = in.read_string(tag); !st.ok()) return st.error();
    const int index = detail::find_key(tags, tag);
    if (index < 0) return in.error_here(json::unknown_variant(tag, tags));
    return static_cast<std::size_t>(index);
  }

  static Status read(TextReader& in, T& out) {
    const int c = in.peek_after_ws();
    if (c == '{') {
      if (auto st = in.enter_nested(); !st.ok()) return st;
      // Holds the tag's index once "type" has been read; a second "type" fails where it stands.
      std::optional<std::size_t> tag;
      // Members met before the tag cannot be read until the variant is known; all are
      // held in order, repeats included, so that a repeat is still refused.
      std::vector<std::pair<std::string, Value>> held;
      std::string key;
      for (bool first = true;; first = false) {
        auto more = in.next_key(first, key);
        if (!more.ok()) return more.error();
        if (!*more) break;
        if (key == "type") {
          if (tag) return in.error_here(json::duplicate_field("type"));
          if (auto st = in.read_colon(); !st.ok()) return st;
          auto index = read_tag(in);
          if (!index.ok()) return index.error();
          tag = *index;
          continue;
        }
        if (auto st = in.read_colon(); !st.ok()) return st;
        // Other members are parsed as plain values, because their types depend on the alternative,
        // which may not be known yet.
        auto value = in.read_value();
        if (!value.ok()) return value.error();
        held.emplace_back(key, std::move(*value));
      }
      in.close_nested();
      if (!tag) return in.error_here(json::missing_field("type"));
      // The pairs point into held, so held must stay alive until the build below finishes.
      std::vector<std::pair<std::string_view, const Value*>> pairs;
      pairs.reserve(held.size());
      for (const auto& [k, v] : held) pairs.emplace_back(k, &v);
      // The depth for the held values is the reader's depth after the object closed, plus one for
      // that object.
      auto st = detail::build_variant<T>(*tag, out.variant, [&](auto& alternative) {
        return detail::read_record_pairs(pairs, alternative, in.depth() + 1);
      });
      // Errors from the value reader carry no position, so they are reported again at the reader's
      // current position, past the object.
      if (!st.ok()) return in.error_here(st.error().text);
      return Ok{};
    }
    if (c == '[') {
      if (auto st = in.enter_nested(); !st.ok()) return st;
      auto more = in.next_element(true);
      if (!more.ok()) return more.error();
      // [] names no variant, so it fails as a missing "type".
      if (!*more) {
        in.close_nested();
        return in.error_here(json::missing_field("type"));
      }
      // The first element is the tag; the elements after it are held as values and mapped to the
      // alternative's members in order.
      auto tag = read_tag(in);
      if (!tag.ok()) return tag.error();
      std::vector<Value> held;
      for (;;) {
        more = in.next_element(false);
        if (!more.ok()) return more.error();
        if (!*more) break;
        auto value = in.read_value();
        if (!value.ok()) return value.error();
        held.push_back(std::move(*value));
      }
      in.close_nested();
      std::vector<const Value*> elements;
      elements.reserve(held.size());
      for (const Value& v : held) elements.push_back(&v);
      auto st = detail::build_variant<T>(*tag, out.variant, [&](auto& alternative) {
        return detail::alternative_from_elements(elements, alternative, in.depth() + 1);
      });
      if (!st.ok()) return in.error_here(st.error().text);
      return Ok{};
    }
    return in.invalid_type_here(expecting());
  }

  static Result<std::size_t> tag_of(const Value& v) {
    // The value-reader counterpart of read_tag, with no position in its messages.
    if (!v.is_string()) return detail::value_type_error(v, "variant identifier");
    const auto& tag = v.get_ref<const std::string&>();
    const int index = detail::find_key(tags, tag);
    if (index < 0) return Error{json::unknown_variant(tag, tags)};
    return static_cast<std::size_t>(index);
  }

  static Status read(const Value& v, T& out, int depth) {
    if (v.is_object()) {
      if (auto st = detail::too_deep(depth); !st.ok()) return st;
      std::optional<std::size_t> tag;
      std::vector<std::pair<std::string_view, const Value*>> pairs;
      // "type" is taken out wherever it stands among the members; all the others become pairs for
      // the chosen alternative.
      for (auto it = v.cbegin(); it != v.cend(); ++it) {
        if (it.key() == "type") {
          auto index = tag_of(it.value());
          if (!index.ok()) return index.error();
          tag = *index;
        } else {
          pairs.emplace_back(it.key(), &it.value());
        }
      }
      if (!tag) return Error{json::missing_field("type")};
      return detail::build_variant<T>(*tag, out.variant, [&](auto& alternative) {
        return detail::read_record_pairs(pairs, alternative, depth + 1);
      });
    }
    if (v.is_array()) {
      if (auto st = detail::too_deep(depth); !st.ok()) return st;
      // An empty array has no tag element.
      if (v.empty()) return Error{json::missing_field("type")};
      auto tag = tag_of(v[0]);
      if (!tag.ok()) return tag.error();
      std::vector<const Value*> elements;
      // Elements after the tag, as pointers into v, for the alternative's members.
      for (std::size_t i = 1; i < v.size(); ++i) elements.push_back(&v[i]);
      return detail::build_variant<T>(*tag, out.variant, [&](auto& alternative) {
        return detail::alternative_from_elements(elements, alternative, depth + 1);
      });
    }
    return detail::value_type_error(v, expecting());
  }
};

// ---- entry points ------------------------------------------------------------------

// Appends the compact form of `value` to `out`.
template <typename T>
void append_compact_json(std::string& out, const T& value) {
  // The writer is built without a style, unlike to_indented_json's, and appends after whatever out
  // already holds.
  JsonWriter w(out);
  Codec<T>::write(w, value);
}

template <typename T>
std::string to_compact_json(const T& value) {
  std::string out;
  append_compact_json(out, value);
  return out;
}

// The indented form of the store files and exported standard files.
template <typename T>
std::string to_indented_json(const T& value) {
  std::string out;
  // The same codecs as the compact form; only the writer's style differs.
  JsonWriter w(out, JsonWriter::Style::indented);
  Codec<T>::write(w, value);
  return out;
}

// The value as a parsed JSON value, with its members in declaration order.
template <typename T>
Value to_json_value(const T& value) {
  // A round trip through the compact text, so the members come out in declaration order and
  // omitted members stay omitted.
  auto parsed = json::parse_json_value(to_compact_json(value));
  assert(parsed.ok());  // our own writer's output always parses
  return std::move(parsed).value();
}

// Reads one T at the reader's position (an element inside a larger text).
template <typename T>
Result<T> read_json(TextReader& in) {
  // Stops after one value and leaves the reader at what follows; nothing after it is checked.
  T out{};
  if (auto st = Codec<T>::read(in, out); !st.ok()) return st.error();
  return out;
}

// Reads a whole text as one T; only white space may follow it.
template <typename T>
Result<T> from_json_text(std::string_view text) {
  TextReader in(text);
  // Value-initialised, so defaulted members start from the struct's own initialisers, which a
  // missing key leaves in place.
  T out{};
  if (auto st = Codec<T>::read(in, out); !st.ok()) return st.error();
  // Fails when anything but white space follows the value, even if the value itself read.
  if (auto st = in.finish(); !st.ok()) return st.error();
  return out;
}

// Reads a T from a parsed value (no positions in the messages).
template <typename T>
Result<T> from_json_value(const Value& value) {
  // depth starts at 0 because no container is open yet; out starts from the struct's initialisers,
  // as in from_json_text.
  T out{};
  if (auto st = Codec<T>::read(value, out, 0); !st.ok()) return st.error();
  return out;
}

}  // namespace dravolint::records
