// records/layout.h: folder layouts as plain data, and their JSON forms.
//
// The records check nothing: whether the active name exists or names repeat is the
// layout store's business.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/record_def.h"
#include "result.h"

namespace dravolint::records {

// The alternatives of Segment, named Segment::Literal and so on.
namespace segment_kinds {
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
}  // namespace segment_kinds

// One folder level of a layout; tag() gives "literal", "field" or "ext".
struct Segment
    : TaggedUnion<Segment, segment_kinds::Literal, segment_kinds::Field, segment_kinds::Ext> {
  using TaggedUnion::TaggedUnion;
  using Literal = segment_kinds::Literal;
  using Field = segment_kinds::Field;
  using Ext = segment_kinds::Ext;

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

// ---- JSON forms -----------------------------------------------------------------

template <>
struct TaggedDef<Segment> {
  static constexpr std::string_view name = "Segment";
  static constexpr std::array<std::string_view, 3> tags = {"literal", "field", "ext"};
};
template <>
struct RecordDef<Segment::Literal> {
  static constexpr std::string_view name = "variant Segment::Literal";
  static constexpr auto members = std::tuple{required("value", &Segment::Literal::value)};
};
template <>
struct RecordDef<Segment::Field> {
  static constexpr std::string_view name = "variant Segment::Field";
  static constexpr auto members = std::tuple{required("name", &Segment::Field::name)};
};
template <>
struct RecordDef<Segment::Ext> {
  static constexpr std::string_view name = "variant Segment::Ext";
  static constexpr auto members = std::tuple{};
};

template <>
struct RecordDef<Layout> {
  static constexpr std::string_view name = "Layout";
  static constexpr auto members = std::tuple{
      required("name", &Layout::name), required("segments", &Layout::segments),
      defaulted("fallback", &Layout::fallback),  // "Unsorted", the struct's initialiser
  };
};

template <>
struct RecordDef<LayoutStore> {
  static constexpr std::string_view name = "Store";
  static constexpr auto members = std::tuple{
      required("active", &LayoutStore::active),
      required("layouts", &LayoutStore::layouts),
  };
};

// Compact writers. layout_json appends one layout to `out`. layouts.json itself is
// to_indented_json(store).
void layout_json(const Layout& layout, std::string& out);
std::string layout_to_json(Layout layout);
std::string layout_store_to_json(LayoutStore store);

// Readers.
Result<LayoutStore> layout_store_from_json_text(std::string_view text);
Result<Layout> layout_from_ai_value(json::Value value);

}  // namespace dravolint::records
