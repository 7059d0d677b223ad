// library/export_notes.h: records written with plain-language notes beside their members.
//
// A standard file is written by walking each record's own member table (records/record_def.h),
// so a member added to a table is exported with no change here and can never be left out
// by a hand-written list of keys. A record that carries notes specialises ExportNotes:
//
//   template <> struct ExportNotes<records::Ruleset> {
//     static constexpr std::array<Note<records::Ruleset>, 1> notes = {{
//         {"separator", "_separator_help", "The single character placed BETWEEN ..."},
//     }};
//     static constexpr std::array<std::string_view, 1> left_out = {"source"};
//   };
//
// Each note is written just before its member, and `left_out` names the members a file
// never carries. An absent std::optional member is left out as well: the reader takes a
// missing key as absent. Every other type is written by its ordinary writer, so the member
// keeps the JSON form every reader knows. Import ignores every key that starts with "_".
#pragma once
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/value.h"
#include "json/writer.h"
#include "records/record_io.h"

namespace dravolint::library {

template <typename R>
struct Note {
  std::string_view member;  // the note is written just before this member
  std::string_view key;     // starts with "_"
  std::string_view text;    // a note that never changes; or, when `computed` is given:
  std::optional<json::Value> (*computed)(const R&) = nullptr;  // nullopt: no note here
};

template <typename R>
struct ExportNotes;

template <typename R>
concept Annotated = requires {
  ExportNotes<R>::notes;
  ExportNotes<R>::left_out;
};

template <typename T>
void write_annotated(json::JsonWriter& w, const T& value);

namespace annotated_detail {

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

// A list whose elements carry notes; any other list is written by its ordinary writer.
template <typename T>
struct is_annotated_list : std::false_type {};
template <Annotated T>
struct is_annotated_list<std::vector<T>> : std::true_type {};

template <Annotated R>
bool is_left_out(std::string_view key) {
  for (std::string_view left_out : ExportNotes<R>::left_out) {
    if (left_out == key) return true;
  }
  return false;
}

template <Annotated R>
void write_notes_before(json::JsonWriter& w, const R& record, std::string_view member) {
  for (const Note<R>& note : ExportNotes<R>::notes) {
    if (note.member != member) continue;
    if (note.computed == nullptr) {
      w.key(note.key);
      w.string(note.text);
    } else if (std::optional<json::Value> text = note.computed(record)) {
      w.key(note.key);
      w.value(*text);
    }
  }
}

template <Annotated R>
void write_record(json::JsonWriter& w, const R& record) {
  w.begin_object();
  std::apply(
      [&](const auto&... member) {
        (
            [&](const auto& m) {
              if (is_left_out<R>(m.key)) return;
              const auto& value = record.*(m.field);
              if constexpr (is_optional<std::decay_t<decltype(value)>>::value) {
                if (!value.has_value()) return;
              }
              write_notes_before(w, record, m.key);
              w.key(m.key);
              if constexpr (is_optional<std::decay_t<decltype(value)>>::value) {
                write_annotated(w, *value);
              } else {
                write_annotated(w, value);
              }
            }(member),
            ...);
      },
      records::RecordDef<R>::members);
  w.end_object();
}

}  // namespace annotated_detail

// Writes `value` with the notes its record (or its elements' record) carries.
template <typename T>
void write_annotated(json::JsonWriter& w, const T& value) {
  if constexpr (Annotated<T>) {
    annotated_detail::write_record(w, value);
  } else if constexpr (annotated_detail::is_annotated_list<T>::value) {
    w.begin_array();
    for (const auto& element : value) write_annotated(w, element);
    w.end_array();
  } else {
    records::write_json(w, value);
  }
}

}  // namespace dravolint::library
