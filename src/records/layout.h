// records/layout.h: folder layouts as plain data, and their JSON forms.
//
// The records check nothing: whether the active name exists or names repeat is the
// layout store's business.
#pragma once
#include <string>
#include <variant>
#include <vector>

namespace dravolint::records {

// One folder level of a layout. A tagged union; the alternatives' order is the order
// of the tags in messages and never changes.
struct Segment {
  struct Literal {
    std::string value;
    bool operator==(const Literal&) const = default;
  };
  struct Field {
    std::string name;
    bool operator==(const Field&) const = default;
  };
  struct Ext {
    bool operator==(const Ext&) const = default;
  };
  using Variant = std::variant<Literal, Field, Ext>;

  Variant variant;

  Segment() = default;
  Segment(Literal v) : variant(std::move(v)) {}  // NOLINT: implicit on purpose
  Segment(Field v) : variant(std::move(v)) {}    // NOLINT
  Segment(Ext v) : variant(std::move(v)) {}      // NOLINT

  template <typename T>
  bool is() const { return std::holds_alternative<T>(variant); }
  template <typename T>
  const T* get_if() const { return std::get_if<T>(&variant); }
  template <typename T>
  T* get_if() { return std::get_if<T>(&variant); }
  // The tag written as "type": "literal", "field" or "ext".
  const char* tag() const;

  bool operator==(const Segment&) const = default;
};

struct Layout {
  std::string name;
  std::vector<Segment> segments;
  std::string fallback = "Unsorted";
  bool operator==(const Layout&) const = default;
};

// The contents of layouts.json; its JSON type name is "Store".
struct LayoutStore {
  std::string active;
  std::vector<Layout> layouts;
  bool operator==(const LayoutStore&) const = default;
};

}  // namespace dravolint::records
