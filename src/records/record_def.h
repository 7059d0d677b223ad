// records/record_def.h: what a record's header needs to declare the record's JSON form.
//
// A record is a plain struct whose members are its JSON keys. Its member table, written
// once in a RecordDef, gives each member's key, its class when read and (through the
// struct's own member initialisers) its default. Every reader and writer in
// records/record_io.h walks that table; this header holds only the table's vocabulary, so
// that the many files that merely use a record do not compile the codec.
//
//   struct DismissedGroup {
//     std::string root;
//     std::vector<std::string> members;
//   };
//   template <> struct RecordDef<DismissedGroup> {
//     static constexpr std::string_view name = "DismissedGroup";  // "struct DismissedGroup"
//     static constexpr auto members = std::tuple{
//         required("root", &DismissedGroup::root),
//         required("members", &DismissedGroup::members),
//     };
//   };
//
// Member classes:
//   required(key, &R::m)   must be present in both forms.
//   defaulted(key, &R::m)  may be missing; keeps the value the struct's initialiser
//                          gives it (so `std::string fallback = "Unsorted";` is the
//                          default). In the array form only trailing members may be
//                          left off.
//   optional(key, &R::m)   a std::optional member: a missing key leaves it absent, but
//                          the array form needs its element (null is allowed).
// A std::optional member accepts null in every class; no other member does. A member of
// std::optional type that is written as absent gives null, unless it is declared
// `optional(...).omitted_when_absent()` / `defaulted(...).omitted_when_absent()`, which
// leaves the key out instead; a defaulted number or text so declared is left out while
// it holds its default value (0, "").
//
// Enumerations written as their keyword (`Case`) declare an EnumDef; tagged unions
// (`FieldKind` in records/ruleset.h, `Segment` in records/layout.h) derive from
// TaggedUnion and declare a TaggedDef.
//
// The .cpp that reads or writes the record includes records/record_io.h.
#pragma once
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "json/fwd.h"

namespace dravolint::records {

using json::JsonWriter;
using json::TextReader;
using json::Value;

enum class MemberClass { required, defaulted, optional };

template <typename R, typename T>
struct Member {
  using Record = R;
  using Type = T;
  std::string_view key;
  T R::*field;
  MemberClass member_class;
  bool omit_when_absent = false;  // writing only

  constexpr Member omitted_when_absent() const {
    Member m = *this;
    m.omit_when_absent = true;
    return m;
  }
};

template <typename R, typename T>
constexpr Member<R, T> required(std::string_view key, T R::*field) {
  return {key, field, MemberClass::required};
}
template <typename R, typename T>
constexpr Member<R, T> defaulted(std::string_view key, T R::*field) {
  return {key, field, MemberClass::defaulted};
}
template <typename R, typename T>
constexpr Member<R, std::optional<T>> optional(std::string_view key, std::optional<T> R::*field) {
  return {key, field, MemberClass::optional};
}

// Specialise for each record: `name` (serialised name) and `members` (a tuple of the
// above, in declaration order).
template <typename R>
struct RecordDef;

// Specialise for an enumeration written as a keyword: `keywords`, an array of the
// keyword of each enumerator, in enumerator order (0, 1, ...).
template <typename E>
struct EnumDef;

// Specialise for a tagged union T holding a std::variant member named `variant`:
// `name` ("FieldKind") and `tags` (the "type" of each alternative, in variant order).
// Each alternative is itself a record with a RecordDef whose `name` is
// "variant FieldKind::Literal" and so on.
template <typename T>
struct TaggedDef;

// The base of a tagged union: one of `Alternatives`, held in `variant`, whose "type" is
// TaggedDef<Derived>::tags[variant.index()]. The alternatives' order is the order of the
// tags in messages and never changes.
//
//   struct Segment : TaggedUnion<Segment, segment_kinds::Literal, ...> {
//     using TaggedUnion::TaggedUnion;
//     using Literal = segment_kinds::Literal;
//     ...
//   };
template <typename Derived, typename... Alternatives>
struct TaggedUnion {
  using Variant = std::variant<Alternatives...>;

  Variant variant;

  TaggedUnion() = default;
  // Implicit on purpose: `Field{"Code", FieldKind::Literal{"A"}}` reads as it should.
  template <typename A>
  requires(std::is_same_v<A, Alternatives> || ...) TaggedUnion(A alternative)
      : variant(std::move(alternative)) {}  // NOLINT

  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(variant);
  }
  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&variant);
  }
  template <typename T>
  T* get_if() {
    return std::get_if<T>(&variant);
  }
  // The tag written as "type".
  const char* tag() const { return TaggedDef<Derived>::tags[variant.index()].data(); }

  bool operator==(const TaggedUnion&) const = default;
};

template <typename R>
concept Record = requires {
  RecordDef<R>::name;
  RecordDef<R>::members;
};
template <typename E>
concept KeywordEnum = std::is_enum_v<E> && requires {
  EnumDef<E>::keywords;
};
template <typename T>
concept Tagged = requires {
  TaggedDef<T>::name;
  TaggedDef<T>::tags;
};

}  // namespace dravolint::records
