// records/kept_records.h: a store's file read record by record, so that a record this build
// cannot read (one from a later version, a hand edit) costs that record alone.
//
// A store here is a record of two members, the active name and the list of records
// (RulesetStore, LayoutStore), in either form. When the whole text reads, nothing is left out.
// When only records of the list fail to read, those are left out and named; anything else
// (the text is no JSON, a store member is missing, repeated or of another type) fails with the
// reader's error for the whole text, as from_json_text would.
//   auto read = records::read_keeping_records<RulesetStore>(text);
//   // read->value.rulesets: "Office", "Civil"; read->left_out: {"Survey"}
#pragma once
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/value.h"
#include "records/record_io.h"

namespace dravolint::records {

template <typename Store>
struct KeptRecords {
  Store value;
  // Each record left out, by its "name" when it has one that reads as text, else by its place
  // in the list ("number 3").
  std::vector<std::string> left_out;
};

namespace detail {

// How a record left out is named to the user.
inline std::string left_out_label(std::string_view element, std::size_t place) {
  auto value = json::parse_json_value(element);
  if (value.ok()) {
    const Value& v = value.value();
    if (v.is_object() && v.contains("name") && v["name"].is_string()) {
      return v["name"].get<std::string>();
    }
    if (v.is_array() && !v.empty() && v[0].is_string()) return v[0].get<std::string>();
  }
  return "number " + std::to_string(place);
}

// At the list: every element read on its own, kept in `items` or named in `left_out`.
template <typename Item>
Status read_list_keeping(TextReader& in, std::string_view text, std::vector<Item>& items,
                         std::vector<std::string>& left_out) {
  if (in.peek_after_ws() != '[') return in.invalid_type_here("a sequence");
  if (Status entered = in.enter_nested(); !entered.ok()) return entered;
  for (bool first = true;; first = false) {
    auto more = in.next_element(first);
    if (!more.ok()) return more.error();
    if (!more.value()) break;
    in.peek_after_ws();
    const std::size_t start = in.offset();
    if (Status skipped = in.skip_value(); !skipped.ok()) return skipped;
    const std::string_view element = text.substr(start, in.offset() - start);
    auto item = from_json_text<Item>(element);
    if (item.ok()) {
      items.push_back(std::move(item.value()));
    } else {
      left_out.push_back(left_out_label(element, items.size() + left_out.size() + 1));
    }
  }
  in.close_nested();
  return Ok{};
}

// The store read with its list's unreadable records left out; any other fault fails.
template <typename Store>
Result<KeptRecords<Store>> read_store_keeping(std::string_view text) {
  static_assert(std::tuple_size_v<decltype(RecordDef<Store>::members)> == 2);
  const auto& active = std::get<0>(RecordDef<Store>::members);
  const auto& list = std::get<1>(RecordDef<Store>::members);
  KeptRecords<Store> kept;
  auto& name = kept.value.*(active.field);
  auto& items = kept.value.*(list.field);
  TextReader in(text);
  const int opening = in.peek_after_ws();
  if (opening == '{') {
    if (Status entered = in.enter_nested(); !entered.ok()) return entered.error();
    bool have_active = false;
    bool have_list = false;
    std::string key;
    for (bool first = true;; first = false) {
      auto more = in.next_key(first, key);
      if (!more.ok()) return more.error();
      if (!more.value()) break;
      if (Status colon = in.read_colon(); !colon.ok()) return colon.error();
      Status read = Ok{};
      if (key == active.key && !have_active) {
        read = Codec<std::string>::read(in, name);
        have_active = true;
      } else if (key == list.key && !have_list) {
        read = read_list_keeping(in, text, items, kept.left_out);
        have_list = true;
      } else if (key == active.key || key == list.key) {
        return in.error_here("duplicate field");
      } else {
        read = in.skip_value();
      }
      if (!read.ok()) return read.error();
    }
    in.close_nested();
    if (!have_active || !have_list) return in.error_here("missing field");
  } else if (opening == '[') {
    if (Status entered = in.enter_nested(); !entered.ok()) return entered.error();
    auto first = in.next_element(true);
    if (!first.ok() || !first.value()) return in.error_here("invalid length");
    if (Status read = Codec<std::string>::read(in, name); !read.ok()) return read.error();
    auto second = in.next_element(false);
    if (!second.ok() || !second.value()) return in.error_here("invalid length");
    if (Status read = read_list_keeping(in, text, items, kept.left_out); !read.ok()) {
      return read.error();
    }
    if (Status end = in.end_fixed_array(); !end.ok()) return end.error();
  } else {
    return in.error_here("not a store");
  }
  if (Status end = in.finish(); !end.ok()) return end.error();
  return kept;
}

}  // namespace detail

// `text` read as the store `Store` (see the top of this file).
template <typename Store>
Result<KeptRecords<Store>> read_keeping_records(std::string_view text) {
  auto whole = from_json_text<Store>(text);
  if (whole.ok()) return KeptRecords<Store>{std::move(whole.value()), {}};
  auto kept = detail::read_store_keeping<Store>(text);
  // Only records of the list may be left out: a text that reads no better record by record
  // is as damaged as the whole reader found it.
  if (!kept.ok() || kept->left_out.empty()) return whole.error();
  return kept;
}

}  // namespace dravolint::records
